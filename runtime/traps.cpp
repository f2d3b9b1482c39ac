// Floating-point set-up, the processor probe and the trap handler that turns
// floating-point traps and hardware faults into run-time errors.
#include "traps.h"
#include "frame.h"
#include "streams.h"
#include "system.h"

extern "C" {

// fpu_control.S
void FpuInitialize(uint16_t control);
void SseLoadControl(uint32_t value);
// cpu_features.S
uint32_t CpuidSupported();
uint32_t CpuidLeafOneEdx();
void ExecuteSseMove();
constexpr uint32_t kSseMoveLength = 3;  // what the handler steps over
// signal_return.S
void ReturnFromSignal();

bool SseAvailable;
bool SseProbeActive;
// What the probe found, for a block move that would use MMX; the moves in
// memory.cpp are the 386's string moves, so only the tests read it.
bool MmxAvailable;

// ------------------------------------------------------------ x87 and SSE

void InitFpu() {
  FpuInitialize(DefaultFpuControlWord);
  if (SseAvailable) SseLoadControl(DefaultSseControl);
}

void ProbeProcessorFeatures() {
  constexpr uint32_t kMmxBit = 1u << 23;
  constexpr uint32_t kSseBit = 1u << 25;
  SseAvailable = true;
  uint32_t features = CpuidSupported() != 0 ? CpuidLeafOneEdx() : 0;
  if ((features & kSseBit) == 0) SseAvailable = false;
  if (SseAvailable) {
    SseProbeActive = true;
    ExecuteSseMove();
    SseProbeActive = false;
  }
  MmxAvailable = (features & kMmxBit) != 0;
  InitFpu();
}

// ------------------------------------------------------- kernel records

enum TSignal : int32_t {
  SIGILL = 4, SIGBUS = 7, SIGFPE = 8, SIGSEGV = 11,
};

constexpr uint32_t SA_SIGINFO = 0x4;
constexpr uint32_t SA_RESTORER = 0x04000000;

// The legacy x87 environment at the start of the saved floating-point
// state; the kernel restores the x87 unit from it.
struct TSavedFpuState {
  uint32_t ControlWord;
  uint32_t StatusWord;
};

// The interrupted registers, as the kernel saves them.
struct TMachineContext {
  uint16_t Gs, GsHigh, Fs, FsHigh, Es, EsHigh, Ds, DsHigh;
  uint32_t Edi, Esi, Ebp, Esp, Ebx, Edx, Ecx, Eax;
  uint32_t TrapNumber, ErrorCode, Eip;
  uint16_t Cs, CsHigh;
  uint32_t Eflags, EspAtSignal;
  uint16_t Ss, SsHigh;
  TSavedFpuState* FpuState;  // nil when there is no floating-point state
  uint32_t OldMask, FaultAddress;
};

// The head of the kernel's siginfo: all that the handler reads.
struct TSignalInformation {
  int32_t Number;
  int32_t Error;
  int32_t Code;  // > 0: raised by an instruction; <= 0: sent from outside
};

struct TUserContext {
  uint32_t Flags;
  TUserContext* Link;
  uint32_t StackBase, StackFlags, StackSize;
  TMachineContext Machine;
  TSignalSet BlockedMask;
};

// ---------------------------------------------------------- trap handler

constexpr int32_t kTrapSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};
constexpr int32_t kTrapSignalCount = sizeof kTrapSignals / sizeof *kTrapSignals;

// What each trap signal's action was before, as the set-up found it. Nothing
// restores them: the handler stays in force until the process ends.
static TSignalAction PreviousActions[kTrapSignalCount];

// x87 status-word flags.
constexpr uint32_t kInvalidOperation = 1u << 0;
constexpr uint32_t kDenormal = 1u << 1;
constexpr uint32_t kZeroDivide = 1u << 2;
constexpr uint32_t kOverflow = 1u << 3;
constexpr uint32_t kUnderflow = 1u << 4;
constexpr uint32_t kPrecision = 1u << 5;
constexpr uint32_t kStackFault = 1u << 6;
constexpr uint32_t kExceptionBits = 0xFF;  // the six flags, SF and ES

// The control word masks each exception at the bit of its flag, and the SSE
// control has the same six masks from bit 7 on.
constexpr uint32_t kExceptionMasks = 0x3F;
static_assert((DefaultFpuControlWord & kExceptionMasks) ==
                  (kDenormal | kUnderflow | kPrecision),
              "invalid operation, zero divide and overflow trap");
static_assert((DefaultFpuControlWord >> 8 & 3) == 3, "64-bit significand");
static_assert((DefaultFpuControlWord >> 10 & 3) == 0, "round to nearest");
static_assert((DefaultSseControl >> 7 & kExceptionMasks) ==
                  (DefaultFpuControlWord & kExceptionMasks),
              "SSE traps the same exceptions");
static_assert((DefaultSseControl & ~(kExceptionMasks << 7)) == 0,
              "SSE: no flag set, round to nearest, no DAZ or FTZ");

