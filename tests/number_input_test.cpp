// Number input through the i386 driver: what ReadInteger and ReadReal store
// (reals as their exact 80-bit pattern), the error they leave, and the bytes
// that stay in the stream.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::DriverPath;
using harness::Execute;
using harness::Input;
using harness::Run;

static_assert(LDBL_MANT_DIG == 64, "the host's long double is x87 extended");

harness::Result Drive(const std::string& steps, const std::string& input,
                      Input kind = Input::Pipe, const std::string& strace = "") {
  return Execute({.executable = DriverPath("number_input_driver"),
                  .arguments = {steps},
                  .input = kind,
                  .stdin_data = input,
                  .strace = strace});
}

std::string IntegerLine(int32_t value, int error = 0) {
  return "integer " + std::to_string(value) + " error " +
         std::to_string(error) + "\n";
}

std::string RealBits(uint16_t signAndExponent, uint64_t significand,
                     int error = 0) {
  char text[64];
  snprintf(text, sizeof text, "real %04X %016llX error %d\n", signAndExponent,
           static_cast<unsigned long long>(significand), error);
  return text;
}

// The host's long double has the same 80-bit layout.
std::string RealLine(long double value, int error = 0) {
  uint64_t significand;
  uint16_t signAndExponent;
  memcpy(&significand, &value, 8);
  memcpy(&signAndExponent, reinterpret_cast<char*>(&value) + 8, 2);
  return RealBits(signAndExponent, significand, error);
}

std::string Rest(const std::string& bytes) {
  return "rest " + std::to_string(bytes.size()) + ":" + bytes;
}

const std::string kInvalidInteger = IntegerLine(0, 106);
const std::string kInvalidReal = RealLine(0.0L, 106);
const std::string kOverflow = "207";  // run-time error 207 instead of a line

// A run that ended with run-time error 207 raised inside the conversion.
void ExpectOverflow(const harness::Result& r) {
  EXPECT_EQ(r.status, 207);
  harness::Report report = harness::ParseReport(r.out);
  ASSERT_TRUE(report.found) << r.out;
  EXPECT_EQ(report.offset, 0u) << r.out;
  EXPECT_EQ(report.number, 207);
  EXPECT_TRUE(report.ends_with_empty_line);
  std::string function =
      harness::SymbolAt(DriverPath("number_input_driver"), report.address).name;
  EXPECT_TRUE(function.find("ParseReal") != std::string::npos ||
              function.find("PowerOfTen") != std::string::npos)
      << function;
}

// One input line per case, ended by LF; the bytes after the token stay.
struct TCase {
  std::string input;
  std::string integer;  // the driver's line for ReadInteger
  std::string real;     // for ReadReal, or kOverflow
  std::string rest = "\n";
};

