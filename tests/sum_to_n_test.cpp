// The sum program as built: exact output and exit status for each input,
// the prompt's timing on a terminal and into a pipe, failed and
// interrupted reads and writes injected by strace, and a seeded run of
// random inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Execute;
using harness::Input;
using harness::ProgramPath;
using harness::Run;

const std::string kPrompt = "Entrer l'entier n : ";

std::string ResultLine(int n, long sum) {
  return "La somme des entiers compris entre 1 et " + std::to_string(n) +
         " est : " + std::to_string(sum) + "\n";
}

harness::Result Sum(const std::string& input, Input kind = Input::Pipe,
                    const std::string& strace = "") {
  return Execute({.executable = ProgramPath("sum_to_n"),
                  .input = kind,
                  .stdin_data = input,
                  .strace = strace});
}

// The prompt, then the report of run-time error 106 raised in the main
// program, and nothing else.
void ExpectInvalidNumber(const harness::Result& r) {
  EXPECT_EQ(r.status, 106);
  ASSERT_EQ(r.out.rfind(kPrompt, 0), 0u) << r.out;
  harness::Report report = harness::ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(report.offset, kPrompt.size());
  EXPECT_EQ(report.number, 106);
  EXPECT_TRUE(report.ends_with_empty_line);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  EXPECT_EQ(harness::SymbolAt(ProgramPath("sum_to_n"), report.address).name,
            "MainProgram");
  EXPECT_EQ(r.out.find("La somme"), std::string::npos);
}

TEST(SumToN, EachInputGivesItsLineOrError106) {
  struct TCase {
    std::string input;
    int n;  // as shown; the sum follows from it
    long sum;
    int status;
  };
  const TCase cases[] = {
      {"10\n", 10, 55, 0},
      {"0\n", 0, 0, 0},
      {"-5\n", -5, 0, 0},
      {"1\n", 1, 1, 0},
      {"2\n", 2, 3, 0},
      {"256\n", 256, 32896, 0},
      {"32767\n", 32767, 536854528, 0},
      {"32768\n", -32768, 0, 0},
      {"-32768\n", -32768, 0, 0},
      {"70000\n", 4464, 9965880, 0},
      {"40000\n", -25536, 0, 0},
      {"65536\n", 0, 0, 0},
      {"65537\n", 1, 1, 0},
      {"2147483647\n", -1, 0, 0},
      {"-2147483648\n", 0, 0, 0},
      {"12 abc\n", 12, 78, 0},
      {"$1F\n", 31, 496, 0},
      {"0x10\n", 16, 136, 0},
      {"%111\n", 7, 28, 0},
      {"&10\n", 8, 36, 0},
      {"$FFFF\n", -1, 0, 0},
      {"", 0, 0, 0},
      {"\n", 0, 0, 0},
      {"\n\n   \n\t\n", 0, 0, 0},
      {"\n\n  10\n", 10, 55, 0},
      {"10\r\n", 10, 55, 0},
      {"10", 10, 55, 0},
      {"+10\nnext line\n", 10, 55, 0},
      {"12abc\n", 0, 0, 106},
      {"abc\n", 0, 0, 106},
      {"1.5\n", 0, 0, 106},
      {"1e3\n", 0, 0, 106},
      {"2147483648\n", 0, 0, 106},
      {"-\n", 0, 0, 106},
      {"\xC3\xA9\n", 0, 0, 106},
      {"12\x7F\n", 0, 0, 106},
      {"\x7F" "10\n", 0, 0, 106},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    auto r = Sum(c.input);
    EXPECT_EQ(r.err, "");
    if (c.status == 106) {
      ExpectInvalidNumber(r);
    } else {
      EXPECT_EQ(r.out, kPrompt + ResultLine(c.n, c.sum));
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(SumToN, StandardInputThatCannotBeRead) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  // A closed or unreadable standard input ends with its read error.
  for (auto [kind, number] : {std::pair{Input::Closed, 6},
                              std::pair{Input::Directory, 5}}) {
    auto r = Sum("", kind);
    EXPECT_EQ(r.status, number);
    harness::Report report = harness::ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.offset, kPrompt.size());
    EXPECT_EQ(report.number, number);
  }
  auto r = Sum("", Input::DevNull);
  EXPECT_EQ(r.out, kPrompt + ResultLine(0, 0));
  EXPECT_EQ(r.status, 0);

  // Any answer from -4095 to -1 is a failure with that error: EPERM, the
  // answer -1 itself, is error 1 and not the number of an earlier failure
  // (the terminal test's ENOTTY, 25); 4095 is reported whole and exits
  // with 255. ENOENT maps to 2.
  for (auto [error, number] : {std::pair{"EPERM", 1}, std::pair{"4095", 4095},
                               std::pair{"ENOENT", 2}}) {
    SCOPED_TRACE(error);
    auto failed = Sum("10\n", Input::Pipe,
                      std::string("inject=read:error=") + error + ":when=1");
    EXPECT_EQ(failed.status, number <= 255 ? number : 255);
    harness::Report report = harness::ParseReport(failed.out);
    ASSERT_TRUE(report.found) << failed.out;
    EXPECT_EQ(report.offset, kPrompt.size());
    EXPECT_EQ(report.number, number);
  }
}

// A read or a write that fails with EINTR is issued again at once, and the
// run goes on as if it had not been interrupted.
TEST(SumToN, AnInterruptedReadOrWriteIsIssuedAgain) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  const std::string out = kPrompt + ResultLine(10, 55);
  const long size = static_cast<long>(out.size());
  const harness::Transfer read = {"read", 0, 256, 3};
  const harness::Transfer write = {"write", 1, size, size};
  for (harness::Transfer interrupted : {read, write}) {
    SCOPED_TRACE(interrupted.name);
    auto r = Sum("10\n", Input::Pipe,
                 "inject=" + interrupted.name + ":error=EINTR:when=1");
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.status, 0);
    std::vector<harness::Transfer> expected = {read, write};
    interrupted.result = -1;
    expected.insert(interrupted.name == "read" ? expected.begin()
                                               : expected.begin() + 1,
                    interrupted);
    EXPECT_EQ(harness::Describe(harness::Transfers(r.calls)),
              harness::Describe(expected));
  }
}


