// Bare chains of FormatReal's digits, each kind of digit as the compiled
// steps of real_output.cpp make it (objdump -d convert_bench, FormatReal):
// the same x87 instructions in the same order, the integer bookkeeping
// left out, repeated count times, each pass waiting for the one before as
// the digits of one conversion do. The floor model charges each digit what
// its chain takes a pass (floor_model.h). When the compiled steps change,
// these follow them.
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

// A fraction digit after one that rounded down: V - rounded (fsubrp), then
// the product made twice from a copy of V, the rounding of one of them, the
// comparison that tells a rounding up (fcom, fnstsw, sahf, seta) and the
// digit stored as an integer (fistl).
inline long double FractionDigitChain(long double x, long double, int32_t count) {
  asm volatile(
      "fldz\n\t"
      "1:\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      "flds %2\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(1), %%st\n\t"
      "fxch %%st(1)\n\t"
      "fmulp %%st, %%st(2)\n\t"
      "fxch %%st(1)\n\t"
      "frndint\n\t"
      "fcom %%st(1)\n\t"
      "fnstsw %%ax\n\t"
      "sahf\n\t"
      "seta %%dl\n\t"
      "fistl -4(%%esp)\n\t"
      "dec %1\n\t"
      "jnz 1b\n\t"
      "fsubrp %%st, %%st(1)"
      : "+t"(x), "+r"(count)
      : "m"(kChainFactor)
      : "eax", "edx", "cc", "memory");
  return x;
}

// A fraction digit after one that rounded up to 3, 5, 6, 7, 9 or 10:
// (V + 1) - rounded, the addition beside the rounding (fadd of the one kept
// on the stack), then the same product, rounding and comparison.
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
      "flds %2\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(1), %%st\n\t"
      "fxch %%st(1)\n\t"
      "fmulp %%st, %%st(2)\n\t"
      "fxch %%st(1)\n\t"
      "frndint\n\t"
      "fcom %%st(1)\n\t"
      "fnstsw %%ax\n\t"
      "sahf\n\t"
      "seta %%dl\n\t"
      "fistl -4(%%esp)\n\t"
      "dec %1\n\t"
      "jnz 1b\n\t"
      "fsubrp %%st, %%st(1)\n\t"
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
      "flds %2\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(1), %%st\n\t"
      "fxch %%st(1)\n\t"
      "fmulp %%st, %%st(2)\n\t"
      "fxch %%st(1)\n\t"
      "frndint\n\t"
      "fcom %%st(1)\n\t"
      "fnstsw %%ax\n\t"
      "sahf\n\t"
      "seta %%dl\n\t"
      "fistl -4(%%esp)\n\t"
      "dec %1\n\t"
      "jnz 1b\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      "fstp %%st(1)"
      : "+t"(x), "+r"(count)
      : "m"(kChainFactor)
      : "eax", "edx", "cc", "memory");
  return x;
}

// An integer digit out of the ring: the quotient loaded (fldt), the
// difference with ten times the integer part of the quotient before, its
// integer part (frndint, then fcom, fnstsw, sahf and the branch that would
// lower it) stored as the digit (fistl), and the quotient's own integer
// part, found the same way, times ten (fmuls) for the next digit. x is the
// first quotient, divided by ten for each of the others: the quotients of
// an 18-digit integer, taken from the last one back as the steps take
// them, and again from the last one (prev 0) once all are out.
inline long double RingDigitChain(long double x, long double, int32_t count) {
  long double ring[18];
  for (int32_t k = 0; k < 18; ++k, x = x / 10.0L) ring[k] = x;
  long double prev = 0.0L;
  int32_t top = 17, at;
  asm volatile(
      "1:\n\t"
      "imul $12, %2, %3\n\t"
      "fldt (%4,%3)\n\t"
      "fsub %%st, %%st(1)\n\t"
      "fld %%st(1)\n\t"
      "frndint\n\t"
      "fcom %%st(2)\n\t"
      "fnstsw %%ax\n\t"
      "fstp %%st(2)\n\t"
      "sahf\n\t"
      "jbe 2f\n\t"
      "fxch %%st(1)\n\t"
      "fld1\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      "fxch %%st(1)\n\t"
      "2:\n\t"
      "fxch %%st(1)\n\t"
      "fistl -4(%%esp)\n\t"
      "fstp %%st(0)\n\t"
      "fld %%st(0)\n\t"
      "frndint\n\t"
      "fcom %%st(1)\n\t"
      "fnstsw %%ax\n\t"
      "fstp %%st(1)\n\t"
      "sahf\n\t"
      "jbe 3f\n\t"
      "fld1\n\t"
      "fsubrp %%st, %%st(1)\n\t"
      "3:\n\t"
      "fmuls %5\n\t"
      "dec %2\n\t"
      "jns 4f\n\t"
      "mov $17, %2\n\t"
      "fstp %%st(0)\n\t"
      "fldz\n\t"
      "4:\n\t"
      "dec %1\n\t"
      "jnz 1b"
      : "+t"(prev), "+r"(count), "+r"(top), "=&r"(at)
      : "r"(ring), "m"(kTen)
      : "eax", "cc", "memory");
  return prev;
}
