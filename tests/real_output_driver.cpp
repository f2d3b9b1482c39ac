// Test-only driver for the text form of reals.
//
// Reads one case a line from standard input:
//   OP PATTERN KIND WIDTH DECIMALS
// PATTERN is the 80-bit value in 20 hexadecimal digits, the exponent word
// first, then the significand; KIND, WIDTH and DECIMALS are signed decimal.
// OP says what is done with the value:
//   F  FormatReal; the text is written on a line of its own
//   W  WriteReal on ConsoleOut, then a line end
//   P  WriteReal while an error is pending; the line says whether the
//      stream's buffer moved ("unchanged" or "changed")
//   C  FormatReal, then the x87 control word after it in 4 hexadecimal
//      digits ("1332"), its reserved bits left out
#include "driver.h"

namespace {

// The next input byte, -1 at end of input.
int32_t NextByte() {
  if (ConsoleIn.Position >= ConsoleIn.Limit) {
    if (!ReadReady(&ConsoleIn) || ConsoleIn.Position >= ConsoleIn.Limit) {
      return -1;
    }
  }
  return ConsoleIn.BufferAddress[ConsoleIn.Position++];
}

// The next blank-separated word of the line; false at the line's end.
bool NextWord(char* word, int32_t size, int32_t* last) {
  int32_t c = *last;
  while (c == ' ') c = NextByte();
  int32_t length = 0;
  while (c != -1 && c != ' ' && c != '\n') {
    if (length < size - 1) word[length++] = static_cast<char>(c);
    c = NextByte();
  }
  word[length] = 0;
  *last = c;
  return length > 0;
}

uint64_t Hexadecimal(const char* word) {
  uint64_t value = 0;
  for (; *word; ++word) {
    char c = *word;
    uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = (value << 4) | digit;
  }
  return value;
}

uint16_t ControlWord() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

void RunCase(char op, long double value, int32_t kind, int32_t width,
             int32_t decimals) {
  TTextStream* out = &ConsoleOut;
  if (op == 'F') {
    uint8_t text[256];
    FormatReal(value, kind, width, decimals, text);
    WriteText(out, text, 0);
  } else if (op == 'C') {
    uint8_t text[256];
    FormatReal(value, kind, width, decimals, text);
    WriteHex(out, ControlWord() & 0x1F3F, 4);
  } else if (op == 'W') {
    WriteReal(out, value, static_cast<TRealKind>(kind), width, decimals);
  } else {
    int32_t before = out->Position;
    PendingIoError = 101;
    WriteReal(out, value, static_cast<TRealKind>(kind), width, decimals);
    bool moved = out->Position != before;
    PendingIoError = 0;
    WriteText(out, moved ? TEXT("changed") : TEXT("unchanged"), 0);
  }
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
}

}  // namespace

extern "C" void MainProgram() {
  InitializeRuntime();
  char words[5][24];
  int32_t last = NextByte();
  while (last != -1) {
    int32_t count = 0;
    while (count < 5 && NextWord(words[count], 24, &last)) ++count;
    while (last != -1 && last != '\n') last = NextByte();
    if (last == '\n') last = NextByte();
    if (count < 5) continue;
    const char* pattern = words[1];
    int32_t length = 0;
    while (pattern[length]) ++length;
    if (length != 20) continue;
    char exponent[5] = {pattern[0], pattern[1], pattern[2], pattern[3], 0};
    uint64_t word = Hexadecimal(exponent);
    TExtendedBits bits = {Hexadecimal(pattern + 4),
                          static_cast<uint16_t>(word & 0x7FFF),
                          static_cast<uint16_t>(word >> 15)};
    RunCase(words[0][0], ExtendedValue(bits), DecimalNumber(words[2]),
            DecimalNumber(words[3]), DecimalNumber(words[4]));
  }
  FinishProgram();
}
