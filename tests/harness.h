// Runs the real i386 executables with standard input and output as pipes,
// files, special files or a pseudo-terminal, and captures exact bytes, exit
// status and, on request, the system calls seen by strace. The code is in
// harness/, a file per job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "tool_path.h"

namespace harness {

// The programs of this build are the study build's, compiled without
// optimization: where a test checks what only the optimized code does, it
// says so and is skipped there.
constexpr bool kStudyBuild = STUDY_BUILD;
// The programs are GCC's, whose code the README's samples show; clang lays
// out and merges the code otherwise.
constexpr bool kGccBuild = GCC_BUILD;

std::vector<std::string> ProgramNames();            // the shipped programs

// True in a build whose i386 executables run through the emulator, as on a
// host of another processor (the cross build): every run goes through it
// then, and the emulator lists the system calls in place of strace.
bool Emulated();
// Skips the test in such a build, saying what it needs of an x86 processor
// (more may follow with <<). The empty branch keeps an else after it with
// its own if.
#define SKIP_IF_EMULATED(needs)  \
  if (!harness::Emulated()) {    \
  } else                         \
    GTEST_SKIP() << "under the i386 emulator: needs " << needs

// What the emulator does not give, for SKIP_IF_EMULATED.
inline constexpr char kNeedsX87Exceptions[] =
    "the x87 unit's exceptions, which the emulator neither delivers nor flags "
    "(the operation goes on as if masked)";
inline constexpr char kNeedsFaultInjection[] =
    "strace's fault injection into the program's calls, which the emulator's "
    "log cannot do";
inline constexpr char kNeedsTracing[] =
    "ptrace of the program itself, where the traced process is the emulator";
inline constexpr char kNeedsGate[] =
    "the kernel's vDSO entry, which the emulator does not hand over";
inline constexpr char kNeedsPendingAtExec[] =
    "a trap signal pending at exec, which ends the emulator itself";
inline constexpr char kNeedsSignalStorm[] =
    "a storm of trap signals from outside, which ends the emulator itself "
    "(with SIGSEGV) once the program's report is out";
inline constexpr char kNeedsDecodedArguments[] =
    "strace's decoding of signal sets and actions, which the emulator's log "
    "writes as addresses";
inline constexpr char kNeedsClosedInput[] =
    "standard input closed at the start, which binfmt_misc's open-binary flag "
    "(O) fills with the file of the emulator that it starts";

// False where a program started with standard input closed finds it open:
// where the emulator is itself a program of another processor that
// binfmt_misc starts with the flag O (as in an ARM system's root run on
// an x86 host), the kernel opens the emulator's file on the lowest free
// descriptor, and the program reads that. Where the emulator is a program
// of the host's own processor, as on an ARM machine, it is closed. Probed
// once, by the emulator's log of sum_to_n's first read.
bool ClosedInputStaysClosed();
// Skips the test there (once the cases that do not close it have run; more
// may follow with <<).
#define SKIP_UNLESS_CLOSED_INPUT_STAYS_CLOSED()  \
  if (harness::ClosedInputStaysClosed()) {        \
  } else                                          \
    GTEST_SKIP() << "under the i386 emulator: needs " << harness::kNeedsClosedInput

// A whole file: its bytes, or its lines.
using host_files::ReadFile;
using host_files::ReadLines;

std::string ProgramPath(const std::string& name);  // a shipped program
std::string DriverPath(const std::string& name);   // a test-only driver

// The path of a host tool as the build found it.
using host_tools::ToolPath;

// A command line run by /bin/sh: what it wrote to standard output, and its
// exit status or -signal number.
struct CommandResult {
  std::string out;
  int status = 0;
};
CommandResult RunCommand(const std::string& command);

// gdb in batch mode on an i386 executable: the `before` commands (settings,
// breakpoints), the program started with `arguments` (words and
// redirections, as gdb's run takes them) and stopped at its first
// instruction, then the `after` commands; with gdb's output and errors.
CommandResult DebuggerSession(const std::string& executable, const std::string& arguments,
                              const std::vector<std::string>& before,
                              const std::vector<std::string>& after);

enum class Input { Pipe, File, DevNull, Closed, Directory };
enum class Output { Pipe, File, Closed, DevFull, BrokenPipe };

// How a signal is sent from outside, each marked by its own si_code: kill
// (SI_USER), tgkill to the main thread as raise does (SI_TKILL), sigqueue
// (SI_QUEUE).
enum class Sender { Kill, ThreadKill, Queue };

struct Run {
  std::string executable;
  std::vector<std::string> arguments;              // after argv[0]
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  Input input = Input::Pipe;
  std::string stdin_data;
  Output output = Output::Pipe;
  bool ignore_sigpipe = false;
  std::string strace;  // strace -e argument, e.g. "trace=read,write"
  // Run under the i386 emulator as this processor model ("" for the
  // emulator's default model) instead of natively.
  std::optional<std::string> emulated_cpu;
  // As a careless parent may leave them: signals blocked at exec, standard
  // input or output in non-blocking mode, a stack limit in bytes (0: as
  // inherited). A non-blocking output pipe holds one page, so that it fills.
  std::vector<int> blocked_signals;
  // Blocked too, and sent by the parent to itself before exec, so that they
  // reach the program pending.
  std::vector<int> pending_signals;
  Sender sender = Sender::Kill;  // for these and signal_at_entry
  bool non_blocking_input = false;
  bool non_blocking_output = false;
  long stack_limit = 0;
  // Runs while the program runs, before its input is fed or closed.
  std::function<void(int pid)> meanwhile;
  // As on a processor without CPUID: the ID bit of the flags register does
  // not toggle for CpuidSupported, the runtime's test for the instruction.
  bool without_cpuid = false;
  // Stops the program at the entry of this routine and sends it this signal
  // from outside there, as a tracer could.
  std::string signal_at_routine;
  int signal_at_entry = 0;
  // As where the kernel has not enabled SSE: the probe instruction at
  // ExecuteSseMove raises SIGILL instead of running. Result's
  // probe_resumed_at tells where the handler let the program go on.
  bool probe_faults = false;
};

struct Result {
  std::string out;                 // bytes written to descriptor 1
  std::string err;                 // bytes written to descriptor 2
  int status = 0;                  // exit status, or -signal number
  std::vector<std::string> calls;  // strace lines, when asked for
  double cpu_seconds = 0;          // processor time used, user and system
  uint32_t probe_resumed_at = 0;   // with probe_faults
};

// Throws, naming the executable or the tool that runs it, when that cannot
// be started.
Result Execute(const Run& run);

// Waits until the process, or the program that it runs under strace, is
// in the system call of this number; false if it does not get there within
// the time.
bool WaitUntilInCall(int pid, int number, int timeout_ms = 5000);

// A program whose standard input, output and error are one pseudo-terminal
// with output post-processing off, so the bytes arrive as written. Started
// as Execute starts a run.
class Terminal {
 public:
  explicit Terminal(const std::string& executable,
                    const std::string& strace = "",
                    const std::vector<std::string>& arguments = {},
                    bool non_blocking = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Collects output until the screen contains text; false on timeout.
  bool WaitFor(const std::string& text, int timeout_ms = 5000);
  // True if the program is still running after waiting this long.
  bool StillRunningAfter(int ms);
  void Type(const std::string& bytes);
  void SendEndOfInput();  // the end-of-input key at the start of a line
  void Signal(int signal_number);
  // Whether the terminal echoes and edits lines, as a shell leaves it.
  bool Cooked() const;
  // Waits for the end; drains the output. Exit status or -signal.
  int Wait(int timeout_ms = 20000);
  const std::string& Screen() const { return screen_; }
  // Processor time the program used, user and system, once it has ended.
  double CpuSeconds() const { return cpu_seconds_; }
  std::vector<std::string> Calls() const;

 private:
  void Collect(int timeout_ms);  // the screen's new bytes, if any come
  bool Reap(int options);
  int master_ = -1;
  int pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  double cpu_seconds_ = 0;
  std::string screen_;
  std::string trace_file_;
  std::string strace_;
};

// The function of the executable's symbol table that contains an address.
struct Symbol {
  std::string name;
  uint32_t start = 0;
  uint32_t offset = 0;
};
Symbol SymbolAt(const std::string& executable, uint32_t address);
// Address of a named symbol, 0 if absent.
uint32_t SymbolAddress(const std::string& executable, const std::string& name);

// A run-time error report found in output.
struct Report {
  bool found = false;
  int number = 0;
  uint32_t address = 0;
  std::vector<uint32_t> backtrace;  // addresses of the "  $" lines
  size_t offset = 0;                // where "Runtime error " begins
  bool ends_with_empty_line = false;
};
Report ParseReport(const std::string& out);
// The exact text of a report: the number, the first address as the fault
// address, every address as a backtrace line, then the empty line.
std::string ReportText(int number, const std::vector<uint32_t>& backtrace);
// The names of the functions that contain the addresses.
std::vector<std::string> RoutinesAt(const std::string& executable,
                                    const std::vector<uint32_t>& addresses);

std::string Hex8(uint32_t value);

// A read or write call in strace lines.
struct Transfer {
  std::string name;
  int descriptor = 0;
  long count = 0;
  long result = 0;
  bool operator==(const Transfer&) const = default;
};
std::vector<Transfer> Transfers(const std::vector<std::string>& calls);
// One "write(1, 256) = 256" line each, each ended by a line feed.
std::string Describe(const std::vector<Transfer>& transfers);

}  // namespace harness
