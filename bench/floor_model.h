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
#include <array>

#include "real_output.h"

namespace floor_model {

// In any one unit of time.
struct TLatencies {
  double Division, Multiplication, Addition, Rounding;
};

// The passes of one conversion, as convert_passes writes them.
struct TPasses {
  int Divisions, IntegerPartRemoved, LeadingZeros, Scale, Correction, Half,
      Carry, FractionDigits, FractionTaken, FractionLowered;
};

// The field of each of the runtime's passes, by its TRealOutputPass.
constexpr std::array<int TPasses::*, rpCount> kPassFields = [] {
  std::array<int TPasses::*, rpCount> fields{};
  fields[rpDivision] = &TPasses::Divisions;
  fields[rpIntegerPartRemoved] = &TPasses::IntegerPartRemoved;
  fields[rpLeadingZero] = &TPasses::LeadingZeros;
  fields[rpScale] = &TPasses::Scale;
  fields[rpCorrection] = &TPasses::Correction;
  fields[rpHalf] = &TPasses::Half;
  fields[rpCarry] = &TPasses::Carry;
  fields[rpFractionDigit] = &TPasses::FractionDigits;
  fields[rpFractionTaken] = &TPasses::FractionTaken;
  fields[rpFractionLowered] = &TPasses::FractionLowered;
  return fields;
}();

// Every pass has a field of its own, and every field a pass: a pass added
// to the runtime, or a field here, fails the build until both agree.
constexpr bool EachPassOneField() {
  for (size_t i = 0; i < kPassFields.size(); ++i) {
    if (kPassFields[i] == nullptr) return false;
    for (size_t k = 0; k < i; ++k) {
      if (kPassFields[k] == kPassFields[i]) return false;
    }
  }
  return sizeof(TPasses) == rpCount * sizeof(int);
}
static_assert(EachPassOneField());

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
