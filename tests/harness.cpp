#include "harness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace harness {
namespace {

constexpr int kRunTimeoutMs = 60000;

std::string TempPath(const char* what) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/console-test-" +
         std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         what;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double UsedSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1000;
}

// argv for the child: the executable, or strace or the emulator running it.
//
// The emulator shows the programs on processors other than this machine's,
// but two kinds of case run natively only: those that end in an x87 trap,
// since the emulator never delivers an unmasked x87 exception (the operation
// goes on as if it were masked), and those traced by strace, which would
// trace the emulator's own system calls instead of the program's. In a
// build that runs everything emulated, the emulator's own log of the
// program's system calls stands in for strace's.
std::vector<std::string> CommandLine(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::string& strace, const std::string& trace_file,
    std::optional<std::string> emulated_cpu = std::nullopt) {
  std::vector<std::string> argv;
  if (Emulated() && !emulated_cpu) emulated_cpu = "";
  if (!strace.empty() && !Emulated()) {
    if (emulated_cpu) throw std::logic_error("strace would trace the emulator");
    argv = {ToolPath(STRACE, "strace", "strace"), "-qq", "-o", trace_file, "-e", strace};
  }
  if (emulated_cpu) {
    argv = {ToolPath(I386_EMULATOR, "qemu-i386", "qemu-user")};
    if (!emulated_cpu->empty()) argv.insert(argv.end(), {"-cpu", *emulated_cpu});
    if (!strace.empty()) {
      if (!strace.starts_with("trace=")) {
        throw std::logic_error("the emulator only lists system calls: " + strace);
      }
      argv.insert(argv.end(), {"-strace", "-D", trace_file});
    }
  }
  argv.push_back(executable);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// The emulator's log of system calls ("PID name(a,b) = r") as strace
// writes the calls that the strace argument selects ("name(a, b) = r"):
// the calls' names, descriptors, counts, results and errors' names are the
// same, the other arguments are written in the emulator's own way. The
// signals' lines ("--- SIGFPE {...} ---") are strace's already.
std::vector<std::string> EmulatorCalls(const std::vector<std::string>& log,
                                       const std::string& strace) {
  static const std::regex call(R"(^\d+ (\w+)\((.*)$)");
  static const std::map<std::string, std::string> sets = {
      {"all", ""}, {"%memory", ",brk,mmap,mmap2,munmap,mremap,mprotect,madvise,"}};
  std::string wanted = strace.substr(strace.find('=') + 1);
  wanted = sets.contains(wanted) ? sets.at(wanted) : "," + wanted + ",";
  std::vector<std::string> calls;
  for (const std::string& line : log) {
    std::smatch m;
    if (line.starts_with("--- SIG")) calls.push_back(line);
    if (!std::regex_match(line, m, call)) continue;
    if (!wanted.empty() && wanted.find("," + m[1].str() + ",") == std::string::npos) continue;
    std::string rest = std::regex_replace(m[2].str(), std::regex(","), ", ");
    std::smatch error;
    if (std::regex_search(rest, error, std::regex("= -1 errno=(\\d+)"))) {
      const char* name = strerrorname_np(std::stoi(error[1]));
      rest.replace(error.position(0), error.length(0), "= -1 " + std::string(name ? name : "?"));
    }
    calls.push_back(m[1].str() + "(" + rest);
  }
  return calls;
}

std::vector<std::string> TracedCalls(const std::string& trace_file,
                                     const std::string& strace) {
  std::vector<std::string> lines = ReadLines(trace_file);
  return Emulated() ? EmulatorCalls(lines, strace) : lines;
}

}  // namespace

bool Emulated() { return I386_RUNS_EMULATED; }

std::string ToolPath(const std::string& configured, const std::string& name,
                     const std::string& package) {
  if (configured.empty() || configured.ends_with("-NOTFOUND")) {
    throw std::runtime_error("no " + name +
                             " was found when the build was configured (Debian package " +
                             package + ")");
  }
  return configured;
}

