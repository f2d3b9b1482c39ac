// The program frame's run-time error report, through the i386 drivers
// streams_driver (errors raised by CheckIo) and traps_driver (faults): the
// report's lines and where it lands among the other output, the backtrace
// and its limits and stop rules, the exit status, StopProgram, and the
// final exit through the software interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Execute;
using harness::ParseReport;
using harness::Report;
using harness::ReportText;
using harness::Result;
using harness::RoutinesAt;
using harness::SymbolAt;

std::string StreamsDriver() { return harness::DriverPath("streams_driver"); }
std::string TrapDriver() { return harness::DriverPath("traps_driver"); }

Result RunDriver(const std::string& driver,
                 const std::vector<std::string>& arguments,
                 const std::string& strace = "") {
  return Execute({.executable = driver,
                  .arguments = arguments,
                  .input = harness::Input::DevNull,
                  .strace = strace});
}

// A routine's name count times.
std::vector<std::string> Repeated(const std::string& name, size_t count) {
  return std::vector<std::string>(count, name);
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// --------------------------------------------------------------- report

TEST(Report, AFailureInsideARoutineAddsItsCallerToTheBacktrace) {
  auto r = RunDriver(StreamsDriver(), {"nested"});
  EXPECT_EQ(r.status, 104);
  auto report = ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(report.offset, 0u);
  ASSERT_EQ(report.backtrace.size(), 3u) << r.out;
  EXPECT_EQ(report.backtrace[0], report.address);
  EXPECT_EQ(SymbolAt(StreamsDriver(), report.address).name, "FailingRoutine");
  EXPECT_EQ(SymbolAt(StreamsDriver(), report.backtrace[1]).name,
            "MainProgram");
  EXPECT_EQ(SymbolAt(StreamsDriver(), report.backtrace[2]).name,
            "ProgramEntry");
  EXPECT_TRUE(report.ends_with_empty_line);
  EXPECT_EQ(r.out.size(), 31u + 3 * 12 + 1);
}

// The report has its own buffer on descriptor 1: into a pipe it follows the
// text still held in ConsoleOut; on a terminal it is shown line by line and
// that text only at the end.
TEST(Report, AnUnfinishedStatementIsWrittenOutAfterTheReport) {
  auto piped = RunDriver(StreamsDriver(), {"unfinished"});
  EXPECT_EQ(piped.status, 104);
  auto report = ParseReport(piped.out);
  ASSERT_TRUE(report.found) << piped.out;
  EXPECT_EQ(piped.out.substr(0, report.offset), "unfinished ");
  EXPECT_EQ(SymbolAt(StreamsDriver(), report.address).name, "FailingRoutine");

  harness::Terminal terminal(StreamsDriver(), "", {"unfinished"});
  EXPECT_EQ(terminal.Wait(), 104);
  const std::string& screen = terminal.Screen();
  EXPECT_EQ(screen.rfind("Runtime error 104 at $", 0), 0u) << screen;
  ASSERT_GE(screen.size(), 13u);
  EXPECT_EQ(screen.substr(screen.size() - 13), "\n\nunfinished ");
}

// The status is the number up to 255 and 255 above it (256 kept in 8 bits
// would be 0, a success); the report prints the whole number.
TEST(Report, ANumberAbove255IsReportedWholeAndExitsWith255) {
  const std::pair<int, int> cases[] = {{254, 254}, {255, 255},   {256, 255},
                                       {257, 255}, {300, 255},   {511, 255},
                                       {512, 255}, {65535, 255}};
  for (auto [number, status] : cases) {
    SCOPED_TRACE(number);
    auto r = RunDriver(StreamsDriver(), {"raise", std::to_string(number)});
    EXPECT_EQ(r.status, status);
    auto report = ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(report.number, number);
    EXPECT_EQ(r.out, ReportText(number, report.backtrace));
    EXPECT_EQ(SymbolAt(StreamsDriver(), report.address).name, "MainProgram");
  }
}

TEST(Report, StopProgramEndsWithItsStatusAndNoReport) {
  for (int status : {0, 3, 255}) {
    SCOPED_TRACE(status);
    auto r = RunDriver(StreamsDriver(), {"stop", std::to_string(status)});
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "abc");
  }
}

// ------------------------------------------------------------ backtrace

// The walk writes at most 9 lines on a terminal and 257 otherwise, after
// the line of the fault address. streams_driver's "deep d" fails in CheckIo
// under d + 1 calls of Recurse; traps_driver's "deep d" faults in
// WriteThroughNull under d + 1 calls of Descend.
struct TChainCase {
  const char* label;
  std::string driver;
  int depth;
  bool terminal;
  int number;
  std::vector<std::string> chain;  // the whole chain, fault routine first
  size_t lines;                    // what the walk is cut to, with the first
};

void PrintTo(const TChainCase& c, std::ostream* os) { *os << c.label; }

std::vector<std::string> CheckIoChain(int depth) {
  return Joined({{"Recurse"}, Repeated("Recurse", depth),
                 {"MainProgram", "ProgramEntry"}});
}

std::vector<std::string> FaultChain(int depth) {
  return Joined({{"WriteThroughNull"}, Repeated("Descend", depth + 1),
                 {"DeepChain", "MainProgram", "ProgramEntry"}});
}

class BacktraceLength : public testing::TestWithParam<TChainCase> {};

