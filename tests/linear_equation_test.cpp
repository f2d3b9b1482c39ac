// The linear equation program as built: exact output and exit status for
// each pair of coefficients and for each kind of bad input, the prompts'
// timing on a terminal and into a pipe, and a seeded run of strange inputs.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Execute;
using harness::Input;
using harness::ProgramPath;

const std::string kTitle = "Resolution de l'equation ax+b=0\n";
const std::string kPromptA = "Valeur de a : ";
const std::string kPromptB = "Valeur de b : ";
const std::string kSolution = "Une solution : ";
const std::string kEveryReal = "Tous les reels sont solutions.\n";
const std::string kNoReal = "Aucun reel n'est solution.\n";

std::string Program() { return ProgramPath("linear_equation"); }

harness::Result Solve(const std::string& input, Input kind = Input::Pipe,
                      const std::string& strace = "") {
  return Execute({.executable = Program(),
                  .input = kind,
                  .stdin_data = input,
                  .strace = strace});
}

// The write calls of a trace with their counts, as "write(1, 38) = 38".
std::vector<std::string> Writes(const std::vector<std::string>& calls) {
  std::vector<std::string> writes;
  for (const harness::Transfer& t : harness::Transfers(calls)) {
    std::string line = harness::Describe({t});
    writes.push_back(line.substr(0, line.size() - 1));
  }
  return writes;
}

std::string Write(size_t count) {
  return "write(1, " + std::to_string(count) + ") = " + std::to_string(count);
}

// What stands before the report, then a report of the given number that
// ends the output; returns the report.
harness::Report ExpectReport(const harness::Result& r,
                             const std::string& before, int number) {
  EXPECT_EQ(r.status, number);
  harness::Report report = harness::ParseReport(r.out);
  EXPECT_TRUE(report.found) << r.out;
  if (!report.found) return report;
  EXPECT_EQ(report.number, number);
  EXPECT_EQ(r.out.substr(0, report.offset), before);
  EXPECT_TRUE(report.ends_with_empty_line);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  return report;
}

std::string SymbolOf(const harness::Report& report) {
  return harness::SymbolAt(Program(), report.address).name;
}

TEST(LinearEquation, EachPairOfCoefficientsGivesItsResultLine) {
  struct TCase {
    std::string a, b, result;
  };
  const TCase cases[] = {
      {"2", "-5", kSolution + " 2.50000000000000E+000\n"},
      {"2", "1", kSolution + "-5.00000000000000E-001\n"},
      {"3", "-1", kSolution + " 3.33333333333333E-001\n"},
      {"0", "0", kEveryReal},
      {"0", "7", kNoReal},
      {"-0", "0", kEveryReal},
      {"2", "0", kSolution + "-0.00000000000000E+000\n"},
      {"-2", "0", kSolution + " 0.00000000000000E+000\n"},
      {"1e-400", "3", kNoReal},
      {"1e-300", "-1e300", kSolution + " 1.00000000000000E+600\n"},
      // Below the double range both become zero.
      {"1e-400", "-1e-400", kEveryReal},
      {"0", "-0", kEveryReal},
      // b below the double range is a signed zero, not a tiny extended.
      {"5", "1e-400", kSolution + "-0.00000000000000E+000\n"},
      {"5", "-1e-400", kSolution + " 0.00000000000000E+000\n"},
      // The quotient of two doubles, not of the typed decimals.
      {"3", "-0.1", kSolution + " 3.33333333333333E-002\n"},
      {"-4", "1e308", kSolution + " 2.50000000000000E+307\n"},
      {"1.7976931348623157e308", "-4.9406564584124654e-324",
       kSolution + " 2.74833138236959E-632\n"},
      // The 16th digit exactly 5 rounds the 15th up (real_output_test.cpp
      // works it out).
      {"-1", "1234567890123455", kSolution + " 1.23456789012346E+015\n"},
      // 1.44E-16 below one tenth, above one tenth - Correction: no leading
      // zero is scaled away (real_output_test.cpp works it out).
      {"10", "-0.9999999999999986", kSolution + " 1.00000000000000E-001\n"},
  };
  for (const TCase& c : cases) {
    harness::Result r = Solve(c.a + "\n" + c.b + "\n");
    EXPECT_EQ(r.status, 0) << "a=" << c.a << " b=" << c.b;
    EXPECT_EQ(r.out, kTitle + kPromptA + kPromptB + c.result)
        << "a=" << c.a << " b=" << c.b;
  }
}

