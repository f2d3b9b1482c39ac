// A run of an executable with its standard descriptors as pipes, files or
// special files: the plumbing made before the fork, the child's side of it,
// and the parent feeding and collecting until the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "calls.h"
#include "harness.h"
#include "launch.h"
#include "pump.h"
#include "tracer.h"

namespace harness {
namespace {

constexpr int kRunTimeoutMs = 60000;

void MoveTo(int from, int to) {
  if (from == to) return;
  dup2(from, to);
  close(from);
}

int OpenOrDie(const char* path, int flags) {
  int fd = open(path, flags, 0600);
  if (fd < 0) {
    perror(path);
    _exit(126);
  }
  return fd;
}

// The pipes and files of one run, made by the parent before the fork; -1
// where the run has no such pipe. The files are removed at the end.
struct Plumbing {
  int in[2] = {-1, -1};   // feeds standard input
  int out[2] = {-1, -1};  // collects standard output
  int err[2] = {-1, -1};  // collects standard error
  std::string trace_file = TempPath("trace");
  std::string in_file = TempPath("in");
  std::string out_file = TempPath("out");

  explicit Plumbing(const Run& run) {
    if (run.input == Input::Pipe && pipe(in) != 0) throw std::runtime_error("pipe");
    if (run.input == Input::File) {
      std::ofstream(in_file, std::ios::binary) << run.stdin_data;
    }
    if ((run.output == Output::Pipe || run.output == Output::BrokenPipe) &&
        pipe(out) != 0) {
      throw std::runtime_error("pipe");
    }
    if (run.output == Output::BrokenPipe) {
      // Gone before the fork: a copy in this process until after it would
      // still take the program's first write.
      close(out[0]);
      out[0] = -1;
    }
    if (pipe(err) != 0) throw std::runtime_error("pipe");
  }
  Plumbing(const Plumbing&) = delete;
  Plumbing& operator=(const Plumbing&) = delete;
  ~Plumbing() {
    unlink(trace_file.c_str());
    unlink(in_file.c_str());
    unlink(out_file.c_str());
  }