namespace {

[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment) {
  std::vector<char*> args, env;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  execve(args[0], args.data(), env.data());
  _exit(127);
}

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

// The registers of a traced child as ptrace names them for the harness's own
// processor: the harness is an x86-64 executable in a native build and an
// i386 one in a cross build.
#if defined(__x86_64__)
#define INSTRUCTION_POINTER rip
#define STACK_POINTER rsp
#else
#define INSTRUCTION_POINTER eip
#define STACK_POINTER esp
#endif

// Runs the traced child, stopped, on to a breakpoint at this entry, and
// leaves it stopped there with the entry's code as it was.
template <typename Stop>
user_regs_struct RunToEntry(pid_t pid, uint32_t entry, Stop stop) {
  constexpr long kBreakpoint = 0xCC;
  long code = ptrace(PTRACE_PEEKTEXT, pid, entry, nullptr);
  ptrace(PTRACE_POKETEXT, pid, entry, (code & ~0xFFl) | kBreakpoint);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  stop("the routine is never called");
  ptrace(PTRACE_POKETEXT, pid, entry, code);
  user_regs_struct registers;
  ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
  registers.INSTRUCTION_POINTER = entry;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  return registers;
}

// Stops for a trap of the tracer's own, else gives up on the child.
auto TracerStop(pid_t pid, const std::string& purpose) {
  return [pid, purpose](const char* what) {
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        WSTOPSIG(status) != SIGTRAP) {
      kill(pid, SIGKILL);
      throw std::runtime_error(purpose + ": " + what);
    }
  };
}

// Sends the signal while the child is stopped at the routine's entry; the
// child gets it, pending, as it runs on untraced.
void SignalAtEntry(pid_t pid, const std::string& executable,
                   const std::string& routine, int signal_number, Sender sender) {
  auto stop = TracerStop(pid, "signal at " + routine);
  stop("no stop at exec");
  RunToEntry(pid, SymbolAddress(executable, routine), stop);
  SendSignal(pid, signal_number, sender);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}

// Takes the child, stopped at its exec, through CpuidSupported one
// instruction at a time, and after each push of the flags register puts
// the ID bit of the pushed image back as it was at the routine's entry, so
// that the routine sees the bit refuse to toggle. The trap bit of stepping
// is cleared there and at the end too: once the routine has popped the
// flags, the kernel no longer knows that the bit was its own, and the
// child would stop at the next instruction with no tracer. The child runs
// on untraced from the routine's return.
void HideCpuid(pid_t pid, const std::string& executable) {
  constexpr unsigned long kIdBit = 1ul << 21, kTrapBit = 1ul << 8;
  constexpr long kPushFlags = 0x9C;
  auto stop = TracerStop(pid, "without CPUID");
  stop("no stop at exec");
  uint32_t entry = SymbolAddress(executable, "CpuidSupported");
  user_regs_struct registers = RunToEntry(pid, entry, stop);
  const unsigned long id = registers.eflags & kIdBit;
  const uint32_t back = ptrace(PTRACE_PEEKDATA, pid, registers.STACK_POINTER, nullptr);
  while (registers.INSTRUCTION_POINTER != back) {
    long code = ptrace(PTRACE_PEEKTEXT, pid, registers.INSTRUCTION_POINTER, nullptr);
    bool pushesFlags = (code & 0xFF) == kPushFlags;
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    stop("lost in CpuidSupported");
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (pushesFlags) {
      long image = ptrace(PTRACE_PEEKDATA, pid, registers.STACK_POINTER, nullptr);
      ptrace(PTRACE_POKEDATA, pid, registers.STACK_POINTER,
             (image & ~(kIdBit | kTrapBit)) | id);
    }
  }
  registers.eflags &= ~kTrapBit;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
}

// Takes the child, stopped at its exec, to ExecuteSseMove and delivers
// there, instead of running the probe instruction, the SIGILL that the
// instruction raises where the kernel has not enabled SSE (si_code
// ILL_ILLOPC, which says an instruction raised it). The handler is then
// followed one instruction at a time until the stack pointer is back where
// the fault found it, which is the return from the handler: the address
// there is where the program goes on, untraced from then on.
uint32_t FaultTheProbe(pid_t pid, const std::string& executable) {
  constexpr unsigned long kTrapBit = 1ul << 8;
  constexpr int kMostSteps = 1000000;
  auto stop = TracerStop(pid, "probe fault");
  stop("no stop at exec");
  uint32_t entry = SymbolAddress(executable, "ExecuteSseMove");
  user_regs_struct registers = RunToEntry(pid, entry, stop);
  const unsigned long at_fault = registers.STACK_POINTER;
  siginfo_t information{};
  information.si_signo = SIGILL;
  information.si_code = ILL_ILLOPC;
  information.si_addr = reinterpret_cast<void*>(static_cast<uintptr_t>(entry));
  ptrace(PTRACE_SETSIGINFO, pid, nullptr, &information);
  ptrace(PTRACE_SINGLESTEP, pid, nullptr, SIGILL);
  for (int steps = 0;; ++steps) {
    stop("lost in the handler");
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (registers.STACK_POINTER == at_fault) break;
    if (steps == kMostSteps) {
      kill(pid, SIGKILL);
      throw std::runtime_error("probe fault: the handler does not return");
    }
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
  }
  registers.eflags &= ~kTrapBit;
  ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return static_cast<uint32_t>(registers.INSTRUCTION_POINTER);
}

