// Small helpers of the test-only i386 drivers, which have no C library.
#pragma once

#include "internal.h"

// The low digits hexadecimal digits of value, uppercase, most significant
// first; no CheckIo.
inline void WriteHex(TTextStream* stream, uint64_t value, int32_t digits) {
  uint8_t text[17];
  text[0] = static_cast<uint8_t>(digits);
  for (int32_t k = digits; k >= 1; --k, value >>= 4) {
    text[k] = static_cast<uint8_t>("0123456789ABCDEF"[value & 15]);
  }
  WriteText(stream, text, 0);
}

inline bool SameName(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// A decimal number with an optional "-", up to the first other byte; 0 for
// nil.
inline int32_t DecimalNumber(const char* text) {
  if (text == nullptr) return 0;
  bool negative = *text == '-';
  if (negative) ++text;
  int32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return negative ? -value : value;
}

// The decimal number in command-line argument i, 0 when there is none.
inline int32_t NumberArgument(int32_t i) {
  return DecimalNumber(i < ArgumentCount ? ArgumentList[i] : nullptr);
}
