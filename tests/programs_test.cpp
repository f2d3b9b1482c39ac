// The three integer programs, run as built: exact output and exit status for
// every kind of standard input and output, the terminal behaviour, the
// system calls they make, and the run-time error report of a failed read.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"
#include "start_up_calls.h"

namespace {

using harness::Execute;
using harness::Input;
using harness::Output;
using harness::ProgramPath;
using harness::Run;

// Pairs an executable's name, as ProgramPath takes it, with the whole text it must print. The
// tests compare that text byte for byte, so a changed message in a program has to be changed here
// too.
struct TProgram {
  const char* name;
  const char* output;
};

// The per-program tests loop over this table, so a new entry must read one line at its end, as
// these do. ANonBlockingInputIsWaitedForWithoutSpinning takes entry 0 alone, so reordering the
// table changes which program it runs.
const TProgram kPrograms[] = {
    {"pass_by_value",
     "Avant l'appel, x=2\nPendant l'appel, x=3\nApres l'appel, x=2\n"},
    {"pass_by_reference",
     "Avant l'appel, x=2\nPendant l'appel, x=3\nApres l'appel, x=3\n"},
    {"perfect_numbers", "6\n28\n496\n8128\n"},
};

// Line lengths of each program's output: one write call per line on a
// terminal.
std::vector<long> LineLengths(const std::string& text) {
  std::vector<long> lengths;
  size_t start = 0;
  // The line end counts towards the length, since it goes out in the same write:
  // "6\n28\n496\n8128\n" gives 2, 3, 4, 5. Text after the last line end would be left out, so this
  // suits only output that ends with one.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lengths.push_back(static_cast<long>(end + 1 - start));
  }
  return lengths;
}


// Bytes of the executable's image at a virtual address, found through the
// program headers.
std::vector<uint8_t> ImageBytes(const std::string& executable,
                                uint32_t address, uint32_t count) {
  const std::string file = harness::ReadFile(executable);
  // A file too short for an ELF header gives the empty result, the same answer as an address
  // outside the image; callers tell success by the size of what they get.
  if (file.size() < sizeof(Elf32_Ehdr)) return {};
  auto* header = reinterpret_cast<const Elf32_Ehdr*>(file.data());
  for (int i = 0; i < header->e_phnum; ++i) {
    auto* segment = reinterpret_cast<const Elf32_Phdr*>(
        file.data() + header->e_phoff + i * header->e_phentsize);
    // Only loaded segments count, and the range must lie within p_filesz, not p_memsz: the
    // zero-filled tail of a segment has an address in memory but no bytes in the file to return.
    if (segment->p_type != PT_LOAD || address < segment->p_vaddr ||
        address + count > segment->p_vaddr + segment->p_filesz) {
      continue;
    }
    // Turns the virtual address into a file offset. With p_vaddr 0x8048000 and p_offset 0x1000,
    // address 0x8048123 is found at file offset 0x1123.
    const char* at = file.data() + segment->p_offset + (address - segment->p_vaddr);
    return std::vector<uint8_t>(at, at + count);
  }
  return {};
}

