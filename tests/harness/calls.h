// The system calls of a run as strace lines, from strace's file or from the
// emulator's log.
#pragma once

#include <string>
#include <vector>

namespace harness {

// The lines of the trace file that a run with this strace argument wrote.
std::vector<std::string> TracedCalls(const std::string& trace_file,
                                     const std::string& strace);

}  // namespace harness