// Moves bytes between this process and a running child without deadlock:
// feeds one descriptor from a text and collects others into texts, serving
// whichever is ready. A descriptor is dropped once it is done (a fed one
// when all is written or its reader has gone, a collected one at its end or
// on an error), and closed then if the pump owns it.
class Pump {
 public:
  Pump() = default;
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;
  ~Pump() {
    for (End& end : ends_) Drop(end);
  }

  // Owns fd, and closes it at once when there is nothing to feed; data
  // must outlive the pump.
  void Feed(int fd, const std::string& data) {
    if (fd < 0) return;
    if (data.empty()) {
      close(fd);
      return;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    ends_.push_back({fd, true, &data, nullptr});
  }

  void Collect(int fd, std::string* into, bool owned = true) {
    if (fd >= 0) ends_.push_back({fd, owned, nullptr, into});
  }

  bool Done() const {
    for (const End& end : ends_) {
      if (end.fd >= 0) return false;
    }
    return true;
  }

  // Waits up to timeout_ms for a descriptor to be ready and serves each
  // ready one once; false when none was ready in time.
  bool Step(int timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<End*> ready;
    for (End& end : ends_) {
      if (end.fd < 0) continue;
      fds.push_back({end.fd, static_cast<short>(end.data ? POLLOUT : POLLIN), 0});
      ready.push_back(&end);
    }
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) Serve(*ready[i]);
    }
    return true;
  }

 private:
  struct End {
    int fd;
    bool owned;
    const std::string* data;  // what to feed, or nil
    std::string* into;        // where to collect, or nil
    size_t fed = 0;
  };

  static void Drop(End& end) {
    if (end.fd >= 0 && end.owned) close(end.fd);
    end.fd = -1;
  }

  static void Serve(End& end) {
    if (end.data) {
      ssize_t w = write(end.fd, end.data->data() + end.fed,
                        end.data->size() - end.fed);
      if (w > 0) end.fed += w;
      if ((w < 0 && errno != EAGAIN) || end.fed == end.data->size()) Drop(end);
      return;
    }
    char buffer[65536];
    ssize_t r = read(end.fd, buffer, sizeof buffer);
    if (r > 0) {
      end.into->append(buffer, r);
    } else {
      Drop(end);
    }
  }

  std::vector<End> ends_;
};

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
                             const std::vector<std::string>& argv) {
  signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  // A shell without job control starts a background job with SIGINT
  // ignored, and the program would inherit that.
  signal(SIGINT, SIG_DFL);
  ConnectStandardDescriptors(run, plumbing);
  LeaveCarelessSettings(run);
  if (run.without_cpuid || run.signal_at_entry != 0 || run.probe_faults) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  }
  ExecChild(argv, run.environment);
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

// A process of one thread: its thread's id is the process id.
void SendSignal(int pid, int signal_number, Sender sender) {
  switch (sender) {
    case Sender::Kill: kill(pid, signal_number); break;
    case Sender::ThreadKill: syscall(SYS_tgkill, pid, pid, signal_number); break;
    case Sender::Queue: sigqueue(pid, signal_number, sigval{}); break;
  }
}

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  std::string list = PROGRAM_NAMES;  // a blank between names
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = std::min(list.find(' ', start), list.size());
    names.push_back(list.substr(start, end - start));
  }
  return names;
}

std::string ProgramPath(const std::string& name) {
  return std::string(BUILD_ROOT) + "/programs/" + name;
}

std::string DriverPath(const std::string& name) {
  return std::string(BUILD_ROOT) + "/tests/" + name;
}

Result Execute(const Run& run) {
  Plumbing plumbing(run);
  auto argv = CommandLine(run.executable, run.arguments, run.strace,
                          plumbing.trace_file, run.emulated_cpu);
  // A program that stops reading before all of its input is fed must fail
  // the feeding write with EPIPE, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  Result result;
  pid_t pid = fork();
  if (pid == 0) StartChild(run, plumbing, argv);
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
      std::ifstream in("/proc/" + pid + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), {});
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

