// Compares the texts of FormatReal with those of an earlier FormatReal,
// built from another revision's real_output.cpp with its routines renamed
// (FormatRealBefore), over a seeded set of values: every kind, every
// decimal count from none to 24, and a width drawn from a list for each.
//   real_output_compare [VALUES]
// Writes "compared N texts, M differ" and the first differences, one line
// each ("KIND WIDTH DECIMALS PATTERN: NOW | BEFORE"); the status is 1 when
// any text differs. Built by the bench when REAL_OUTPUT_BEFORE names the
// earlier file (bench/run --compare REVISION).
#include "driver.h"
#include "extended.h"
#include "real_output.h"

extern "C" void FormatRealBefore(long double value, int32_t kind, int32_t width,
                                 int32_t decimals, TText* text);

namespace {

uint64_t state = 20270102;

uint64_t Next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A number from 0 to n - 1, from the high half of the next draw: a 64-bit
// remainder would need a library.
uint32_t Draw(uint32_t n) { return static_cast<uint32_t>(Next() >> 32) % n; }

// Mostly normal values around the learners' range, some of every exponent,
// some doubles and singles as programs hold them, and the special patterns.
long double SeededValue(int32_t i) {
  static const TExtendedBits kSpecial[] = {
      {0, 0, 0},
      {0, 0, 1},
      {0x8000000000000000ull, 0x7FFF, 0},
      {0x8000000000000000ull, 0x7FFF, 1},
      {0xC000000000000000ull, 0x7FFF, 0},
      {1, 0, 0},
      {0xFFFFFFFFFFFFFFFFull, 0x7FFE, 0},
      {0x8000000000000000ull, 1, 1},
  };
  constexpr int32_t kSpecialCount = sizeof kSpecial / sizeof kSpecial[0];
  if (i < kSpecialCount) return ExtendedValue(kSpecial[i]);
  TExtendedBits bits;
  bits.Significand = Next() | 0x8000000000000000ull;
  bits.Sign = Draw(2);
  switch (Draw(8)) {
    case 0:  // any exponent, denormals included
      bits.Exponent = static_cast<uint16_t>(Draw(0x7FFF));
      if (bits.Exponent == 0) bits.Significand >>= Draw(64);
      break;
    case 1:  // a double
      bits.Exponent = static_cast<uint16_t>(16383 - 80 + Draw(160));
      return static_cast<double>(ExtendedValue(bits));
    case 2:  // a single
      bits.Exponent = static_cast<uint16_t>(16383 - 80 + Draw(160));
      return static_cast<float>(ExtendedValue(bits));
    case 3: {  // a short decimal number, as typed
      long double value = static_cast<long double>(Draw(100000));
      for (uint32_t k = Draw(9); k > 0; --k) value = value / 10;
      return bits.Sign ? -value : value;
    }
    default:  // 1E-25 to 1E25 or so
      bits.Exponent = static_cast<uint16_t>(16383 - 84 + Draw(168));
      break;
  }
  return ExtendedValue(bits);
}

constexpr int32_t kWidths[] = {kNoWidth, -3, 0,  1,  5,  8,   10,  12, 16,
                               20,       22, 25, 30, 40, 254, 255, 256};
constexpr int32_t kWidthCount = sizeof kWidths / sizeof kWidths[0];

bool SameText(const TText* a, const TText* b) {
  for (int32_t k = 0; k <= a[0]; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

void Write(const TText* text) { WriteText(&ConsoleOut, text, 0); }

void WriteDifference(long double value, int32_t kind, int32_t width,
                     int32_t decimals, const TText* now, const TText* before) {
  TExtendedBits bits = ExtendedBits(value);
  WriteInteger(&ConsoleOut, kind, 0);
  Write(TEXT(" "));
  WriteInteger(&ConsoleOut, width, 0);
  Write(TEXT(" "));
  WriteInteger(&ConsoleOut, decimals, 0);
  Write(TEXT(" "));
  WriteHex(&ConsoleOut, (bits.Sign << 15) | bits.Exponent, 4);
  WriteHex(&ConsoleOut, bits.Significand, 16);
  Write(TEXT(": "));
  Write(now);
  Write(TEXT(" | "));
  Write(before);
  WriteLineEnd(&ConsoleOut);
  CheckIo();
}

}  // namespace

extern "C" void MainProgram() {
  InitializeRuntime();
  int32_t values = ArgumentCount > 1 ? NumberArgument(1) : 20000;
  uint32_t compared = 0, differ = 0;
  uint8_t now[256], before[256];
  for (int32_t i = 0; i < values; ++i) {
    long double value = SeededValue(i);
    for (int32_t kind = 0; kind < kRealKindCount; ++kind) {
      for (int32_t decimals = -1; decimals <= 24; ++decimals) {
        int32_t width = kWidths[Draw(kWidthCount)];
        FormatReal(value, kind, width, decimals, now);
        FormatRealBefore(value, kind, width, decimals, before);
        ++compared;
        if (SameText(now, before)) continue;
        if (++differ <= 20) {
          WriteDifference(value, kind, width, decimals, now, before);
        }
      }
    }
  }
  Write(TEXT("compared "));
  WriteUnsigned(&ConsoleOut, compared, 0);
  Write(TEXT(" texts, "));
  WriteUnsigned(&ConsoleOut, differ, 0);
  Write(TEXT(" differ"));
  WriteLineEnd(&ConsoleOut);
  CheckIo();
  if (differ != 0) StopProgram(1);
  FinishProgram();
}
