// The bench's floor of a text conversion (bench/floor_model.h), from the
// passes that FormatReal makes for known values, with round latencies:
// division 10, multiplication 4, addition 3, rounding 2; a fraction digit
// after a rounding down 9, after a rounding up 10, after a rounding up to
// 2, 4 or 8 12, a digit of the ring 6.
#include <gtest/gtest.h>

#include "floor_model.h"

namespace {

using floor_model::TPasses;

constexpr floor_model::TLatencies kLatencies = {10, 4, 3, 2, 9, 10, 12, 6};

struct TCase {
  const char* value;
  TPasses passes;  // as convert_passes writes them for the value
  int ring_digits;
  double floor;
};

// 2.5: the integer chain is one division and one digit of the ring (16);
// the fraction's is the integer part removed (5), the correction (7), the
// half after the scale's three multiplications and its division (22, the
// longer, then 3), 13 digits after a 0 (52), one taking the 5 off (9) and
// the last rounding (2): 88.
// 123456.789: six divisions and six digits of the ring (96) against the
// fraction's 5 + 7, the half after 2 * 4 + 10 (then 3), six digits after a
// 0 (24), two after a rounding down (18), one lowered (12) and the last
// rounding (77).
// 1e4930: 4931 divisions and the double's 15 digits out of the ring
// (49400); no fraction digits.
// The smallest double: 323 leading zeros (1292) and the correction, beyond
// the half's 26, then 3, two digits after a 0, 13 after a rounding down and
// the last rounding: 1429.
constexpr TCase kCases[] = {
    {"2.5", {1, 1, 0, 3, 1, 1, 0, 14, 1, 0}, 1, 88},
    {"123456.789", {6, 1, 0, 2, 1, 1, 0, 9, 3, 1}, 6, 96},
    {"1e4930", {4931, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 15, 49400},
    {"4.9406564584124654E-324", {0, 0, 323, 4, 1, 1, 0, 15, 13, 0}, 0, 1429},
    {"0", {0, 0, 0, 4, 1, 0, 0, 15, 0, 0}, 0, 69},
};

TEST(BenchFloor, KnownPassesGiveTheLongerChain) {
  for (const TCase& c : kCases) {
    EXPECT_DOUBLE_EQ(floor_model::Floor(c.passes, c.ring_digits, kLatencies),
                     c.floor)
        << c.value;
  }
}

// 123456.789 once the half waits for the six divisions (60): 60 + 18, the
// addition, then the digits as above (54) and the last rounding: 137.
TEST(BenchFloor, AHalfAfterTheDivisionsLengthensTheFractionsChain) {
  const TCase& c = kCases[1];
  EXPECT_DOUBLE_EQ(
      floor_model::FloorAfterDivisions(c.passes, c.ring_digits, kLatencies),
      137);
  const TCase& zero = kCases[4];  // no division: nothing to wait for
  EXPECT_DOUBLE_EQ(
      floor_model::FloorAfterDivisions(zero.passes, zero.ring_digits, kLatencies),
      zero.floor);
}

TEST(BenchFloor, ACarryAddsAnAdditionAndALoweredDigitItsOwnChain) {
  TPasses passes = {0, 0, 0, 4, 1, 1, 0, 15, 4, 0};
  double before = floor_model::Floor(passes, 0, kLatencies);
  passes.Carry = 1;
  passes.FractionLowered = 2;
  EXPECT_DOUBLE_EQ(floor_model::Floor(passes, 0, kLatencies),
                   before + 3 + 2 * (12 - 9));
}

}  // namespace
