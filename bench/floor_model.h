// The floor of a text conversion: the time that the dependent chains of
// FormatReal's steps take for one value, from the passes that its loops
// made (convert_passes), the latency of each x87 operation (the best of
// chains of it alone) and the time that each kind of digit takes a pass,
// as the compiled steps make it (bench/digit_chains.h). No conversion by
// these steps can be faster.
//
// Two chains run side by side, and the floor is the longer:
// - the integer part: its divisions by ten, then its digits taken out of
//   the ring of quotients, each at what a digit of the ring takes;
// - the fraction: the integer part removed (rounding, subtraction), the
//   leading zeros' multiplications, the correction (multiplication,
//   addition), the half added (an addition, after the scale's
//   multiplications and the division that gives the half, which run beside
//   the steps before) and the carry out of it (a subtraction); then each
//   fraction digit: a multiplication where the digit before was 0, what a
//   digit after a rounding down takes where it took that digit off, what a
//   digit after a rounding up to 2, 4 or 8 takes where it took it in two
//   subtractions; and the rounding that gives the last digit.
// The passes do not tell the digits after a rounding up to another
// integer, which take the fraction as (V + 1) - rounded: they are charged
// as the digits after a rounding down, the cheaper (the details show what
// each kind of digit takes), so that the floor stays a floor.
#pragma once

#include <algorithm>
#include <array>

#include "real_output.h"

namespace floor_model {

// In any one unit of time: the x87 operations, and a pass of each kind of
// digit.
struct TLatencies {
  double Division, Multiplication, Addition, Rounding;
  double FractionDigit, RoundedUpDigit, LoweredDigit, RingDigit;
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

// ring_digits: the integer digits taken out of the ring, at most the
// kind's digits (and 17 once the ring wrapped).
constexpr double IntegerChain(const TPasses& p, int ring_digits,
                              const TLatencies& l) {
  if (p.Divisions == 0) return 0;
  return p.Divisions * l.Division + ring_digits * l.RingDigit;
}

// half_start: when the scale of the half can begin (0: at once).
constexpr double FractionChain(const TPasses& p, const TLatencies& l,
                               double half_start = 0) {
  double chain = p.IntegerPartRemoved * (l.Rounding + l.Addition) +
                 p.LeadingZeros * l.Multiplication +
                 p.Correction * (l.Multiplication + l.Addition);
  if (p.Half != 0) {
    double half = half_start + p.Scale * l.Multiplication + l.Division;
    chain = std::max(chain, half) + l.Addition;
  }
  chain += p.Carry * l.Addition +
           (p.FractionDigits - p.FractionTaken) * l.Multiplication +
           (p.FractionTaken - p.FractionLowered) * l.FractionDigit +
           p.FractionLowered * l.LoweredDigit;
  if (p.FractionDigits > 0) chain += l.Rounding;
  return chain;
}

constexpr double Floor(const TPasses& p, int ring_digits, const TLatencies& l) {
  return std::max(IntegerChain(p, ring_digits, l), FractionChain(p, l));
}

// The same where the half waits for the divisions: its scale is a power of
// ten of the digits that the integer digits leave, whose count the last
// division's comparison gives.
constexpr double FloorAfterDivisions(const TPasses& p, int ring_digits,
                                     const TLatencies& l) {
  return std::max(IntegerChain(p, ring_digits, l),
                  FractionChain(p, l, p.Divisions * l.Division));
}

}  // namespace floor_model
