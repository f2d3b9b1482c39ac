// The floor of a text conversion: the time that the dependent chains of
// FormatReal's steps take for one value, from the passes that its loops
// made (convert_passes) and the latency of each x87 operation (the best of
// chains of it alone). No conversion by these steps can be faster.
//
// Two chains run side by side, and the floor is the longer:
// - the integer part: its divisions by ten, then the difference and the
//   rounding that give its first digit;
// - the fraction: the integer part removed (rounding, subtraction), the
//   leading zeros' multiplications, the correction (multiplication,
//   addition), the half added (an addition, after the scale's
//   multiplications and the division that gives the half, which run beside
//   the steps before) and the carry out of it (a subtraction); then a
//   multiplication for each fraction digit, and before it, where the digit
//   before was not 0, that digit's rounding and its subtraction, with one
//   more subtraction where the rounding went up and the fraction takes two;
//   and the rounding that gives the last digit.
#pragma once

#include <algorithm>

namespace floor_model {

// In any one unit of time.
struct TLatencies {
  double Division, Multiplication, Addition, Rounding;
};

// The passes of one conversion, in the order in which convert_passes writes
// them (TRealOutputPass).
struct TPasses {
  int Divisions, IntegerPartRemoved, LeadingZeros, Scale, Correction, Half,
      Carry, FractionDigits, FractionTaken, FractionLowered;
};
constexpr int kPassCount = 10;

constexpr double IntegerChain(const TPasses& p, const TLatencies& l) {
  if (p.Divisions == 0) return 0;
  return p.Divisions * l.Division + l.Addition + l.Rounding;
}

constexpr double FractionChain(const TPasses& p, const TLatencies& l) {
  double chain = p.IntegerPartRemoved * (l.Rounding + l.Addition) +
                 p.LeadingZeros * l.Multiplication +
                 p.Correction * (l.Multiplication + l.Addition);
  if (p.Half != 0) {
    double half = p.Scale * l.Multiplication + l.Division;
    chain = std::max(chain, half) + l.Addition;
  }
  chain += p.Carry * l.Addition + p.FractionDigits * l.Multiplication +
           p.FractionTaken * (l.Rounding + l.Addition) +
           p.FractionLowered * l.Addition;
  if (p.FractionDigits > 0) chain += l.Rounding;
  return chain;
}

constexpr double Floor(const TPasses& p, const TLatencies& l) {
  return std::max(IntegerChain(p, l), FractionChain(p, l));
}

}  // namespace floor_model
