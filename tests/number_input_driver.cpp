// Test-only driver for number input.
//
// argv[1] is a list of steps run on ConsoleIn in order; each step writes one
// line on ConsoleOut:
//   i  ReadInteger: "integer <value> error <n>"
//   r  ReadReal:    "real <sign and exponent> <significand> error <n>",
//                   the 80-bit pattern in hexadecimal
//   l  EndReadLine: "line error <n>"
// and these prepare the next step (and write nothing):
//   p  PendingIoError := 2 first
//   o, a, c  ConsoleIn in state tssOutput, tssAppend or tssClosed for it
// Destinations hold a marker before each read, so the line shows what the
// reader stored. After the steps, "rest <count>:" and the bytes that were
// left in the stream, up to end of input.
#include "driver.h"

namespace {

uint16_t presetError;
uint32_t presetState = tssInput;

// Runs before a read: applies what the preparing steps asked for.
void Prepare() {
  PendingIoError = presetError;
  ConsoleIn.State = presetState;
  presetError = 0;
  presetState = tssInput;
}

// Runs after a read: takes the error it left and puts the stream back.
uint16_t Finish() {
  uint16_t error = PendingIoError;
  PendingIoError = 0;
  ConsoleIn.State = tssInput;
  return error;
}

void WriteError(uint16_t error) {
  WriteText(&ConsoleOut, TEXT(" error "), 0);
  WriteUnsigned(&ConsoleOut, error, 0);
  WriteLineEnd(&ConsoleOut);
}

void StepInteger() {
  int32_t value = 0x5A5A5A5A;
  Prepare();
  ReadInteger(&ConsoleIn, &value);
  uint16_t error = Finish();
  WriteText(&ConsoleOut, TEXT("integer "), 0);
  WriteInteger(&ConsoleOut, value, 0);
  WriteError(error);
}

void StepReal() {
  long double item;
  memset(&item, 0x5A, sizeof item);
  Prepare();
  ReadReal(&ConsoleIn, &item);
  uint16_t error = Finish();
  TExtendedBits bits = ExtendedBits(item);
  WriteText(&ConsoleOut, TEXT("real "), 0);
  WriteHex(&ConsoleOut, bits.Sign << 15 | bits.Exponent, 4);
  WriteText(&ConsoleOut, TEXT(" "), 0);
  WriteHex(&ConsoleOut, bits.Significand, 16);
  WriteError(error);
}

void StepLine() {
  Prepare();
  EndReadLine(&ConsoleIn);
  uint16_t error = Finish();
  WriteText(&ConsoleOut, TEXT("line"), 0);
  WriteError(error);
}

// Whatever the reads left: the rest of the buffer, then every later refill
// until end of input.
void WriteRest() {
  static uint8_t rest[1 << 16];
  int32_t count = 0;
  for (;;) {
    if (ConsoleIn.Position >= ConsoleIn.Limit) {
      ConsoleIn.TransferHandler(&ConsoleIn);
      if (ConsoleIn.Position >= ConsoleIn.Limit) break;
    }
    uint8_t byte = ConsoleIn.BufferAddress[ConsoleIn.Position++];
    if (count < static_cast<int32_t>(sizeof rest)) rest[count] = byte;
    ++count;
  }
  PendingIoError = 0;
  WriteText(&ConsoleOut, TEXT("rest "), 0);
  WriteInteger(&ConsoleOut, count, 0);
  WriteText(&ConsoleOut, TEXT(":"), 0);
  int32_t kept = count < static_cast<int32_t>(sizeof rest)
                     ? count : static_cast<int32_t>(sizeof rest);
  PutBytes(&ConsoleOut, rest, kept);
}

}  // namespace

extern "C" void MainProgram() {
  InitializeRuntime();
  const char* steps = ArgumentCount > 1 ? ArgumentList[1] : "";
  for (; *steps; ++steps) {
    switch (*steps) {
      case 'i': StepInteger(); break;
      case 'r': StepReal(); break;
      case 'l': StepLine(); break;
      case 'p': presetError = 2; break;
      case 'o': presetState = tssOutput; break;
      case 'a': presetState = tssAppend; break;
      case 'c': presetState = tssClosed; break;
    }
  }
  WriteRest();
  FinishProgram();
}
