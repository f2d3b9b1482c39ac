// The mix of values on which the real conversions are timed, shared by the
// i386 driver and the host program: eight fixed values (typical ones, the
// smallest double and values far beyond what learners type), then zero and
// kSeededCount values of the range learners meet, from a seeded generator.
// Half are numbers as learners type them (up to nine significant digits, a
// magnitude from 1E-20 to 1E20, either sign, fixed or scientific notation)
// rounded to a double as a program holds them after reading; the other
// half are what linear_equation prints, the extended quotient -b / a of
// two such numbers, with 17 significant digits of the exact quotient as the
// token for the parser. The generator runs at compile time, so that both
// programs see the same bits.
#pragma once

constexpr int kFixedCount = 8;
constexpr int kSeededCount = 16;
constexpr int kMixCount = kFixedCount + 1 + kSeededCount;
constexpr unsigned long long kMixSeed = 20261222;
constexpr int kTokenSize = 32;

// The extended values that learners' programs print: zero, and magnitudes
// from 1E-20 to 1E20.
constexpr bool InLearnerRange(long double value) {
  long double magnitude = value < 0 ? -value : value;
  return magnitude == 0 || (magnitude >= 1E-20L && magnitude <= 1E20L);
}

struct TMix {
  long double Values[kMixCount];  // handed to the text conversion
  char Tokens[kMixCount][kTokenSize];  // handed to the number parser
  bool Extended[kMixCount];  // value not rounded to a double
};

