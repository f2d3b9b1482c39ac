// The text form of reals, through the i386 driver real_output_driver: the
// default scientific layout of the double kind, widths and decimals, the
// fixed layout, the other kinds, special values, WriteReal's field, and a
// seeded comparison with the host's own decimal conversion.
//
// The host's long double is the same x87 80-bit format, so values are built
// here and handed to the driver as bit patterns.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

constexpr int kSingle = 0, kDouble = 1, kExtended = 2;
constexpr int kNoWidth = -32767, kNoDecimals = -1;

std::string Pattern(uint16_t exponent_word, uint64_t significand) {
  char text[21];
  std::snprintf(text, sizeof text, "%04X%016llX", exponent_word,
                static_cast<unsigned long long>(significand));
  return text;
}

std::string Pattern(long double value) {
  uint64_t significand;
  uint16_t exponent_word;
  std::memcpy(&significand, &value, 8);
  std::memcpy(&exponent_word, reinterpret_cast<char*>(&value) + 8, 2);
  return Pattern(exponent_word, significand);
}

// A double's exact value as an extended.
long double Exact(double value) { return value; }

double DoubleFromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

struct Case {
  std::string label;
  std::string pattern;
  int kind = kDouble;
  int width = kNoWidth;
  int decimals = kNoDecimals;
  std::string expected;
};

Case Make(const std::string& label, long double value, std::string expected,
          int width = kNoWidth, int decimals = kNoDecimals,
          int kind = kDouble) {
  return {label, Pattern(value), kind, width, decimals, std::move(expected)};
}

harness::Result RunDriver(const std::string& input) {
  return harness::Execute({.executable = harness::DriverPath("real_output_driver"),
                           .input = harness::Input::File,
                           .stdin_data = input});
}