const TCase kCases[] = {
    // The edge cases of the number syntax.
    {"12", IntegerLine(12), RealLine(12.0L)},
    {"  -7", IntegerLine(-7), RealLine(-7.0L)},
    {"$1F", IntegerLine(31), kInvalidReal},
    {"0x1F", IntegerLine(31), kInvalidReal},
    {"x1F", IntegerLine(31), kInvalidReal},
    {"X1f", IntegerLine(31), kInvalidReal},
    {"%101", IntegerLine(5), kInvalidReal},
    {"&17", IntegerLine(15), kInvalidReal},
    {"017", IntegerLine(17), RealLine(17.0L)},
    {"1e3", kInvalidInteger, RealLine(1000.0L)},
    {"2.5", kInvalidInteger, RealLine(2.5L)},
    {".5", kInvalidInteger, RealLine(0.5L)},
    {"5.", kInvalidInteger, RealLine(5.0L)},
    {"1.e5", kInvalidInteger, RealLine(100000.0L)},
    {"abc", kInvalidInteger, kInvalidReal},
    {"12abc", kInvalidInteger, kInvalidReal},
    {"+", kInvalidInteger, kInvalidReal},
    {"-", kInvalidInteger, kInvalidReal},
    {".", kInvalidInteger, kInvalidReal},
    {"1e", kInvalidInteger, kInvalidReal},
    {"1e+", kInvalidInteger, kInvalidReal},
    {"e5", kInvalidInteger, kInvalidReal},
    {".e5", kInvalidInteger, kInvalidReal},
    {"-0", IntegerLine(0), RealBits(0x8000, 0)},
    {"99999999999", kInvalidInteger, RealLine(99999999999.0L)},
    {"2147483647", IntegerLine(2147483647), RealLine(2147483647.0L)},
    {"2147483648", kInvalidInteger, RealLine(2147483648.0L)},
    {"-2147483648", IntegerLine(-2147483647 - 1), RealLine(-2147483648.0L)},
    {"$FFFFFFFF", IntegerLine(-1), kInvalidReal},
    {"$100000000", kInvalidInteger, kInvalidReal},
    {"1e5000", kInvalidInteger, kOverflow},
    {"12 34", IntegerLine(12), RealLine(12.0L), " 34\n"},

    // Signs, prefixes, leading zeros and limits of integers.
    {"+5", IntegerLine(5), RealLine(5.0L)},
    {"+-5", kInvalidInteger, kInvalidReal},
    {"--5", kInvalidInteger, kInvalidReal},
    {"-2147483649", kInvalidInteger, RealLine(-2147483649.0L)},
    {"4294967295", kInvalidInteger, RealLine(4294967295.0L)},
    {"$80000000", IntegerLine(-2147483647 - 1), kInvalidReal},
    {"-$FFFFFFFF", IntegerLine(1), kInvalidReal},
    {"-0x10", IntegerLine(-16), kInvalidReal},
    {"0X10", IntegerLine(16), kInvalidReal},
    {"$fF", IntegerLine(255), kInvalidReal},
    {"%11111111111111111111111111111111", IntegerLine(-1), kInvalidReal},
    {"%100000000000000000000000000000000", kInvalidInteger, kInvalidReal},
    {"&37777777777", IntegerLine(-1), kInvalidReal},
    {"&40000000000", kInvalidInteger, kInvalidReal},
    {"0", IntegerLine(0), RealLine(0.0L)},
    {"$0", IntegerLine(0), kInvalidReal},
    {"0000000000000000000000012", IntegerLine(12), RealLine(12.0L)},
    {"-0002147483648", IntegerLine(-2147483647 - 1),
     RealLine(-2147483648.0L)},
    {"$00000000FFFFFFFF", IntegerLine(-1), kInvalidReal},
    {"$", kInvalidInteger, kInvalidReal},
    {"0x", kInvalidInteger, kInvalidReal},
    {"-%", kInvalidInteger, kInvalidReal},
    {"%2", kInvalidInteger, kInvalidReal},
    {"&8", kInvalidInteger, kInvalidReal},
    {"$1G", kInvalidInteger, kInvalidReal},
    {"1F", kInvalidInteger, kInvalidReal},
    {"$$1", kInvalidInteger, kInvalidReal},
    {"0x0x1", kInvalidInteger, kInvalidReal},

    // Reals: forms, and the bits of each rounded step.
    {"1E3", kInvalidInteger, RealLine(1000.0L)},
    {"+2.5e+1", kInvalidInteger, RealLine(25.0L)},
    {"-.5", kInvalidInteger, RealLine(-0.5L)},
    {"1e-3", kInvalidInteger, RealLine(1e-3L)},  // one correct division
    {"1e-0", kInvalidInteger, RealLine(1.0L)},
    {"1.5e", kInvalidInteger, kInvalidReal},
    {"1e3.5", kInvalidInteger, kInvalidReal},
    {"1e-+3", kInvalidInteger, kInvalidReal},
    {"1..5", kInvalidInteger, kInvalidReal},
    {"-e1", kInvalidInteger, kInvalidReal},
    {"0.1", kInvalidInteger, RealBits(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
    // One unit in the last place above the nearest to 10^126: the power
    // is built by 126 rounded products.
    {"1e126", kInvalidInteger, RealBits(0x41A1, 0xBD176620A501FC01)},
    // Also one unit above the nearest value (0xECB12AED7F5875E1).
    {"1.1e4932", kInvalidInteger, RealBits(0x7FFE, 0xECB12AED7F5875E2)},
    {"-1.1e4932", kInvalidInteger, RealBits(0xFFFE, 0xECB12AED7F5875E2)},
    // Past an exponent of 4930 the power is built in two parts, 10^4930 and
    // then the rest: here one unit above 10^4931 built in one run of
    // products (0x811AD198D118FA7B, also the nearest value). Both worked out
    // with exact fractions, every step rounded to 64 bits.
    {"1.5e4931", kInvalidInteger, RealBits(0x7FFC, 0x811AD198D118FA7C)},
    {"1e-4940", kInvalidInteger, RealBits(0x0000, 0x0000000663278E62)},
    {"1e-5000", kInvalidInteger, RealLine(0.0L)},
    {"-1e-5000", kInvalidInteger, RealBits(0x8000, 0)},
    {"0e5000", kInvalidInteger, RealLine(0.0L)},
    {"1e10000", kInvalidInteger, kOverflow},
    {"1e-10000", kInvalidInteger, kOverflow},
    {"0e10000", kInvalidInteger, kOverflow},
    {"1.2e4932", kInvalidInteger, kOverflow},
    {"1e5000x", kInvalidInteger, kOverflow},
    // Exponents beyond 32 bits are held at the largest one, never wrapped
    // into a small one (4294967306 would wrap to 10).
    {"1e4294967306", kInvalidInteger, kOverflow},
    {"1e-4294967306", kInvalidInteger, kOverflow},
    {"0e99999999999999999999", kInvalidInteger, kOverflow},
    // The exact 32-bit boundary, 2^31 - 1 = 2147483647: the exponents just
    // below, at and above it and 2^31, ten-digit ones that share its
    // leading digits, and 2^32. Held or not, every one of them is past
    // 4932, so the power of ten overflows whatever the digits and the
    // signs (0 too: the power itself overflows). Gathered in 32 bits
    // without the bound, 2147483648 would wrap to -2^31, 2147483650 to
    // -2147483646 and 4294967296 to 0, all exponents of at most 0 that
    // leave the digits as they are and succeed.
    {"1e2147483646", kInvalidInteger, kOverflow},
    {"1e2147483647", kInvalidInteger, kOverflow},
    {"1e2147483648", kInvalidInteger, kOverflow},
    {"1e2147483649", kInvalidInteger, kOverflow},
    {"1e2147483640", kInvalidInteger, kOverflow},
    {"1e2147483650", kInvalidInteger, kOverflow},
    {"1e2147483657", kInvalidInteger, kOverflow},
    {"1e2147483659", kInvalidInteger, kOverflow},
    {"1e4294967295", kInvalidInteger, kOverflow},
    {"1e4294967296", kInvalidInteger, kOverflow},
    {"1e-2147483646", kInvalidInteger, kOverflow},
    {"1e-2147483647", kInvalidInteger, kOverflow},
    {"1e-2147483648", kInvalidInteger, kOverflow},
    {"1e-2147483649", kInvalidInteger, kOverflow},
    {"1e-2147483650", kInvalidInteger, kOverflow},
    {"1e-2147483658", kInvalidInteger, kOverflow},
    {"-2.5e+2147483648", kInvalidInteger, kOverflow},
    {"0e2147483648", kInvalidInteger, kOverflow},
    {"-0e-2147483649", kInvalidInteger, kOverflow},

    // Bytes of 128 and above are part of the token.
    {"12\x80", kInvalidInteger, kInvalidReal},
    {"\xA0" "12", kInvalidInteger, kInvalidReal},
    {"\xFF", kInvalidInteger, kInvalidReal},
    {"-\xB5", kInvalidInteger, kInvalidReal},
    // So is byte 127, the last above 32 below them.
    {"12\x7F", kInvalidInteger, kInvalidReal},
    {"\x7F" "5", kInvalidInteger, kInvalidReal},
    {"\x7F", kInvalidInteger, kInvalidReal},
    // Every byte up to 32 ends a token.
    {"7\x01x", IntegerLine(7), RealLine(7.0L), "\x01x\n"},
    {"7\x1F", IntegerLine(7), RealLine(7.0L), "\x1F\n"},
    {"8\t9", IntegerLine(8), RealLine(8.0L), "\t9\n"},
    {"9\r", IntegerLine(9), RealLine(9.0L), "\r\n"},
    {std::string("\0" "5", 2), IntegerLine(5), RealLine(5.0L)},
    {"7!", kInvalidInteger, kInvalidReal},
};

TEST(NumberInput, EveryCaseThroughBothReaders) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    auto integer = Drive("i", c.input + "\n");
    EXPECT_EQ(integer.out, c.integer + Rest(c.rest));
    EXPECT_EQ(integer.status, 0);

    // Without the trap, an overflow's power of ten goes on to its end,
    // two billion products for the largest exponents under the emulator.
    if (c.real == kOverflow && harness::Emulated()) continue;
    auto real = Drive("r", c.input + "\n");
    if (c.real == kOverflow) {
      ExpectOverflow(real);
    } else {
      EXPECT_EQ(real.out, c.real + Rest(c.rest));
      EXPECT_EQ(real.status, 0);
    }
  }
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions) << ", for the overflows (all other cases ran)";
}

