// Floating-point traps and hardware faults, made on purpose by traps_driver
// and run for real: the report, the exit status, the reported address
// against the driver's symbol table, and the signal set-up seen by strace.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::Execute;
using harness::ParseReport;
using harness::ProgramPath;
using harness::Report;
using harness::ReportText;
using harness::Result;
using harness::Run;
using harness::SymbolAt;

const std::string& Driver() {
  static const std::string path = harness::DriverPath("traps_driver");
  return path;
}

Result RunCase(const std::vector<std::string>& arguments,
               const std::string& strace = "") {
  harness::Run run{.executable = Driver(), .arguments = arguments};
  run.input = harness::Input::DevNull;
  run.strace = strace;
  return Execute(run);
}

std::string RoutineAt(uint32_t address) {
  return SymbolAt(Driver(), address).name;
}

std::vector<std::string> RoutinesOf(const std::vector<uint32_t>& addresses) {
  return harness::RoutinesAt(Driver(), addresses);
}

std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                  const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// A run that ends with a status: an executable, its arguments and input.
struct TEnding {
  std::string executable;
  std::vector<std::string> arguments;
  std::string input;
  int status;
};

// Each of the five programs with an input on which it ends normally.
struct TProgramRun {
  const char* name;
  const char* input;
};
const TProgramRun kProgramRuns[] = {
    {"linear_equation", "2\n-5\n"}, {"sum_to_n", "10\n"},
    {"pass_by_value", "\n"},        {"pass_by_reference", "\n"},
    {"perfect_numbers", "\n"},
};

// The instructions of a routine, with their addresses, as objdump prints
// them.
std::vector<std::pair<uint32_t, std::string>> Disassembly(const std::string& executable,
                                                          const std::string& routine) {
  std::vector<std::pair<uint32_t, std::string>> lines;
  std::string command = harness::ToolPath(OBJDUMP, "objdump", "binutils") +
                        " -d --no-show-raw-insn --disassemble=" + routine + " '" +
                        executable + "'";
  FILE* objdump = popen(command.c_str(), "r");
  char text[512];
  while (objdump && fgets(text, sizeof text, objdump)) {
    unsigned address;
    int used = 0;
    if (sscanf(text, " %x:\t%n", &address, &used) == 1 && used > 0) {
      std::string instruction(text + used);
      if (!instruction.empty() && instruction.back() == '\n') instruction.pop_back();
      lines.emplace_back(address, instruction);
    }
  }
  if (objdump) pclose(objdump);
  return lines;
}

// ------------------------------------------------------------ faults