namespace mix {

constexpr unsigned long long Next(unsigned long long& state) {
  unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr void Copy(char* to, const char* from) {
  while ((*to++ = *from++) != 0) {
  }
}

// Digits of a positive number, most significant first; the count.
constexpr int Digits(unsigned long long n, char* out) {
  char reversed[20] = {};
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// sign * m * 10^k; 10^|k| is exact for |k| <= 27, so one rounding.
constexpr long double Scaled(bool negative, unsigned long long m, int k) {
  long double power = 1;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) power = power * 10;
  long double value = k < 0 ? m / power : m * power;
  return negative ? -value : value;
}

// One number: digits d1..dn with the first of them at 10^top, as text.
constexpr void Token(bool negative, const char* digits, int n, int top,
                     char* out) {
  int at = 0;
  if (negative) out[at++] = '-';
  if (top >= -4 && top <= 8) {  // fixed notation
    if (top < 0) {
      out[at++] = '0';
      out[at++] = '.';
      for (int i = -1; i > top; --i) out[at++] = '0';
      for (int i = 0; i < n; ++i) out[at++] = digits[i];
    } else {
      for (int i = 0; i < n || i <= top; ++i) {
        if (i == top + 1) out[at++] = '.';
        out[at++] = i < n ? digits[i] : '0';
      }
    }
  } else {  // scientific
    out[at++] = digits[0];
    if (n > 1) out[at++] = '.';
    for (int i = 1; i < n; ++i) out[at++] = digits[i];
    out[at++] = 'E';
    out[at++] = top < 0 ? '-' : '+';
    char exponent[4] = {};
    int count = Digits(static_cast<unsigned long long>(top < 0 ? -top : top),
                       exponent);
    for (int i = 0; i < count; ++i) out[at++] = exponent[i];
  }
  out[at] = 0;
}

// A number as learners type it: its digits, count and the power of ten of
// the first one.
struct TTyped {
  unsigned long long Digits;
  int Count;
  int Top;
  bool Negative;
};

constexpr TTyped Typed(unsigned long long& state, int lowest, int span) {
  TTyped t{};
  t.Count = 1 + static_cast<int>(Next(state) % 9);
  for (int k = 0; k < t.Count; ++k) {
    unsigned long long d = Next(state) % 10;
    if (k == 0 || k == t.Count - 1) d = 1 + d % 9;  // no leading or trailing 0
    t.Digits = t.Digits * 10 + d;
  }
  t.Top = lowest + static_cast<int>(Next(state) % span);
  t.Negative = Next(state) % 2 != 0;
  return t;
}

constexpr long double Value(const TTyped& t) {
  return Scaled(t.Negative, t.Digits, t.Top - (t.Count - 1));
}

// The first 17 significant digits of b / a (cut, not rounded).
constexpr void Quotient(const TTyped& b, const TTyped& a, char* out) {
  unsigned long long numerator = b.Digits, denominator = a.Digits;
  int top = (b.Top - (b.Count - 1)) - (a.Top - (a.Count - 1));
  while (numerator < denominator) numerator *= 10, --top;
  while (numerator >= 10 * denominator) denominator *= 10, ++top;
  char digits[17] = {};
  int n = 0;
  for (; n < 17; ++n) {
    digits[n] = static_cast<char>('0' + numerator / denominator);
    numerator = numerator % denominator * 10;
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  Token(b.Negative == a.Negative, digits, n, top, out);
}

constexpr TMix Make() {
  TMix m{};
  const long double fixed[kFixedCount] = {
      2.5L, -0.5L, 1.0L / 3.0L, 123456.789L,
      6.02214076E23L, 1E300L, 0x1p-1074L, 1E4930L,
  };
  const char* fixed_tokens[kFixedCount] = {
      "2.5", "-0.5", "0.333333333333333", "123456.789",
      "6.02214076E+23", "1e300", "4.9406564584124654E-324", "1e4930",
  };
  const bool fixed_extended[kFixedCount] = {false, false, true, true,
                                            true,  true,  false, true};
  for (int i = 0; i < kFixedCount; ++i) {
    m.Values[i] = fixed[i];
    Copy(m.Tokens[i], fixed_tokens[i]);
    m.Extended[i] = fixed_extended[i];
  }
  m.Values[kFixedCount] = 0;
  Copy(m.Tokens[kFixedCount], "0");
  unsigned long long state = kMixSeed;
  for (int i = kFixedCount + 1; i < kMixCount; ++i) {
    m.Extended[i] = (i - kFixedCount) % 2 == 0;
    if (!m.Extended[i]) {
      TTyped t = Typed(state, -20, 40);
      m.Values[i] = static_cast<double>(Value(t));
      char digits[20] = {};
      Digits(t.Digits, digits);
      Token(t.Negative, digits, t.Count, t.Top, m.Tokens[i]);
    } else {
      // a from 1E-3 to 1E7, the quotient from about 1E-19 to 1E19
      TTyped a = Typed(state, -3, 10);
      TTyped b = Typed(state, a.Top - 19, 38);
      long double a_read = static_cast<double>(Value(a));
      long double b_read = static_cast<double>(Value(b));
      m.Values[i] = -b_read / a_read;
      Quotient(b, a, m.Tokens[i]);
    }
  }
  return m;
}

}  // namespace mix

constexpr TMix kMix = mix::Make();
constexpr const long double (&kMixValues)[kMixCount] = kMix.Values;
constexpr const char (&kMixTokens)[kMixCount][kTokenSize] = kMix.Tokens;

static_assert(InLearnerRange(kMixValues[kFixedCount + 1]) &&
              InLearnerRange(kMixValues[kMixCount - 1]));

// The values in a seeded random order, for timing them in rotation as a
// program meets them: shuffles of the set one after the other, each value
// once in each, kRotationLength calls in all. A timed batch takes at most
// that many calls from a position on (wrapping at the end), so no stretch
// of the order repeats inside a batch, and no batch trains the branch
// predictor on an order. Both drivers make the same order at start, each
// side of a pair starting at the same position.
enum TRotationSet {
  rsLearners,  // the values in the learners' range
  rsWholeMix,
  rsCount
};
constexpr int kRotationLength = 1 << 20;
static_assert((kRotationLength & (kRotationLength - 1)) == 0,
              "positions wrap by a mask");

constexpr int LearnerCount() {
  int count = 0;
  for (long double value : kMixValues) count += InLearnerRange(value);
  return count;
}
constexpr int kLearnerCount = LearnerCount();

// The mix's indices in set's order; 32-bit draws only, since the i386
// driver has no 64-bit division.
inline void MakeRotation(TRotationSet set, unsigned char (&order)[kRotationLength]) {
  int members[kMixCount] = {};
  int count = 0;
  for (int i = 0; i < kMixCount; ++i) {
    if (set == rsWholeMix || InLearnerRange(kMixValues[i])) members[count++] = i;
  }
  unsigned long long state = kMixSeed + 1 + set;
  for (int at = 0; at < kRotationLength;) {
    for (int k = count - 1; k > 0; --k) {  // Fisher-Yates
      unsigned draw = static_cast<unsigned>(mix::Next(state) >> 32);
      int j = static_cast<int>(draw % static_cast<unsigned>(k + 1));
      int swapped = members[k];
      members[k] = members[j];
      members[j] = swapped;
    }
    for (int k = 0; k < count && at < kRotationLength; ++k) {
      order[at++] = static_cast<unsigned char>(members[k]);
    }
  }
}

// Each driver that serves first converts for this long untimed: on the
// virtual machines measured, a process's first 100 to 200 ms ran up to
// twice as slow, whatever ran on the core just before.
constexpr long long kWarmUpNanoseconds = 300000000;