// ------------------------------------------------- seeded reals

// The conversion step by step on the host, whose long double is the same
// x87 extended format rounded the same way: one rounding per operation, the
// powers of ten by repeated multiplication. False for a token that is not a
// number; *overflow when a step leaves the extended range.
bool StepByStep(const std::string& token, long double* result,
                bool* overflow) {
  size_t i = 0, n = token.size();
  auto digit = [&](size_t at) { return at < n && token[at] >= '0' && token[at] <= '9'; };
  long double value = 0, sign = 1;
  bool seen = false;
  if (i < n && token[i] == '+') {
    ++i;
  } else if (i < n && token[i] == '-') {
    sign = -1;
    ++i;
  }
  for (; digit(i); ++i, seen = true) {
    value = value * 10;
    value = value + (token[i] - '0');
  }
  if (i < n && token[i] == '.') {
    long double divisor = 1;
    for (++i; digit(i); ++i, seen = true) {
      value = value * 10;
      value = value + (token[i] - '0');
      divisor = divisor * 10;
    }
    value = value / divisor;
  }
  if (!seen) return false;
  int64_t exponent = 0;
  bool negative = false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (!digit(i)) return false;
    for (; digit(i); ++i) {
      exponent = std::min<int64_t>(exponent * 10 + (token[i] - '0'), INT32_MAX);
    }
  }
  value = value * sign;
  auto scale = [&](int64_t count) {
    long double power = 1;
    for (int64_t k = 0; k < count && !*overflow; ++k) {
      power = power * 10;
      *overflow = power > LDBL_MAX;
    }
    value = negative ? value / power : value * power;
    *overflow = *overflow || value > LDBL_MAX || value < -LDBL_MAX;
  };
  *overflow = false;
  if (exponent > 4930) {
    scale(4930);
    exponent -= 4930;
  }
  if (!*overflow) scale(exponent);
  if (i < n) return false;
  *result = value;
  return true;
}

