// How the harness starts a child: its command line, natively, under strace
// or through the emulator, the exec itself, and what its end tells.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace harness {

// A path of its own in the temporary folder, for a file of one run.
std::string TempPath(const char* what);
// Processor time used, user and system.
double UsedSeconds(const rusage& usage);
void SetNonBlocking(int fd);
// A wait status as the harness reports it: the exit status or -signal.
int DecodeStatus(int status);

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

[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment);

}  // namespace harness
