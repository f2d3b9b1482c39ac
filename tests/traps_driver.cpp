// Test-only driver: argv[1] names a case that faults on purpose or prints
// floating-point state. Each fault is made in its own named routine, with
// volatile operands so that the compiler cannot fold or move it, and the
// host test finds the reported address in that routine.
#include "driver.h"

extern "C" {

static TTextStream* Out() { return GetConsoleOut(); }

static void Write(const TText* text) {
  WriteText(Out(), text, 0);
  CheckIo();
}

static void WriteHexItem(uint32_t value, int32_t digits) {
  WriteHex(Out(), value, digits);
  CheckIo();
}

static void WriteNumber(uint32_t value) {
  WriteUnsigned(Out(), value, 0);
  CheckIo();
}

static void EndLine() {
  WriteLineEnd(Out());
  CheckIo();
}

// A case whose set-up fails (a system call that the kernel refuses) says so
// and ends with status 4: it never passes by doing nothing.
[[noreturn]] static void SetUpFailed(const TText* what) {
  Write(TEXT("set-up failed: "));
  Write(what);
  EndLine();
  StopProgram(4);
}

static int32_t SetUpCall(const TText* what, int32_t result) {
  if (result == -1) SetUpFailed(what);
  return result;
}

static uint16_t X87StatusFlags() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status));
  return status & 0xFF;
}

// An empty call before and after each fault keeps the faulting instruction
// inside the routine's own frame record: the compiler drops the frame of a
// routine that calls nothing, and may move the frame's set-up or removal
// across the body. The empty statement is a side effect that the optimizer
// must keep, so that it cannot drop the calls of a routine that does nothing.
KEEP_CALL void KeepFrame() { asm volatile(""); }

// ------------------------------------------------------- x87 exceptions

volatile long double Zero = 0.0L;
volatile long double One = 1.0L;
volatile long double Two = 2.0L;
volatile long double Three = 3.0L;
volatile long double Largest = __LDBL_MAX__;
volatile long double Infinity = __builtin_infl();
volatile long double Huge = 1e400L;
volatile long double Tiny = 1e-4000L;
volatile long double SmallestNormal = __LDBL_MIN__;
volatile long double Half = 0.5L;
volatile double SmallestDouble = __DBL_DENORM_MIN__;
volatile long double RealResult;
double StoredDouble;  // not volatile: stored once, with no reload

KEEP_CALL void DivideRealByZero() {
  KeepFrame();
  RealResult = One / Zero;
  KeepFrame();
}

KEEP_CALL void DivideZeroByZero() {
  KeepFrame();
  RealResult = Zero / Zero;
  KeepFrame();
}

KEEP_CALL void SubtractInfinities() {
  KeepFrame();
  RealResult = Infinity - Infinity;
  KeepFrame();
}

// Nine pushes on the eight-register stack: a stack fault.
KEEP_CALL void OverfillRegisterStack() {
  KeepFrame();
  asm volatile(
      "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
      "fld1\n\tfwait" ::: "memory");
  KeepFrame();
}

// Twice the largest extended value: exact, so only the overflow flag.
KEEP_CALL void OverflowExactly() {
  KeepFrame();
  RealResult = Largest * Two;
  KeepFrame();
}

KEEP_CALL void DivideOneByThree() { RealResult = One / Three; }

// The store overflows; the trap waits for the next x87 instruction, which
// comes in the next routine.
KEEP_CALL void StoreHugeIntoDouble() { StoredDouble = Huge; }

// Exact results below the normal range: only the underflow flag.
KEEP_CALL void UnderflowExactly() {
  KeepFrame();
  RealResult = SmallestNormal * Half;
  KeepFrame();
}

KEEP_CALL void LoadDenormalOperand() {
  KeepFrame();
  RealResult = SmallestDouble * Two;
  KeepFrame();
}

KEEP_CALL void AddOneToOne() {
  KeepFrame();
  RealResult = One + One;
  KeepFrame();
}

// The zero-divide and invalid-operation flags both set, as fldenv loads
// them into the status word: the fwait after it traps with the two.
KEEP_CALL void RaiseZeroDivideAndInvalid() {
  KeepFrame();
  uint32_t environment[7];
  asm volatile("fnstenv %0" : "=m"(environment));
  environment[1] |= 0x85;  // ES, ZE and IE
  asm volatile("fldenv %0\n\tfwait" ::"m"(environment) : "memory");
  KeepFrame();
}

