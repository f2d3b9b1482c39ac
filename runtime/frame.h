// Start-up, the error path and the termination sequence (frame.cpp): the
// frame records that every routine keeps and the error state.
#pragma once

#include "console.h"
#include "run_time_errors.h"

extern "C" {

// Every routine keeps one: the caller's record, then the return address.
struct TFrameRecord {
  TFrameRecord* Caller;
  void* ReturnAddress;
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
