// Declarations shared by the parts of the console runtime, and by the
// test-only drivers that exercise them directly. Programs include console.h.
//
// Every part defines its routines and state with C names, in extern "C"
// blocks: the symbols stay short, which keeps the executables small, and an
// address of a backtrace looks up to the plain name of its routine.
#pragma once

#include "console.h"
#include "fpu_control.h"
#include "system.h"

extern "C" {

// ---------------------------------------------------------------- memory

void* memcpy(void* to, const void* from, __SIZE_TYPE__ count);
void* memmove(void* to, const void* from, __SIZE_TYPE__ count);
void* memset(void* to, int byte, __SIZE_TYPE__ count);
int memcmp(const void* a, const void* b, __SIZE_TYPE__ count);

// -------------------------------------------------------- extended reals

// An x87 80-bit extended value by its fields, as it lies in memory: the
// significand with its explicit integer bit, then the biased exponent and
// the sign in one 16-bit word. An i386 long double pads it to 12 bytes;
// the padding is zero here so that a value built from fields is a constant.
struct TExtendedBits {
  uint64_t Significand;
  uint16_t Exponent : 15;  // biased by 16383
  uint16_t Sign : 1;
  uint16_t Padding = 0;
};

constexpr TExtendedBits ExtendedBits(long double value) {
  return __builtin_bit_cast(TExtendedBits, value);
}
constexpr long double ExtendedValue(TExtendedBits bits) {
  return __builtin_bit_cast(long double, bits);
}

static_assert(sizeof(TExtendedBits) == sizeof(long double));
static_assert(ExtendedBits(-2.0L).Significand == 0x8000000000000000ull &&
                  ExtendedBits(-2.0L).Exponent == 16384 &&
                  ExtendedBits(-2.0L).Sign == 1,
              "significand, then exponent, then sign on top");

// ----------------------------------------------------------------- frame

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
// Ends the process with ExitStatus: the termination's last step.
[[noreturn]] void EndProcess();
void FormatBacktraceLine(void* address, TText* line);

// --------------------------------------------------------------- streams

enum TTextStreamState : uint32_t {
  tssClosed = 0xD7B0,
  tssInput = 0xD7B1,
  tssOutput = 0xD7B2,
  tssInOut = 0xD7B3,   // kept on purpose: the state of non-text files,
                       // which a text stream never holds
  tssAppend = 0xD7B4,  // asked for by an appending open; an open stream
                       // holds tssOutput instead
};

enum TTextLineBreakStyle : uint32_t { tlbsLF = 0, tlbsCRLF = 1, tlbsCR = 2 };

typedef void (*TStreamHandler)(TTextStream* stream);

constexpr int32_t kStreamCapacity = 256;

// One record serves any text stream, a file opened by name as well as a
// standard descriptor. The fields marked "kept on purpose" belong to such
// other streams: the console's own streams keep them as set-up leaves them.
struct TTextStream {
  int32_t Descriptor;
  uint32_t State;
  int32_t Capacity;
  uint32_t Reserved;  // kept on purpose, always zero
  int32_t Position;
  int32_t Limit;
  uint8_t* BufferAddress;
  TStreamHandler OpenHandler;  // kept on purpose: the console never calls it
  TStreamHandler TransferHandler;
  TStreamHandler FlushHandler;
  TStreamHandler CloseHandler;  // kept on purpose: the console never calls it
  uint8_t OwnerData[32];  // kept on purpose for a handler's own use; zero here
  char Path[256];         // the name OpenHandler opens; empty here
  uint8_t LineBreak[4];
  uint8_t Storage[kStreamCapacity];
};

// The stream operations' failure, 0 when there is none; CheckIo takes it.
extern uint16_t PendingIoError;

extern TTextStream ConsoleIn, ConsoleOut, ConsoleErr, RuntimeOut, RuntimeErr;
extern TTextLineBreakStyle DefaultLineBreakStyle;

void SetUpStandardStreams();
bool IsTerminal(int32_t descriptor);
void FlushStream(TTextStream* stream);
bool ReadReady(TTextStream* stream);
void PutBytes(TTextStream* stream, const uint8_t* bytes, int32_t count);
int32_t ReadSome(int32_t descriptor, uint8_t* buffer, int32_t count);
int32_t WriteSome(int32_t descriptor, const uint8_t* buffer, int32_t count);
uint16_t ErrnoToIoError(int32_t error);
// The decimal form of a value: FormatDecimal replaces the text with it,
// FormatUnsigned appends it to what the text holds.
void FormatDecimal(int32_t value, TText* text);
void FormatUnsigned(uint32_t value, TText* text);

// ----------------------------------------------------------- real output

void FormatReal(long double value, int32_t kind, int32_t width,
                int32_t decimals, TText* text);

// ---------------------------------------------------------- number input

bool ParseInteger(const TText* token, int32_t* value);
bool ParseReal(const TText* token, long double* value);

// ----------------------------------------------------------------- traps

// entry.S loads the same control word.
constexpr uint16_t DefaultFpuControlWord = DEFAULT_FPU_CONTROL_WORD;
constexpr uint32_t DefaultSseControl = DEFAULT_SSE_CONTROL;

extern bool SseAvailable;
extern bool SseProbeActive;
extern bool MmxAvailable;

void InitFpu();
void InstallTrapHandlers();
void ProbeProcessorFeatures();

}  // extern "C"
