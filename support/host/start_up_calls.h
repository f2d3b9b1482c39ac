// The system calls that every program makes at start-up, in order, each as
// strace's line for it begins (strace -f, after the pid): the tests check
// them, and the benchmark counts them.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kStartUpCalls = {
    "ugetrlimit(RLIMIT_STACK, ",
    "rt_sigaction(SIGFPE, ",
    "rt_sigaction(SIGSEGV, ",
    "rt_sigaction(SIGBUS, ",
    "rt_sigaction(SIGILL, ",
    "rt_sigprocmask(SIG_UNBLOCK, [ILL BUS FPE SEGV], NULL, 8) = 0",
    "ioctl(1, TCGETS, ",
    "ioctl(2, TCGETS, ",
    "ioctl(1, TCGETS, ",
    "ioctl(2, TCGETS, ",
    "readlink(\"/proc/self/exe\", ",
};
