// Bare chains of FormatReal's digits, each kind of digit as the compiled
// steps of real_output.cpp make it (objdump -d convert_bench, FormatReal):
// the same instructions in the same order, repeated count times, each pass
// waiting for the one before as the digits of one conversion do; for the
// fraction's digits the x87 instructions, their integer bookkeeping left
// out. The floor model charges each digit what its chain takes a pass
// (floor_model.h). When the compiled steps change, these follow them.
//
// The fraction's chains multiply by a factor a little below ten: by ten
// exactly, a binary fraction runs down to 0 within some 64 digits, where
// the real digits stop long before. The multiplication takes as long.
#pragma once

#include <stdint.h>

// In memory, as the compiled steps load ten (flds): the fraction's factor,
// and ten itself for the ring, whose quotients come from memory.
static const float kChainFactor = 9.99951171875f;
static const float kTen = 10.0f;

// What each fraction digit does once its V is made: the product made
// twice, each into a ten of its own (flds, and a copy of it), the rounding
// of one of them, the comparison that tells a rounding up (fcom, fnstsw,
// sahf, seta) and the digit stored as an integer (fistl); then the next
// pass, and after the last the fraction's V.
#define DIGIT_AFTER_V                                                      \
  "flds %2\n\t" "fld %%st(0)\n\t" "fmul %%st(2), %%st\n\t" "fxch %%st(1)\n\t" \
  "fmulp %%st, %%st(2)\n\t" "fxch %%st(1)\n\t" "frndint\n\t"                 \
  "fcom %%st(1)\n\t" "fnstsw %%ax\n\t" "sahf\n\t" "seta %%dl\n\t"            \
  "fistl -4(%%esp)\n\t" "dec %1\n\t" "jnz 1b\n\t" "fsubrp %%st, %%st(1)"

// A fraction digit after one that rounded down: V - rounded (fsubrp), then
// the rest of the digit.
inline long double FractionDigitChain(long double x, long double, int32_t count) {
  asm volatile(
      "fldz\n\t"
      "1:\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      DIGIT_AFTER_V
      : "+t"(x), "+r"(count)
      : "m"(kChainFactor)
      : "eax", "edx", "cc", "memory");
  return x;
}

// A fraction digit after one that rounded up to 3, 5, 6, 7, 9 or 10:
// (V + 1) - rounded, the addition beside the rounding (fadd of the one kept
// on the stack), then the rest of the digit.
inline long double RoundedUpDigitChain(long double x, long double, int32_t count) {
  asm volatile(
      "fld1\n\t"
      "fxch %%st(1)\n\t"
      "fldz\n\t"
      "1:\n\t"
      "fxch %%st(1)\n\t"
      "fadd %%st(2), %%st\n\t"
      "fxch %%st(1)\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      DIGIT_AFTER_V "\n\t"
      "fstp %%st(1)"
      : "+t"(x), "+r"(count)
      : "m"(kChainFactor)
      : "eax", "edx", "cc", "memory");
  return x;
}

// After a rounding up to 2, 4 or 8: V - (rounded - 1), two subtractions
// after the rounding.
inline long double LoweredDigitChain(long double x, long double, int32_t count) {
  asm volatile(
      "fld1\n\t"
      "fxch %%st(1)\n\t"
      "fldz\n\t"
      "1:\n\t"
      "fsub %%st(2), %%st\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      DIGIT_AFTER_V "\n\t"
      "fstp %%st(1)"
      : "+t"(x), "+r"(count)
      : "m"(kChainFactor)
      : "eax", "edx", "cc", "memory");
  return x;
}

// An integer digit out of the ring, in 32-bit integers from the quotient's
// fields as the compiled steps take it, their spills to the frame
// included: the two words of the significand and the exponent loaded, the
// integer part's low word shifted out of them, the digit as its difference
// with ten times the one before (0 where that is below 0), stored, and the
// next quotient, the ring wrapping after 18. x is the first quotient,
// divided by ten for each of the others: the quotients of an 18-digit
// integer, from the last one back, and again from the last one once all
// are out.
inline long double RingDigitChain(long double x, long double, int32_t count) {
  long double ring[18];
  for (int32_t k = 0; k < 18; ++k, x = x / 10.0L) ring[k] = x;
  static uint8_t digits[8192];
  // The frame's slots: the integer part, the high word, the shift, ten
  // times the digit before, the next digit's place.
  int32_t slots[5] = {0, 0, 0, 0, reinterpret_cast<int32_t>(digits) + 1};
  const long double* q = &ring[17];
  if (count > 8000) count = 8000;
  asm volatile(
      "1:\n\t"
      "mov (%0), %%ecx\n\t"
      "mov %%ecx, 0(%2)\n\t"
      "mov 4(%0), %%edx\n\t"
      "mov %%edx, 4(%2)\n\t"
      "movzwl 8(%0), %%ecx\n\t"
      "mov $0x403e, %%edx\n\t"
      "sub %%ecx, %%edx\n\t"
      "mov %%edx, 8(%2)\n\t"
      "cmp $0x1f, %%edx\n\t"
      "jle 2f\n\t"
      "xor %%ecx, %%ecx\n\t"
      "mov %%ecx, 0(%2)\n\t"
      "cmp $0x3f, %%edx\n\t"
      "jg 4f\n\t"
      "mov 4(%2), %%edx\n\t"
      "mov 8(%2), %%cl\n\t"
      "shr %%cl, %%edx\n\t"
      "jmp 3f\n\t"
      "2:\n\t"
      "sub $0x401e, %%ecx\n\t"
      "mov 4(%2), %%edx\n\t"
      "shl %%cl, %%edx\n\t"
      "mov %%edx, 4(%2)\n\t"
      "mov 8(%2), %%cl\n\t"
      "mov 0(%2), %%edx\n\t"
      "shr %%cl, %%edx\n\t"
      "mov 4(%2), %%ecx\n\t"
      "or %%ecx, %%edx\n\t"
      "3:\n\t"
      "mov %%edx, 0(%2)\n\t"
      "4:\n\t"
      "incl 16(%2)\n\t"
      "mov 0(%2), %%ecx\n\t"
      "mov 12(%2), %%edx\n\t"
      "sub %%edx, %%ecx\n\t"
      "jns 5f\n\t"
      "xor %%ecx, %%ecx\n\t"
      "5:\n\t"
      "add $0x30, %%ecx\n\t"
      "mov 16(%2), %%edx\n\t"
      "mov %%cl, -1(%%edx)\n\t"
      "imul $10, 0(%2), %%edx\n\t"
      "mov %%edx, 12(%2)\n\t"
      "cmp %3, %0\n\t"
      "je 6f\n\t"
      "sub $12, %0\n\t"
      "jmp 7f\n\t"
      "6:\n\t"
      "lea 204(%3), %0\n\t"
      "7:\n\t"
      "dec %1\n\t"
      "jnz 1b"
      : "+r"(q), "+r"(count)
      : "r"(slots), "r"(ring)
      : "ecx", "edx", "cc", "memory");
  return x;
}