// True when the instruction that ends right before the address is a direct
// call of the named routine, so the address is that call's return address.
::testing::AssertionResult ReturnsFromCallOf(const std::string& executable,
                                             uint32_t address,
                                             const std::string& callee) {
  // A direct near call takes five bytes, the opcode E8 and a 32-bit displacement, so it starts at
  // the return address minus 5. Testing the size first matters: ImageBytes gives an empty vector
  // for an address outside the image, and code[0] would then be out of range.
  std::vector<uint8_t> code = ImageBytes(executable, address - 5, 5);
  if (code.size() != 5 || code[0] != 0xE8) {
    return ::testing::AssertionFailure()
           << harness::Hex8(address) << " does not follow a direct call";
  }
  // The displacement is little-endian, signed and relative to the instruction after the call,
  // which is the return address itself. Bytes E8 FB FF FF FF give -5, a call to its own first
  // byte; adding it to the unsigned address wraps, so backward calls come out right.
  int32_t offset = code[1] | code[2] << 8 | code[3] << 16 | code[4] << 24;
  uint32_t target = address + offset;
  uint32_t expected = harness::SymbolAddress(executable, callee);
  if (target != expected) {
    return ::testing::AssertionFailure()
           << "the call before " << harness::Hex8(address) << " goes to "
           << harness::SymbolAt(executable, target).name << ", not " << callee;
  }
  return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------ normal runs

struct TInputCase {
  const char* label;
  Input input;
  std::string data;
};

std::vector<TInputCase> InputCases() {
  std::string every_byte;
  // Runs through the 256 byte values four times. NUL is among them, so the data must stay in a
  // std::string, where the length is kept apart from the contents; the first line end is at index
  // 10.
  for (int i = 0; i < 1024; ++i) every_byte += static_cast<char>(i & 255);
  return {
      {"/dev/null", Input::DevNull, ""},
      {"empty file", Input::File, ""},
      {"file with one line", Input::File, "abc\n"},
      {"file with several lines", Input::File, "a\nb\nc\n"},
      {"file with every byte value", Input::File, every_byte},
      {"file without line end", Input::File, "no line end"},
      {"closed empty pipe", Input::Pipe, ""},
      {"pipe with an empty line", Input::Pipe, "\n"},
      {"pipe with CR LF", Input::Pipe, "x\r\ny\r\n"},
      {"pipe with a lone CR", Input::Pipe, "\r"},
      {"pipe with several lines", Input::Pipe, "first\nsecond\nthird\n"},
      {"pipe with a long line", Input::Pipe, std::string(100000, 'x') + "\n"},
      {"pipe with a long unended line", Input::Pipe, std::string(70000, 'y')},
  };
}

TEST(Programs, ExactOutputWithEveryKindOfInput) {
  for (const TProgram& program : kPrograms) {
    for (const TInputCase& c : InputCases()) {
      SCOPED_TRACE(std::string(program.name) + ", " + c.label);
      auto r = Execute({.executable = ProgramPath(program.name),
                        .input = c.input,
                        .stdin_data = c.data});
      EXPECT_EQ(r.out, program.output);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(Programs, ExactOutputIntoAFile) {
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.name);
    auto r = Execute({.executable = ProgramPath(program.name),
                      .input = Input::DevNull,
                      .output = Output::File});
    EXPECT_EQ(r.out, program.output);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Programs, DemonstrationsDifferOnlyInTheLastDigitOfTheThirdLine) {
  auto by_value = Execute({.executable = ProgramPath("pass_by_value"),
                           .stdin_data = "\n"});
  auto by_reference = Execute({.executable = ProgramPath("pass_by_reference"),
                               .stdin_data = "\n"});
  // Must stop the test on a mismatch, because the loop below indexes both texts with the length of
  // the first.
  ASSERT_EQ(by_value.out.size(), by_reference.out.size());
  std::vector<size_t> differences;
  for (size_t i = 0; i < by_value.out.size(); ++i) {
    if (by_value.out[i] != by_reference.out[i]) differences.push_back(i);
  }
  // The output ends with the third line's line end, so that is the last index and the digit stands
  // just before it. For the 59-byte text these are 58 and 57, and the one difference allowed is
  // 57.
  size_t third_line_end = by_value.out.size() - 1;
  ASSERT_EQ(by_value.out[third_line_end], '\n');
  EXPECT_EQ(differences, std::vector<size_t>{third_line_end - 1});
  EXPECT_EQ(by_value.out[third_line_end - 1], '2');
  EXPECT_EQ(by_reference.out[third_line_end - 1], '3');
}

TEST(Programs, ArgumentsAndEnvironmentChangeNothing) {
  struct TVariant {
    const char* label;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  std::vector<std::string> large_environment;
  // Makes about 22 KB of environment. Together with the 300 arguments below it puts far more than
  // usual on the initial stack, which start-up has to cope with.
  for (int i = 0; i < 200; ++i) {
    large_environment.push_back("VARIABLE" + std::to_string(i) + "=" +
                                std::string(100, 'v'));
  }
  const TVariant variants[] = {
      {"no environment", {}, {}},
      {"arguments", {"-h", "--help", "10", "", "a b c"}, {"PATH=/usr/bin:/bin"}},
      {"locale and terminal", {"x"}, {"LANG=fr_FR.UTF-8", "LC_ALL=C", "TERM=xterm"}},
      {"large environment", std::vector<std::string>(300, "argument"),
       large_environment},
  };
  for (const TProgram& program : kPrograms) {
    for (const TVariant& v : variants) {
      SCOPED_TRACE(std::string(program.name) + ", " + v.label);
      auto r = Execute({.executable = ProgramPath(program.name),
                        .arguments = v.arguments,
                        .environment = v.environment,
                        .stdin_data = "\n"});
      EXPECT_EQ(r.out, program.output);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// --------------------------------------------------------------- terminal

TEST(Programs, OnATerminalEachLineShowsBeforeTheWaitForOneLine) {
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.name);
    harness::Terminal terminal(ProgramPath(program.name), "trace=read,write");
    // Nothing has been typed yet, so seeing the full text here shows that the lines reached the
    // terminal without waiting for input or for the program's end.
    ASSERT_TRUE(terminal.WaitFor(program.output));
    EXPECT_TRUE(terminal.StillRunningAfter(300));
    // Without Enter the terminal keeps the characters in its line buffer and the program's read
    // does not return, so it must still be running. The line end then releases all four bytes at
    // once, and the echo puts them on the screen after the output.
    terminal.Type("abc");
    EXPECT_TRUE(terminal.StillRunningAfter(100));
    terminal.Type("\n");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.Screen(), std::string(program.output) + "abc\n");

    // One write per write statement, all of them before the one read.
    std::vector<harness::Transfer> expected;
    // The fields are call, descriptor, bytes asked for and bytes transferred. For perfect_numbers
    // this expects writes of 2, 3, 4 and 5 bytes, then a read that asks for 256 and gets the 4 of
    // "abc\n".
    for (long length : LineLengths(program.output)) {
      expected.push_back({"write", 1, length, length});
    }
    expected.push_back({"read", 0, 256, 4});
    EXPECT_EQ(harness::Describe(harness::Transfers(terminal.Calls())), harness::Describe(expected));
  }
}

TEST(Programs, OnATerminalTheWaitEndsWithOneLineOrEndOfInput) {
  struct TTyping {
    const char* label;
    std::string keys;  // empty: the end-of-input key
  };
  const TTyping typings[] = {
      {"Enter", "\n"},
      {"two lines at once", "first\nsecond\n"},
      {"end of input", ""},
  };
  for (const TProgram& program : kPrograms) {
    for (const TTyping& typing : typings) {
      SCOPED_TRACE(std::string(program.name) + ", " + typing.label);
      harness::Terminal terminal(ProgramPath(program.name));
      ASSERT_TRUE(terminal.WaitFor(program.output));
      if (typing.keys.empty()) {
        terminal.SendEndOfInput();
      } else {
        terminal.Type(typing.keys);
      }
      EXPECT_EQ(terminal.Wait(), 0);
      // Only the start of the screen is compared, since what the terminal echoes after it depends
      // on the keys typed.
      EXPECT_EQ(terminal.Screen().substr(0, strlen(program.output)),
                program.output);
    }
  }
}

// ----------------------------------------------------------- system calls

TEST(Programs, IntoAPipeOrFileTheOutputIsOneWriteAtTheEnd) {
  for (const TProgram& program : kPrograms) {
    for (Output output : {Output::Pipe, Output::File}) {
      SCOPED_TRACE(std::string(program.name) +
                   (output == Output::Pipe ? ", pipe" : ", file"));
      auto r = Execute({.executable = ProgramPath(program.name),
                        .stdin_data = "line\nnext\n",
                        .output = output,
                        .strace = "trace=read,write"});
      EXPECT_EQ(r.out, program.output);
      EXPECT_EQ(r.status, 0);
      long size = static_cast<long>(strlen(program.output));
      // The read comes first because the output stays in the buffer until the program ends. It
      // takes all 10 bytes of "line\nnext\n", though only one line is needed, and the single write
      // then carries the whole text, 59 or 14 bytes.
      std::vector<harness::Transfer> expected = {{"read", 0, 256, 10},
                                         {"write", 1, size, size}};
      EXPECT_EQ(harness::Describe(harness::Transfers(r.calls)), harness::Describe(expected));
    }
  }
}

TEST(Programs, StartUpSystemCallsComeInOrder) {
  std::vector<std::string> expected = kStartUpCalls;
  // These are beginnings of log lines, not whole lines, so buffer contents and results play no
  // part in the comparison. The calls follow the start-up ones in the order of piped output: read,
  // write, exit.
  for (const char* call : {"read(0, ", "write(1, ", "exit_group(0)"}) expected.push_back(call);
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.name);
    auto r = Execute({.executable = ProgramPath(program.name),
                      .stdin_data = "\n",
                      .strace = "trace=all"});
    ASSERT_FALSE(r.calls.empty());
    // The emulator's log begins after the exec and writes most arguments
    // in its own way: there the calls' names are compared.
    const bool emulated = harness::Emulated();
    if (!emulated) EXPECT_EQ(r.calls[0].rfind("execve(", 0), 0u) << r.calls[0];
    // Natively the exec is checked above and dropped here, so that in both modes index 0 is the
    // first call the program makes itself.
    std::vector<std::string> calls(r.calls.begin() + (emulated ? 0 : 1), r.calls.end());
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    for (size_t i = 0; i < expected.size(); ++i) {
      // Under the emulator the expected text is cut after the parenthesis, "read(0, " becoming
      // "read(". Keeping the parenthesis stops a name from matching a longer one that begins with
      // it.
      std::string start = emulated ? expected[i].substr(0, expected[i].find('(') + 1)
                                   : expected[i];
      EXPECT_EQ(calls[i].substr(0, start.size()), start);
    }
  }
}

// A standard input left non-blocking by the parent is waited for, not
// polled: the program uses next to no processor time while it waits a
// second for its line, on a pipe and at a terminal. On the pipe, the one
// read that would block is followed by one poll and the read of the line.
TEST(Programs, ANonBlockingInputIsWaitedForWithoutSpinning) {
  constexpr int kWaitMs = 1000;
  // A loop that retried the read would use close to the full second of processor time; a quarter
  // leaves room for start-up and a slow machine.
  constexpr double kMostSeconds = 0.25;
  constexpr int kPoll = 168;
  const TProgram& program = kPrograms[0];
  {
    SCOPED_TRACE("pipe");
    harness::Run run{.executable = ProgramPath(program.name),
                     .stdin_data = "\n",
                     .strace = "trace=read,poll"};
    run.non_blocking_input = true;
    run.meanwhile = [](int pid) {
      // The second is counted only once the program is inside the poll. The line has to come after
      // that: had it been there at the first read, that read would succeed and the expected -1
      // would not appear.
      EXPECT_TRUE(harness::WaitUntilInCall(pid, kPoll));
      usleep(kWaitMs * 1000);
    };
    auto r = Execute(run);
    EXPECT_EQ(r.out, program.output);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.cpu_seconds, kMostSeconds);
    EXPECT_EQ(harness::Describe(harness::Transfers(r.calls)),
              "read(0, 256) = -1\nread(0, 256) = 1\n");
    // Transfers leaves the poll out of the text above, so the count of three and the look at index
    // 1 are what prove there was exactly one poll, between the two reads.
    ASSERT_EQ(r.calls.size(), 3u) << ::testing::PrintToString(r.calls);
    // The emulator's log shows the poll's descriptors as an address.
    const char* poll =
        harness::Emulated() ? "poll(" : "poll([{fd=0, events=POLLIN}], 1, -1)";
    EXPECT_EQ(r.calls[1].rfind(poll, 0), 0u) << r.calls[1];
  }
  {
    SCOPED_TRACE("terminal");
    harness::Terminal terminal(ProgramPath(program.name), "", {}, true);
    ASSERT_TRUE(terminal.WaitFor(program.output));
    // A program that took the would-block result for a read error would have ended by now, so this
    // checks the waiting and also provides the second over which processor time is measured.
    EXPECT_TRUE(terminal.StillRunningAfter(kWaitMs));
    terminal.Type("\n");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.Screen(), std::string(program.output) + "\n");
    EXPECT_LT(terminal.CpuSeconds(), kMostSeconds);
  }
}