TEST(LinearEquation, TheRestOfALineIsDiscardedAndEmptyLinesAreSkipped) {
  const std::string solved =
      kTitle + kPromptA + kPromptB + kSolution + " 2.50000000000000E+000\n";
  // The 3 after a's number is not b.
  EXPECT_EQ(Solve("2 3\n-5\n").out, solved);
  EXPECT_EQ(Solve("2 3\n-5 7\n").out, solved);
  // An empty line for a: a comes from the next line.
  EXPECT_EQ(Solve("\n2\n-5\n").out, solved);
  EXPECT_EQ(Solve("  \t\n\n 2\n\n-5").out, solved);
  EXPECT_EQ(Solve("2\r\n-5\r\n").out, solved);
}

TEST(LinearEquation, BothStreamsRedirectedRunTogetherAndAreWrittenAtTheEnd) {
  harness::Result r = Solve("2\n-5\n", Input::File, "trace=read,write");
  const std::string expected =
      kTitle + kPromptA + kPromptB + kSolution + " 2.50000000000000E+000\n";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  std::vector<std::string> writes = Writes(r.calls);
  ASSERT_FALSE(writes.empty());
  // Every read happens before the one write of the whole output.
  EXPECT_EQ(writes.back(), Write(expected.size()));
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    EXPECT_EQ(writes[i].rfind("read(0, 256)", 0), 0u) << writes[i];
  }
}

TEST(LinearEquation, EmptyInputReportsError106AfterTheFirstPrompt) {
  harness::Report report = ExpectReport(Solve(""), kTitle + kPromptA, 106);
  EXPECT_EQ(SymbolOf(report), "MainProgram");
  harness::Report from_null =
      ExpectReport(Solve("", Input::DevNull), kTitle + kPromptA, 106);
  EXPECT_EQ(SymbolOf(from_null), "MainProgram");
}

TEST(LinearEquation, OneEmptyLineGivesZeroForAThenError106ForB) {
  harness::Report report =
      ExpectReport(Solve("\n"), kTitle + kPromptA + kPromptB, 106);
  EXPECT_EQ(SymbolOf(report), "MainProgram");
}

TEST(LinearEquation, TextThatIsNoNumberReportsError106) {
  for (const std::string input : {"abc\n2\n", "12abc\n", "-\n", "1e\n"}) {
    harness::Report report =
        ExpectReport(Solve(input), kTitle + kPromptA, 106);
    EXPECT_EQ(SymbolOf(report), "MainProgram") << input;
  }
  // For b: no result text.
  ExpectReport(Solve("2\nabc\n"), kTitle + kPromptA + kPromptB, 106);
}

// Rounding a to a double overflows; the trap comes inside the read of b,
// after its prompt.
TEST(LinearEquation, ACoefficientBeyondTheDoubleRangeForAReports207) {
  if (harness::kStudyBuild) {
    GTEST_SKIP() << "unoptimized, the study build's store of a is followed at once "
                    "by an x87 instruction, so its trap comes before the prompt for b";
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  for (const std::string input : {"1e400\n", "1e400\n5\n", "-2e308\n1\n"}) {
    harness::Report report =
        ExpectReport(Solve(input), kTitle + kPromptA + kPromptB, 207);
    EXPECT_NE(SymbolOf(report), "MainProgram") << input;
  }
}

// For b the trap comes at the comparison of a with zero, before any result
// text.
TEST(LinearEquation, ACoefficientBeyondTheDoubleRangeForBReports207) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  for (const std::string input : {"2\n1e400\n", "0\n1e400\n", "0\n-2e308\n"}) {
    harness::Report report =
        ExpectReport(Solve(input), kTitle + kPromptA + kPromptB, 207);
    EXPECT_EQ(SymbolOf(report), "MainProgram") << input;
  }
}