std::string Line(char op, const std::string& pattern, int kind, int width,
                 int decimals) {
  std::ostringstream line;
  line << op << ' ' << pattern << ' ' << kind << ' ' << width << ' '
       << decimals << '\n';
  return line.str();
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(out);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Formats every case in one run of the driver.
std::vector<std::string> Format(const std::vector<Case>& cases,
                                char op = 'F') {
  std::string input;
  for (const Case& c : cases) {
    input += Line(op, c.pattern, c.kind, c.width, c.decimals);
  }
  harness::Result r = RunDriver(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size() == 0 ? '\n' : r.out.back(), '\n');
  return Lines(r.out);
}

void ExpectTexts(const std::vector<Case>& cases, char op = 'F') {
  std::vector<std::string> texts = Format(cases, op);
  ASSERT_EQ(texts.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(texts[i], cases[i].expected)
        << cases[i].label << " (pattern " << cases[i].pattern << ", width "
        << cases[i].width << ", decimals " << cases[i].decimals << ", kind "
        << cases[i].kind << ")";
  }
}

std::string Blanks(size_t count) { return std::string(count, ' '); }

// ------------------------------------------------- default double layout

TEST(RealOutput, DefaultDoubleLayoutOfTheWorkedValues) {
  const long double third = 1.0L / 3.0L;
  const long double wide = Exact(1e300) / Exact(1e-300);
  ExpectTexts({
      Make("2.5", 2.5, " 2.50000000000000E+000"),
      Make("-0.5", -0.5, "-5.00000000000000E-001"),
      Make("1/3 double", 1.0 / 3.0, " 3.33333333333333E-001"),
      Make("1/3 extended", third, " 3.33333333333333E-001"),
      Make("2/3", 2.0 / 3.0, " 6.66666666666667E-001"),
      Make("0.1", 0.1, " 1.00000000000000E-001"),
      Make("100", 100.0, " 1.00000000000000E+002"),
      Make("123.456", 123.456, " 1.23456000000000E+002"),
      Make("1E300", 1e300, " 1.00000000000000E+300"),
      Make("1E-300", 1e-300, " 1.00000000000000E-300"),
      Make("smallest double", DoubleFromBits(1), " 4.94065645841247E-324"),
      Make("largest double", DBL_MAX, " 1.79769313486232E+308"),
      Make("1E300 / 1E-300", wide, " 1.00000000000000E+600"),
      Make("0", 0.0, " 0.00000000000000E+000"),
      Make("-0", -0.0, "-0.00000000000000E+000"),
      Make("2.9999999999999996", 2.9999999999999996,
           "  3.0000000000000E+000"),
      Make("largest double below 1", 0.99999999999999989,
           "  1.0000000000000E+000"),
      Make("9.999999999999998", 9.999999999999998, "  1.0000000000000E+001"),
      Make("9999999999999996", 9999999999999996.0,
           " 1.000000000000000E+016"),
      Make("+Inf", HUGE_VALL, Blanks(18) + "+Inf"),
      Make("-Inf", -HUGE_VALL, Blanks(18) + "-Inf"),
      Make("NaN", NAN, Blanks(19) + "Nan"),
      Make("-NaN", -NAN, Blanks(19) + "Nan"),
  });
}

TEST(RealOutput, CarriesGiveFourteenFifteenOrSixteenDigits) {
  ExpectTexts({
      // A carry that stops inside the integer digits: 14 digits.
      Make("2.9999999999999996", 2.9999999999999996,
           "  3.0000000000000E+000"),
      // A carry into the spare digit: 15.
      Make("9.999999999999996", 9.999999999999996, " 1.00000000000000E+001"),
      // With 14 or 15 integer digits: 16 digits, 23 characters.
      Make("99999999999999.97", 99999999999999.97,
           " 1.000000000000000E+014"),
      Make("999999999999999.8", 999999999999999.8,
           " 1.000000000000000E+015"),
      // Exactly 15 integer digits round with half = 0.5.
      Make("123456789012345.5", 123456789012345.5,
           " 1.23456789012346E+014"),
      Make("123456789012345.25", 123456789012345.25,
           " 1.23456789012345E+014"),
      // More integer digits than the budget: the next quotient rounds.
      Make("12345678901234567", 12345678901234567.0,
           " 1.23456789012346E+016"),
      // Its digit exactly 5 rounds up, in the budget of each kind. Worked
      // by hand: the quotient left after the 15 digits is the value itself,
      // and prev = int(first quotient) x 10 = 1234567890123450 is exact, so
      // ring - prev is exactly 5; in the next row it is 4.5, kept as 4.
      Make("1234567890123455", 1234567890123455.0, " 1.23456789012346E+015"),
      Make("1234567890123454.5", 1234567890123454.5,
           " 1.23456789012345E+015"),
      Make("12345678905, code 0", 12345678905.0L, " 1.234567891E+10",
           kNoWidth, kNoDecimals, kSingle),
      Make("123456789012345675, code 2", 123456789012345675.0L,
           " 1.2345678901234568E+0017", kNoWidth, kNoDecimals, kExtended),
  });
}

// ------------------------------------------------- widths and decimals

TEST(RealOutput, WidthsAndDecimalsOfTheWorkedValues) {
  ExpectTexts({
      Make("2.5", 2.5, "2.50", 0, 2),
      Make("2.5", 2.5, "    2.50", 8, 2),
      Make("-2.5", -2.5, "   -2.50", 8, 2),
      Make("2.5", 2.5, "3", 0, 0),
      Make("0.5", 0.5, "1", 0, 0),
      Make("-1.5", -1.5, "-2", 0, 0),
      Make("0.125", 0.125, "0.13", 0, 2),
      Make("9.995", 9.995, "9.99", 0, 2),
      Make("123.456", 123.456, "  123.4560", 10, 4),
      Make("-0.001", -0.001, "-0.00", 0, 2),
      Make("0", 0.0, "0.00", 0, 2),
      Make("1E-10", 1e-10, "0.000000000100000", 0, 15),
      Make("2.5, decimals cut to 15", 2.5, "2.500000000000000", 0, 20),
      Make("123456789.123456789", 123456789.123456789,
           "123456789.1234570000", 0, 10),
      Make("1E35", 1e35, "1" + std::string(35, '0') + ".00", 0, 2),
      Make("1E36", 1e36, " 1.00000000000000E+036", 0, 2),
      Make("2.5 width 12", 2.5, " 2.5000E+000", 12),
      Make("-2.5 width 5", -2.5, "-2.5E+000", 5),
      Make("2.5 width 30", 2.5, Blanks(8) + " 2.50000000000000E+000", 30),
      Make("2.5 width -5", 2.5, " 2.50000000000000E+000", -5),
  });
}

TEST(RealOutput, WidthsBelowTheMinimumGiveTheMinimum) {
  std::vector<Case> cases;
  for (int width = 0; width <= 9; ++width) {
    cases.push_back(Make("2.5 width " + std::to_string(width), 2.5,
                         " 2.5E+000", width));
  }
  cases.push_back(Make("2.5 width 10", 2.5, " 2.50E+000", 10));
  cases.push_back(Make("2.5 width 21", 2.5, " 2.5000000000000E+000", 21));
  cases.push_back(Make("2.5 width 22", 2.5, " 2.50000000000000E+000", 22));
  cases.push_back(Make("2.5 width 23", 2.5, "  2.50000000000000E+000", 23));
  cases.push_back(Make("2.5 width -2147483648", 2.5, " 2.50000000000000E+000",
                       INT32_MIN));
  ExpectTexts(cases);
}

TEST(RealOutput, NegativeZeroInBothLayouts) {
  ExpectTexts({
      Make("-0", -0.0, "-0.00000000000000E+000"),
      Make("-0", -0.0, "-0.00", 0, 2),
      Make("-0", -0.0, "-0", 0, 0),
      Make("-0", -0.0, "   -0.0", 7, 1),
      Make("+0", 0.0, "0", 0, 0),
  });
}

TEST(RealOutput, FixedLayoutSwitchesToScientificAboveE35) {
  ExpectTexts({
      Make("1E35", 1e35, "1" + std::string(35, '0') + ".00", 0, 2),
      Make("-1E35", -1e35, "-1" + std::string(35, '0'), 0, 0),
      Make("1E36", 1e36, " 1.00000000000000E+036", 0, 2),
      Make("1E36", 1e36, " 1.00000000000000E+036", 0, 0),
      Make("1E300", 1e300, " 1.00000000000000E+300", 0, 5),
      // Rounding that reaches 1E36 switches too.
      Make("999999999999999999e17", 9.9999999999999999e35,
           " 1.00000000000000E+036", 0, 2),
  });
}

TEST(RealOutput, FixedLayoutFillsBeyondTheBudgetWithZeros) {
  ExpectTexts({
      Make("1/3", 1.0 / 3.0, "0.333333333333333", 0, 15),
      Make("1/3", 1.0 / 3.0, "0.33333", 0, 5),
      Make("2/3", 2.0 / 3.0, "0.6667", 0, 4),
      Make("1234.5", 1234.5, "1234.500000000000000", 0, 15),
      Make("0.001", 0.001, "0.0010", 0, 4),
      Make("1E-300", 1e-300, "0.00", 0, 2),
      Make("smallest double", DoubleFromBits(1), "0.000", 0, 3),
      Make("0.05", 0.05, "0.1", 0, 1),
      Make("99.5", 99.5, "100", 0, 0),
  });
}

// ------------------------------------------------------- other kinds

TEST(RealOutput, OtherKindsOfTwoPointFive) {
  ExpectTexts({
      Make("code 0", 2.5, " 2.500000000E+00", kNoWidth, kNoDecimals, 0),
      Make("code 2", 2.5, " 2.5000000000000000E+0000", kNoWidth, kNoDecimals,
           2),
      Make("code 3", 2.5, " 2.50000000000000E+0000", kNoWidth, kNoDecimals,
           3),
      Make("code 4", 2.5, " 2.5000000000000000000433E+0", kNoWidth,
           kNoDecimals, 4),
      Make("code 5", 2.5, " 2.5000000000000000E+0000", kNoWidth, kNoDecimals,
           5),
      Make("single nearest 0.1, code 0", 0.1f, " 1.000000015E-01", kNoWidth,
           kNoDecimals, 0),
      Make("largest single below 1, code 0", 0.99999994f, " 0.999999940E+00",
           kNoWidth, kNoDecimals, 0),
      Make("1234567890123456789, code 4", 1234567890123456789.0L,
           "   1.2345678901234568E+18", kNoWidth, kNoDecimals, 4),
      Make("2.5 code 0 with decimals", 2.5, "2.500", 0, 3, 0),
      // Code 0 adds no correction, so an exact half is rounded up by the
      // test V >= half alone: with no digit left to produce, half is 0.5.
      Make("2.5 code 0, no decimals", 2.5, "3", 0, 0, 0),
      Make("0.5 code 0, no decimals", 0.5, "1", 0, 0, 0),
      Make("-1.5 code 0, no decimals", -1.5, "-2", 0, 0, 0),
      Make("12.5 code 0, width 8: two digits", 12.5, " 1.3E+01", 8,
           kNoDecimals, 0),
      Make("2.5 code 0 decimals cut to 10", 2.5, "2.5000000000", 0, 12, 0),
  });
}

// 1 - Correction decides whether a value has an integer digit. For the
// single kind it is fine enough to tell the exact constant from 2^-23: a
// value at it has none and is scanned as a fraction, the next one above has
// the integer digit 0. The neighbours come from the host's own extended
// arithmetic on the same bit patterns.
long double Extended(uint16_t exponent_word, uint64_t significand) {
  long double value;
  std::memset(&value, 0, sizeof value);
  std::memcpy(&value, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &exponent_word, 2);
  return value;
}

TEST(RealOutput, OneLessCorrectionBoundsTheIntegerDigits) {
  const long double single_bound =
      1.0L - Extended(0x3FE7, 0xFFFFFFFFF8CB535Aull);
  const long double double_bound =
      1.0L - Extended(0x3FCB, 0x800000000C4D485Bull);
  ASSERT_GT(single_bound, 1.0L - 0x1p-23L);
  ExpectTexts({
      Make("single, at the bound", single_bound, " 9.999998808E-01",
           kNoWidth, kNoDecimals, kSingle),
      Make("single, above it", std::nextafterl(single_bound, 2.0L),
           " 0.999999881E+00", kNoWidth, kNoDecimals, kSingle),
      Make("single, 1 - 2^-23", 1.0L - 0x1p-23L, " 9.999998808E-01",
           kNoWidth, kNoDecimals, kSingle),
      Make("double, at the bound", double_bound, " 1.00000000000000E+000"),
      Make("double, above it", std::nextafterl(double_bound, 2.0L),
           "  1.0000000000000E+000"),
  });
}

// One tenth - Correction ends the leading zeros of a value below one: a
// value at or above it has none, and its first digit is taken from V
// itself, its exponent -1. Worked by hand for the double kind:
// 3FFB:CCCCCCCCCCCC8FE1 and 3FFB:CCCCCCCCCCCC799A (the quotient of
// linear_equation for a = 10, b = -0.9999999999999986) are 1.06E-16 and
// 1.44E-16 below one tenth, inside the 2.2E-16 of the bound, so they have
// no leading zero; V(1 + Correction) + half is then about 0.1 + 4E-16,
// which gives the digits 1000... (E-001). Scaled by ten first, as a bound
// of one tenth alone would have it, they would end in 9.99999999999999E-002.
// For the single kind the bound lies 1.19E-7 below one tenth: 0.09999995
// keeps its digit 0 in front, where a scaled value would give 9.999995000.
TEST(RealOutput, OneTenthLessCorrectionBoundsTheLeadingZeros) {
  ExpectTexts({
      {"double, 1.06E-16 below one tenth", Pattern(0x3FFB, 0xCCCCCCCCCCCC8FE1),
       kDouble, kNoWidth, kNoDecimals, " 1.00000000000000E-001"},
      {"double, 1.44E-16 below one tenth", Pattern(0x3FFB, 0xCCCCCCCCCCCC799A),
       kDouble, kNoWidth, kNoDecimals, " 1.00000000000000E-001"},
      {"code 3, 1.06E-16 below one tenth", Pattern(0x3FFB, 0xCCCCCCCCCCCC8FE1),
       3, kNoWidth, kNoDecimals, " 1.00000000000000E-0001"},
      Make("single, 0.09999995", 0.09999995L, " 0.999999500E-01", kNoWidth,
           kNoDecimals, kSingle),
      Make("single, 0.099999999", 0.099999999L, " 0.999999990E-01", kNoWidth,
           kNoDecimals, kSingle),
  });
}

// The bound of the leading zeros is one tenth - Correction, one rounded
// subtraction, with one tenth's last bit set (...CCCD). Cut to ...CCCC, the
// bound comes out one unit (2^-67) lower, so the value one unit below the
// bound would have no leading zero. Each row is that value in one kind,
// whose text takes the leading zero: V x 10 is 1 - 10 Correction or so,
// and its digits stay below 1 where the kind's digits can show it. The
// patterns and texts were worked out in exact fractions, each x87
// operation (the bound, V x 10, the correction's product and sum, the
// half and its sum, each digit's product) rounded to 64 bits to nearest,
// ties to even, by steps 10 to 21 one by one. Without the leading zero
// kind 1 would give " 1.00000000000000E-001", kind 0 " 0.999998808E-01",
// kind 4 " 0.9999999999999999990459E-1"; kinds 2 and 5 round to 1 with
// their 17 digits either way.
TEST(RealOutput, OneTenthKeepsItsLastBitInTheBoundOfTheLeadingZeros) {
  const long double corrections[] = {
      Extended(0x3FE7, 0xFFFFFFFFF8CB535Aull),
      Extended(0x3FCB, 0x800000000C4D485Bull),
      Extended(0x3FC0, 0x800000000759A1CEull)};
  const int correction_of_kind[] = {0, 1, 2, 1, 2, 2};
  const std::vector<Case> cases = {
      {"code 0", Pattern(0x3FFB, 0xCCCCBCCCCCCCCD3Full), kSingle, kNoWidth,
       kNoDecimals, " 9.999988079E-02"},
      {"double", Pattern(0x3FFB, 0xCCCCCCCCCCCC4CCCull), kDouble, kNoWidth,
       kNoDecimals, " 9.99999999999998E-002"},
      {"code 2", Pattern(0x3FFB, 0xCCCCCCCCCCCCCCBCull), kExtended, kNoWidth,
       kNoDecimals, " 1.0000000000000000E-0001"},
      {"code 3", Pattern(0x3FFB, 0xCCCCCCCCCCCC4CCCull), 3, kNoWidth,
       kNoDecimals, " 9.99999999999998E-0002"},
      {"code 4", Pattern(0x3FFB, 0xCCCCCCCCCCCCCCBCull), 4, kNoWidth,
       kNoDecimals, " 9.9999999999999999895916E-2"},
      {"code 5", Pattern(0x3FFB, 0xCCCCCCCCCCCCCCBCull), 5, kNoWidth,
       kNoDecimals, " 1.0000000000000000E-0001"},
  };
  // Each value lies one unit below the bound, as the host's own extended
  // arithmetic makes it.
  const long double tenth = Extended(0x3FFB, 0xCCCCCCCCCCCCCCCDull);
  for (const Case& c : cases) {
    volatile long double bound = tenth - corrections[correction_of_kind[c.kind]];
    EXPECT_EQ(c.pattern, Pattern(std::nextafterl(bound, 0.0L))) << c.label;
  }
  ExpectTexts(cases);
}

// A pass of step 11.5 that leaves V at exactly 1 has written the digit 1;
// the next pass takes frac(V) x 10 = 0. Taking V x 10 = 10 instead would
// write the digit 0 and carry into that 1, so that 0.1 came out as 0.2.
// Worked by hand for the first row: 3FFB:CCCCCCCB14FECF30, about
// 0.09999999995, has no leading zero (it lies above one tenth - 1.19E-7),
// so E = -1 and P = 10; code 0 adds no correction, and V + half
// (0.5E-10) rounds to the extended one tenth itself, 3FFB:CCCCCCCCCCCCCCCD,
// whose product by ten rounds to exactly 1: digit 1, then nine passes of
// 0. The other rows were found by a search over the neighbours of such
// values and worked out in exact fractions with every x87 operation
// rounded to 64 bits, steps 7 to 21 one by one; each gives the old text
// with the 1 raised to 2.
TEST(RealOutput, APassThatLeavesExactlyOneWritesTheOneOnce) {
  const std::string tenth = Pattern(0x3FFB, 0xCCCCCCCB14FECF30);
  const std::string near_tenth = Pattern(0x3FFB, 0xCCCCCC210055BB49);
  const std::string near_1_1 = Pattern(0x3FFF, 0x8CCCCCCCCC866D9A);
  const std::string minus_1_1 = Pattern(0xBFFF, 0x8CCCCCCCCC866D9A);
  const std::string code_4_tenth = Pattern(0x3FFB, 0xCCCCCCCCCCCCCCCB);
  const std::string code_4_hundredth = Pattern(0x3FF8, 0xA3D70A3D70A3D709);
  ExpectTexts({
      {"code 0, 0.09999999995", tenth, kSingle, kNoWidth, kNoDecimals,
       " 1.000000000E-01"},
      {"code 0, 8 decimals", near_tenth, kSingle, 0, 8, "0.10000000"},
      {"double, 1.0999999999995, width 20", near_1_1, kDouble, 20,
       kNoDecimals, " 1.100000000000E+000"},
      {"double, -1.0999999999995, width 20", minus_1_1, kDouble, 20,
       kNoDecimals, "-1.100000000000E+000"},
      {"double, 1.0999999999995, 12 decimals", near_1_1, kDouble, 0, 12,
       "1.100000000000"},
      {"code 4, just below one tenth", code_4_tenth, 4, kNoWidth,
       kNoDecimals, " 1.0000000000000000000000E-1"},
      {"code 4, one hundredth, width 31", code_4_hundredth, 4, 31,
       kNoDecimals, "    1.0000000000000000000000E-2"},
  });
}

// Where a digit's rounding went up to 2, 4, 8 (integer parts 1, 3, 7), v + 1
// crosses a power of two and can lose the last bit of v, so that fraction
// must come from v itself; a lost bit changes a later digit in these rows,
// found among seeded values. The rows for the integer part 1 (v from 1.5 up
// to 2, v + 1 reaching 2.5 to 3, where the last bit of v is lost when it is
// set), in the kinds of the extended correction: each value was found by a
// search over values whose first fraction digit is such a 1 (or, for code
// 4, over seeded values), and its text worked out in exact fractions with
// every x87 operation rounded to 64 bits, steps 1 to 21 one by one; taking
// that fraction as (v + 1) - 2 instead raises or lowers the last digits.
TEST(RealOutput, AFractionAfterARoundingUpToAPowerOfTwoKeepsItsLastBit) {
  const std::string near_0_1886 = Pattern(0x3FFC, 0xC125113B80F10589);
  const std::string near_0_1727 = Pattern(0x3FFC, 0xB0CDE21CA7AE334D);
  ExpectTexts({
      {"code 2", Pattern(0xBFFF, 0xE126BB08EC295B48), kExtended, kNoWidth,
       kNoDecimals, "-1.7589944642607616E+0000"},
      {"code 4", Pattern(0x3FF6, 0xF6C8C787FFD3CBFF), 4, kNoWidth,
       kNoDecimals, " 3.7656294953188312448020E-3"},
      {"code 0, width 6", Pattern(0x3FE4, 0x86DCAA44CA7ADC16), kSingle, 6,
       kNoDecimals, " 7.9E-09"},
      {"code 2, integer part 1", near_0_1886, kExtended, kNoWidth, kNoDecimals,
       " 1.8861796308213831E-0001"},
      {"code 2, integer part 1, negative", Pattern(0xBFFC, 0xAA6CBD146BA164BD),
       kExtended, kNoWidth, kNoDecimals, "-1.6643042981277868E-0001"},
      {"code 2, integer part 1, 17 decimals", near_0_1886, kExtended, 0, 17,
       "0.18861796308213831"},
      {"code 5, integer part 1", near_0_1727, 5, kNoWidth, kNoDecimals,
       " 1.7266038226982356E-0001"},
      {"code 5, integer part 1, 17 decimals", near_0_1727, 5, 0, 17,
       "0.17266038226982356"},
      {"code 4, integer part 1", Pattern(0xC001, 0x85360C6E5B93046E), 4, kNoWidth,
       kNoDecimals, "-4.1628477244781554788850E+0"},
      {"code 4, integer part 1, width 24", Pattern(0x3FF9, 0x86AB731221BA617A), 4,
       24, kNoDecimals, " 1.643917536517074182416E-2"},
  });
}

// ------------------------------------------------------- special values

TEST(RealOutput, SpecialValuesAreRecognisedByTheirBitsAndRightAligned) {
  const std::string inf = Pattern(0x7FFF, 0x8000000000000000ull);
  const std::string minus_inf = Pattern(0xFFFF, 0x8000000000000000ull);
  const std::string pseudo_inf = Pattern(0x7FFF, 0);
  const std::string quiet = Pattern(0x7FFF, 0xC000000000000000ull);
  const std::string signalling = Pattern(0xFFFF, 0x8000000000000001ull);
  const std::string pseudo_nan = Pattern(0x7FFF, 0x4000000000000000ull);
  ExpectTexts({
      {"+Inf", inf, kDouble, kNoWidth, kNoDecimals, Blanks(18) + "+Inf"},
      {"-Inf", minus_inf, kDouble, kNoWidth, kNoDecimals,
       Blanks(18) + "-Inf"},
      {"integer bit not counted", pseudo_inf, kDouble, kNoWidth, kNoDecimals,
       Blanks(18) + "+Inf"},
      {"quiet NaN", quiet, kDouble, kNoWidth, kNoDecimals, Blanks(19) + "Nan"},
      {"signalling NaN, sign set", signalling, kDouble, kNoWidth, kNoDecimals,
       Blanks(19) + "Nan"},
      {"NaN without integer bit", pseudo_nan, kDouble, kNoWidth, kNoDecimals,
       Blanks(19) + "Nan"},
      {"width 2 leaves it whole", inf, kDouble, 2, kNoDecimals, "+Inf"},
      {"width 0", minus_inf, kDouble, 0, kNoDecimals, "-Inf"},
      {"no minimum width", quiet, kDouble, 5, kNoDecimals, "  Nan"},
      {"decimals ignored", inf, kDouble, 8, 2, "    +Inf"},
      {"decimals ignored, width 0", quiet, kDouble, 0, 3, "Nan"},
      {"negative width", inf, kDouble, -4, kNoDecimals, "+Inf"},
      {"code 0 full width", minus_inf, kSingle, kNoWidth, kNoDecimals,
       Blanks(12) + "-Inf"},
      {"code 2 full width", quiet, kExtended, kNoWidth, kNoDecimals,
       Blanks(22) + "Nan"},
  });
}

// An encoding that arithmetic never produces is an invalid operation.
TEST(RealOutput, UnnormalEncodingEndsWithRuntimeError207) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  harness::Result r =
      RunDriver(Line('F', Pattern(2.5L), kDouble, kNoWidth, kNoDecimals) +
                Line('F', Pattern(0x4000, 0x4000000000000000ull), kDouble,
                     kNoWidth, kNoDecimals));
  EXPECT_EQ(r.status, 207);
  harness::Report report = harness::ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(report.number, 207);
  EXPECT_EQ(r.out.substr(0, report.offset), " 2.50000000000000E+000\n");
}

