// Text form of x87 extended reals.
//
// The digits are not a correctly rounded conversion. They come from a fixed
// procedure in extended arithmetic: repeated division by ten for the integer
// part, repeated multiplication by ten for the fraction, a small upward
// correction of the fraction, half a unit of the last digit added before the
// digits are cut, and carries propagated through the text. Every operation
// below is one x87 operation rounded to nearest under the process control
// word, and their order is part of the result, including the cases that give
// one digit more or one digit fewer than usual. Only the steps whose result
// is exact (an integer part, a fraction, the power of ten of the scale) are
// free in how they are computed, since every way gives the same value.
//
// The procedure, as FormatReal runs it. The short names are its working
// quantities: V the magnitude of the value, W the width, D the decimals
// (negative: none), P the budget of digits still to produce, E the decimal
// exponent of the first digit, T the work text and n its last position.
// - P starts at the kind's significant digits, fewer for a narrow width
//   without decimals; the integer digits use it up first, and what is left
//   for the fraction is cut to D when decimals are given.
// - T counts from 1, as a text item does: position 1 is the sign slot,
//   position 2 a spare digit "0" that takes a carry out of the leading
//   digit, and the digits follow from position 3.
// - IntegerDigits divides V by ten while it is above 1 - Correction and
//   keeps the last 18 quotients in a ring; E is the number of divisions
//   less one. From the last quotient back, each digit is a quotient less
//   ten times the integer part of the quotient of the digit before it.
//   When the ring lost quotients, or the budget ran out first, the next
//   quotient rounds the last digit and no fraction digit follows.
// - LeadingZeros, when there is no integer digit, multiplies V by ten up
//   past one tenth; E ends at -1 less the number of multiplications, and
//   with decimals given each one also costs a digit of the budget.
// - FractionDigits raises the fraction by Correction times itself (but for
//   the single kind), adds half a unit of the last digit when the fraction
//   is at least that, lets a fraction that reached 1 carry into the integer
//   digits (without decimals, at the cost of one digit of the budget), and
//   takes P digits, each the integer part of ten times the fraction left.
// - The spare digit is dropped when no carry reached it; otherwise E goes
//   up by one. T is then laid out in scientific form (a point after the
//   leading digit, "E", the sign and at least ExponentWidth - 2 exponent
//   digits) when no decimals are given or E is above 35, else in fixed
//   form with D decimals, and last right-aligned in W.
#include "real_output.h"
#include "extended.h"
#include "streams.h"