// ------------------------------------------------------------- faults

volatile int32_t Dividend = 7;
volatile int32_t Divisor = 0;
volatile int32_t IntegerResult;

KEEP_CALL void DivideIntegerByZero() {
  KeepFrame();
  IntegerResult = Dividend / Divisor;
  KeepFrame();
}

int32_t* volatile NullPointer = nullptr;

KEEP_CALL void WriteThroughNull() {
  KeepFrame();
  *NullPointer = 1;
  KeepFrame();
}

KEEP_CALL void ExecuteIllegalInstruction() {
  KeepFrame();
  asm volatile("ud2" ::: "memory");
  KeepFrame();
}

// A fresh memory file is empty: its first page lies beyond its end.
KEEP_CALL void TouchBeyondEndOfFile() {
  constexpr int32_t kMemfdCreate = 356, kOldMmap = 90;
  int32_t file =
      SetUpCall(TEXT("memfd_create"), SystemCall(kMemfdCreate, reinterpret_cast<uint32_t>("bus")));
  uint32_t request[6] = {0, 4096, 3 /* read, write */, 1 /* shared */,
                         static_cast<uint32_t>(file), 0};
  int32_t page = SetUpCall(TEXT("mmap"), SystemCall(kOldMmap, reinterpret_cast<uint32_t>(request)));
  *reinterpret_cast<volatile int32_t*>(page) = 1;
  KeepFrame();
}

volatile int32_t Returns;

KEEP_CALL void Descend(int32_t depth) {
  if (depth == 0) {
    WriteThroughNull();
  } else {
    Descend(depth - 1);
  }
  Returns = Returns + 1;  // keeps the recursion a real call
}

// Points this routine's caller link above the stack, where nothing is
// mapped, then divides by zero: the backtrace of that error runs into the
// bad link.
KEEP_CALL void DivideWithDamagedChain() {
  auto* frame = static_cast<TFrameRecord*>(__builtin_frame_address(0));
  frame->Caller = reinterpret_cast<TFrameRecord*>(0xFFFFF000u);
  KeepFrame();
  IntegerResult = Dividend / Divisor;
  KeepFrame();
}

// A frame chain laid out by hand in increasing addresses, then a run-time
// error from it: rule 0 gives the second record a nil return address,
// rule 1 a caller link back to the first record, rule 2 one to itself. The
// walk ends at each, after the first record's line; a third record behind
// them would add a line of its own.
static TFrameRecord CraftedFrames[3];

static void CraftedChain(int32_t rule) {
  TFrameRecord* f = CraftedFrames;
  f[0] = {&f[1], reinterpret_cast<void*>(0x11111111u)};
  f[1] = {&f[2], reinterpret_cast<void*>(0x22222222u)};
  f[2] = {nullptr, reinterpret_cast<void*>(0x33333333u)};
  if (rule == 0) f[1].ReturnAddress = nullptr;
  if (rule == 1) f[1].Caller = &f[0];
  if (rule == 2) f[1].Caller = &f[1];
  TerminateWithError(216, reinterpret_cast<void*>(0x0BADC0DEu), f);
}

// A gate that stands for the kernel's entry: every call is passed on to
// int 0x80, except exit_group and exit, which end the process with status
// 99 instead. A normal end that reaches the kernel through the software
// interrupt exits with its own status.
void ExitCatchingGate();
asm(".text\n"
    ".type ExitCatchingGate, @function\n"
    "ExitCatchingGate:\n"
    "  cmpl $252, %eax\n"
    "  je 1f\n"
    "  cmpl $1, %eax\n"
    "  je 1f\n"
    "  int $0x80\n"
    "  ret\n"
    "1:movl $252, %eax\n"
    "  movl $99, %ebx\n"
    "  int $0x80\n"
    "  movl $1, %eax\n"
    "  movl $99, %ebx\n"
    "  int $0x80\n"
    "  jmp 1b\n"
    ".size ExitCatchingGate, . - ExitCatchingGate\n");

static void ExitThroughGate(int32_t) {
  SystemCallGate = reinterpret_cast<uint32_t>(&ExitCatchingGate);
  Write(TEXT("gate replaced"));
  EndLine();
}

// ------------------------------------------------------------- cases