struct FaultCase {
  const char* name;
  int number;
  // The routine named by the report, then the routines of the backtrace
  // down to the main program.
  std::vector<std::string> chain;
  bool x87 = false;  // raised by the x87 unit
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, ReportsItsNumberAtTheFaultingRoutine) {
  const FaultCase& c = GetParam();
  if (c.x87) SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  Result r = RunCase({c.name});
  Report report = ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(r.status, c.number);
  EXPECT_EQ(report.number, c.number);
  ASSERT_FALSE(report.backtrace.empty());
  EXPECT_EQ(report.backtrace[0], report.address);
  std::vector<std::string> expected = c.chain;
  expected.push_back("MainProgram");
  expected.push_back("ProgramEntry");
  EXPECT_EQ(RoutinesOf(report.backtrace), expected);
  EXPECT_EQ(r.out, ReportText(c.number, report.backtrace));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Traps, Fault,
    testing::Values(
        FaultCase{"real-zero-divide", 200, {"DivideRealByZero"}, true},
        FaultCase{"zero-by-zero", 207, {"DivideZeroByZero"}, true},
        // Zero divide decides over invalid operation when both are set.
        FaultCase{"zero-divide-and-invalid", 200, {"RaiseZeroDivideAndInvalid"}, true},
        FaultCase{"infinity-minus-infinity", 207, {"SubtractInfinities"}, true},
        FaultCase{"register-stack-overflow", 207, {"OverfillRegisterStack"}, true},
        FaultCase{"exact-overflow", 205, {"OverflowExactly"}, true},
        // The precision flag of 1/3 is still set: sticky flags.
        FaultCase{"overflow-after-inexact", 207,
                  {"OverflowExactly", "OverflowAfterInexact"}, true},
        FaultCase{"overflow-after-exact-reals", 205,
                  {"OverflowExactly", "OverflowAfterExactReals"}, true},
        // The x87 reports the store's overflow at the next x87 instruction,
        // in the next routine.
        FaultCase{"store-overflow", 205, {"AddOneToOne", "StoreOverflowThenAdd"}, true},
        FaultCase{"unmasked-underflow", 206,
                  {"UnderflowExactly", "UnmaskedUnderflow"}, true},
        FaultCase{"unmasked-denormal", 216,
                  {"LoadDenormalOperand", "UnmaskedDenormal"}, true},
        FaultCase{"integer-zero-divide", 200, {"DivideIntegerByZero"}},
        FaultCase{"integer-zero-divide-after-real", 207,
                  {"DivideIntegerByZero", "IntegerZeroDivideAfterReal"}},
        FaultCase{"null-write", 216, {"WriteThroughNull"}},
        FaultCase{"illegal-instruction", 216, {"ExecuteIllegalInstruction"}},
        FaultCase{"bus-error", 214, {"TouchBeyondEndOfFile"}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A case whose set-up the kernel refuses says so and fails, and so cannot
// pass by doing nothing: a small kernel may lack memfd_create, say.
TEST(Traps, ACaseWhoseSetUpFailsSaysSoAndFails) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  for (const char* call : {"memfd_create", "mmap", "mprotect"}) {
    SCOPED_TRACE(call);
    const char* name = std::string(call) == "mprotect" ? "probe-step" : "bus-error";
    Result r = RunCase({name}, std::string("inject=") + call + ":error=ENOSYS");
    EXPECT_EQ(r.out, std::string("set-up failed: ") + call + "\n");
    EXPECT_EQ(r.status, 4);
  }
}

TEST(Traps, MaskedConditionsSetTheirFlagsWithoutTrapping) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  Result r = RunCase({"masked"});
  EXPECT_EQ(r.out, "underflow 30\ndenormal 02\ninexact 20\n");
  EXPECT_EQ(r.status, 0);
}

// Start-up unblocks the four signals, whatever the parent left blocked.
const char kStartUpUnblock[] = "rt_sigprocmask(SIG_UNBLOCK, [ILL BUS FPE SEGV], NULL, 8) = 0";

// The handler clears the exception flags in the saved state: once the
// thread resumes, x87 work runs without a second trap.
TEST(Traps, OneTrapAndTheX87WorksAfterIt) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  Result r = RunCase({"x87-after-trap"}, "trace=rt_sigprocmask");
  Report report = ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(RoutineAt(report.address), "DivideRealByZero");
  EXPECT_EQ(r.out, ReportText(200, report.backtrace) + "x87 works after the trap\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Matching(r.calls, "--- SIG").size(), 1u);
  EXPECT_EQ(Matching(r.calls, "--- SIGFPE ").size(), 1u);
  EXPECT_EQ(Matching(r.calls, "rt_sigprocmask("),
            (std::vector<std::string>{kStartUpUnblock,
                                      "rt_sigprocmask(SIG_UNBLOCK, [FPE], NULL, 8) = 0"}));
}

TEST(Traps, HandlerUnblocksTheSignalOfEachFault) {
  SKIP_IF_EMULATED(harness::kNeedsDecodedArguments);
  const std::pair<const char*, const char*> cases[] = {
      {"null-write", "SEGV"}, {"bus-error", "BUS"}, {"illegal-instruction", "ILL"}};
  for (auto [name, signal] : cases) {
    Result r = RunCase({name}, "trace=rt_sigprocmask");
    EXPECT_EQ(Matching(r.calls, "rt_sigprocmask("),
              (std::vector<std::string>{kStartUpUnblock, "rt_sigprocmask(SIG_UNBLOCK, [" +
                                                             std::string(signal) +
                                                             "], NULL, 8) = 0"}))
        << name;
  }
}

// A parent may leave trap signals blocked across exec; the kernel would
// kill the program at its first fault.
TEST(Traps, SignalsBlockedByTheParentStillGiveTheReport) {
  struct TCase : TEnding {
    bool x87;  // the fault is an x87 trap
  };
  const TCase cases[] = {
      {{ProgramPath("linear_equation"), {}, "1e5000\n1\n", 207}, true},
      {{Driver(), {"real-zero-divide"}, "", 200}, true},
      {{Driver(), {"null-write"}, "", 216}, false},
      {{Driver(), {"illegal-instruction"}, "", 216}, false},
      {{Driver(), {"bus-error"}, "", 214}, false},
  };
  for (const TCase& c : cases) {
    if (c.x87 && harness::Emulated()) continue;
    SCOPED_TRACE(c.executable + " " + testing::PrintToString(c.arguments));
    harness::Run run{.executable = c.executable, .arguments = c.arguments,
                     .stdin_data = c.input};
    run.blocked_signals = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};
    Result r = Execute(run);
    Report report = ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out << " status " << r.status;
    EXPECT_EQ(report.number, c.status);
    EXPECT_EQ(r.out.substr(report.offset), ReportText(c.status, report.backtrace));
    EXPECT_EQ(r.status, c.status);
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions) << ", for the x87 traps (the other faults ran)";
}

