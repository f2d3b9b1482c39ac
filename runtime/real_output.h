// The text form of x87 extended reals (real_output.cpp).
#pragma once

#include "console.h"

extern "C" {

void FormatReal(long double value, int32_t kind, int32_t width,
                int32_t decimals, TText* text);

// The kind codes that FormatReal lays out, 0 to 5, each by a row of its
// layouts (TRealKind names the three that the programs know).
constexpr int32_t kRealKindCount = 6;

// The passes of FormatReal's loops and the steps it took, counted in the
// build of it that defines REAL_OUTPUT_PASSES (the benchmarks' floors) and
// in no other: divisions of the integer part, the integer part removed,
// multiplications of the leading zeros and of the scale, the correction
// and the half added, the carry out of the fraction, fraction digits, the
// fraction digits that took the integer part off the fraction before them,
// and of those the ones that took it in two subtractions (a rounding that
// went up, to the integer parts 1, 3 and 7).
enum TRealOutputPass {
  rpDivision,
  rpIntegerPartRemoved,
  rpLeadingZero,
  rpScale,
  rpCorrection,
  rpHalf,
  rpCarry,
  rpFractionDigit,
  rpFractionTaken,
  rpFractionLowered,
  rpCount
};
extern int32_t RealOutputPasses[rpCount];

}  // extern "C"
