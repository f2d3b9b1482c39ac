// What the harness does to a child that it traces, stopped at its exec;
// each lets the child run on untraced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "harness.h"

namespace harness {

// Sends the signal while the child is stopped at the routine's entry.
void SignalAtEntry(pid_t pid, const std::string& executable,
                   const std::string& routine, int signal_number, Sender sender);
// Takes the child through CpuidSupported as on a processor without CPUID.
void HideCpuid(pid_t pid, const std::string& executable);
// Delivers the probe instruction's SIGILL at ExecuteSseMove; where the
// handler lets the program go on.
uint32_t FaultTheProbe(pid_t pid, const std::string& executable);

}  // namespace harness