TEST(Traps, InstallsFourHandlersInOrder) {
  SKIP_IF_EMULATED(harness::kNeedsDecodedArguments);
  Result r = RunCase({"control"}, "trace=rt_sigaction");
  char handler[16], restorer[16];
  snprintf(handler, sizeof handler, "0x%x", harness::SymbolAddress(Driver(), "TrapHandler"));
  snprintf(restorer, sizeof restorer, "0x%x",
           harness::SymbolAddress(Driver(), "ReturnFromSignal"));
  std::vector<std::string> expected;
  for (const char* signal : {"SIGFPE", "SIGSEGV", "SIGBUS", "SIGILL"}) {
    expected.push_back(std::string("rt_sigaction(") + signal + ", {sa_handler=" +
                       handler + ", sa_mask=[], sa_flags=SA_RESTORER|SA_SIGINFO, "
                       "sa_restorer=" + restorer +
                       "}, {sa_handler=SIG_DFL, sa_mask=[], sa_flags=0}, 8) = 0");
  }
  EXPECT_EQ(r.calls, expected);
  EXPECT_EQ(r.status, 0);
  // strace reads each previous action beyond the runtime's 20 bytes: the
  // driver's block laid out after the last one keeps that read mapped.
  EXPECT_GT(harness::SymbolAddress(Driver(), "BeyondLastAction"),
            harness::SymbolAddress(Driver(), "PreviousActions"));
}

// ---------------------------------------------------------- start-up

TEST(Traps, ControlRegistersAfterStartUp) {
  Result r = RunCase({"control"});
  ASSERT_TRUE(__builtin_cpu_supports("sse"));
  // Bit 6 of the x87 control word is reserved and reads as 1 on this
  // hardware whatever was loaded; the other fifteen bits are 0x1332.
  std::string x87 = r.out.substr(0, r.out.find('\n'));
  EXPECT_TRUE(x87 == "x87 control 1332" || x87 == "x87 control 1372") << x87;
  std::string mmx = __builtin_cpu_supports("mmx") ? "1" : "0";
  EXPECT_EQ(r.out, x87 + "\nsse control 1900\nsse 1 mmx " + mmx + "\n");
  EXPECT_EQ(r.status, 0);
}

// The SSE probe's recovery: when the probe instruction itself is illegal,
// the handler steps over its three bytes, marks SSE unavailable, and the
// program goes on.
TEST(Traps, ProbeTrapIsSteppedOver) {
  Result r = RunCase({"probe-step"}, "trace=none");
  EXPECT_EQ(r.out, "stepped over, sse 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Matching(r.calls, "--- SIGILL ").size(), 1u);
}

// The length of the first instruction of a routine, as objdump decodes it:
// the distance to the next one.
uint32_t EntryInstructionLength(const std::string& executable, const std::string& routine) {
  auto lines = Disassembly(executable, routine);
  return lines.size() >= 2 ? lines[1].first - lines[0].first : 0;
}

// Where the kernel has not enabled SSE, the probe instruction itself raises
// SIGILL: in each shipped program the handler resumes the program exactly
// past that instruction, as objdump decodes it, and the program then runs
// as it does here.
TEST(Traps, TheProbeIsSteppedOverByItsOwnLengthInEachProgram) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  for (const TProgramRun& program : kProgramRuns) {
    SCOPED_TRACE(program.name);
    harness::Run run{.executable = ProgramPath(program.name), .stdin_data = program.input};
    Result native = Execute(run);
    uint32_t probe = harness::SymbolAddress(run.executable, "ExecuteSseMove");
    uint32_t length = EntryInstructionLength(run.executable, "ExecuteSseMove");
    ASSERT_NE(probe, 0u);
    ASSERT_EQ(length, 3u);  // the move of the probe, 0F 28 C0
    run.probe_faults = true;
    Result r = Execute(run);
    EXPECT_EQ(r.probe_resumed_at, probe + length)
        << harness::Hex8(r.probe_resumed_at) << " after " << harness::Hex8(probe);
    EXPECT_EQ(r.out, native.out);
    EXPECT_EQ(r.status, 0);
  }
}