// Into a pipe or a file the prompt waits in the buffer: the whole output is
// one write at the end, after the read.
TEST(SumToN, IntoAPipeThePromptIsWrittenOnlyAtTheEnd) {
  auto r = Sum("10\n", Input::Pipe, "trace=read,write");
  std::string out = kPrompt + ResultLine(10, 55);
  EXPECT_EQ(r.out, out);
  long size = static_cast<long>(out.size());
  EXPECT_EQ(harness::Describe(harness::Transfers(r.calls)),
            harness::Describe({{"read", 0, 256, 3}, {"write", 1, size, size}}));
}

TEST(SumToN, OnATerminalThePromptShowsBeforeAnythingIsTyped) {
  harness::Terminal terminal(ProgramPath("sum_to_n"), "trace=read,write");
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  EXPECT_TRUE(terminal.StillRunningAfter(300));
  EXPECT_EQ(terminal.Screen(), kPrompt);
  terminal.Type("10\n");
  EXPECT_EQ(terminal.Wait(), 0);
  std::string line = ResultLine(10, 55);
  EXPECT_EQ(terminal.Screen(), kPrompt + "10\n" + line);
  long size = static_cast<long>(line.size());
  EXPECT_EQ(harness::Describe(harness::Transfers(terminal.Calls())),
            harness::Describe({{"write", 1, 20, 20},
                      {"read", 0, 256, 3},
                      {"write", 1, size, size}}));
}

// Empty and blank lines are consumed and the program waits for the next.
TEST(SumToN, OnATerminalBlankLinesAreSkipped) {
  harness::Terminal terminal(ProgramPath("sum_to_n"));
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("\n");
  EXPECT_TRUE(terminal.StillRunningAfter(200));
  terminal.Type(" \t \n");
  EXPECT_TRUE(terminal.StillRunningAfter(200));
  terminal.Type("  7 and more\n");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Screen(),
            kPrompt + "\n \t \n  7 and more\n" + ResultLine(7, 28));
}

TEST(SumToN, OnATerminalEndOfInputOrABadNumber) {
  {
    // End of input is no lasting state: the item gets it from one read
    // call and EndReadLine makes the next one, which waits again.
    harness::Terminal terminal(ProgramPath("sum_to_n"), "trace=read");
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.SendEndOfInput();
    EXPECT_TRUE(terminal.StillRunningAfter(300));
    terminal.SendEndOfInput();
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.Screen(), kPrompt + ResultLine(0, 0));
    EXPECT_EQ(harness::Describe(harness::Transfers(terminal.Calls())),
              harness::Describe({{"read", 0, 256, 0}, {"read", 0, 256, 0}}));
  }
  {
    harness::Terminal terminal(ProgramPath("sum_to_n"));
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.Type("abc\n");
    EXPECT_EQ(terminal.Wait(), 106);
    harness::Report report = harness::ParseReport(terminal.Screen());
    ASSERT_TRUE(report.found) << terminal.Screen();
    EXPECT_EQ(report.offset, kPrompt.size() + 4);
    EXPECT_EQ(report.number, 106);
  }
}

