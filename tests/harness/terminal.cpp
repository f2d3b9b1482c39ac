// A program at a pseudo-terminal: started by forkpty with the terminal's
// modes set as at a shell prompt, typed to, read from and waited for.
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "calls.h"
#include "harness.h"
#include "launch.h"
#include "pump.h"

namespace harness {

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
  WatchedExec exec;
  pid_ = forkpty(&master_, nullptr, &mode, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (non_blocking) SetNonBlocking(0);  // 1 and 2 share its flags
    exec.Exec(argv, {"PATH=/usr/bin:/bin", "TERM=dumb"});
  }
  exec.Confirm(pid_, argv[0]);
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

bool Terminal::Cooked() const {
  termios mode{};
  return tcgetattr(master_, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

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

}  // namespace harness