// The signals that strace saw delivered, in order.
std::vector<std::string> SignalsSeen(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const auto& line : calls) {
    if (line.rfind("--- SIG", 0) == 0) {
      names.push_back(line.substr(4, line.find(' ', 4) - 4));
    }
  }
  return names;
}

bool EndsWith(const std::vector<std::string>& all,
              const std::vector<std::string>& tail) {
  return all.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), all.end() - tail.size());
}

// Any other SIGILL is an ordinary error, also while the probe flag is up,
// from kill (si_code SI_USER) or injected by strace (SI_KERNEL), and during
// start-up: the report names where the signal found the program.
TEST(Traps, AnIllegalInstructionSignalNotFromTheProbeIsAnError) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  struct TCase {
    const char* label;
    std::string executable;
    std::vector<std::string> arguments;
    std::string strace;
    std::vector<std::string> tail;  // the last routines of the backtrace
  };
  const std::vector<std::string> probeTail = {
      "SignalDuringProbe", "ProbeFlagAndOutsideSignal", "MainProgram", "ProgramEntry"};
  const TCase cases[] = {
      {"kill while the probe flag is up", Driver(), {"probe-flag-outside-signal"},
       "trace=none", probeTail},
      {"injected while the probe flag is up", Driver(), {"probe-flag-outside-signal"},
       "inject=getpid:signal=SIGILL", probeTail},
      {"injected during start-up", ProgramPath("pass_by_value"), {},
       "inject=readlink:signal=SIGILL", {"InitializeRuntime", "MainProgram", "ProgramEntry"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    harness::Run run{.executable = c.executable, .arguments = c.arguments};
    run.input = harness::Input::DevNull;
    run.strace = c.strace;
    Result r = Execute(run);
    Report report = ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(r.out, ReportText(216, report.backtrace));
    EXPECT_EQ(r.status, 216);
    EXPECT_EQ(SignalsSeen(r.calls), std::vector<std::string>{"SIGILL"});
    std::vector<std::string> routines = harness::RoutinesAt(c.executable, report.backtrace);
    EXPECT_TRUE(EndsWith(routines, c.tail)) << testing::PrintToString(routines);
  }
}

// ----------------------------------------------------------- signals

TEST(Signals, TerminateAndInterruptEndAtOnceWithNoReport) {
  for (int signal : {15, 2}) {
    Result r = RunCase({"signal-self", std::to_string(signal)});
    EXPECT_EQ(r.status, -signal);
    EXPECT_EQ(r.out, "");  // the buffered text is lost
  }
}

// ----------------------------------------- trap signals sent from outside

const char kValueText[] =
    "Avant l'appel, x=2\nPendant l'appel, x=3\nApres l'appel, x=2\n";

// pass_by_value, waiting for its line on an empty pipe, gets these signals.
constexpr int kRead = 3;

Result SignalWaitingProgram(const std::vector<int>& signals, long stack_limit = 0) {
  harness::Run run{.executable = ProgramPath("pass_by_value")};
  run.stack_limit = stack_limit;
  run.meanwhile = [&signals](int pid) {
    EXPECT_TRUE(harness::WaitUntilInCall(pid, kRead));
    // Spaced by a short spin, so that they go on arriving all through the
    // termination instead of merging into one pending signal of each kind.
    for (int s : signals) {
      kill(pid, s);
      auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
      while (std::chrono::steady_clock::now() < next) {
      }
    }
  };
  return Execute(run);
}

std::vector<uint32_t> Callers(const Report& report) {
  return {report.backtrace.begin() + 1, report.backtrace.end()};
}

TEST(Signals, OneTrapSignalFromOutsideEndsTheWaitWithItsNumber) {
  const std::pair<int, int> cases[] = {
      {SIGSEGV, 216}, {SIGBUS, 214}, {SIGILL, 216}, {SIGFPE, 200}};
  for (auto [signal, number] : cases) {
    SCOPED_TRACE(signal);
    Result r = SignalWaitingProgram({signal});
    Report report = ParseReport(r.out);
    ASSERT_TRUE(report.found) << r.out;
    EXPECT_EQ(r.out, kValueText + ReportText(number, report.backtrace));
    EXPECT_EQ(r.status, number);
    std::vector<std::string> routines =
        harness::RoutinesAt(ProgramPath("pass_by_value"), Callers(report));
    EXPECT_TRUE(EndsWith(routines, {"EndReadLine", "MainProgram", "ProgramEntry"}))
        << testing::PrintToString(routines);
  }
}

// The routines that only the trap handling and the termination run.
bool InErrorPath(const std::string& executable, uint32_t address) {
  static const std::set<std::string> kErrorPath = {
      "TrapHandler",   "UnblockSignal",  "ReturnFromSignal", "TerminateWithError",
      "StopProgram",   "FinishProgram",  "WriteBacktrace",   "WriteReport",
      "WalkFrames",    "WriteBacktraceLine", "FormatBacktraceLine"};
  // Above the executable lies the kernel's system-call entry page.
  if (address >= harness::SymbolAddress(executable, "_edata")) return false;
  return kErrorPath.count(SymbolAt(executable, address).name) != 0;
}

// A thousand mixed trap signals: the first decides, the report names where
// the program was waiting, and the program ends once. The same with a
// small stack.
TEST(Signals, AStormOfTrapSignalsEndsTheProgramOnce) {
  SKIP_IF_EMULATED(harness::kNeedsSignalStorm);
  std::vector<int> storm;
  for (int i = 0; i < 250; ++i) {
    storm.insert(storm.end(), {SIGSEGV, SIGFPE, SIGBUS, SIGILL});
  }
  Report single = ParseReport(SignalWaitingProgram({SIGSEGV}).out);
  ASSERT_TRUE(single.found);
  for (long stack_limit : {0L, 64L * 1024}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("stack limit " + std::to_string(stack_limit) + ", round " +
                   std::to_string(round));
      Result r = SignalWaitingProgram(storm, stack_limit);
      Report report = ParseReport(r.out);
      ASSERT_TRUE(report.found) << r.out << " status " << r.status;
      EXPECT_EQ(r.out, kValueText + ReportText(report.number, report.backtrace));
      EXPECT_EQ(r.status, report.number);
      EXPECT_TRUE(report.number == 200 || report.number == 214 || report.number == 216)
          << report.number;
      EXPECT_FALSE(InErrorPath(ProgramPath("pass_by_value"), report.address))
          << harness::Hex8(report.address);
      EXPECT_EQ(Callers(report), Callers(single));
    }
  }
}

