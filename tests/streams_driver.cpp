// Test-only driver for the text streams and the run-time error report.
//
// argv[1] names a scenario, argv[2] is its count where it takes one. What
// the scenario writes on ConsoleOut is under test; its notes go to
// ConsoleErr, each written out at once so that it also marks a point in the
// system-call trace.
#include "driver.h"

namespace {

int32_t Count() { return NumberArgument(2); }

// A run-time text of count copies of one byte.
void Fill(uint8_t* text, uint8_t byte, int32_t count) {
  text[0] = static_cast<uint8_t>(count);
  for (int32_t i = 1; i <= count; ++i) text[i] = byte;
}

void NoteValue(const TText* label, int32_t value) {
  uint16_t pending = PendingIoError;
  PendingIoError = 0;
  WriteText(&ConsoleErr, label, 0);
  WriteText(&ConsoleErr, TEXT("="), 0);
  WriteInteger(&ConsoleErr, value, 0);
  WriteLineEnd(&ConsoleErr);
  FlushStream(&ConsoleErr);
  PendingIoError = pending;
}

// The error an operation left behind, which is then cleared.
void NoteError(const TText* label) {
  uint16_t pending = PendingIoError;
  PendingIoError = 0;
  NoteValue(label, pending);
}

// ---------------------------------------------------------------- output

void FullBuffer() {
  uint8_t text[256];
  Fill(text, 'a', 200);
  WriteText(&ConsoleOut, text, 0);
  Fill(text, 'b', 56);
  WriteText(&ConsoleOut, text, 0);
  NoteValue(TEXT("position"), ConsoleOut.Position);
  WriteText(&ConsoleOut, TEXT("c"), 0);
  NoteValue(TEXT("position"), ConsoleOut.Position);
}

void Widths() {
  static const int32_t widths[] = {10, 4, 3, 2, 0, -5, -2147483647 - 1};
  for (int32_t width : widths) {
    WriteText(&ConsoleOut, TEXT("abc"), width);
    WriteLineEnd(&ConsoleOut);
  }
  WriteText(&ConsoleOut, TEXT(""), 3);
  WriteLineEnd(&ConsoleOut);
}

void WideFields() {
  WriteText(&ConsoleOut, TEXT("abc"), 300);
  WriteLineEnd(&ConsoleOut);
  NoteValue(TEXT("position"), ConsoleOut.Position);
  WriteText(&ConsoleOut, TEXT("abc"), 600);
  WriteLineEnd(&ConsoleOut);
}

// One item of the width given, then the line end, each checked.
void WideItem() {
  WriteText(&ConsoleOut, TEXT("abc"), Count());
  CheckIo();
  WriteLineEnd(&ConsoleOut);
  CheckIo();
}

void Integers() {
  static const int32_t values[] = {-2147483647 - 1, 2147483647, 0, -7, 10};
  for (int32_t value : values) {
    WriteInteger(&ConsoleOut, value, 0);
    WriteLineEnd(&ConsoleOut);
  }
  WriteInteger(&ConsoleOut, 42, 5);
  WriteLineEnd(&ConsoleOut);
  WriteInteger(&ConsoleOut, -2147483647 - 1, 12);
  WriteLineEnd(&ConsoleOut);
  WriteInteger(&ConsoleOut, -7, 1);
  WriteLineEnd(&ConsoleOut);
  static const uint32_t unsigned_values[] = {4294967295u, 2147483648u, 0};
  for (uint32_t value : unsigned_values) {
    WriteUnsigned(&ConsoleOut, value, 0);
    WriteLineEnd(&ConsoleOut);
  }
  WriteUnsigned(&ConsoleOut, 7, 3);
  WriteLineEnd(&ConsoleOut);
}

// Every operation on a stream in a state it does not accept.
void WrongStates() {
  TTextStream closed, append;
  memset(&closed, 0, sizeof closed);
  closed.State = tssClosed;
  closed.Capacity = kStreamCapacity;
  closed.BufferAddress = closed.Storage;
  append = closed;
  append.State = tssAppend;

  WriteText(&ConsoleIn, TEXT("abc"), 0);
  NoteError(TEXT("WriteText ConsoleIn"));
  WriteInteger(&ConsoleIn, 1, 0);
  NoteError(TEXT("WriteInteger ConsoleIn"));
  WriteUnsigned(&ConsoleIn, 1, 0);
  NoteError(TEXT("WriteUnsigned ConsoleIn"));
  WriteLineEnd(&ConsoleIn);
  NoteError(TEXT("WriteLineEnd ConsoleIn"));
  FlushStream(&ConsoleIn);
  NoteError(TEXT("FlushStream ConsoleIn"));
  NoteValue(TEXT("ReadReady ConsoleOut"), ReadReady(&ConsoleOut));
  NoteError(TEXT("ReadReady ConsoleOut"));
  EndReadLine(&ConsoleOut);
  NoteError(TEXT("EndReadLine ConsoleOut"));
  EndReadLine(&ConsoleErr);
  NoteError(TEXT("EndReadLine ConsoleErr"));
  NoteValue(TEXT("ReadReady append"), ReadReady(&append));
  NoteError(TEXT("ReadReady append"));
  WriteText(&append, TEXT("abc"), 0);
  NoteError(TEXT("WriteText append"));
  WriteText(&closed, TEXT("abc"), 0);
  NoteError(TEXT("WriteText closed"));
  WriteLineEnd(&closed);
  NoteError(TEXT("WriteLineEnd closed"));
  FlushStream(&closed);
  NoteError(TEXT("FlushStream closed"));
  NoteValue(TEXT("ReadReady closed"), ReadReady(&closed));
  NoteError(TEXT("ReadReady closed"));
  NoteValue(TEXT("buffered"), ConsoleOut.Position + ConsoleIn.Position +
                                  ConsoleIn.Limit + closed.Position +
                                  append.Position);
}

// Nothing happens while an error is pending, except in EndWrite.
void WhilePending() {
  PendingIoError = 77;
  WriteText(&ConsoleOut, TEXT("abc"), 0);
  WriteText(&ConsoleOut, TEXT("abc"), 300);
  WriteInteger(&ConsoleOut, 12, 0);
  WriteUnsigned(&ConsoleOut, 12, 0);
  WriteLineEnd(&ConsoleOut);
  FlushStream(&ConsoleOut);
  EndReadLine(&ConsoleIn);
  int32_t ready = ReadReady(&ConsoleIn);
  NoteValue(TEXT("ready"), ready);
  NoteValue(TEXT("buffered"), ConsoleOut.Position);
  NoteValue(TEXT("input"), ConsoleIn.Limit);
  NoteError(TEXT("pending"));
  WriteText(&ConsoleOut, TEXT("ok"), 0);
  WriteLineEnd(&ConsoleOut);
}

void EndWriteWhilePending() {
  WriteText(&ConsoleOut, TEXT("abc"), 0);
  PendingIoError = 77;
  EndWrite(&ConsoleOut);
  NoteError(TEXT("pending"));
}

// ----------------------------------------------------------------- input

// Skips count lines, then copies the rest of the input to ConsoleOut.
void SkipLines() {
  for (int32_t i = Count(); i > 0; --i) {
    EndReadLine(&ConsoleIn);
    CheckIo();
  }
  NoteValue(TEXT("skipped"), Count());
  while (ReadReady(&ConsoleIn) && ConsoleIn.Position < ConsoleIn.Limit) {
    uint8_t text[256];
    text[0] = static_cast<uint8_t>(ConsoleIn.Limit - ConsoleIn.Position);
    memcpy(text + 1, ConsoleIn.BufferAddress + ConsoleIn.Position, text[0]);
    ConsoleIn.Position = ConsoleIn.Limit;
    WriteText(&ConsoleOut, text, 0);
    CheckIo();
  }
  CheckIo();
}

void ErrnoTable() {
  for (int32_t error = 1; error <= 40; ++error) {
    WriteInteger(&ConsoleOut, error, 0);
    WriteText(&ConsoleOut, TEXT(" "), 0);
    WriteUnsigned(&ConsoleOut, ErrnoToIoError(error), 0);
    WriteLineEnd(&ConsoleOut);
  }
}

// ---------------------------------------------------------------- errors

}  // namespace