// ------------------------------------------------------------- failures

// Standard input that cannot be read ends the program at its final
// read-line statement with the run-time error report.
TEST(Programs, UnreadableInputEndsWithTheReport) {
  struct TCase {
    const char* label;
    Input input;
    int number;
  };
  const TCase cases[] = {
      {"closed", Input::Closed, 6},
      {"a directory", Input::Directory, 5},
  };
  for (const TProgram& program : kPrograms) {
    const std::string executable = ProgramPath(program.name);
    for (const TCase& c : cases) {
      if (c.input == Input::Closed && !harness::ClosedInputStaysClosed()) continue;
      for (Output output : {Output::Pipe, Output::File}) {
        SCOPED_TRACE(std::string(program.name) + ", standard input " +
                     c.label + (output == Output::Pipe ? ", pipe" : ", file"));
        auto r = Execute({.executable = executable,
                          .input = c.input,
                          .output = output});
        EXPECT_EQ(r.status, c.number);
        EXPECT_EQ(r.err, "");
        auto report = harness::ParseReport(r.out);
        ASSERT_TRUE(report.found) << r.out;
        // Guards the access to index 1 and fixes the depth: one frame in MainProgram and one in
        // ProgramEntry, with no frame of the runtime's own routines.
        ASSERT_EQ(report.backtrace.size(), 2u) << r.out;
        uint32_t fault = report.address;
        uint32_t entry = report.backtrace[1];
        // The program's whole text, then the report and nothing else.
        EXPECT_EQ(r.out, std::string(program.output) + "Runtime error " +
                             std::to_string(c.number) + " at $" +
                             harness::Hex8(fault) + "\n  $" +
                             harness::Hex8(fault) + "\n  $" +
                             harness::Hex8(entry) + "\n\n");
        EXPECT_EQ(harness::SymbolAt(executable, fault).name, "MainProgram");
        // The reported address is a return address: it follows the call of CheckIo in MainProgram,
        // so the report points at the program's own statement. The second frame is checked
        // likewise against the call of MainProgram.
        EXPECT_TRUE(ReturnsFromCallOf(executable, fault, "CheckIo"));
        EXPECT_EQ(harness::SymbolAt(executable, entry).name, "ProgramEntry");
        EXPECT_TRUE(ReturnsFromCallOf(executable, entry, "MainProgram"));
      }
    }
  }
  // Stands after the loops so that the directory cases have run by the time the test is marked as
  // skipped.
  SKIP_UNLESS_CLOSED_INPUT_STAYS_CLOSED() << ", for the closed input's cases (the others ran)";
}