// A fault raised by the termination sequence itself ends the process at
// once: nothing more is written, the status is the first error's, and the
// sequence does not start again. At a normal end the status is 216, so
// that the end does not pass for success.
TEST(Signals, AFaultDuringTerminationEndsTheProcessAtOnce) {
  struct TCase {
    const char* name;
    int status;
    std::string text;    // the output before any report
    bool report;         // the first error's report written before the fault
    std::vector<std::string> signals;
  };
  const TCase cases[] = {
      {"fault-after-report", 200, "", true, {"SIGFPE", "SIGILL"}},
      {"fault-in-write-out", 200, "", false, {"SIGFPE", "SIGSEGV"}},
      {"fault-at-normal-end", 216, "ended", false, {"SIGILL"}},
  };
  for (const TCase& c : cases) {
    // The first two begin with an x87 trap.
    if (c.signals[0] == "SIGFPE" && harness::Emulated()) continue;
    SCOPED_TRACE(c.name);
    Result r = RunCase({c.name}, "trace=exit_group");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(SignalsSeen(r.calls), c.signals);
    EXPECT_EQ(Matching(r.calls, "exit_group(" + std::to_string(c.status) + ")").size(), 1u);
    EXPECT_EQ(Matching(r.calls, "exit_group(").size(), 1u);
    if (c.report) {
      Report report = ParseReport(r.out);
      ASSERT_TRUE(report.found) << r.out;
      EXPECT_EQ(RoutineAt(report.address), "DivideRealByZero");
      EXPECT_EQ(r.out, c.text + ReportText(200, report.backtrace));
    } else {
      EXPECT_EQ(r.out, c.text);
    }
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions) << ", for the x87 traps (the last case ran)";
}

// ------------------------------------------ start-up, and the last exit