extern "C" {

struct TRealLayout {
  int8_t FullWidth;
  int8_t MinWidth;
  int8_t ExponentWidth;
  int8_t Correction;  // which of Corrections
};

// About the spacing of the significand at 1 of a single, a double and an
// extended.
static const long double Corrections[3] = {
    0xFFFFFFFFF8CB535Ap-87L,
    0x800000000C4D485Bp-115L,
    0x800000000759A1CEp-126L,
};

// By kind code. The significant digits are FullWidth - ExponentWidth - 2,
// for the sign slot and the point.
static const TRealLayout RealLayouts[] = {
    {16, 8, 4, 0},   // 0, IEEE-754 single: 10 digits, E+00
    {22, 9, 5, 1},   // 1, IEEE-754 double: 15 digits, E+000
    {25, 10, 6, 2},  // 2, x87 extended: 17 digits, E+0000
    {23, 10, 6, 1},  // 3: a double's 15 digits, an extended's E+0000
    {25, 10, 0, 2},  // 4: 23 digits, as many exponent digits as needed
    {25, 10, 6, 2},  // 5: as the extended, 17 digits, E+0000
};
static_assert(sizeof RealLayouts / sizeof *RealLayouts == kRealKindCount);

// The largest exponent written in fixed form: from 1E36 on, after rounding,
// a value is written in scientific form even when decimals are given.
constexpr int32_t kLargestFixedExponent = 35;

// The extended value nearest to one tenth, slightly above it.
constexpr long double kOneTenth = 0xCCCCCCCCCCCCCCCDp-67L;

#ifdef REAL_OUTPUT_PASSES
int32_t RealOutputPasses[rpCount];
#define COUNT_PASSES(pass, count) (RealOutputPasses[pass] += (count))
#else
#define COUNT_PASSES(pass, count) static_cast<void>(0)
#endif

constexpr int32_t kMaxText = 255;
constexpr int32_t kRingSize = 18;

// The working quantities of one conversion but V, which the routines below
// take and return as a value so that it stays in an x87 register. NearOne
// is kept here because the compiler then loads it into a register once for
// the division loop, where a local held across the whole conversion was
// loaded again at every division. T is built where the result goes, after
// its length byte, so that it needs no copy there.
struct TConversion {
  long double NearOne;  // 1 - Correction
  int32_t P;            // digits still to be produced
  int32_t E;            // decimal exponent of the first significant digit
  int32_t n;            // position of the last character of T
  uint8_t* T;           // the result's text
};

// Inlined where they are used: a call makes every real held in an x87
// register go through memory, and an 80-bit load of a value just stored
// waits until the store has gone out.

// int(x) for x >= 0, exact: x rounded to an integer, one less where that
// went up (so -1 for x between -1 and 0). The rounding control is left
// alone: switching it for frndint stalls the x87 unit, by thousands of
// cycles a conversion in some arrangements of the surrounding code. Each
// step is exact, so any rounding rule gives the same.
static ALWAYS_INLINE long double IntegerPart(long double x) {
  long double whole = RoundToInteger(x);
  if (whole > x) whole = whole - 1.0L;
  return whole;
}

// A real that holds an integer below 2^31 in magnitude, as that integer.
// fistl rounds under the control word, which cannot change an integer; a
// conversion in C would switch the rounding control to toward zero.
static ALWAYS_INLINE int32_t WholeToInt32(long double whole) {
  int32_t i;
  asm("fistl %0" : "=m"(i) : "t"(whole));
  return i;
}

// Adds one at position i and carries to the left; the spare digit at
// position 2 stops every carry.
static ALWAYS_INLINE void RoundUpAt(uint8_t* t, int32_t i) {
  ++t[i];
  while (t[i] > '9') {
    t[i] = '0';
    --i;
    ++t[i];
  }
}

// Appends a digit from 0 to 10; ten carries.
static ALWAYS_INLINE void AppendDigit(TConversion* c, int32_t digit) {
  ++c->n;
  c->T[c->n] = static_cast<uint8_t>('0' + digit);
  if (c->T[c->n] > '9') {
    c->T[c->n] = static_cast<uint8_t>(c->T[c->n] - 10);
    RoundUpAt(c->T, c->n - 1);
  }
}

// A quotient of the ring, stored as an extended and read back by its
// fields (through the union, as GCC and clang define it): the significand's
// two halves, then the biased exponent (the sign is clear).
union TRingEntry {
  long double Value;
  struct {
    uint32_t Low, High;
    uint16_t Exponent;
  } Fields;
};

// The integer part of a quotient of the ring, cut to its low 32 bits, from
// its fields: no x87 operation. A quotient that gives a digit lies below
// 10^18 (the ring holds 18 and the last lies below 10), so the shift is at
// least 3; only the last may lie below 1 (shift 64).
static ALWAYS_INLINE uint32_t WholeLowWord(const TRingEntry& q) {
  uint32_t low = q.Fields.Low, high = q.Fields.High;
  int32_t shift = 16383 + 63 - q.Fields.Exponent;  // q = significand 2^-shift
  if (shift >= 32) return shift >= 64 ? 0 : high >> (shift & 31);
  return low >> shift | high << (32 - shift);
}

// The digits of the integer part of V. Only the last 18 quotients are kept,
// so a value with more integer digits loses the oldest: then at most 17
// digits come from the ring and the next quotient decides the rounding.
static ALWAYS_INLINE void IntegerDigits(TConversion* c, long double V,
                                        const TExtendedBits& bits) {
  TRingEntry ring[kRingSize + 1];
  long double u = V;
  int32_t count = 0;
  int32_t top = 0;
  bool wrapped = false;
  // The first divisions of a large V are known to leave u above 1, so their
  // comparisons are skipped: a 387 comparison reaches a branch only through
  // the status word, and storing that waits for the division before it. A
  // normal V is at least 2^e (e its unbiased exponent), and after j rounded
  // divisions u is at least 2^e / 10^j * (1 - 2^-64)^j, well above 1 while
  // j <= (e - 1) * 77/256 - 1, since 77/256 is below log10 2.
  int32_t sure = 0;
  if (bits.Significand >> 63) sure = ((bits.Exponent - 16384) * 77 >> 8) - 1;
  while (sure > 0 ? (--sure, true) : u > c->NearOne) {
    ++count;
    ++top;
    if (top > kRingSize) {
      top = 1;
      wrapped = true;
    }
    ring[top].Value = u;
    u = u / 10.0L;
  }
  COUNT_PASSES(rpDivision, count);
  if (count == 0) return;
  c->E = count - 1;

  // From the last quotient back, as many digits as the budget allows and
  // the ring holds: 17 once it lost quotients, so that the next one decides
  // the rounding. Each digit is trunc(quotient - prev), prev ten times the
  // integer part of the quotient before (0 for the first), and is taken in
  // 32-bit integers, from the quotients' fields rather than by x87
  // roundings and comparisons. The difference is exact: prev is an integer
  // from 0 to (1 + 2^-64) times the quotient, which lies below 2^63.
  // So it is int(quotient) - prev where it is at least 0, and otherwise
  // above -1, which gives the digit 0; the same small number comes out of
  // the low 32 bits of both. No digit is above 9, so none carries: the
  // quotient before, Q, is the quotient over ten rounded, so this quotient
  // lies below 10 (int(Q) + 1), an integer.
  int32_t held = wrapped ? kRingSize - 1 : count;
  int32_t digits = c->P < held ? c->P : held;
  c->P -= digits;
  const TRingEntry* q = &ring[top];
  uint8_t* t = c->T + c->n + 1;
  c->n += digits;
  uint8_t* end = t + digits;
  uint32_t prev = 0;
  while (t != end) {
    uint32_t whole = WholeLowWord(*q);
    int32_t digit = static_cast<int32_t>(whole - prev);
    *t++ = static_cast<uint8_t>('0' + (digit < 0 ? 0 : digit));
    prev = whole * 10;
    q = q == &ring[1] ? &ring[kRingSize] : q - 1;
  }
  if (!wrapped && digits == count) return;  // every integer digit is out
  c->P = -1;
  // int(x) >= 5 exactly when x >= 5.
  if (static_cast<int32_t>(WholeLowWord(*q) - prev) >= 5) {
    RoundUpAt(c->T, c->n);
  }
}

// Without integer digits: scale V up past one tenth, one decimal exponent
// (and, with decimals given, one digit of the budget) per leading zero.
static ALWAYS_INLINE long double LeadingZeros(TConversion* c, long double V,
                                              const TExtendedBits& bits,
                                              long double correction,
                                              int32_t decimals) {
  long double limit = kOneTenth - correction;
  int32_t zeros = 0;
  // As in IntegerDigits, the first steps of a small V skip a comparison
  // whose outcome is known. V is below 2^(x - 16382), x its biased
  // exponent, and after j rounded multiplications below
  // 2^(x - 16382) * 10^j * (1 + 2^-64)^j, which stays under 0.05 while
  // j <= (16382 - x) * 77/256 - 2.
  int32_t sure = ((16382 - bits.Exponent) * 77 >> 8) - 2;
  while (sure > 0 ? (--sure, true) : V < limit) {
    V = V * 10.0L;
    ++zeros;
  }
  COUNT_PASSES(rpLeadingZero, zeros);
  c->E -= zeros + 1;
  if (decimals >= 0) c->P -= zeros;
  return V;
}

// The digits k for which V + 1 lies in the binade of V whenever V, rounded
// up to k + 1, has k as its integer part (V from k + 1/2 up to k + 1): there
// V + 1 is exact and (V + 1) - (k + 1) is the fraction V - k, with the
// addition made beside the rounding rather than after it. For 1, 3 and 7,
// V + 1 reaches the next power of two and could lose the last bit of V (and
// 0 takes no subtraction).
constexpr int32_t kAboveInBinade =
    1 << 2 | 1 << 4 | 1 << 5 | 1 << 6 | 1 << 8 | 1 << 9;

// Ten, as a value the compiler cannot see (nor merge with another), so that
// each product by it is made on its own rather than copied from another.
static ALWAYS_INLINE long double OpaqueTen() {
  long double ten = 10.0L;
  asm volatile("" : "+t"(ten));
  return ten;
}

// The fraction digits of V, rounded half up at the last one.
static ALWAYS_INLINE void FractionDigits(TConversion* c, long double V,
                                         int32_t kind, long double correction,
                                         int32_t decimals) {
  COUNT_PASSES(rpScale, (c->P & 1) + (c->P >> 1 & 1) + (c->P >> 2 & 1) +
                            (c->P >> 3 & 1) + (c->P >> 4 & 1));
  long double half = 0.5L / ExactPowerOfTen(c->P);
  COUNT_PASSES(rpCorrection, kind != 0);
  if (kind != 0) V = correction * V + V;
  COUNT_PASSES(rpHalf, V >= half);
  if (V >= half) V = V + half;
  // V was below 1 before the correction and the half were added, so it is
  // below 2 now and int(V) = 1 exactly when V >= 1.
  COUNT_PASSES(rpCarry, V >= 1.0L);
  if (V >= 1.0L) {
    RoundUpAt(c->T, c->n);
    V = V - 1.0L;
    if (decimals < 0) {
      --c->P;
      if (c->P == 0) {
        ++c->n;
        c->T[c->n] = '0';
      }
    }
  }
  COUNT_PASSES(rpFractionDigit, c->P);
  // Each pass cuts the digit int(V) off the fraction that the next one
  // multiplies, once: a pass that left V at exactly 1 wrote the digit 1 and
  // drops it like any other; multiplied whole, it would make 10 and carry
  // into the 1 just written (0.1 would come out as 0.2). int(V) is V rounded
  // (rounded), one less where that went up (lowered); the fraction V - int(V)
  // is exact, and where the rounding went up it is taken in a way that keeps
  // the step after the rounding a single subtraction (see kAboveInBinade).
  long double rounded = 0.0L;
  bool lowered = false;
  int32_t digit = 0;  // int(V): no fraction to cut while it is 0
  for (int32_t count = c->P; count > 0; --count) {
    if (digit != 0) {
      COUNT_PASSES(rpFractionTaken, 1);
      if (!lowered) {
        V = V - rounded;
      } else if (kAboveInBinade >> digit & 1) {
        V = (V + 1.0L) - rounded;
      } else {
        COUNT_PASSES(rpFractionLowered, 1);
        V = V - (rounded - 1.0L);
      }
    }
    // The product is made twice, the same operation on the same operands
    // and so the same bits, each into a ten of its own: the rounding starts
    // from one of them at once, and neither waits for a copy of V (fld),
    // which stood in the chain of the next digit after a rounding up.
    long double product = V * OpaqueTen();
    rounded = RoundToInteger(V * OpaqueTen());
    V = product;
    lowered = rounded > V;
    digit = WholeToInt32(rounded) - lowered;
    AppendDigit(c, digit);
  }
}

// Inserts count copies of a byte at position at of a text of up to 255
// characters; what passes the end is lost.
static void InsertBytes(uint8_t* t, int32_t* length, int32_t at, uint8_t byte,
                        int32_t count) {
  if (count > kMaxText - (at - 1)) count = kMaxText - (at - 1);
  if (count <= 0) return;
  int32_t kept = *length - (at - 1);
  if (kept > kMaxText - (at - 1) - count) kept = kMaxText - (at - 1) - count;
  for (int32_t i = kept - 1; i >= 0; --i) t[at + count + i] = t[at + i];
  for (int32_t i = 0; i < count; ++i) t[at + i] = byte;
  *length = (at - 1) + count + kept;
}

static void DeleteByte(uint8_t* t, int32_t* length, int32_t at) {
  for (int32_t i = at; i < *length; ++i) t[i] = t[i + 1];
  --*length;
}

// The point goes in at position 3. When the spare digit was dropped, that
// deletion and this insertion together move only the leading digit.
static void ScientificLayout(uint8_t* t, int32_t* length, bool spareDropped,
                             int32_t exponent, int32_t exponent_width) {
  if (spareDropped) {
    t[2] = t[3];
    t[3] = '.';
  } else {
    InsertBytes(t, length, 3, '.', 1);
  }
  uint8_t digits[10];
  int32_t count = 0;
  uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent)
                                    : static_cast<uint32_t>(exponent);
  do {
    // magnitude / 10 for magnitudes below 81920 (exponents stay below
    // 5000) by a multiplication, where a division costs tens of cycles.
    uint32_t tenth = (magnitude * 52429u) >> 19;
    digits[count++] = static_cast<uint8_t>('0' + magnitude - tenth * 10);
    magnitude = tenth;
  } while (magnitude != 0);
  while (count < exponent_width - 2) digits[count++] = '0';
  digits[count++] = exponent < 0 ? '-' : '+';
  digits[count++] = 'E';
  while (count > 0 && *length < kMaxText) t[++*length] = digits[--count];
}

