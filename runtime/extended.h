// Reals as the runtime holds them, x87 80-bit extended values, by their
// fields.
#pragma once

#include <stdint.h>
#include "compiler.h"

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

inline TExtendedBits ExtendedBits(long double value) {
  return __builtin_bit_cast(TExtendedBits, value);
}
inline long double ExtendedValue(TExtendedBits bits) {
  return __builtin_bit_cast(long double, bits);
}

// The fields lie as i386 lays out bit-fields, from the lowest bit up: the
// exponent's 15 bits, then the sign on top. Not every compiler evaluates a
// bit cast of bit-fields in a constant expression, so the order is checked
// at run time, where the test drivers build values from their fields and
// read them back; constants are written as hexadecimal literals.
static_assert(sizeof(TExtendedBits) == sizeof(long double));

// x rounded to an integer under the control word's rounding, by frndint.
// GCC emits that instruction for its builtin; clang calls a library routine
// for the builtin, which this freestanding runtime has not.
ALWAYS_INLINE long double RoundToInteger(long double x) {
#if defined(__clang__)
  __asm__("frndint" : "+t"(x));
  return x;
#else
  return __builtin_rintl(x);
#endif
}

// 10 to the power p, for p from 0 to kLargestExactPowerOfTen: exact, as
// 5^27 is below 2^63, so whichever way it is multiplied up it raises no
// flag. It takes a factor 10^(2^k) for each bit k of p, so that no more than
// five multiplications wait for each other.
constexpr int32_t kLargestExactPowerOfTen = 27;
ALWAYS_INLINE long double ExactPowerOfTen(int32_t p) {
  long double power = 1.0L;
  if (p & 1) power = power * 10.0L;
  if (p & 2) power = power * 1E2L;
  if (p & 4) power = power * 1E4L;
  if (p & 8) power = power * 1E8L;
  if (p & 16) power = power * 1E16L;
  return power;
}