// A seeded mix of tokens: 1 to 60 digits and now and then up to 250, the
// point anywhere or nowhere, leading zeros, exponents of either sign up to
// 5000 (within the extended range), and some with a byte that makes them
// no number.
std::vector<std::string> SeededRealTokens(uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  auto below = [&](uint64_t n) { return static_cast<int>(random() % n); };
  std::vector<std::string> tokens;
  while (static_cast<int>(tokens.size()) < count) {
    int length = below(10) == 0 ? 1 + below(250) : 1 + below(60);
    std::string digits;
    for (int k = 0; k < length; ++k) digits += static_cast<char>('0' + below(10));
    if (below(10) == 0) digits.insert(0, std::string(1 + below(12), '0'));
    std::string token = below(4) == 0 ? "-" : below(3) == 0 ? "+" : "";
    int point = below(3) == 0 ? -1 : below(static_cast<int>(digits.size()) + 1);
    token += point < 0 ? digits : digits.insert(point, ".");
    if (below(4) != 0) {
      int limit = below(3) == 0 ? 5000 : below(2) == 0 ? 400 : 30;
      token += below(2) == 0 ? "e" : "E";
      token += below(2) == 0 ? "-" : below(2) == 0 ? "+" : "";
      token += std::to_string(below(limit + 1));
    }
    if (below(12) == 0) token.insert(below(static_cast<int>(token.size()) + 1), 1, "x.eE+-"[below(6)]);
    if (token.size() > 255) token.resize(255);
    long double value;
    bool overflow;
    StepByStep(token, &value, &overflow);
    if (!overflow) tokens.push_back(token);
  }
  return tokens;
}