static void ShowControl(int32_t) {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  Write(TEXT("x87 control "));
  WriteHexItem(control, 4);
  EndLine();
  if (SseAvailable) {
    uint32_t sse;
    asm volatile("stmxcsr %0" : "=m"(sse));
    Write(TEXT("sse control "));
    WriteHexItem(sse, 4);
    EndLine();
  }
  Write(TEXT("sse "));
  WriteNumber(SseAvailable);
  Write(TEXT(" mmx "));
  WriteNumber(MmxAvailable);
  EndLine();
}

// The kernel entry that start-up chose, for the test to look up; then a
// wait for one line, during which the test can read the process's own
// auxiliary vector.
static void ShowGate(int32_t) {
  Write(TEXT("gate "));
  WriteHexItem(SystemCallGate, 8);
  EndLine();
  EndReadLine(GetConsoleIn());
  CheckIo();
}

static void ShowMaskedFlags(const TText* name) {
  Write(name);
  Write(TEXT(" "));
  WriteHexItem(X87StatusFlags(), 2);
  EndLine();
  asm volatile("fnclex");
}

// Each masked condition alone: its flag is set, and nothing traps.
static void MaskedConditions(int32_t) {
  RealResult = Tiny * Tiny;
  ShowMaskedFlags(TEXT("underflow"));
  RealResult = SmallestDouble * Two;
  ShowMaskedFlags(TEXT("denormal"));
  RealResult = One / Three;
  ShowMaskedFlags(TEXT("inexact"));
}

void ExecuteSseMove();

// This processor runs the SSE move, so the probe instruction is made
// illegal in place (ud2, nop: 3 bytes) and the probe runs again: the
// handler steps over it as where the kernel has not enabled SSE.
static void StepOverProbe(int32_t) {
  constexpr int32_t kMprotect = 125;
  constexpr uint32_t kPage = 4096, kReadWriteExecute = 7;
  auto* probe = reinterpret_cast<uint8_t*>(&ExecuteSseMove);
  uint32_t page = reinterpret_cast<uint32_t>(probe) & ~(kPage - 1);
  SetUpCall(TEXT("mprotect"), SystemCall(kMprotect, page, 2 * kPage, kReadWriteExecute));
  probe[0] = 0x0F;
  probe[1] = 0x0B;
  probe[2] = 0x90;
  ProbeProcessorFeatures();
  Write(TEXT("stepped over, sse "));
  WriteNumber(SseAvailable);
  EndLine();
}

constexpr int32_t kGetpid = 20, kKill = 37, kSigill = 4;

// A SIGILL while the probe flag is up, but not raised by the probe: sent
// by kill, or by strace's injection at the getpid call.
KEEP_CALL void SignalDuringProbe() {
  SseProbeActive = true;
  int32_t self = SystemCall(kGetpid);
  int32_t sent = SystemCall(kKill, self, kSigill);
  SseProbeActive = false;
  SetUpCall(TEXT("kill"), sent);
  KeepFrame();
}

static void ProbeFlagAndOutsideSignal(int32_t) {
  SignalDuringProbe();
  Write(TEXT("went on"));
  EndLine();
}

// Faults made in the termination sequence itself, after a first error or
// at a normal end.
static void FaultingStreamHandler(TTextStream*) { WriteThroughNull(); }

static void FaultAfterReport(int32_t) {
  TerminationRoutine = ExecuteIllegalInstruction;
  DivideRealByZero();
}

static void FaultInWriteOut(int32_t) {
  Write(TEXT("buffered"));
  Out()->TransferHandler = FaultingStreamHandler;
  DivideRealByZero();
}

static void FaultAtNormalEnd(int32_t) {
  Write(TEXT("ended"));
  TerminationRoutine = ExecuteIllegalInstruction;
}

static void OverflowAfterInexact(int32_t) {
  DivideOneByThree();
  OverflowExactly();
}

// Reals whose every step is exact, powers of ten up to 10^27 among them,
// raise no flag: the overflow after them is still reported as exact.
static void OverflowAfterExactReals(int32_t) {
  const TText* tokens[] = {TEXT("8E+17"), TEXT("1E27"), TEXT("2.5E18"),
                           TEXT("-7.125E+20"), TEXT("123456789012345678")};
  for (const TText* token : tokens) {
    long double value;
    if (!ParseReal(token, &value)) SetUpFailed(token);
    RealResult = value;
  }
  OverflowExactly();
}

static void StoreOverflowThenAdd(int32_t) {
  StoreHugeIntoDouble();
  AddOneToOne();
}

static void LoadControlWord(uint16_t control) {
  asm volatile("fldcw %0" ::"m"(control) : "memory");
}