// ------------------------------------------------------------ WriteReal

TEST(RealOutput, WriteRealRightAlignsInTheWidthItReceived) {
  const std::string text = " 2.50000000000000E+000";
  ExpectTexts(
      {
          Make("no width", 2.5, text),
          Make("width 30", 2.5, Blanks(8) + text, 30),
          Make("width 2", 2.5, " 2.5E+000", 2),
          Make("width -5", 2.5, text, -5),
          Make("width 255", 2.5, Blanks(233) + text, 255),
          Make("decimals, width 300", 2.5, Blanks(296) + "2.50", 300, 2),
          Make("width 300", 2.5, Blanks(278) + text, 300),
          Make("width 1000", -2.5, Blanks(978) + "-2.50000000000000E+000",
               1000),
          Make("-Inf width 600", -HUGE_VALL, Blanks(596) + "-Inf", 600),
      },
      'W');
}

// FormatReal alone cannot hold a field wider than 255: it gives the number
// whole and leaves the blanks to the writer.
TEST(RealOutput, FormatRealLeavesWideFieldsToTheWriter) {
  ExpectTexts({
      Make("width 255", 2.5, Blanks(233) + " 2.50000000000000E+000", 255),
      Make("width 256", 2.5, " 2.50000000000000E+000", 256),
      Make("width 300, decimals", -2.5, "-2.50", 300, 2),
  });
}

