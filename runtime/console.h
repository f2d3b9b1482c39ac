// The console runtime, as the programs see it.
//
// A program calls InitializeRuntime first, CheckIo after every stream
// operation, and FinishProgram last. Every stream operation reports failure
// only by leaving an error number behind for the next CheckIo, which turns it
// into a numbered run-time error.
//
// The runtime's routines and state, here and in the headers of its parts,
// have C names (extern "C"): the symbols stay short, which keeps the
// executables small, and an address of a backtrace looks up to the plain
// name of its routine.
#pragma once

#include <stdint.h>
#include "compiler.h"

extern "C" {

struct TTextStream;

// Standard streams of the programs.
TTextStream* GetConsoleIn();
TTextStream* GetConsoleOut();

// A text item: a length byte followed by at most 255 bytes.
typedef uint8_t TText;

void WriteText(TTextStream* stream, const TText* text, int32_t width);
void WriteInteger(TTextStream* stream, int32_t value, int32_t width);
void WriteUnsigned(TTextStream* stream, uint32_t value, int32_t width);
void WriteLineEnd(TTextStream* stream);
void EndWrite(TTextStream* stream);
void EndReadLine(TTextStream* stream);

// Reals are x87 80-bit extended values.
enum TRealKind : int32_t {
  rkSingle = 0,
  rkDouble = 1,
  rkExtended = 2,
};
constexpr int32_t kNoWidth = -32767;
constexpr int32_t kNoDecimals = -1;
void WriteReal(TTextStream* stream, long double value, TRealKind kind,
               int32_t width, int32_t decimals);

void ReadInteger(TTextStream* stream, int32_t* destination);
void ReadReal(TTextStream* stream, long double* destination);

// The main program, which each program defines and the process entry
// calls. It must end in FinishProgram or StopProgram: one that could return
// gets a warning.
[[noreturn]] void MainProgram();

void InitializeRuntime();
void CheckIo();
[[noreturn]] void FinishProgram();
[[noreturn]] void StopProgram(uint8_t status);

}  // extern "C"

// TEXT("...") is a program text as a length-prefixed constant.
template <unsigned N>
struct TLiteral {
  static_assert(N - 1 <= 255, "a text holds at most 255 bytes");
  uint8_t Bytes[N];
  consteval TLiteral(const char (&s)[N]) : Bytes{} {
    Bytes[0] = N - 1;
    for (unsigned i = 0; i + 1 < N; ++i) Bytes[i + 1] = s[i];
  }
};
// A static constant local to its use: unlike a template argument object,
// it gets a short local symbol instead of one that spells out every byte.
// A statement expression, not a lambda: it leaves no routine behind, so that
// in the unoptimized study build a line that writes a text is one step for
// a debugger, with one place to stop, as any other line.
#define TEXT(s)                                             \
  (__extension__({                                          \
    static constexpr TLiteral<sizeof(s)> kLiteral(s);       \
    static_cast<const TText*>(kLiteral.Bytes);              \
  }))