// Output that cannot be written out at the end makes a normal end fail with
// 101, silently.
TEST(Programs, FailedWriteOutExitsWith101AndPrintsNothing) {
  for (const TProgram& program : kPrograms) {
    for (Output output : {Output::Closed, Output::DevFull}) {
      SCOPED_TRACE(std::string(program.name) +
                   (output == Output::Closed ? ", closed" : ", /dev/full"));
      // Input from /dev/null lets the final read succeed, which leaves the output as the only
      // thing that can fail.
      auto r = Execute({.executable = ProgramPath(program.name),
                        .input = Input::DevNull,
                        .output = output});
      EXPECT_EQ(r.status, 101);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Programs, APipeWithoutReaderKillsWithSigpipeOrFailsWith101) {
  for (const TProgram& program : kPrograms) {
    SCOPED_TRACE(program.name);
    auto killed = Execute({.executable = ProgramPath(program.name),
                           .input = Input::DevNull,
                           .output = Output::BrokenPipe});
    // A negative status stands for death by that signal. With the signal ignored, as in the second
    // run, the write returns an error instead and the program ends by itself with 101.
    EXPECT_EQ(killed.status, -SIGPIPE);
    EXPECT_EQ(killed.err, "");
    auto ignored = Execute({.executable = ProgramPath(program.name),
                            .input = Input::DevNull,
                            .output = Output::BrokenPipe,
                            .ignore_sigpipe = true});
    EXPECT_EQ(ignored.status, 101);
    EXPECT_EQ(ignored.err, "");
  }
}

TEST(Programs, ARunTimeErrorKeepsItsNumberWhenTheOutputFails) {
  struct TCase {
    Input input;
    int number;
  };
  for (const TProgram& program : kPrograms) {
    for (TCase c : {TCase{Input::Closed, 6}, TCase{Input::Directory, 5}}) {
      if (c.input == Input::Closed && !harness::ClosedInputStaysClosed()) continue;
      for (Output output :
           {Output::Closed, Output::DevFull, Output::BrokenPipe}) {
        SCOPED_TRACE(std::string(program.name) + ", error " +
                     std::to_string(c.number) + ", output " +
                     std::to_string(static_cast<int>(output)));
        // Both ends fail here, and the read error's 6 or 5 must win over the 101 of a failed
        // write-out. SIGPIPE has to be ignored, or the broken pipe would kill the program before
        // it could exit with its number.
        auto r = Execute({.executable = ProgramPath(program.name),
                          .input = c.input,
                          .output = output,
                          .ignore_sigpipe = true});
        EXPECT_EQ(r.status, c.number);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
      }
    }
  }
  SKIP_UNLESS_CLOSED_INPUT_STAYS_CLOSED() << ", for the closed input's cases (the others ran)";
}

}  // namespace