// The conversion itself overflows, inside the read of that coefficient.
// Exponents beyond 32 bits are held at 2^31 - 1, so that those at and past
// that boundary overflow too (see number_input_test.cpp); wrapped into a
// small exponent, they would let the program print a solution.
TEST(LinearEquation, ACoefficientBeyondTheExtendedRangeReports207) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  for (const std::string number :
       {"1e5000", "1e2147483646", "1e2147483647", "1e2147483648", "1e2147483649",
        "1e2147483650", "1e-2147483648", "1e-2147483649", "-3e4294967296"}) {
    SCOPED_TRACE(number);
    ExpectReport(Solve(number + "\n1\n"), kTitle + kPromptA, 207);
    ExpectReport(Solve("1\n" + number + "\n"), kTitle + kPromptA + kPromptB, 207);
  }
}

// ------------------------------------------------------------ terminal

TEST(LinearEquation, OnATerminalEachPromptShowsBeforeItsInputIsTyped) {
  harness::Terminal terminal(Program(), "trace=read,write");
  ASSERT_TRUE(terminal.WaitFor(kTitle + kPromptA));
  EXPECT_TRUE(terminal.StillRunningAfter(300));
  EXPECT_EQ(terminal.Screen(), kTitle + kPromptA);
  terminal.Type("2\n");
  ASSERT_TRUE(terminal.WaitFor(kPromptB));
  EXPECT_TRUE(terminal.StillRunningAfter(300));
  EXPECT_EQ(terminal.Screen(), kTitle + kPromptA + "2\n" + kPromptB);
  terminal.Type("-5\n");
  EXPECT_EQ(terminal.Wait(), 0);
  const std::string result = kSolution + " 2.50000000000000E+000\n";
  EXPECT_EQ(terminal.Screen(),
            kTitle + kPromptA + "2\n" + kPromptB + "-5\n" + result);
  EXPECT_EQ(Writes(terminal.Calls()),
            (std::vector<std::string>{Write(kTitle.size()),
                                      Write(kPromptA.size()),
                                      "read(0, 256) = 2", Write(kPromptB.size()),
                                      "read(0, 256) = 3", Write(result.size())}));
}

TEST(LinearEquation, OnATerminalAnEmptyLineForAWaitsForTheNextLine) {
  harness::Terminal terminal(Program());
  ASSERT_TRUE(terminal.WaitFor(kPromptA));
  terminal.Type("\n");
  EXPECT_TRUE(terminal.StillRunningAfter(300));
  EXPECT_EQ(terminal.Screen(), kTitle + kPromptA + "\n");
  terminal.Type("0\n");
  ASSERT_TRUE(terminal.WaitFor(kPromptB));
  terminal.Type("7\n");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Screen(),
            kTitle + kPromptA + "\n0\n" + kPromptB + "7\n" + kNoReal);
}