static void FixedLayout(uint8_t* t, int32_t* length, int32_t exponent,
                        int32_t decimals, bool negative) {
  int32_t dot = 3;
  if (!negative) {
    DeleteByte(t, length, 1);
    dot = 2;
  }
  int32_t point;
  if (exponent >= 0) {
    if (*length < exponent + dot + decimals - 1) {
      while (*length < exponent + dot + decimals) t[++*length] = '0';
    }
    point = exponent + dot;
  } else {
    InsertBytes(t, length, dot - 1, '0', -exponent);
    point = dot;
  }
  InsertBytes(t, length, point, '.', 1);
  *length = decimals > 0 ? point + decimals : point - 1;
}

// Right-aligns the text of the given length, which follows the length
// byte, in the width, where it lies. A width the text cannot hold is left to
// the text writer, which pads the field itself.
static void Align(TText* text, int32_t length, int32_t width) {
  int32_t blanks = width <= kMaxText && length < width ? width - length : 0;
  text[0] = static_cast<uint8_t>(blanks + length);
  if (blanks == 0) return;
  for (int32_t i = length; i >= 1; --i) text[blanks + i] = text[i];
  for (int32_t i = 1; i <= blanks; ++i) text[i] = ' ';
}

static void SpecialValue(const TExtendedBits& bits, int32_t width,
                         TText* text) {
  int32_t length = 4;
  if ((bits.Significand & 0x7FFFFFFFFFFFFFFFull) != 0) {
    text[1] = 'N', text[2] = 'a', text[3] = 'n';
    length = 3;
  } else {
    text[1] = bits.Sign ? '-' : '+';
    text[2] = 'I', text[3] = 'n', text[4] = 'f';
  }
  Align(text, length, width);
}

