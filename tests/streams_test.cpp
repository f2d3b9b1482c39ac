// The text streams at unit level, through the i386 driver streams_driver:
// buffering and write-outs, field widths, integer forms, state errors,
// pending errors and line skipping. The report that the driver's errors end
// in is tested in frame_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Execute;
using harness::Input;
using harness::Output;
using namespace std::string_literals;

std::string Driver() { return harness::DriverPath("streams_driver"); }

// Input reaches the driver as a file on standard input. A non-empty strace argument selects the
// system calls to record, or the failure to inject, and the tests that compare r.calls pass one.
harness::Result RunScenario(const std::vector<std::string>& arguments,
                            const std::string& input = "",
                            const std::string& strace = "") {
  return Execute({.executable = Driver(),
                  .arguments = arguments,
                  .input = Input::File,
                  .stdin_data = input,
                  .strace = strace});
}

// The read and write calls of a trace, as "write(1, 256) = 256" lines.
std::string Transfers(const std::vector<std::string>& calls) {
  // Reduces a trace to its reads and writes. The driver flushes each note to descriptor 2 at once,
  // so the note's write shows which transfers on descriptors 0 and 1 came before it and which
  // after.
  return harness::Describe(harness::Transfers(calls));
}

std::string Spaces(size_t count) { return std::string(count, ' '); }

// ----------------------------------------------------------------- output

TEST(Streams, AFullBufferIsWrittenOutOnlyWhenOneMoreByteComes) {
  // 200 and 56 bytes fill the 256-byte buffer exactly, and the first note (13 bytes) still
  // precedes any write to descriptor 1. The added "c" forces the 256 bytes out and is then alone
  // in the buffer, hence position=1. It leaves only when the program finishes.
  auto r = RunScenario({"full-buffer"}, "", "trace=write");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(200, 'a') + std::string(56, 'b') + "c");
  EXPECT_EQ(r.err, "position=256\nposition=1\n");
  EXPECT_EQ(Transfers(r.calls),
            "write(2, 13) = 13\n"
            "write(1, 256) = 256\n"
            "write(2, 11) = 11\n"
            "write(1, 1) = 1\n");
}

TEST(Streams, TextIsRightAlignedInItsWidth) {
  // A width no larger than the text adds nothing and cuts nothing. The most negative width is
  // tried because subtracting the text's length from it would overflow 32 bits.
  auto r = RunScenario({"widths"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "       abc\n"  // width 10
            " abc\n"        // 4
            "abc\n"         // 3
            "abc\n"         // 2
            "abc\n"         // 0
            "abc\n"         // -5
            "abc\n"         // the most negative width
            "   \n");       // the empty text in width 3
}

TEST(Streams, AWidthBeyondTheBufferWritesOutWholeBuffersOfSpaces) {
  // Width 300 needs 297 spaces: 256 go out as a full buffer, and 41 spaces, "abc" and the line end
  // leave 45 bytes. Width 600 adds 601 bytes, making 646 in the buffer's terms: two writes of 256
  // and a last one of 134.
  auto r = RunScenario({"wide-fields"}, "", "trace=write");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Spaces(297) + "abc\n" + Spaces(597) + "abc\n");
  EXPECT_EQ(r.err, "position=45\n");
  EXPECT_EQ(Transfers(r.calls),
            "write(1, 256) = 256\n"
            "write(2, 12) = 12\n"
            "write(1, 256) = 256\n"
            "write(1, 256) = 256\n"
            "write(1, 134) = 134\n");
}

// The first of the 600-wide item's write-outs fails; the second would
// succeed, but the item ends at the failure, whose number stands.
TEST(Streams, AFailedWriteOutEndsTheItemAndItsErrorStands) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  auto r = RunScenario({"wide-fields"}, "", "inject=write:error=EIO:when=3");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, Spaces(256));
  EXPECT_EQ(r.err, "position=45\n");
  EXPECT_EQ(Transfers(r.calls),
            "write(1, 256) = 256\n"
            "write(2, 12) = 12\n"
            "write(1, 256) = -1\n");

  // The item checked at once: its CheckIo reports 101, and the report is
  // all that is written.
  auto checked = RunScenario({"wide-item", "600"}, "", "inject=write:error=EIO:when=1");
  EXPECT_EQ(checked.status, 101);
  auto report = harness::ParseReport(checked.out);
  ASSERT_TRUE(report.found) << checked.out;
  EXPECT_EQ(checked.out, harness::ReportText(101, report.backtrace));
  EXPECT_EQ(Transfers(checked.calls), "write(1, 256) = -1\n"
                                      "write(1, " + std::to_string(checked.out.size()) +
                                          ") = " + std::to_string(checked.out.size()) + "\n");
}