// The sum the program must show for a given n.
long SumUpTo(int n) { return n < 1 ? 0 : static_cast<long>(n) * (n + 1) / 2; }

// Whatever the input, the program ends with its result line (whose sum
// matches its n) or with the report of error 106.
void ExpectResultOr106(const std::string& input, const harness::Result& r) {
  static const std::regex line(
      "Entrer l'entier n : La somme des entiers compris entre 1 et "
      "(-?[0-9]+) est : (-?[0-9]+)\n");
  EXPECT_EQ(r.err, "");
  if (r.status == 106) {
    ExpectInvalidNumber(r);
    return;
  }
  ASSERT_EQ(r.status, 0) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
  int n = std::stoi(m[1]);
  EXPECT_GE(n, -32768);
  EXPECT_LE(n, 32767);
  EXPECT_EQ(std::stol(m[2]), SumUpTo(n));
  // A short decimal first token is read as itself.
  auto blank = [&](size_t at) {
    return static_cast<unsigned char>(input[at]) <= 32;
  };
  size_t start = 0;
  while (start < input.size() && blank(start)) ++start;
  if (start == input.size()) {
    EXPECT_EQ(n, 0);
    return;
  }
  size_t end = start;
  while (end < input.size() && !blank(end)) ++end;
  std::string token = input.substr(start, end - start);
  if (!token.empty() && token.size() <= 4 &&
      token.find_first_not_of("0123456789") == std::string::npos) {
    EXPECT_EQ(n, std::stoi(token));
  }
}

std::string RandomInput(std::mt19937& random) {
  static const std::string pieces[] = {
      "0", "1", "7", "9", "-", "+", "$", "%", "&", "x", "0x", "X", "a", "F",
      "g", " ", "\t", "\n", "\r\n", "\r", ".", "e", "\x80", "\xFF", "\x00",
      "32767", "65536", "99999", "4294967295", "2147483648", "$FFFF"};
  std::string input;
  switch (random() % 4) {
    case 0: {  // raw bytes
      int length = random() % 600;
      for (int k = 0; k < length; ++k) input += static_cast<char>(random());
      break;
    }
    case 1: {  // pieces of numbers, blanks and junk
      int count = random() % 12;
      for (int k = 0; k < count; ++k) {
        const std::string& piece = pieces[random() % std::size(pieces)];
        input += piece.empty() ? std::string(1, '\0') : piece;
      }
      break;
    }
    case 2: {  // blank lines, then a number, maybe in a long line
      input.append(random() % 3000, "\n \t\r"[random() % 4]);
      input += std::to_string(static_cast<int>(random() % 200000) - 100000);
      if (random() % 2) input.append(random() % 100000, 'z');
      break;
    }
    default: {  // a long run of one byte, possibly a digit
      input.append(random() % 300000, static_cast<char>(random()));
      break;
    }
  }
  if (random() % 2) input += "\n";
  return input;
}

TEST(SumToN, NoInputEndsItOtherThanByItsLineOr106) {
  std::vector<std::string> inputs = {
      std::string(1 << 20, '1') + "\n",      // a megabyte line of digits
      std::string(1 << 20, '0') + "5\n",     // the token is 255 zeros
      std::string(1 << 20, ' ') + "99\n",    // a megabyte of blanks first
      std::string(1 << 20, 'a'),             // a megabyte of junk
      std::string(20000, '\n') + "300\n",    // thousands of empty lines
  };
  std::mt19937 random(20240611);
  for (int k = 0; k < 250; ++k) inputs.push_back(RandomInput(random));
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input.substr(0, 40)) + ", " +
                 std::to_string(input.size()) + " bytes");
    ExpectResultOr106(input, Sum(input));
  }
  EXPECT_EQ(Sum(inputs[1]).out, kPrompt + ResultLine(0, 0));
  EXPECT_EQ(Sum(inputs[2]).out, kPrompt + ResultLine(99, 4950));
  EXPECT_EQ(Sum(inputs[4]).out, kPrompt + ResultLine(300, 45150));
  ExpectInvalidNumber(Sum(inputs[0]));
  ExpectInvalidNumber(Sum(inputs[3]));
}

}  // namespace