TEST(RealOutput, WriteRealDoesNothingWhileAnErrorIsPending) {
  ExpectTexts({Make("2.5", 2.5, "unchanged"),
               Make("+Inf width 30", HUGE_VALL, "unchanged", 30)},
              'P');
}

// Every conversion leaves the process control word as it found it.
TEST(RealOutput, ConversionsRestoreTheControlWord) {
  std::vector<Case> cases = {
      Make("2.5", 2.5, "1332"),
      Make("1/3 with decimals", 1.0 / 3.0, "1332", 0, 10),
      Make("smallest double", DoubleFromBits(1), "1332"),
      Make("largest extended", LDBL_MAX, "1332"),
      Make("12345678901234567", 12345678901234567.0, "1332"),
      Make("+Inf", HUGE_VALL, "1332"),
  };
  ExpectTexts(cases, 'C');
}

// Conversions work in fixed local storage: a run of many, over the whole
// range, asks the kernel for no memory.
TEST(RealOutput, ConvertingCostsNoAllocation) {
  std::string input;
  const long double values[] = {2.5L, 1.0L / 3.0L, DoubleFromBits(1), DBL_MAX,
                                LDBL_MAX, LDBL_TRUE_MIN, -0.0L};
  for (int round = 0; round < 50; ++round) {
    for (long double v : values) {
      input += Line('F', Pattern(v), kDouble, kNoWidth, kNoDecimals);
      input += Line('W', Pattern(v), kExtended, 40, 10);
    }
  }
  harness::Result r = harness::Execute(
      {.executable = harness::DriverPath("real_output_driver"),
       .input = harness::Input::File,
       .stdin_data = input,
       .strace = "trace=%memory"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.out).size(), 700u);
  EXPECT_TRUE(r.calls.empty()) << r.calls.front();
}