void FormatReal(long double value, int32_t kind, int32_t width,
                int32_t decimals, TText* text) {
  bool known = kind >= 0 && kind < kRealKindCount;
  const TRealLayout& layout = RealLayouts[known ? kind : rkDouble];
  int32_t W = width == kNoWidth ? layout.FullWidth : width;
  int32_t D = decimals;
  // The fields are read where the caller stored the value, by plain loads:
  // in C the value is stored once more (or that store copied by a string
  // move) and the copy read, and its load waits for that 80-bit store.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&value);
  uint32_t low, high, word;
  __asm__("movl %1, %0" : "=r"(low) : "m"(words[0]));
  __asm__("movl %1, %0" : "=r"(high) : "m"(words[1]));
  __asm__("movzwl %1, %0"
          : "=r"(word)
          : "m"(*reinterpret_cast<const uint16_t*>(words + 2)));
  TExtendedBits bits;
  bits.Significand = static_cast<uint64_t>(high) << 32 | low;
  bits.Exponent = static_cast<uint16_t>(word & 0x7FFF);
  bits.Sign = static_cast<uint16_t>(word >> 15);
  if (bits.Exponent == 0x7FFF) {
    SpecialValue(bits, W, text);
    return;
  }
  bool negative = bits.Sign != 0;

  long double correction = Corrections[layout.Correction];
  long double V = __builtin_fabsl(value);  // the sign bit cleared
  TConversion c;
  c.NearOne = 1.0L - correction;
  c.P = layout.FullWidth - layout.ExponentWidth - 2;
  if (D > c.P) D = c.P;
  if (D < 0) {
    if (W >= 0 && W < layout.MinWidth) W = layout.MinWidth;
    if (W > 0 && W < layout.FullWidth) c.P = W - layout.ExponentWidth - 2;
  }
  c.T = text;
  c.T[1] = ' ';
  c.T[2] = '0';
  c.n = 2;
  c.E = 0;

  IntegerDigits(&c, V, bits);
  COUNT_PASSES(rpIntegerPartRemoved, V > c.NearOne);
  if (V > c.NearOne) V = V - IntegerPart(V);
  if (D >= 0 && c.P > D) c.P = D;
  if (c.n == 2 && V != 0.0L) V = LeadingZeros(&c, V, bits, correction, D);
  if (c.P >= 0) FractionDigits(&c, V, kind, correction, D);

  int32_t length = c.n;
  bool spareDropped = c.T[2] == '0';
  if (!spareDropped) ++c.E;
  if (negative) c.T[1] = '-';
  if (D < 0 || c.E > kLargestFixedExponent) {
    // Every scientific text has a digit after the spare one (n > 2), so
    // the deletion of the spare digit is left to the layout.
    ScientificLayout(c.T, &length, spareDropped, c.E, layout.ExponentWidth);
  } else {
    if (spareDropped) DeleteByte(c.T, &length, 2);
    FixedLayout(c.T, &length, c.E, D, negative);
  }
  Align(text, length, W);
}

void WriteReal(TTextStream* stream, long double value, TRealKind kind,
               int32_t width, int32_t decimals) {
  if (PendingIoError != 0) return;
  uint8_t text[kMaxText + 1];
  FormatReal(value, kind, width, decimals, text);
  WriteText(stream, text, width);
}

}  // extern "C"