// The flags are sticky, so this judges those of the whole run so far.
static uint16_t ErrorForFpuStatus(uint32_t status) {
  if ((status & kExceptionBits) == 0) return reDivByZero;  // no x87 flag
  if (status & kZeroDivide) return reZeroDivide;
  if (status & (kInvalidOperation | kPrecision | kStackFault)) {
    return reInvalidOp;
  }
  if (status & kOverflow) return reOverflow;
  if (status & kUnderflow) return reUnderflow;
  if (status & kDenormal) return reAccessViolation;
  return reInvalidOp;
}

constexpr uint32_t SignalBit(int32_t signal) {
  return 1u << ((signal - 1) % 32);
}
// Every trap signal lies in the first word of a set.
constexpr TSignalSet TrapSignalSet() {
  TSignalSet set = {{0, 0}};
  for (int32_t signal : kTrapSignals) set.Bits[0] |= SignalBit(signal);
  return set;
}
constexpr TSignalSet kTrapSignalSet = TrapSignalSet();

static void UnblockSignal(int32_t signal) {
  TSignalSet set = {{0, 0}};
  set.Bits[(signal - 1) / 32] = SignalBit(signal);
  int32_t savedError = LastSystemError;
  SysRtSigprocmask(SIG_UNBLOCK, &set, nullptr);
  LastSystemError = savedError;
}

// 0 for the probe's own fault, which is no error.
static uint16_t ErrorForSignal(int32_t signal, const TMachineContext* machine,
                               bool fromOutside) {
  switch (signal) {
    case SIGFPE:
      if (machine->FpuState == nullptr) return reDivByZero;  // nothing more
      return ErrorForFpuStatus(machine->FpuState->StatusWord);
    case SIGBUS:
      return reBusError;
    case SIGILL:
      // Only the probe instruction's own fault is stepped over; a SIGILL
      // from anywhere else around it is an error like any other.
      if (SseProbeActive && !fromOutside &&
          machine->Eip == reinterpret_cast<uint32_t>(&ExecuteSseMove)) {
        return 0;
      }
      return reAccessViolation;
    default:  // SIGSEGV
      return reAccessViolation;
  }
}

// Runs on the interrupted stack with its own signal blocked and the other
// three not, so a storm of signals nests handlers. It only picks the error
// number and rewrites the context: the thread itself then resumes in
// TerminateWithError(number, faulting instruction, interrupted frame).
//
// A signal sent from outside before start-up has set up the standard
// streams is ignored, as if it had not come: there is nothing yet to write
// a report to, and a signal left pending by the parent arrives there, at
// the unblock. The run then goes on as it would have.
//
// The first trap decides, and the termination runs once. A handler that
// interrupted another one (whose signal the interrupted mask still
// blocks), or that comes once the termination has begun or been decided:
// - ignores a signal sent from outside, so that the report names where the
//   program was, not a place in a handler or in the error path;
// - ends the process at once for a fault raised by an instruction: a fault
//   of the error path would come again if the termination started again;
// - but lets the faults of the backtrace's walk over a frame chain that
//   may be damaged reach TerminateWithError, which ends the walk.
static void TrapHandler(int32_t signal, TSignalInformation* information,
                        TUserContext* context) {
  TMachineContext* machine = &context->Machine;
  bool fromOutside = information->Code <= 0;
  bool nested = (context->BlockedMask.Bits[0] & kTrapSignalSet.Bits[0]) != 0;
  bool reportable = RuntimeOut.State == tssOutput;  // set up at start-up
  if (fromOutside && (nested || Terminating || !reportable)) return;
  if (nested || (Terminating && !RegionOpen)) {
    // At once, with the status the run has so far; a fault that ends the
    // run before it has one must not pass for success.
    if (ExitStatus == 0) ExitStatus = reAccessViolation;
    EndProcess();
  }
  uint16_t number = ErrorForSignal(signal, machine, fromOutside);
  if (number == 0) {
    SseAvailable = false;
    machine->Eip += kSseMoveLength;
  } else {
    // The resumed thread must not meet the same pending exception.
    if (signal == SIGFPE && machine->FpuState != nullptr) {
      machine->FpuState->StatusWord &= ~kExceptionBits;
    }
    // The mark before the unblock lets the next signal in. Only a fault of
    // the backtrace's walk comes with the region open, after the mark, and
    // the first error's status then stands.
    MarkTerminating(number, RegionOpen);  // every trap number is below 256
    machine->Eax = number;
    machine->Edx = machine->Eip;
    machine->Ecx = machine->Ebp;
    machine->Eip = reinterpret_cast<uint32_t>(&TerminateWithError);
  }
  UnblockSignal(signal);
}

void InstallTrapHandlers() {
  for (int32_t i = 0; i < kTrapSignalCount; ++i) {
    TSignalAction action;
    action.Handler = &TrapHandler;
    action.Flags = SA_SIGINFO | SA_RESTORER;
    action.Restorer = &ReturnFromSignal;
    action.Mask = {{0, 0}};
    // A failure leaves the signal's inherited action in force.
    SysRtSigaction(kTrapSignals[i], &action, &PreviousActions[i]);
  }
  // The blocked mask survives exec, and the kernel kills a process whose
  // fault signal is blocked instead of running the handler.
  // A copy on the stack: the constant itself would be one more object.
  TSignalSet traps = kTrapSignalSet;
  SysRtSigprocmask(SIG_UNBLOCK, &traps, nullptr);
}

}  // extern "C"