// ------------------------------------------------ extended values

struct Scientific {
  bool ok = false;
  bool negative = false;
  std::string digits;  // without the point
  int exponent = 0;
  size_t leading_blanks = 0;
};

// Splits a text of the scientific layout: blanks, sign slot, digit, point,
// digits, "E", sign, exponent digits.
Scientific ParseScientific(const std::string& text, size_t exponent_digits) {
  static const std::regex layout(R"(^( *)([ -])(\d)\.(\d+)E([+-])(\d+)$)");
  Scientific s;
  std::smatch m;
  if (!std::regex_match(text, m, layout)) return s;
  if (m[6].length() < static_cast<long>(exponent_digits)) return s;
  if (m[6].length() > static_cast<long>(exponent_digits) && m[6].str()[0] == '0')
    return s;
  s.ok = true;
  s.leading_blanks = m[1].length();
  s.negative = m[2] == "-";
  s.digits = m[3].str() + m[4].str();
  s.exponent = std::stoi(m[6].str()) * (m[5] == "-" ? -1 : 1);
  return s;
}

// |text - value| within one unit of the last printed digit, computed by
// the host's own decimal conversion.
::testing::AssertionResult WithinOneUnit(const std::string& text,
                                         long double value,
                                         const Scientific& s) {
  long double read = std::strtold(text.c_str(), nullptr);
  std::string unit_text =
      "1e" + std::to_string(s.exponent - static_cast<int>(s.digits.size()) + 1);
  long double unit = std::strtold(unit_text.c_str(), nullptr);
  long double error = std::fabs(read - value);
  if (error <= unit) return ::testing::AssertionSuccess();
  char detail[160];
  std::snprintf(detail, sizeof detail, "reads back as %.21Lg, value %.21Lg, "
                "off by %.3Lg units", read, value, error / unit);
  return ::testing::AssertionFailure() << "\"" << text << "\" " << detail;
}

