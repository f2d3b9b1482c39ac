// How the harness starts a child: its command line, natively, under strace
// or through the emulator, the exec itself, and what its end tells.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

// A path of its own in the temporary folder, for a file of one run.
std::string TempPath(const char* what);
// Processor time used, user and system.
double UsedSeconds(const rusage& usage);
void SetNonBlocking(int fd);
// A wait status as the harness reports it: the exit status or -signal.
int DecodeStatus(int status);
// Sends the signal to the process as the sender does.
void SendSignal(int pid, int signal_number, Sender sender);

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
    std::optional<std::string> emulated_cpu = std::nullopt);

// The exec of a forked child, watched: the child sends a failed exec's error
// back through a pipe that a successful exec closes, and the parent then
// throws, naming the program, where the child's bare status 127 would say
// nothing of what was missing.
class WatchedExec {
 public:
  WatchedExec();  // before the fork
  ~WatchedExec();
  WatchedExec(const WatchedExec&) = delete;
  WatchedExec& operator=(const WatchedExec&) = delete;

  // In the child: argv[0] with the rest as its arguments.
  [[noreturn]] void Exec(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) const;
  // In the parent: returns once the child runs argv[0]; else reaps the
  // child and throws.
  void Confirm(int pid, const std::string& program);

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace harness
