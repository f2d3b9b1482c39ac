// Start-up, the error path and the termination sequence.
#include "frame.h"
#include "memory.h"
#include "streams.h"
#include "system.h"
#include "traps.h"  // start-up sets up the traps, which end in the error path

namespace {

// The report's addresses: a prefix, then 8 uppercase hexadecimal digits.
constexpr int32_t kAddressDigits = 8;
constexpr char kBacktracePrefix[] = "  $";
constexpr char kFaultPrefix[] = "$";

template <unsigned N>
constexpr uint8_t AddressTextLength(const char (&)[N]) {
  static_assert(N - 1 + kAddressDigits <= 255, "a text holds 255 bytes");
  return N - 1 + kAddressDigits;
}

void FormatHexAddress(void* address, uint8_t* digits) {
  uint32_t value = reinterpret_cast<uint32_t>(address);
  for (int i = kAddressDigits - 1; i >= 0; --i, value >>= 4) {
    digits[i] = "0123456789ABCDEF"[value & 15];
  }
}

// text := the prefix followed by the address's digits.
template <unsigned N>
inline void FormatAddressText(const char (&prefix)[N], void* address,
                              TText* text) {
  text[0] = AddressTextLength(prefix);
  for (unsigned i = 0; i + 1 < N; ++i) text[1 + i] = prefix[i];
  FormatHexAddress(address, text + N);
}

// The exit status that reports an error number, of whichever width: the
// number itself, or 255, the largest status, for the numbers above it.
template <typename TNumber>
constexpr uint8_t StatusForNumber(TNumber number) {
  return number <= 255 ? number : 255;
}

}  // namespace