TEST(RealOutput, ExtendedValuesBeyondTheDoubleRangeKeepTheLayout) {
  const long double values[] = {LDBL_MAX, -LDBL_MAX, LDBL_MIN,
                                LDBL_TRUE_MIN, 1e1000L, 3.6e631L, 2.7e-632L};
  std::vector<Case> cases;
  for (long double v : values) cases.push_back(Make("", v, ""));
  std::vector<std::string> texts = Format(cases);
  ASSERT_EQ(texts.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    long double v = values[i];
    // Three exponent digits while they suffice, a fourth only when needed.
    int exponent_digits = std::fabs(v) >= 1e1000L || std::fabs(v) < 1e-999L
                              ? 4 : 3;
    Scientific s = ParseScientific(texts[i], exponent_digits);
    ASSERT_TRUE(s.ok) << texts[i];
    EXPECT_EQ(s.negative, std::signbit(v)) << texts[i];
    EXPECT_EQ(texts[i].size(), 19u + exponent_digits) << texts[i];
    EXPECT_TRUE(WithinOneUnit(texts[i], v, s));
  }
  EXPECT_EQ(texts[5], " 3.60000000000000E+631");
  EXPECT_EQ(texts[6], " 2.70000000000000E-632");
}

// ------------------------------------------------ against the host