// ReadReal gives the bits of the step-by-step procedure for every token, of
// any length, with or without a point and exponent, and 106 for a token
// that is no number, however it gathers the digits.
TEST(NumberInput, SeededRealsTakeTheBitsOfTheStepByStepProcedure) {
  constexpr uint64_t kSeed = 20261224;
  const std::vector<std::string> tokens = SeededRealTokens(kSeed, 20000);
  std::string input, steps, expected;
  for (const std::string& token : tokens) {
    input += token + "\n";
    steps += "rl";
    long double value = 0;
    bool overflow;
    bool ok = StepByStep(token, &value, &overflow);
    expected += (ok ? RealLine(value) : kInvalidReal) + "line error 0\n";
  }
  auto r = Drive(steps, input, Input::File);
  EXPECT_EQ(r.status, 0);
  std::istringstream got(r.out), want(expected);
  std::string got_line, want_line;
  int failures = 0;
  for (size_t k = 0; std::getline(want, want_line) && failures < 10; ++k) {
    std::getline(got, got_line);
    if (got_line != want_line) {
      ++failures;
      ADD_FAILURE() << "seed " << kSeed << ", token \"" << tokens[k / 2]
                    << "\": " << got_line << ", step by step " << want_line;
    }
  }
}

// The read-line statement: the item, then EndReadLine discards the rest of
// its line and the next line stays.
TEST(NumberInput, EndReadLineDiscardsWhatFollowsTheItem) {
  struct TLine {
    std::string input;
    std::string steps;
    std::string item;
  };
  const TLine lines[] = {
      {"12 34\nnext\n", "il", IntegerLine(12)},
      {"12 34\nnext\n", "rl", RealLine(12.0L)},
      {"12abc\nnext\n", "il", kInvalidInteger},
      {"2.5 x y\r\nnext\n", "rl", RealLine(2.5L)},
      {"12\r\nnext\n", "il", IntegerLine(12)},
  };
  for (const TLine& line : lines) {
    SCOPED_TRACE(line.input);
    auto r = Drive(line.steps, line.input);
    EXPECT_EQ(r.out, line.item + "line error 0\n" + Rest("next\n"));
  }
}

