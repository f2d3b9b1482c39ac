// The bench's floor of a text conversion (bench/floor_model.h), from the
// passes that FormatReal makes for known values, with round latencies:
// division 10, multiplication 4, addition 3, rounding 2.
#include <gtest/gtest.h>

#include "floor_model.h"

namespace {

using floor_model::TPasses;

constexpr floor_model::TLatencies kLatencies = {10, 4, 3, 2};

struct TCase {
  const char* value;
  TPasses passes;  // as convert_passes writes them for the value
  double floor;
};

// 2.5: the integer chain is one division, the difference and its rounding
// (15); the fraction's is the integer part removed (5), the correction (7),
// the half after the scale's three multiplications and its division (22,
// the longer, then 3), 14 digits (56), one of them taking the 5 off (5)
// and the last rounding (2): 88.
// 123456.789: six divisions (65) against 5 + 7, the half after 2 * 4 + 10
// (then 3), 9 digits (36), three taken (15), one of them lowered (3) and the
// last rounding: 77.
// 1e4930: 4931 divisions and their last digit (49315); no fraction digits.
// The smallest double: 323 leading zeros (1292) and the correction, beyond
// the half's 26, then 3, 15 digits, 13 taken and the last rounding: 1429.
constexpr TCase kCases[] = {
    {"2.5", {1, 1, 0, 3, 1, 1, 0, 14, 1, 0}, 88},
    {"123456.789", {6, 1, 0, 2, 1, 1, 0, 9, 3, 1}, 77},
    {"1e4930", {4931, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 49315},
    {"4.9406564584124654E-324", {0, 0, 323, 4, 1, 1, 0, 15, 13, 0}, 1429},
    {"0", {0, 0, 0, 4, 1, 0, 0, 15, 0, 0}, 69},
};

TEST(BenchFloor, KnownPassesGiveTheLongerChain) {
  for (const TCase& c : kCases) {
    EXPECT_DOUBLE_EQ(floor_model::Floor(c.passes, kLatencies), c.floor)
        << c.value;
  }
}

TEST(BenchFloor, ACarryAndEachLoweredDigitAddOneAddition) {
  TPasses passes = {0, 0, 0, 4, 1, 1, 0, 15, 4, 0};
  double before = floor_model::Floor(passes, kLatencies);
  passes.Carry = 1;
  passes.FractionLowered = 2;
  EXPECT_DOUBLE_EQ(floor_model::Floor(passes, kLatencies), before + 3 * 3);
}

}  // namespace