  // In the parent after the fork: the child's ends of the pipes.
  void CloseChildEnds() {
    if (in[0] >= 0) close(in[0]);
    if (out[1] >= 0) close(out[1]);
    close(err[1]);
  }
};

// In the child: standard input and output as the run asks, standard error
// into its pipe.
void ConnectStandardDescriptors(const Run& run, const Plumbing& plumbing) {
  int in = -1, out = -1;
  switch (run.input) {
    case Input::Pipe: close(plumbing.in[1]); in = plumbing.in[0]; break;
    case Input::File: in = OpenOrDie(plumbing.in_file.c_str(), O_RDONLY); break;
    case Input::DevNull: in = OpenOrDie("/dev/null", O_RDONLY); break;
    case Input::Directory: in = OpenOrDie("/", O_RDONLY | O_DIRECTORY); break;
    case Input::Closed: break;
  }
  switch (run.output) {
    case Output::Pipe: close(plumbing.out[0]); out = plumbing.out[1]; break;
    case Output::BrokenPipe: out = plumbing.out[1]; break;
    case Output::File:
      out = OpenOrDie(plumbing.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
      break;
    case Output::DevFull: out = OpenOrDie("/dev/full", O_WRONLY); break;
    case Output::Closed: break;
  }
  close(plumbing.err[0]);
  MoveTo(plumbing.err[1], 2);
  if (in >= 0) MoveTo(in, 0); else close(0);
  if (out >= 0) MoveTo(out, 1); else close(1);
}

// In the child: what a careless parent may leave behind, as the run asks.
void LeaveCarelessSettings(const Run& run) {
  if (run.non_blocking_input) SetNonBlocking(0);
  if (run.non_blocking_output) {
    SetNonBlocking(1);
    fcntl(1, F_SETPIPE_SZ, 4096);
  }
  if (run.stack_limit != 0) {
    rlimit limit{static_cast<rlim_t>(run.stack_limit),
                 static_cast<rlim_t>(run.stack_limit)};
    setrlimit(RLIMIT_STACK, &limit);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : run.blocked_signals) sigaddset(&blocked, s);
  for (int s : run.pending_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (int s : run.pending_signals) SendSignal(getpid(), s, run.sender);
}

[[noreturn]] void StartChild(const Run& run, const Plumbing& plumbing,
                             const std::vector<std::string>& argv,
                             const WatchedExec& exec) {
  signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  // A shell without job control starts a background job with SIGINT
  // ignored, and the program would inherit that.
  signal(SIGINT, SIG_DFL);
  ConnectStandardDescriptors(run, plumbing);
  LeaveCarelessSettings(run);
  if (run.without_cpuid || run.signal_at_entry != 0 || run.probe_faults) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  }
  exec.Exec(argv, run.environment);
}

// Feeds standard input and collects both outputs until the child has closed
// them, or kills it once the time is up.
void FeedAndCollect(pid_t pid, const Run& run, const Plumbing& plumbing,
                    Result& result) {
  Pump pump;
  pump.Feed(plumbing.in[1], run.stdin_data);
  pump.Collect(plumbing.out[0], &result.out);
  pump.Collect(plumbing.err[0], &result.err);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kRunTimeoutMs);
  while (!pump.Done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    pump.Step(200);
  }
}

}  // namespace

Result Execute(const Run& run) {
  Plumbing plumbing(run);
  auto argv = CommandLine(run.executable, run.arguments, run.strace,
                          plumbing.trace_file, run.emulated_cpu);
  // A program that stops reading before all of its input is fed must fail
  // the feeding write with EPIPE, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  Result result;
  WatchedExec exec;
  pid_t pid = fork();
  if (pid == 0) StartChild(run, plumbing, argv, exec);
  exec.Confirm(pid, argv[0]);
  if (run.without_cpuid) HideCpuid(pid, run.executable);
  if (run.signal_at_entry != 0) {
    SignalAtEntry(pid, run.executable, run.signal_at_routine, run.signal_at_entry,
                  run.sender);
  }
  if (run.probe_faults) {
    result.probe_resumed_at = FaultTheProbe(pid, run.executable);
  }
  plumbing.CloseChildEnds();
  if (run.meanwhile) run.meanwhile(pid);

  FeedAndCollect(pid, run, plumbing, result);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.status = DecodeStatus(status);
  result.cpu_seconds = UsedSeconds(usage);
  if (run.output == Output::File) result.out = ReadFile(plumbing.out_file);
  if (!run.strace.empty()) result.calls = TracedCalls(plumbing.trace_file, run.strace);
  return result;
}

bool WaitUntilInCall(int pid, int number, int timeout_ms) {
  // /proc/PID/syscall begins with the number of the call the process is in.
  // Under the emulator that is the host's number of the emulator's own call:
  // there the wait is for the process to sleep (state S in /proc/PID/stat),
  // which the program's next call does when it blocks.
  auto in_call = [number](const std::string& pid) {
    if (Emulated()) {
      std::string stat = ReadFile("/proc/" + pid + "/stat");
      size_t end = stat.rfind(") ");
      return end != std::string::npos && stat.compare(end + 2, 1, "S") == 0;
    }
    std::ifstream in("/proc/" + pid + "/syscall");
    std::string call;
    return in >> call && call == std::to_string(number);
  };
  const std::string self = std::to_string(pid);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    std::string child;
    if (in_call(children >> child ? child : self)) return true;
    usleep(1000);
  }
  return false;
}

bool ClosedInputStaysClosed() {
  static const bool closed = [] {
    if (!Emulated()) return true;
    Result probe = Execute({.executable = ProgramPath("sum_to_n"),
                            .input = Input::Closed,
                            .strace = "trace=read"});
    for (const Transfer& read : Transfers(probe.calls)) {
      if (read.descriptor == 0) return read.result < 0;
    }
    return true;
  }();
  return closed;
}

}  // namespace harness