TEST(NumberInput, LineEndsAndBlankLinesBeforeTheNumberAreSkipped) {
  const std::string inputs[] = {
      "\n\n\n42\n", "\r\n\r\n42\r\n", "  \t \n\t\n \x0B\x0C 42\n",
      std::string(3000, '\n') + "42\n",
      std::string("\0\0\n", 3) + "42\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input.substr(0, 20)));
    std::string rest = input.substr(input.find("42") + 2);
    EXPECT_EQ(Drive("i", input).out, IntegerLine(42) + Rest(rest));
    EXPECT_EQ(Drive("r", input).out, RealLine(42.0L) + Rest(rest));
  }
}

// Only ReadReal turns input that holds nothing at all into error 106; input
// that ends after blanks gives zero without error to both.
TEST(NumberInput, EmptyInputAndInputThatEndsAfterBlanks) {
  struct TEnd {
    std::string input;
    Input kind;
    std::string integer;
    std::string real;
  };
  const TEnd ends[] = {
      {"", Input::Pipe, IntegerLine(0), RealLine(0.0L, 106)},
      {"", Input::DevNull, IntegerLine(0), RealLine(0.0L, 106)},
      {"", Input::File, IntegerLine(0), RealLine(0.0L, 106)},
      {" ", Input::Pipe, IntegerLine(0), RealLine(0.0L)},
      {"\n", Input::Pipe, IntegerLine(0), RealLine(0.0L)},
      {"\n\n \t\r\n", Input::Pipe, IntegerLine(0), RealLine(0.0L)},
      {std::string(1000, ' '), Input::File, IntegerLine(0), RealLine(0.0L)},
      {"12", Input::Pipe, IntegerLine(12), RealLine(12.0L)},
      {"-3.5", Input::File, IntegerLine(0, 106), RealLine(-3.5L)},
  };
  for (const TEnd& end : ends) {
    SCOPED_TRACE(testing::PrintToString(end.input.substr(0, 20)));
    EXPECT_EQ(Drive("i", end.input, end.kind).out, end.integer + Rest(""));
    EXPECT_EQ(Drive("r", end.input, end.kind).out, end.real + Rest(""));
  }
}

// A failed read looks like end of input and leaves its error, which a
// failed conversion (also of the empty token) replaces with 106.
TEST(NumberInput, AFailedReadLeavesItsErrorUnlessTheConversionFails) {
  EXPECT_EQ(Drive("i", "", Input::Directory).out,
            IntegerLine(0, 5) + Rest(""));
  EXPECT_EQ(Drive("r", "", Input::Directory).out,
            RealLine(0.0L, 106) + Rest(""));
  SKIP_UNLESS_CLOSED_INPUT_STAYS_CLOSED() << ", for the closed input's cases (the others ran)";
  EXPECT_EQ(Drive("i", "", Input::Closed).out, IntegerLine(0, 6) + Rest(""));
  EXPECT_EQ(Drive("r", "", Input::Closed).out, RealLine(0.0L, 106) + Rest(""));
}

// With an error pending, or on a stream not open for input, nothing is
// read; the destination is still set to zero.
TEST(NumberInput, NothingIsReadWithAnErrorPendingOrTheWrongState) {
  struct TSkip {
    std::string prepare;
    int error;
  };
  const TSkip skips[] = {{"p", 2}, {"o", 104}, {"a", 104}, {"c", 103}};
  for (const TSkip& skip : skips) {
    SCOPED_TRACE(skip.prepare);
    EXPECT_EQ(Drive(skip.prepare + "i", "12\n").out,
              IntegerLine(0, skip.error) + Rest("12\n"));
    EXPECT_EQ(Drive(skip.prepare + "r", "12\n").out,
              RealLine(0.0L, skip.error) + Rest("12\n"));
  }
}