// Random doubles of every magnitude, subnormals included: each default text
// has the double kind's layout, reads back within one unit of its last
// digit, and has 22 characters unless a carry gave 14 digits (one more
// blank in front) or 16 (23 characters).
TEST(RealOutput, DefaultTextOfRandomDoublesReadsBackWithinOneUnit) {
  constexpr uint64_t kSeed = 0x5EED2024u;
  constexpr int kCount = 20000;
  std::mt19937_64 random(kSeed);
  std::vector<double> values;
  std::vector<Case> cases;
  for (int i = 0; i < kCount; ++i) {
    uint64_t sign = random() & 1;
    uint64_t exponent = random() % 2047;  // never the special 2047
    uint64_t fraction = random() & ((1ull << 52) - 1);
    if (i % 7 == 0) fraction &= ~0ull << (random() % 52);  // short ones
    double v = DoubleFromBits(sign << 63 | exponent << 52 | fraction);
    values.push_back(v);
    cases.push_back(Make("", v, ""));
  }
  std::vector<std::string> texts = Format(cases);
  ASSERT_EQ(texts.size(), cases.size()) << "seed " << kSeed;
  int failures = 0;
  for (size_t i = 0; i < values.size() && failures < 10; ++i) {
    const std::string& text = texts[i];
    double v = values[i];
    Scientific s = ParseScientific(text, 3);
    bool layout_ok =
        s.ok && s.negative == std::signbit(v) &&
        ((text.size() == 22 && s.leading_blanks == 0 && s.digits.size() == 15) ||
         (text.size() == 22 && s.leading_blanks == 1 && s.digits.size() == 14) ||
         (text.size() == 23 && s.leading_blanks == 0 && s.digits.size() == 16)) &&
        (v == 0 || s.digits[0] != '0');
    ::testing::AssertionResult close =
        s.ok ? WithinOneUnit(text, v, s)
             : ::testing::AssertionFailure() << "no layout";
    if (!layout_ok || !close) {
      ++failures;
      ADD_FAILURE() << "seed " << kSeed << ", value " << std::hexfloat << v
                    << std::defaultfloat << ": \"" << text << "\" "
                    << (layout_ok ? "" : "wrong layout; ") << close.message();
    }
  }
}

}  // namespace
