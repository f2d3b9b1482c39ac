// Start-up, the error path and the termination sequence (frame.cpp): the
// frame records that every routine keeps, the run-time error numbers and
// the error state.
#pragma once

#include "console.h"

extern "C" {

// Every routine keeps one: the caller's record, then the return address.
struct TFrameRecord {
  TFrameRecord* Caller;
  void* ReturnAddress;
};

// Run-time error numbers; the report prints only the number.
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
  // Traps and faults (TrapHandler).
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

extern uint32_t ExitStatus;
extern uint16_t ErrorNumber;
extern void* FaultAddress;
extern TFrameRecord* FaultFrame;
extern void (*TerminationRoutine)();

// regparm(3) so that the trap handler can resume a thread here with the
// three arguments in eax, edx and ecx.
[[noreturn]] __attribute__((regparm(3))) void TerminateWithError(
    uint32_t number, void* address, TFrameRecord* frame);
[[noreturn]] void RaiseRuntimeError(uint16_t number, TFrameRecord* frame);
void WriteBacktrace(TTextStream* stream, TFrameRecord* frame);
// True while WriteBacktrace walks a frame chain: a run-time error then
// ends the walk instead of the program.
extern bool RegionOpen;
// Set once the termination sequence has begun, or the first trap has
// decided that it will: it runs only once.
extern bool Terminating;

// The first error's mark: its status goes in place before the mark, so that
// a fault that comes once the mark is set, and ends the process at once,
// finds the status it must end with. A later error keeps the first status.
inline void MarkTerminating(uint32_t status, bool later) {
  if (!later) ExitStatus = status;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);  // the compiler keeps the order
  Terminating = true;
}
// Ends the process with ExitStatus: the termination's last step.
[[noreturn]] void EndProcess();
void FormatBacktraceLine(void* address, TText* line);

}  // extern "C"