extern "C" {

uint32_t ExitStatus;
uint16_t ErrorNumber;
void* FaultAddress;
TFrameRecord* FaultFrame;
void (*TerminationRoutine)();

// The program's own path. Kept on purpose although no program reads it: its
// readlink is one of the start-up calls that every program makes.
static char OwnPath[256];

// ---------------------------------------------------------------- start-up

static void FindOwnPath() {
  // At most 255 bytes, so that OwnPath keeps a terminating zero.
  char path[sizeof OwnPath - 1];
  int32_t length = SysReadlink("/proc/self/exe", path, sizeof path);
  if (length >= 1 && path[0] == '/') memcpy(OwnPath, path, length);
}

// The x87 is set up twice on purpose. The first InitFpu runs while
// SseAvailable is still false, so it loads only the x87 control word: until
// the probe has run, nothing says that the SSE control register exists, and
// loading it on a processor or kernel without SSE would raise SIGILL before
// the trap handler is even installed. The probe ends with InitFpu again,
// which then also sets the SSE control.
static void InitializeConsole() {
  uint32_t entry = AuxiliaryValue(AT_SYSINFO);
  if (entry != 0) SystemCallGate = entry;
  InitFpu();
  FindStackBounds();
  InstallTrapHandlers();
  ProbeProcessorFeatures();
  // The console allocates nothing: there is no heap to prepare. The one
  // protected region keeps its state in WriteBacktrace.
  SetUpStandardStreams();
  FindOwnPath();
  PendingIoError = 0;
  // One thread and byte strings only: no thread or wide-string manager.
}

// Kept on purpose with its one entry: start-up runs each entry's
// initialization in order and the termination their finalizations in
// reverse, so that a part with set-up or clean-up of its own is one entry
// more. The console itself has no finalization.
struct TModuleEntry {
  void (*Initialize)();
  void (*Finalize)();
};
static const TModuleEntry ModuleTable[] = {{InitializeConsole, nullptr}};
static constexpr int32_t kModuleCount =
    sizeof ModuleTable / sizeof ModuleTable[0];
static int32_t InitializedCount;

void InitializeRuntime() {
  SseAvailable = false;  // until the probe: see InitializeConsole
  for (int32_t i = 0; i < kModuleCount; ++i) {
    if (ModuleTable[i].Initialize) ModuleTable[i].Initialize();
    InitializedCount = i + 1;
  }
}

// ------------------------------------------------------------- error path

void CheckIo() {
  if (PendingIoError == 0) return;
  uint16_t number = PendingIoError;
  PendingIoError = 0;
  RaiseRuntimeError(
      number, static_cast<TFrameRecord*>(__builtin_frame_address(0)));
}

void RaiseRuntimeError(uint16_t number, TFrameRecord* frame) {
  TerminateWithError(number, frame->ReturnAddress, frame->Caller);
}

// The one protected region: while the backtrace walks a frame chain that may
// be damaged, a run-time error (an access fault, through the trap handler)
// jumps back into WriteBacktrace instead of stopping the program.
static void* RegionExit[5];  // the five words that __builtin_setjmp keeps
bool RegionOpen;

bool Terminating;

void TerminateWithError(uint32_t number, void* address, TFrameRecord* frame) {
  // After a trap the handler has set the mark; a fault of the backtrace's
  // walk finds it set and keeps the first error's status.
  if (!Terminating) MarkTerminating(StatusForNumber(number), false);
  ErrorNumber = static_cast<uint16_t>(number);
  FaultAddress = address;
  FaultFrame = frame;
  if (RegionOpen) __builtin_longjmp(RegionExit, 1);
  StopProgram(ExitStatus);  // this error's status, set by the mark
}

void StopProgram(uint8_t status) {
  ExitStatus = status;
  FinishProgram();
}

// ----------------------------------------------------------------- report

void FormatBacktraceLine(void* address, TText* line) {
  FormatAddressText(kBacktracePrefix, address, line);
}

static void WriteBacktraceLine(TTextStream* stream, void* address) {
  uint8_t line[1 + AddressTextLength(kBacktracePrefix)];
  FormatBacktraceLine(address, line);
  WriteText(stream, line, 0);
  WriteLineEnd(stream);
}

// Follows caller links while they lead to strictly higher addresses.
static void WalkFrames(TTextStream* stream, TFrameRecord* frame) {
  uint32_t previous = reinterpret_cast<uint32_t>(frame) - 1;
  int32_t count = 0;  // lines written
  bool onTerminal = IsTerminal(stream->Descriptor);
  while (reinterpret_cast<uint32_t>(frame) > previous) {
    void* returnAddress = frame->ReturnAddress;
    TFrameRecord* caller = frame->Caller;
    if (returnAddress == nullptr) break;
    WriteBacktraceLine(stream, returnAddress);
    if (caller == nullptr) break;
    ++count;
    if ((count >= kTerminalBacktraceLines && onTerminal) ||
        count >= kBacktraceLines) {
      break;
    }
    previous = reinterpret_cast<uint32_t>(frame);
    frame = caller;
  }
}

void WriteBacktrace(TTextStream* stream, TFrameRecord* frame) {
  if (__builtin_setjmp(RegionExit) == 0) {
    RegionOpen = true;
    WalkFrames(stream, frame);
  }
  RegionOpen = false;
}

static void WriteReport() {
  TTextStream* out = &RuntimeOut;
  uint8_t address[1 + AddressTextLength(kFaultPrefix)];
  FormatAddressText(kFaultPrefix, FaultAddress, address);
  WriteText(out, TEXT("Runtime error "), 0);
  WriteUnsigned(out, ErrorNumber, 0);
  WriteText(out, TEXT(" at "), 0);
  WriteText(out, address, 0);
  WriteLineEnd(out);
  WriteBacktraceLine(out, FaultAddress);
  WriteBacktrace(out, FaultFrame);
  WriteLineEnd(out);
}

// ------------------------------------------------------------ termination

void FinishProgram() {
  Terminating = true;
  // Finds no finalization today (see ModuleTable).
  while (InitializedCount > 0) {
    --InitializedCount;
    if (ModuleTable[InitializedCount].Finalize) {
      ModuleTable[InitializedCount].Finalize();
    }
  }
  if (FaultAddress != nullptr) WriteReport();
  TTextStream* const outputs[] = {&ConsoleOut, &ConsoleErr, &RuntimeOut,
                                  &RuntimeErr};
  for (TTextStream* stream : outputs) {
    if (stream->State == tssOutput) FlushStream(stream);
  }
  // Deliberately not 0: a normal end whose write-out failed exits with the
  // I/O error number, 101, and without a report, which would be lost the
  // same way. The output was lost, so the run did not succeed, and whoever
  // checks the status must be told; do not "fix" this back to 0.
  if (ExitStatus == 0 && PendingIoError != 0) {
    ExitStatus = StatusForNumber(PendingIoError);
  }
  if (TerminationRoutine) TerminationRoutine();
  EndProcess();
}

// Also the way the trap handler ends the process at once, without any
// more of the termination. exit_group can fail (a kernel without it); exit
// then ends the one thread.
void EndProcess() {
  for (;;) {
    SysExitGroup(ExitStatus);
    SysExit(ExitStatus);
  }
}

}  // extern "C"