// Standard output a non-blocking pipe of one page that the reader leaves
// full for a second: each write that would block waits in one poll and is
// issued again, and the program uses next to no processor time meanwhile.
TEST(Streams, ANonBlockingOutputIsWaitedForWithoutSpinning) {
  constexpr int kPoll = 168;
  harness::Run run{.executable = Driver(),
                   .arguments = {"wide-item", "10000"},
                   .input = Input::DevNull,
                   .strace = "trace=write,poll"};
  run.non_blocking_output = true;
  run.meanwhile = [](int pid) {
    EXPECT_TRUE(harness::WaitUntilInCall(pid, kPoll));
    usleep(1000 * 1000);
  };
  auto r = Execute(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Spaces(9997) + "abc\n");
  EXPECT_LT(r.cpu_seconds, 0.25);
  int blocked = 0;
  for (size_t i = 0; i < r.calls.size(); ++i) {
    if (r.calls[i].find("= -1 EAGAIN") == std::string::npos) continue;
    ++blocked;
    ASSERT_LT(i + 2, r.calls.size());
    // The emulator's log shows the poll's descriptors as an address.
    EXPECT_EQ(r.calls[i + 1].rfind(
                  harness::Emulated() ? "poll(" : "poll([{fd=1, events=POLLOUT}], 1, -1)", 0),
              0u)
        << r.calls[i + 1];
    EXPECT_EQ(Transfers({r.calls[i + 2]}), "write(1, 256) = 256\n");
  }
  EXPECT_GE(blocked, 1);
  EXPECT_EQ(std::count_if(r.calls.begin(), r.calls.end(),
                          [](const std::string& c) { return c.rfind("poll(", 0) == 0; }),
            blocked);
}

TEST(Streams, IntegersInTheirShortestDecimalForm) {
  // The most negative value is the edge case, since its magnitude does not fit in int32_t. It has
  // 11 characters, so width 12 adds one space, while -7 in width 1 is printed in full.
  auto r = RunScenario({"integers"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "-2147483648\n"
            "2147483647\n"
            "0\n"
            "-7\n"
            "10\n"
            "   42\n"
            " -2147483648\n"
            "-7\n"
            "4294967295\n"
            "2147483648\n"
            "0\n"
            "  7\n");
}

TEST(Streams, OperationsOnAStreamInTheWrongStateSetTheirNumbers) {
  // ReadReady gives two lines for a stream: its result, then the error it left. A write gives 105
  // on an input stream and 103 on a closed or append stream. A read gives 104 on an output or
  // append stream and 103 on a closed one. The final sum shows that no buffer was touched.
  auto r = RunScenario({"wrong-states"}, "data\n", "trace=read,write");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "WriteText ConsoleIn=105\n"
            "WriteInteger ConsoleIn=105\n"
            "WriteUnsigned ConsoleIn=105\n"
            "WriteLineEnd ConsoleIn=105\n"
            "FlushStream ConsoleIn=105\n"
            "ReadReady ConsoleOut=0\n"
            "ReadReady ConsoleOut=104\n"
            "EndReadLine ConsoleOut=104\n"
            "EndReadLine ConsoleErr=104\n"
            "ReadReady append=0\n"
            "ReadReady append=104\n"
            "WriteText append=103\n"
            "WriteText closed=103\n"
            "WriteLineEnd closed=103\n"
            "FlushStream closed=103\n"
            "ReadReady closed=0\n"
            "ReadReady closed=103\n"
            "buffered=0\n");
  // Nothing was read and nothing but the notes was written.
  EXPECT_EQ(Transfers(r.calls).find("read("), std::string::npos);
  EXPECT_EQ(Transfers(r.calls).find("write(1,"), std::string::npos);
}

TEST(Streams, WrongStateErrorsEndTheProgramThroughCheckIo) {
  struct TCase {
    const char* scenario;
    int number;
  };
  // Both scenarios reach FailingRoutine, whose EndReadLine on ConsoleOut sets 104 for CheckIo to
  // report. "unfinished" first leaves text without a line end on ConsoleOut, so the report has to
  // be found after it.
  for (TCase c : {TCase{"unfinished", 104}, TCase{"nested", 104}}) {
    SCOPED_TRACE(c.scenario);
    auto r = RunScenario({c.scenario});
    EXPECT_EQ(r.status, c.number);
    auto report = harness::ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, c.number);
  }
}

TEST(Streams, NothingHappensWhileAnErrorIsPending) {
  // The input is not empty, so a read by EndReadLine or ReadReady would show as a non-zero input
  // value. The notes get through because NoteValue sets the pending error aside and restores it;
  // "ok" is written once NoteError has cleared it.
  auto r = RunScenario({"while-pending"}, "data\n", "trace=read,write");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ready=0\nbuffered=0\ninput=0\npending=77\n");
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_EQ(Transfers(r.calls),
            "write(2, 8) = 8\n"
            "write(2, 11) = 11\n"
            "write(2, 8) = 8\n"
            "write(2, 11) = 11\n"
            "write(1, 3) = 3\n");
}