// Plain names, so that tests find them in the symbol table.
extern "C" {

__attribute__((noinline)) void FailingRoutine() {
  EndReadLine(&ConsoleOut);
  CheckIo();
}

// A frame chain of depth + 2 records below the failing CheckIo.
__attribute__((noinline)) void Recurse(int32_t depth) {
  if (depth > 0) {
    Recurse(depth - 1);
  } else {
    EndReadLine(&ConsoleOut);
    CheckIo();
  }
  asm volatile("" ::: "memory");
}

// The run-time error numbered by argv[2], which may be above 255.
__attribute__((noinline)) void RaiseNumber() {
  RaiseRuntimeError(static_cast<uint16_t>(Count()),
                    static_cast<TFrameRecord*>(__builtin_frame_address(0)));
}

}  // extern "C"

namespace {

void UnfinishedStatement() {
  WriteText(&ConsoleOut, TEXT("unfinished "), 0);
  CheckIo();
  FailingRoutine();
}

void Stop() {
  WriteText(&ConsoleOut, TEXT("abc"), 0);
  StopProgram(static_cast<uint8_t>(Count()));
}

struct TScenario {
  const char* Name;
  void (*Run)();
};

const TScenario Scenarios[] = {
    {"full-buffer", FullBuffer},
    {"widths", Widths},
    {"wide-fields", WideFields},
    {"wide-item", WideItem},
    {"integers", Integers},
    {"wrong-states", WrongStates},
    {"while-pending", WhilePending},
    {"end-write-while-pending", EndWriteWhilePending},
    {"skip-lines", SkipLines},
    {"errno-table", ErrnoTable},
    {"unfinished", UnfinishedStatement},
    {"stop", Stop},
    {"raise", RaiseNumber},
};

}  // namespace

extern "C" void MainProgram() {
  InitializeRuntime();
  const char* name = ArgumentCount > 1 ? ArgumentList[1] : "";
  if (SameName(name, "nested")) {
    FailingRoutine();
  } else if (SameName(name, "deep")) {
    Recurse(Count());
  } else {
    for (const TScenario& scenario : Scenarios) {
      if (SameName(name, scenario.Name)) scenario.Run();
    }
  }
  FinishProgram();
}