// ------------------------------------------------------------ Terminal

Terminal::Terminal(const std::string& executable, const std::string& strace,
                   const std::vector<std::string>& arguments,
                   bool non_blocking) {
  strace_ = strace;
  if (!strace.empty()) trace_file_ = TempPath("trace");
  auto argv = CommandLine(executable, arguments, strace, trace_file_);
  termios mode{};
  cfmakeraw(&mode);
  // Canonical input with echo, as at a shell prompt; no output processing
  // so that the program's bytes arrive unchanged.
  mode.c_lflag |= ICANON | ECHO | ISIG;
  mode.c_iflag |= ICRNL;
  mode.c_oflag &= ~OPOST;
  mode.c_cc[VEOF] = 4;
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VMIN] = 1;
  winsize size{24, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, &mode, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (non_blocking) SetNonBlocking(0);  // 1 and 2 share its flags
    ExecChild(argv, {"PATH=/usr/bin:/bin", "TERM=dumb"});
  }
}

Terminal::~Terminal() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (!trace_file_.empty()) unlink(trace_file_.c_str());
}

void Terminal::Collect(int timeout_ms) {
  Pump pump;
  pump.Collect(master_, &screen_, /*owned=*/false);
  // Once the program has gone the terminal answers at once, with nothing:
  // a short wait instead of a spin.
  if (pump.Step(timeout_ms) && pump.Done() && timeout_ms > 0) {
    usleep(1000 * std::min(timeout_ms, 20));
  }
}

bool Terminal::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms);
  while (screen_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Collect(50);
  }
  return true;
}

bool Terminal::Reap(int options) {
  int status;
  rusage usage{};
  if (ended_ || wait4(pid_, &status, options, &usage) != pid_) return ended_;
  ended_ = true;
  status_ = DecodeStatus(status);
  cpu_seconds_ = UsedSeconds(usage);
  return true;
}

bool Terminal::StillRunningAfter(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    Collect(20);
    if (Reap(WNOHANG)) return false;
  }
  return true;
}

void Terminal::Type(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
    throw std::runtime_error("write to terminal");
  }
}

void Terminal::SendEndOfInput() { Type("\x04"); }

void Terminal::Signal(int signal_number) { kill(pid_, signal_number); }

int Terminal::Wait(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    Collect(20);
    if (!Reap(WNOHANG) && std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      Reap(0);
      status_ = -1000;
    }
  }
  // Whatever is still in the terminal's queue.
  for (int i = 0; i < 5; ++i) Collect(10);
  return status_;
}

std::vector<std::string> Terminal::Calls() const {
  return trace_file_.empty() ? std::vector<std::string>{} : TracedCalls(trace_file_, strace_);
}

// ------------------------------------------------------------- symbols

namespace {

struct SymbolTable {
  std::map<uint32_t, std::string> functions;
  std::map<std::string, uint32_t> addresses;
};

// The plain name of a routine of internal linkage, which clang writes as a
// C++ name even in an extern "C" block ("_ZL11TrapHandleriP..." for
// TrapHandler), where GCC keeps the C name; empty for every other symbol.
std::string InternalPlainName(const std::string& name) {
  size_t length = 0;
  size_t at = 3;
  if (name.compare(0, 3, "_ZL") != 0) return "";
  while (at < name.size() && isdigit(static_cast<unsigned char>(name[at]))) {
    length = length * 10 + (name[at++] - '0');
  }
  if (at == 3 || at + length > name.size()) return "";
  return name.substr(at, length);
}

const SymbolTable& SymbolsOf(const std::string& executable) {
  static std::map<std::string, std::unique_ptr<SymbolTable>> cache;
  auto& table = cache[executable];
  if (table) return *table;
  table = std::make_unique<SymbolTable>();
  std::string command = ToolPath(NM, "nm", "binutils") + " -n '" + executable + "'";
  FILE* nm = popen(command.c_str(), "r");
  char line[1024];
  while (nm && fgets(line, sizeof line, nm)) {
    unsigned address;
    char type;
    char name[900];
    if (sscanf(line, "%x %c %899s", &address, &type, name) != 3) continue;
    std::string plain = InternalPlainName(name);
    table->addresses[name] = address;
    if (!plain.empty()) table->addresses.emplace(plain, address);
    if (type == 'T' || type == 't') {
      table->functions[address] = plain.empty() ? name : plain;
    }
  }
  if (nm) pclose(nm);
  return *table;
}

}  // namespace