// These two conditions are masked in the run-time setting; unmasked here
// they show how the handler names them.
static void UnmaskedUnderflow(int32_t) {
  LoadControlWord(DefaultFpuControlWord & ~0x10);
  UnderflowExactly();
}

static void UnmaskedDenormal(int32_t) {
  LoadControlWord(DefaultFpuControlWord & ~0x02);
  LoadDenormalOperand();
}

// Runs at the very end: the trap's exception must not be pending any more.
static void UseX87AtTheEnd() {
  static const uint8_t line[] = "x87 works after the trap\n";
  if (One + One == Two) WriteSome(1, line, sizeof line - 1);
}

static void X87AfterTrap(int32_t) {
  TerminationRoutine = UseX87AtTheEnd;
  DivideRealByZero();
}

static void IntegerZeroDivideAfterReal(int32_t) {
  DivideOneByThree();
  DivideIntegerByZero();
}

static void DeepChain(int32_t depth) { Descend(depth); }

// Text still buffered when the signal's default action ends the process.
static void SignalSelf(int32_t signal) {
  Write(TEXT("buffered"));
  SetUpCall(TEXT("kill"), SystemCall(kKill, SystemCall(kGetpid), signal));
}

static void WaitForLine(int32_t) {
  Write(TEXT("waiting"));
  EndWrite(Out());
  CheckIo();
  EndReadLine(GetConsoleIn());
  CheckIo();
}

// 56 bytes that the link lays out after all the other zeroed data (see
// beyond_last_action.cpp). MainProgram refers to it so that the link keeps
// it.
extern uint8_t BeyondLastAction[56];

// A case either runs with the decimal argument argv[2] or is one fault.
struct TCase {
  const char* Name;
  void (*Run)(int32_t argument);
  void (*Fault)();
};

static const TCase Cases[] = {
    {"control", ShowControl, nullptr},
    {"gate", ShowGate, nullptr},
    {"masked", MaskedConditions, nullptr},
    {"probe-step", StepOverProbe, nullptr},
    {"probe-flag-outside-signal", ProbeFlagAndOutsideSignal, nullptr},
    {"fault-after-report", FaultAfterReport, nullptr},
    {"fault-in-write-out", FaultInWriteOut, nullptr},
    {"fault-at-normal-end", FaultAtNormalEnd, nullptr},
    {"real-zero-divide", nullptr, DivideRealByZero},
    {"zero-by-zero", nullptr, DivideZeroByZero},
    {"infinity-minus-infinity", nullptr, SubtractInfinities},
    {"register-stack-overflow", nullptr, OverfillRegisterStack},
    {"exact-overflow", nullptr, OverflowExactly},
    {"overflow-after-inexact", OverflowAfterInexact, nullptr},
    {"overflow-after-exact-reals", OverflowAfterExactReals, nullptr},
    {"store-overflow", StoreOverflowThenAdd, nullptr},
    {"unmasked-underflow", UnmaskedUnderflow, nullptr},
    {"unmasked-denormal", UnmaskedDenormal, nullptr},
    {"x87-after-trap", X87AfterTrap, nullptr},
    {"integer-zero-divide", nullptr, DivideIntegerByZero},
    {"integer-zero-divide-after-real", IntegerZeroDivideAfterReal, nullptr},
    {"null-write", nullptr, WriteThroughNull},
    {"illegal-instruction", nullptr, ExecuteIllegalInstruction},
    {"bus-error", nullptr, TouchBeyondEndOfFile},
    {"deep", DeepChain, nullptr},
    {"damaged-chain", nullptr, DivideWithDamagedChain},
    {"crafted-chain", CraftedChain, nullptr},
    {"exit-gate", ExitThroughGate, nullptr},
    {"zero-divide-and-invalid", nullptr, RaiseZeroDivideAndInvalid},
    {"signal-self", SignalSelf, nullptr},
    {"wait-line", WaitForLine, nullptr},
};

void MainProgram() {
  BeyondLastAction[0] = 0;
  InitializeRuntime();
  const char* name = ArgumentCount > 1 ? ArgumentList[1] : "";
  int32_t argument = NumberArgument(2);
  for (const TCase& one : Cases) {
    if (SameName(one.Name, name)) {
      if (one.Run != nullptr) one.Run(argument);
      if (one.Fault != nullptr) one.Fault();
      FinishProgram();
    }
  }
  Write(TEXT("no such case"));
  EndLine();
  StopProgram(3);
}

}  // extern "C"