// With a beyond the double range the program ends without waiting for b.
TEST(LinearEquation, OnATerminal1e400ForAEndsWithoutReadingB) {
  if (harness::kStudyBuild) {
    GTEST_SKIP() << "unoptimized, the study build's store of a is followed at once "
                    "by an x87 instruction, so its trap comes before the prompt for b";
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  harness::Terminal terminal(Program(), "trace=read");
  ASSERT_TRUE(terminal.WaitFor(kPromptA));
  terminal.Type("1e400\n");
  EXPECT_EQ(terminal.Wait(), 207);
  const std::string& screen = terminal.Screen();
  harness::Report report = harness::ParseReport(screen);
  ASSERT_TRUE(report.found) << screen;
  EXPECT_EQ(report.number, 207);
  EXPECT_EQ(screen.substr(0, report.offset),
            kTitle + kPromptA + "1e400\n" + kPromptB);
  EXPECT_EQ(Writes(terminal.Calls()),
            (std::vector<std::string>{"read(0, 256) = 6"}));
}

// A number in the reader's syntax, of any size: sign, digits, fraction and
// exponent each optional.
std::string RandomNumber(std::mt19937& random) {
  static const char* const exponents[] = {"", "e0", "e5", "e-5", "e300",
                                          "e-320", "E308", "e400", "e-400",
                                          "e4932", "e5000", "E-9999"};
  std::string number = random() % 3 ? "" : random() % 2 ? "-" : "+";
  for (int k = random() % 25; k > 0; --k) number += '0' + random() % 10;
  if (random() % 2) {
    number += '.';
    for (int k = random() % 25; k > 0; --k) number += '0' + random() % 10;
  }
  return number + exponents[random() % std::size(exponents)];
}

// Two coefficients as numbers, number pieces and junk, or raw bytes, with
// blanks and line ends between them and sometimes a very long line.
std::string RandomCoefficients(std::mt19937& random) {
  static const std::string pieces[] = {
      "0", "1", "2", "9", "-", "+", ".", "e", "E", "e-", " ", "\t", "\n",
      "\r\n", "\r", "x", "$", "\x80", "\xFF", std::string(1, '\0')};
  static const char* const separators[] = {" ", "\n", "\r\n", "\r", "\t\n",
                                           "\n\n\n"};
  std::string input;
  switch (random() % 4) {
    case 0:
    case 1:
      input = RandomNumber(random) + separators[random() % 6] +
              RandomNumber(random) + "\n";
      break;
    case 2:
      for (int k = random() % 16; k > 0; --k) {
        input += pieces[random() % std::size(pieces)];
      }
      break;
    default:
      for (int k = random() % 600; k > 0; --k) {
        input += static_cast<char>(random());
      }
  }
  if (random() % 4 == 0) input.append(random() % 70000, "1 \n0"[random() % 5]);
  return input;
}

// Every run ends with one of the three result lines, or with the report of
// 106 (not a number) or 207 (beyond the double or extended range), after
// the title and at least the first prompt; never in any other way.
TEST(LinearEquation, NoInputEndsItOtherThanByAResultLineOrAReport) {
  std::mt19937 random(20261222);
  for (int k = 0; k < 200; ++k) {
    std::string input = RandomCoefficients(random);
    SCOPED_TRACE(testing::PrintToString(input.substr(0, 60)) + ", " +
                 std::to_string(input.size()) + " bytes");
    harness::Result r = Execute({.executable = Program(),
                                 .input = Input::Pipe,
                                 .stdin_data = input});
    ASSERT_EQ(r.out.compare(0, kTitle.size() + kPromptA.size(),
                            kTitle + kPromptA),
              0)
        << r.out;
    if (r.status == 0) {
      std::string line = r.out.substr(kTitle.size() + kPromptA.size() +
                                      kPromptB.size());
      bool solution = line.rfind(kSolution, 0) == 0 &&
                      line.size() >= kSolution.size() + 23 &&
                      line.back() == '\n';
      EXPECT_TRUE(line == kEveryReal || line == kNoReal || solution) << r.out;
    } else {
      ASSERT_TRUE(r.status == 106 || r.status == 207) << r.status;
      harness::Report report = harness::ParseReport(r.out);
      ASSERT_TRUE(report.found) << r.out;
      EXPECT_EQ(report.number, r.status);
      EXPECT_TRUE(report.ends_with_empty_line) << r.out;
    }
  }
}

}  // namespace