Symbol SymbolAt(const std::string& executable, uint32_t address) {
  const auto& functions = SymbolsOf(executable).functions;
  auto it = functions.upper_bound(address);
  if (it == functions.begin()) return {};
  --it;
  return {it->second, it->first, address - it->first};
}

uint32_t SymbolAddress(const std::string& executable, const std::string& name) {
  const auto& addresses = SymbolsOf(executable).addresses;
  auto it = addresses.find(name);
  return it == addresses.end() ? 0 : it->second;
}

// -------------------------------------------------------------- reports

Report ParseReport(const std::string& out) {
  Report report;
  size_t at = out.find("Runtime error ");
  if (at == std::string::npos) return report;
  report.offset = at;
  unsigned address = 0;
  int number = 0;
  if (sscanf(out.c_str() + at, "Runtime error %d at $%8x", &number, &address) != 2) {
    return report;
  }
  report.found = true;
  report.number = number;
  report.address = address;
  size_t line = out.find('\n', at);
  while (line != std::string::npos && out.compare(line + 1, 3, "  $") == 0) {
    report.backtrace.push_back(
        static_cast<uint32_t>(std::stoul(out.substr(line + 4, 8), nullptr, 16)));
    line = out.find('\n', line + 1);
  }
  report.ends_with_empty_line =
      line != std::string::npos && line + 1 < out.size() && out[line + 1] == '\n';
  return report;
}

std::string Hex8(uint32_t value) {
  char text[9];
  snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string ReportText(int number, const std::vector<uint32_t>& backtrace) {
  std::string text = "Runtime error " + std::to_string(number) + " at $" +
                     Hex8(backtrace.at(0)) + "\n";
  for (uint32_t address : backtrace) text += "  $" + Hex8(address) + "\n";
  return text + "\n";
}

std::vector<std::string> RoutinesAt(const std::string& executable,
                                    const std::vector<uint32_t>& addresses) {
  std::vector<std::string> names;
  for (uint32_t address : addresses) {
    names.push_back(SymbolAt(executable, address).name);
  }
  return names;
}

std::vector<Transfer> Transfers(const std::vector<std::string>& calls) {
  static const std::regex pattern(
      R"(^(read|write)\((\d+), .*, (\d+)\)\s+= (-?\d+))");
  std::vector<Transfer> transfers;
  for (const std::string& line : calls) {
    std::smatch m;
    if (!std::regex_search(line, m, pattern)) continue;
    transfers.push_back({m[1], std::stoi(m[2]), std::stol(m[3]),
                         std::stol(m[4])});
  }
  return transfers;
}

std::string Describe(const std::vector<Transfer>& transfers) {
  std::string text;
  for (const Transfer& t : transfers) {
    text += t.name + "(" + std::to_string(t.descriptor) + ", " +
            std::to_string(t.count) + ") = " + std::to_string(t.result) + "\n";
  }
  return text;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen: " + command);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.out.append(buffer, n);
  }
  result.status = DecodeStatus(pclose(pipe));
  return result;
}

namespace {

// A TCP port on this machine that nothing listens on now: the kernel's
// choice for a socket bound to port 0.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

std::string GdbCommands(const std::vector<std::string>& commands) {
  std::string words;
  for (const std::string& command : commands) words += " -ex '" + command + "'";
  return words;
}

}  // namespace

// Natively gdb starts the program itself. Under the emulator gdb would
// trace the emulator: the program runs instead in the emulator's gdb stub,
// which stops it at its first instruction until gdb connects (gdb retries
// while the stub is not yet listening), and ends with it.
CommandResult DebuggerSession(const std::string& executable, const std::string& arguments,
                              const std::vector<std::string>& before,
                              const std::vector<std::string>& after) {
  std::string gdb = ToolPath(GDB, "gdb", "gdb") +
                    " -batch -nx -q -iex 'set debuginfod enabled off'" + GdbCommands(before);
  std::string tail = GdbCommands(after) + " '" + executable + "' 2>&1";
  if (!Emulated()) return RunCommand(gdb + " -ex 'starti " + arguments + "'" + tail);
  std::string port = std::to_string(FreePort());
  return RunCommand(ToolPath(I386_EMULATOR, "qemu-i386", "qemu-user") + " -g " + port +
                    " '" + executable + "' " + arguments + " & " + gdb +
                    " -ex 'target remote localhost:" + port + "'" + tail + "; wait");
}

}  // namespace harness