// The first 255 bytes form the token; the others stay in the stream.
TEST(NumberInput, ATokenHoldsAtMost255Bytes) {
  std::string digits = "1" + std::string(299, '0');
  std::string rest = std::string(45, '0') + "\n";
  EXPECT_EQ(Drive("i", digits + "\n").out, kInvalidInteger + Rest(rest));
  // 10^254 as 254 rounded products by ten accumulate it: four units in the
  // last place above the nearest value.
  long double accumulated = 1.0L;
  for (int k = 0; k < 254; ++k) accumulated = accumulated * 10.0L + 0.0L;
  EXPECT_EQ(RealLine(accumulated), RealBits(0x434A, 0xDA3C0F568CC4F3ED));
  EXPECT_EQ(Drive("r", digits + "\n").out,
            RealBits(0x434A, 0xDA3C0F568CC4F3ED) + Rest(rest));
  EXPECT_EQ(Drive("rl", digits + "\nnext").out,
            RealBits(0x434A, 0xDA3C0F568CC4F3ED) + "line error 0\n" +
                Rest("next"));

  // 255 bytes exactly, then the 256th stays.
  std::string zeros = std::string(254, '0') + "12";
  EXPECT_EQ(Drive("ii", zeros).out,
            IntegerLine(1) + IntegerLine(2) + Rest(""));
  // A token of 255 bytes that ends the input.
  EXPECT_EQ(Drive("i", std::string(254, '0') + "9").out,
            IntegerLine(9) + Rest(""));
}

// The read calls of a file input bring 256 bytes each, so these tokens
// start in one buffer and end in the next.
TEST(NumberInput, ATokenMaySpanARefill) {
  struct TSpan {
    std::string input;
    std::string steps;
    std::string out;
  };
  const std::string blanks(250, ' ');
  const TSpan spans[] = {
      {blanks + "1234567890\n", "i", IntegerLine(1234567890) + Rest("\n")},
      {blanks + "-3.25e2 x\n", "r", RealLine(-325.0L) + Rest(" x\n")},
      {blanks + "12345678x\n", "i", kInvalidInteger + Rest("\n")},
      {std::string(255, '\n') + "77\n", "i", IntegerLine(77) + Rest("\n")},
      {std::string(256, '\n') + "77\n", "r", RealLine(77.0L) + Rest("\n")},
      {std::string(255, ' ') + "5", "i", IntegerLine(5) + Rest("")},
      {std::string(254, ' ') + "64\r\n", "i", IntegerLine(64) + Rest("\r\n")},
  };
  for (const TSpan& span : spans) {
    SCOPED_TRACE(span.input.substr(248));
    auto r = Drive(span.steps, span.input, Input::File, "trace=read");
    EXPECT_EQ(r.out, span.out);
    ASSERT_FALSE(r.calls.empty());
    EXPECT_NE(r.calls[0].find(", 256) = 256"), std::string::npos)
        << r.calls[0];
  }
}

// A megabyte of blanks and line ends, then the number, one refill at a time.
TEST(NumberInput, LongRunsOfBlanks) {
  std::string input;
  for (int k = 0; k < 1 << 17; ++k) input += " \t\r\n\n \x01\x1F";
  input += "-65\n";
  EXPECT_EQ(Drive("i", input).out, IntegerLine(-65) + Rest("\n"));
  EXPECT_EQ(Drive("r", input, Input::File).out, RealLine(-65.0L) + Rest("\n"));
}

// Several items on one line each take their own token.
TEST(NumberInput, ItemsInARow) {
  auto r = Drive("iriril", "1 2.5\t$A 1e2\r\n7 more\nnext");
  EXPECT_EQ(r.out, IntegerLine(1) + RealLine(2.5L) + IntegerLine(10) +
                       RealLine(100.0L) + IntegerLine(7) + "line error 0\n" +
                       Rest("next"));
}

// The output before the trap is written out with the report after it.
TEST(NumberInput, AnOverflowEndsTheProgramAtThatItem) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  auto r = Drive("rrr", "1.5 1e9999 2\n");
  EXPECT_EQ(r.status, 207);
  ASSERT_EQ(r.out.rfind(RealLine(1.5L) + "Runtime error 207 at $", 0), 0u)
      << r.out;
}

}  // namespace