TEST_P(BacktraceLength, IsCutAfterNineLinesOnATerminalAnd257Otherwise) {
  const TChainCase& c = GetParam();
  std::vector<std::string> arguments = {"deep", std::to_string(c.depth)};
  int status;
  std::string out;
  if (c.terminal) {
    harness::Terminal terminal(c.driver, "", arguments);
    status = terminal.Wait();
    out = terminal.Screen();
  } else {
    Result r = RunDriver(c.driver, arguments);
    status = r.status;
    out = r.out;
  }
  EXPECT_EQ(status, c.number);
  Report report = ParseReport(out);
  ASSERT_TRUE(report.found) << out;
  ASSERT_EQ(report.backtrace.size(), c.lines);
  EXPECT_TRUE(report.ends_with_empty_line);
  std::vector<std::string> shown(c.chain.begin(), c.chain.begin() + c.lines);
  EXPECT_EQ(RoutinesAt(c.driver, report.backtrace), shown);
  EXPECT_EQ(SymbolAt(c.driver, report.backtrace.back()).name == "ProgramEntry",
            c.lines == c.chain.size());
  EXPECT_EQ(out, ReportText(c.number, report.backtrace));
  EXPECT_EQ(out.size(), 32 + 12 * c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, BacktraceLength,
    testing::Values(
        // A chain of depth d has d + 3 lines.
        TChainCase{"CheckIoPipeDepth3", StreamsDriver(), 3, false, 104,
                   CheckIoChain(3), 6},
        TChainCase{"CheckIoPipeDepth255", StreamsDriver(), 255, false, 104,
                   CheckIoChain(255), 258},
        TChainCase{"CheckIoPipeDepth256", StreamsDriver(), 256, false, 104,
                   CheckIoChain(256), 258},
        TChainCase{"CheckIoPipeDepth1000", StreamsDriver(), 1000, false, 104,
                   CheckIoChain(1000), 258},
        TChainCase{"CheckIoTerminalDepth7", StreamsDriver(), 7, true, 104,
                   CheckIoChain(7), 10},
        TChainCase{"CheckIoTerminalDepth8", StreamsDriver(), 8, true, 104,
                   CheckIoChain(8), 10},
        TChainCase{"CheckIoTerminalDepth300", StreamsDriver(), 300, true, 104,
                   CheckIoChain(300), 10},
        // A chain of depth d has d + 5 lines.
        TChainCase{"FaultPipeDepth20", TrapDriver(), 20, false, 216,
                   FaultChain(20), 25},
        TChainCase{"FaultPipeDepth400", TrapDriver(), 400, false, 216,
                   FaultChain(400), 258},
        TChainCase{"FaultTerminalDepth20", TrapDriver(), 20, true, 216,
                   FaultChain(20), 10}),
    [](const testing::TestParamInfo<TChainCase>& info) {
      return std::string(info.param.label);
    });

// The first error's caller link points where nothing is mapped: reading
// it faults inside the walk, which ends there; the report still ends with
// its empty line, and the status is the first error's.
TEST(Backtrace, DamagedChainEndsTheWalk) {
  Result r = RunDriver(TrapDriver(), {"damaged-chain"}, "trace=none");
  Report report = ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(RoutinesAt(TrapDriver(), report.backtrace),
            (std::vector<std::string>{"DivideWithDamagedChain", "MainProgram"}));
  EXPECT_EQ(r.out, ReportText(200, report.backtrace));
  EXPECT_EQ(r.status, 200);
  auto signals = [&](const std::string& prefix) {
    return std::count_if(r.calls.begin(), r.calls.end(),
                         [&](const std::string& line) {
                           return line.rfind(prefix, 0) == 0;
                         });
  };
  EXPECT_EQ(signals("--- SIGFPE "), 1);
  EXPECT_EQ(signals("--- SIGSEGV "), 1);
}

// The walk's two stop rules on a chain laid out by hand (traps_driver's
// "crafted-chain"): it writes the first record's line, then stops at a
// record whose return address is nil, or at a caller link that does not
// lead to a strictly higher address, back below or to the record itself.
// The chain's third record is never reached.
TEST(Backtrace, ANilReturnAddressOrALinkThatIsNotHigherEndsTheWalk) {
  struct TCase {
    const char* label;
    int rule;
    std::vector<uint32_t> lines;  // the fault address, then the walk
  };
  const TCase cases[] = {
      {"nil return address", 0, {0x0BADC0DE, 0x11111111}},
      {"link back below", 1, {0x0BADC0DE, 0x11111111, 0x22222222}},
      {"link to itself", 2, {0x0BADC0DE, 0x11111111, 0x22222222}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Result r = RunDriver(TrapDriver(), {"crafted-chain", std::to_string(c.rule)});
    EXPECT_EQ(r.out, ReportText(216, c.lines));
    EXPECT_EQ(r.status, 216);
  }
}

// ------------------------------------------------------------------ exit

// The final exit_group, and the exit that follows when it fails, go
// through the software interrupt: traps_driver's "exit-gate" replaces the
// gate by one that ends the process with 99 when it is asked for either.
TEST(Exit, TheFinalExitGoesThroughTheSoftwareInterruptNotTheGate) {
  Result r = RunDriver(TrapDriver(), {"exit-gate"});
  EXPECT_EQ(r.out, "gate replaced\n");
  EXPECT_EQ(r.status, 0);

  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  Result refused =
      RunDriver(TrapDriver(), {"exit-gate"}, "inject=exit_group:error=ENOSYS");
  EXPECT_EQ(refused.out, "gate replaced\n");
  EXPECT_EQ(refused.status, 0);
  const std::vector<std::string>& calls = refused.calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].rfind("exit_group(0) ", 0), 0u)
      << calls[calls.size() - 2];
  EXPECT_EQ(calls.back().rfind("exit(0) ", 0), 0u) << calls.back();
}

}  // namespace