TEST(Streams, EndWriteRunsTheFlushHandlerEvenWhileAnErrorIsPending) {
  auto piped = RunScenario({"end-write-while-pending"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "pending=77\n");  // no flush handler on a pipe
  EXPECT_EQ(piped.out, "abc");

  // The screen shows both output streams in order of arrival. Had "abc" stayed in the buffer until
  // the program finished, it would come after the note.
  harness::Terminal terminal(Driver(), "", {"end-write-while-pending"});
  EXPECT_EQ(terminal.Wait(), 0);
  // Written out at once, and the successful write cleared the error.
  EXPECT_EQ(terminal.Screen(), "abcpending=0\n");
}

TEST(Streams, ErrnoValuesMapToErrorNumbers) {
  std::string expected;
  // The range must match the loop in the driver's ErrnoTable. Values without a case map to
  // themselves, for example 1 to 1 and 40 to 40.
  for (int error = 1; error <= 40; ++error) {
    int number = error;
    switch (error) {
      case 2: number = 2; break;
      case 4: case 5: case 11: case 28: case 32: number = 101; break;
      case 9: number = 6; break;
      case 12: case 14: number = 217; break;
      case 13: case 17: case 21: case 30: case 39: number = 5; break;
      case 22: number = 218; break;
      case 23: case 24: number = 4; break;
      case 36: number = 3; break;
    }
    expected += std::to_string(error) + " " + std::to_string(number) + "\n";
  }
  auto r = RunScenario({"errno-table"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
}

// ------------------------------------------------------------------ input

TEST(Streams, EndReadLineConsumesOneLine) {
  struct TCase {
    std::string input;
    int lines;
    std::string rest;
  };
  // A CR, an LF or a CR LF pair ends a line, so "\r\r\n" is two lines: the lone CR, then the pair.
  // Bytes 0x1a and 0 are ordinary; the s suffix keeps the literal from ending at its zero byte.
  // Skipping past the end of input is no error.
  const TCase cases[] = {
      {"12 34\nrest", 1, "rest"},
      {"x\r\ny", 1, "y"},
      {"x\ry", 1, "y"},
      {"x\n\ny", 1, "\ny"},
      {"x\n\ny", 2, "y"},
      {"a\r\nb\rc\nd", 3, "d"},
      {"\r\r\n", 1, "\r\n"},
      {"\r\r\n", 2, ""},
      {"a\x1a b\x00z\ny"s, 1, "y"},
      {"\x1a\ny", 1, "y"},
      {"last line", 1, ""},
      {"last line", 3, ""},
      {"x\r", 1, ""},
      {"", 1, ""},
      {"", 0, ""},
      {"kept\n", 0, "kept\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input) + ", " +
                 std::to_string(c.lines) + " lines");
    auto r = RunScenario({"skip-lines", std::to_string(c.lines)}, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.rest);
    EXPECT_EQ(r.err, "skipped=" + std::to_string(c.lines) + "\n");
  }
}

// Each refill is one read of up to 256 bytes. A CR that ends a buffer makes
// EndReadLine read again to see whether an LF follows; an LF there does not.
TEST(Streams, EndReadLineAtTheEndOfABuffer) {
  struct TCase {
    const char* label;
    std::string tail;  // after 255 bytes of a line
    std::string rest;
    std::string transfers;
  };
  // With 255 bytes before it, the first byte of each tail is the last of the first buffer. The
  // 10-byte write is the "skipped=1" note: reads before it belong to EndReadLine, reads after it
  // to the loop that copies the rest. The end of input is not remembered, so the lone CR case
  // reads 0 bytes twice.
  const TCase cases[] = {
      {"CR LF across two refills", "\r\nrest", "rest",
       "read(0, 256) = 256\n"
       "read(0, 256) = 5\n"
       "write(2, 10) = 10\n"
       "read(0, 256) = 0\n"
       "write(1, 4) = 4\n"},
      {"CR, then another byte", "\ry", "y",
       "read(0, 256) = 256\n"
       "read(0, 256) = 1\n"
       "write(2, 10) = 10\n"
       "read(0, 256) = 0\n"
       "write(1, 1) = 1\n"},
      {"CR at the end of input", "\r", "",
       "read(0, 256) = 256\n"
       "read(0, 256) = 0\n"
       "write(2, 10) = 10\n"
       "read(0, 256) = 0\n"},
      {"LF that ends the buffer", "\nrest", "rest",
       "read(0, 256) = 256\n"
       "write(2, 10) = 10\n"
       "read(0, 256) = 4\n"
       "read(0, 256) = 0\n"
       "write(1, 4) = 4\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = RunScenario({"skip-lines", "1"}, std::string(255, 'a') + c.tail,
                         "trace=read,write");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.rest);
    EXPECT_EQ(Transfers(r.calls), c.transfers);
  }
}

TEST(Streams, EndReadLineSkipsALineLongerThanTheBuffer) {
  // The input is 1000 + 2 + 5 = 1007 bytes, which is three full reads and one of 239. The line end
  // and "next" arrive together in the fourth, so the bytes behind the line end must stay in the
  // buffer for the copy.
  auto r = RunScenario({"skip-lines", "1"},
                       std::string(1000, 'z') + "\r\nnext\n", "trace=read");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "next\n");
  EXPECT_EQ(Transfers(r.calls),
            "read(0, 256) = 256\n"
            "read(0, 256) = 256\n"
            "read(0, 256) = 256\n"
            "read(0, 256) = 239\n"
            "read(0, 256) = 0\n");
}

}  // namespace