// Every sender whose si_code marks a signal as sent from outside, with its
// name for the trace.
const std::pair<harness::Sender, const char*> kSenders[] = {
    {harness::Sender::Kill, "kill"},
    {harness::Sender::ThreadKill, "tgkill"},
    {harness::Sender::Queue, "sigqueue"}};

// A parent that blocks a trap signal, has it sent and then runs a program
// hands the signal over pending; the start-up's unblock delivers it before
// the standard streams exist. It is ignored, and the run is the normal one,
// whichever sender sent it.
TEST(Signals, TrapSignalsPendingAtExecChangeNothing) {
  SKIP_IF_EMULATED(harness::kNeedsPendingAtExec);
  const std::vector<std::vector<int>> handed_over = {
      {SIGSEGV}, {SIGFPE}, {SIGBUS}, {SIGILL}, {SIGSEGV, SIGFPE, SIGBUS, SIGILL}};
  for (const TProgramRun& program : kProgramRuns) {
    harness::Run run{.executable = ProgramPath(program.name), .stdin_data = program.input};
    Result normal = Execute(run);
    ASSERT_EQ(normal.status, 0) << program.name;
    for (auto [sender, sender_name] : kSenders) {
      for (const auto& signals : handed_over) {
        SCOPED_TRACE(std::string(program.name) + " " + sender_name + " " +
                     testing::PrintToString(signals));
        run.pending_signals = signals;
        run.sender = sender;
        Result r = Execute(run);
        EXPECT_EQ(r.out, normal.out);
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

// A trap signal sent from outside while start-up runs, here by a tracer
// stopped at a routine: before the streams are set up it is ignored; from
// the first write on it ends the program with its report, as at any later
// time. The same from each sender.
TEST(Signals, ATrapSignalFromOutsideDuringStartUpIsIgnored) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  const std::pair<int, int> signals[] = {
      {SIGSEGV, 216}, {SIGBUS, 214}, {SIGILL, 216}, {SIGFPE, 200}};
  const char* const before_streams[] = {
      "ProbeProcessorFeatures", "ExecuteSseMove", "SetUpStandardStreams"};
  for (auto [sender, sender_name] : kSenders) {
    for (auto [signal, number] : signals) {
      for (const char* routine : before_streams) {
        SCOPED_TRACE(std::string(routine) + " " + sender_name + " " + std::to_string(signal));
        harness::Run run{.executable = ProgramPath("pass_by_value"), .stdin_data = "\n"};
        run.signal_at_routine = routine;
        run.signal_at_entry = signal;
        run.sender = sender;
        Result r = Execute(run);
        EXPECT_EQ(r.out, kValueText);
        EXPECT_EQ(r.status, 0);
      }
      SCOPED_TRACE(std::string("at the first write, ") + sender_name + " " +
                   std::to_string(signal));
      harness::Run run{.executable = ProgramPath("pass_by_value"), .stdin_data = "\n"};
      run.signal_at_routine = "WriteText";
      run.signal_at_entry = signal;
      run.sender = sender;
      Result r = Execute(run);
      Report report = ParseReport(r.out);
      ASSERT_TRUE(report.found) << r.out;
      EXPECT_EQ(r.out, ReportText(number, report.backtrace));
      EXPECT_EQ(r.status, number);
      EXPECT_EQ(SymbolAt(ProgramPath("pass_by_value"), report.address).name, "WriteText");
    }
  }
}

// exit_group refused, as by a kernel that lacks it: the process ends
// through exit, with the same status, at a normal end, after a run-time
// error and after a fault in the error path. Both refused once: the last
// step of the termination starts again from exit_group, which then ends
// the process, still with the first status, and nothing before that step
// runs twice: the output is that of a run whose exit_group is taken at
// once, with its report written once.
TEST(Signals, ExitEndsTheProcessWhenExitGroupFails) {
  SKIP_IF_EMULATED(harness::kNeedsFaultInjection);
  const TEnding cases[] = {
      {ProgramPath("pass_by_value"), {}, "\n", 0},
      {ProgramPath("sum_to_n"), {}, "abc\n", 106},
      {Driver(), {"fault-after-report"}, "", 200},
      {Driver(), {"fault-at-normal-end"}, "", 216},
  };
  struct TRefusal {
    std::string inject;
    std::vector<std::string> calls;  // "exit_group" or "exit", with "!" if refused
  };
  const TRefusal refusals[] = {
      {"inject=exit_group:error=ENOSYS", {"exit_group!", "exit"}},
      {"inject=exit_group,exit:error=ENOSYS:when=1", {"exit_group!", "exit!", "exit_group"}},
  };
  for (const TEnding& c : cases) {
    harness::Run run{.executable = c.executable, .arguments = c.arguments, .stdin_data = c.input};
    Result plain = Execute(run);
    for (const TRefusal& refusal : refusals) {
      SCOPED_TRACE(c.executable + " " + testing::PrintToString(c.arguments) + " " +
                   refusal.inject);
      run.strace = refusal.inject;
      Result r = Execute(run);
      const std::string status = "(" + std::to_string(c.status) + ")";
      std::vector<std::string> calls;
      for (const std::string& line : r.calls) {
        if (line.rfind("exit", 0) != 0) continue;
        std::string name = line.substr(0, line.find('('));
        EXPECT_EQ(line.substr(name.size(), status.size()), status) << line;
        calls.push_back(name + (line.find("= -1 ENOSYS") != std::string::npos ? "!" : ""));
      }
      EXPECT_EQ(calls, refusal.calls);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, plain.out);
    }
  }
}

// The exit status of a run under gdb with an illegal instruction planted at
// this address: a fault raised by an instruction, wherever it is put.
int StatusWithFaultAt(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::string& input_file, uint32_t address) {
  std::string words;
  for (const auto& a : arguments) words += a + " ";
  std::string all =
      harness::DebuggerSession(
          executable, words + "< " + input_file + " > /dev/null",
          {"handle SIGILL nostop noprint pass", "handle SIGFPE nostop noprint pass"},
          {"set {unsigned short}" + std::to_string(address) + " = 0x0b0f", "continue",
           "print $_exitcode"})
          .out;
  size_t at = all.rfind("$1 = ");
  return at == std::string::npos ? -1 : std::atoi(all.c_str() + at + 5);
}

// The first error's status is in place before the termination is marked as
// begun: a fault planted at any instruction of TerminateWithError after the
// mark, up to its call into the termination, ends the process at once with
// that status. After a trap the handler has set both before the thread
// resumes there, so every instruction of it gives the trap's status.
TEST(Signals, AFaultOnceTheTerminationIsMarkedEndsWithTheFirstStatus) {
  struct TCase : TEnding {
    bool from_the_mark;  // else from the routine's entry
    bool x87;            // the first error is an x87 trap
  };
  const TCase cases[] = {
      {{ProgramPath("sum_to_n"), {}, "abc\n", 106}, true, false},
      {{Driver(), {"real-zero-divide"}, "", 200}, false, true},
  };
  for (const TCase& c : cases) {
    if (c.x87 && harness::Emulated()) continue;
    SCOPED_TRACE(c.executable);
    const std::string program = c.executable.substr(c.executable.rfind('/') + 1);
    std::string input_file =
        testing::TempDir() + "fault-input-" + std::to_string(getpid()) + "-" + program;
    { std::ofstream(input_file) << c.input; }
    char mark[32];
    snprintf(mark, sizeof mark, "movb   $0x1,0x%x",
             harness::SymbolAddress(c.executable, "Terminating"));
    auto lines = Disassembly(c.executable, "TerminateWithError");
    ASSERT_FALSE(lines.empty());
    size_t first = 0;
    if (c.from_the_mark) {
      while (first < lines.size() && lines[first].second != mark) ++first;
      ASSERT_LT(first, lines.size()) << "no " << mark;
      ++first;
    }
    int planted = 0;
    for (size_t i = first; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i].second);
      EXPECT_EQ(StatusWithFaultAt(c.executable, c.arguments, input_file, lines[i].first),
                c.status);
      ++planted;
      if (lines[i].second.rfind("call", 0) == 0 &&
          lines[i].second.find("mcount") == std::string::npos) {
        break;
      }
    }
    EXPECT_GT(planted, 3);
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions) << ", for the trap's case (the check's ran)";
}

TEST(Signals, InterruptKeyAtATerminal) {
  harness::Terminal terminal(Driver(), "", {"wait-line"});
  ASSERT_TRUE(terminal.WaitFor("waiting"));
  terminal.Type("\x03");
  EXPECT_EQ(terminal.Wait(), -2);
  EXPECT_EQ(terminal.Screen().find("Runtime error"), std::string::npos)
      << terminal.Screen();
}

}  // namespace
