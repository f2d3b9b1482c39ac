// The run-time error numbers, and the length of a report's backtrace: a
// report prints only the number, which is also the exit status.
// tools/lib/explain_report.py, for tools/explain_report and the page, reads
// this file for the numbers that come from a trap or a signal and for the
// lengths at which a backtrace is cut.
#pragma once

#include <stdint.h>

extern "C" {

enum TRuntimeError : uint16_t {
  // A read or write call that failed, by its errno (ErrnoToIoError); an
  // errno not named here is reported as itself.
  reNoSuchEntry = 2,        // ENOENT; also a stream opened by name
  reNameTooLong = 3,        // ENAMETOOLONG
  reNoFreeDescriptor = 4,   // ENFILE, EMFILE
  reNotPermitted = 5,       // EACCES, EEXIST, EISDIR, EROFS, ENOTEMPTY
  reBadDescriptor = 6,      // EBADF
  reTransferFailed = 101,   // EINTR, EIO, EAGAIN, ENOSPC, EPIPE, and a write
                            // that did not take the whole buffer
  reMemoryFault = 217,      // ENOMEM, EFAULT
  reInvalidArgument = 218,  // EINVAL
  // A stream in the wrong state, and text that is not a number.
  reStreamClosed = 103,
  reNotForInput = 104,
  reNotForOutput = 105,
  reInvalidNumber = 106,
  // TRAPS: every number from here to the end of the list comes from a trap
  // or a signal (TrapHandler), every number above from a check (CheckIo).
  reZeroDivide = 200,       // floating-point division by zero
  reDivByZero = 200,        // integer division by zero
  reOverflow = 205,
  reUnderflow = 206,
  reInvalidOp = 207,        // also a stack fault, the precision flag, or
                            // no flag that tells more
  reBusError = 214,
  reAccessViolation = 216,  // also an illegal instruction, or only the
                            // x87 denormal flag
};

// The most return addresses that the report's walk writes (WalkFrames): on
// a terminal few enough that the report stays on one screen, into a pipe or
// file enough for any chain that these programs make.
constexpr int32_t kTerminalBacktraceLines = 9;
constexpr int32_t kBacktraceLines = 257;

}  // extern "C"
