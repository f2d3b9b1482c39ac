/*
 * Builds the command line of a child, replaces a forked process with it and translates how it
 * ended. CommandLine yields the argv that WatchedExec then runs. A WatchedExec has to exist before
 * the fork so that both processes hold its pipe; the child then calls Exec and the parent Confirm,
 * which blocks until the exec succeeds or its errno arrives. RunCommand takes none of this path:
 * popen's shell starts the command.
 */
#include "launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "harness.h"

namespace harness {

std::string TempPath(const char* what) {
  static int counter = 0;
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/console-test-" +
         std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         what;
}

double UsedSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  // Neither an exit status (0 to 255) nor a negated signal (SIGSEGV gives -11), so it cannot be
  // mistaken for one; pclose's failure value of -1 ends up here too.
  return -1000;
}

// A process of one thread: its thread's id is the process id.
void SendSignal(int pid, int signal_number, Sender sender) {
  switch (sender) {
    case Sender::Kill: kill(pid, signal_number); break;
    case Sender::ThreadKill: syscall(SYS_tgkill, pid, pid, signal_number); break;
    case Sender::Queue: sigqueue(pid, signal_number, sigval{}); break;
  }
}

// An ELF file for i386: 32-bit (class 1), machine 3.
static bool IsI386Executable(const std::string& path) {
  unsigned char header[20] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  // The literal is split because E is a hex digit and would otherwise join the \x7f escape. The
  // machine field is the little-endian pair at bytes 18 and 19, hence a header of 20 bytes; a
  // shorter file is no match.
  return got == sizeof header && std::memcmp(header, "\x7f" "ELF", 4) == 0 && header[4] == 1 &&
         header[18] == 3 && header[19] == 0;
}

std::vector<std::string> CommandLine(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::string& strace, const std::string& trace_file,
    std::optional<std::string> emulated_cpu) {
  std::vector<std::string> argv;
  // The emulator runs the i386 executables only: the host's own, the
  // runner's Node.js for one, run as they are.
  if (Emulated() && !emulated_cpu && IsI386Executable(executable)) emulated_cpu = "";
  if (!strace.empty() && !Emulated()) {
    if (emulated_cpu) throw std::logic_error("strace would trace the emulator");
    argv = {ToolPath(STRACE, "strace", "strace"), "-qq", "-o", trace_file, "-e", strace};
  }
  // An empty model still selects the emulator, just without -cpu.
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

WatchedExec::WatchedExec() {
  // Close-on-exec is what signals success: the exec closes the child's write end, and the parent
  // reads end of file.
  if (pipe2(pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

WatchedExec::~WatchedExec() {
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void WatchedExec::Exec(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) const {
  std::vector<char*> args, env;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  execve(args[0], args.data(), env.data());
  // Saved before write can overwrite errno.
  int error = errno;
  // A report that cannot be sent leaves the status alone to tell.
  [[maybe_unused]] ssize_t sent = write(pipe_[1], &error, sizeof error);
  // Not exit, which would run handlers and flush stdio buffers inherited from the parent.
  _exit(127);
}

void WatchedExec::Confirm(int pid, const std::string& program) {
  // While the parent held its own write end open, the read below would never see end of file. The
  // -1 keeps the destructor from closing it again.
  close(pipe_[1]);
  pipe_[1] = -1;
  int error = 0;
  ssize_t got;
  do {
    got = read(pipe_[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got != sizeof error) return;
  waitpid(pid, nullptr, 0);
  throw std::runtime_error("cannot run " + program + ": " + std::strerror(error));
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

}  // namespace harness
