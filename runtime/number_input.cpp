// Reading numbers from a text stream.
//
// A number item is the next run of non-blank bytes (the token), at most 255
// of them, after any blanks and line ends. The byte that ends the token stays
// in the stream for EndReadLine.
#include "number_input.h"
#include "extended.h"
#include "run_time_errors.h"
#include "streams.h"

extern "C" {

constexpr int32_t kTokenCapacity = 255;

static bool IsBlank(uint8_t byte) { return byte <= 32; }
static bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// ------------------------------------------------------------- tokens

// Steps past the byte at Position, refilling the buffer when that used it
// up, so that Position >= Limit afterwards means end of input.
static void ConsumeByte(TTextStream* stream) {
  stream->Position += 1;
  if (stream->Position >= stream->Limit) stream->TransferHandler(stream);
}

// Moves the byte at Position into the token, or drops it once the token is
// full; false when the buffer is used up.
static bool TakeTokenByte(TTextStream* stream, TText* token) {
  if (stream->Position >= stream->Limit) return false;
  if (token[0] < kTokenCapacity) {
    token[0] += 1;
    token[token[0]] = stream->BufferAddress[stream->Position];
  }
  ConsumeByte(stream);
  return true;
}

// False: nothing at all to read. True with the buffer used up: the input
// ended after blanks. Otherwise a token starts at Position.
static bool SkipBlanks(TTextStream* stream) {
  if (stream->Position >= stream->Limit) return false;
  while (IsBlank(stream->BufferAddress[stream->Position])) {
    ConsumeByte(stream);
    if (stream->Position >= stream->Limit) return true;
  }
  return true;
}

static void ReadToken(TTextStream* stream, TText* token) {
  while (TakeTokenByte(stream, token) && token[0] < kTokenCapacity &&
         stream->Position < stream->Limit &&
         !IsBlank(stream->BufferAddress[stream->Position])) {
  }
}

// Skips blanks and takes the token; false when the item ends here without a
// token because the input ended after blanks.
static bool FetchToken(TTextStream* stream, TText* token) {
  token[0] = 0;
  if (SkipBlanks(stream)) {
    if (stream->Position >= stream->Limit) return false;
    ReadToken(stream, token);
  }
  return true;
}

// ------------------------------------------------------------ integers

// 0 to 15 for a hexadecimal digit of either case, 16 for anything else.
static uint32_t DigitValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return 16;
}

// The base its prefix selects; i is moved past the prefix.
static uint32_t ScanBasePrefix(const TText* token, int32_t* i) {
  int32_t n = token[0];
  if (*i > n) return 10;
  uint8_t byte = token[*i];
  uint32_t base = 10;
  int32_t length = 1;
  if (byte == '$' || byte == 'x' || byte == 'X') {
    base = 16;
  } else if (byte == '%') {
    base = 2;
  } else if (byte == '&') {
    base = 8;
  } else if (byte == '0' && *i + 1 <= n &&
             (token[*i + 1] == 'x' || token[*i + 1] == 'X')) {
    base = 16;
    length = 2;
  } else {
    return 10;  // a leading 0 alone is a decimal digit
  }
  *i += length;
  return base;
}

bool ParseInteger(const TText* token, int32_t* value) {
  *value = 0;
  int32_t n = token[0];
  int32_t i = 1;
  bool negative = false;
  if (i <= n && token[i] == '-') {
    negative = true;
    i += 1;
  } else if (i <= n && token[i] == '+') {
    i += 1;
  }
  uint32_t base = ScanBasePrefix(token, &i);
  while (i < n && token[i] == '0') i += 1;  // the last digit always stays
  if (i > n) return false;
  // Decimal numbers stay within the signed range; the other bases may use
  // all 32 bits.
  uint32_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u
                                                       : 0x7FFFFFFFu;
  uint32_t u = 0;
  for (; i <= n; i += 1) {
    uint32_t digit = DigitValue(token[i]);
    if (digit >= base) return false;
    if (u > 0xFFFFFFFFu / base || u * base > limit - digit) return false;
    u = u * base + digit;
  }
  *value = static_cast<int32_t>(negative ? 0u - u : u);
  return true;
}

// --------------------------------------------------------------- reals
//
// Every step below is one x87 operation rounded to the extended format; the
// rounding of each step is part of the result, so the powers of ten are
// built anew for every item by repeated multiplication (but for the first
// products, which are exact).

// 10^4930 lies within the extended range (up to about 1.19E+4932), so an
// exponent beyond it is taken in two powers, the first of which does not
// overflow by itself: 1E4932 is a number though 10^4932 is not.
constexpr int32_t kExponentSplit = 4930;

// The largest integer that can take one more decimal digit in 32 bits, for
// some digits: 10 times it plus 7 is 2^31 - 1.
constexpr int32_t kLastTenth = 0x7FFFFFFF / 10;

// An integer as an extended. The integer goes to memory only here, just
// before the load, so that the compiler keeps it in a register until then.
static ALWAYS_INLINE long double LoadInteger(int32_t integer) {
  long double value;
  __asm__("fildl %1" : "=t"(value) : "m"(integer));
  return value;
}

// 10 to the count (1.0 for a count of 0 or less), one rounded product per
// factor. Beyond the extended range the overflow trap ends the program.
// The first 27 products are exact and raise no flag, so up to 10^27 the
// power is taken as exact; from there the factors go on one by one.
static ALWAYS_INLINE long double PowerOfTen(int32_t count) {
  constexpr int32_t kExact = kLargestExactPowerOfTen;
  if (count <= 0) return 1.0L;
  long double power = ExactPowerOfTen(count < kExact ? count : kExact);
  for (int32_t k = kExact; k < count; k += 1) power = power * 10.0L;
  return power;
}

static long double ScaleByPowerOfTen(long double value, int32_t count,
                                     bool negative) {
  long double power = PowerOfTen(count);
  return negative ? value / power : value * power;
}

// One more digit of the significand. While the digits so far stay below
// 2^31, each x87 step on them would be exact, so they are gathered as an
// integer (gathered, -1 once they no longer are), with no x87 operation per
// digit, and loaded once; from the first digit that could take them past
// 2^31 the x87 steps go on from there.
static ALWAYS_INLINE void AccumulateDigit(int32_t* gathered, long double* value,
                                          int32_t digit) {
  if (*gathered >= 0 && *gathered < kLastTenth) {
    *gathered = *gathered * 10 + digit;
    return;
  }
  if (*gathered >= 0) *value = LoadInteger(*gathered);
  *gathered = -1;
  *value = *value * 10.0L;
  *value = *value + static_cast<long double>(digit);
}

// The digits before and after the point, accumulated into one value, with
// one division to place the point. False when there is no digit at all.
static bool ScanSignificand(const TText* token, int32_t* i,
                            long double* value) {
  int32_t n = token[0];
  bool digitSeen = false;
  int32_t gathered = 0;
  for (; *i <= n && IsDigit(token[*i]); *i += 1) {
    AccumulateDigit(&gathered, value, token[*i] - '0');
    digitSeen = true;
  }
  bool point = *i <= n && token[*i] == '.';
  long double divisor = 1.0L;
  if (point) {
    *i += 1;
    for (; *i <= n && IsDigit(token[*i]); *i += 1) {
      AccumulateDigit(&gathered, value, token[*i] - '0');
      divisor = divisor * 10.0L;
      digitSeen = true;
    }
  }
  if (gathered >= 0) *value = LoadInteger(gathered);
  if (point) *value = *value / divisor;
  return digitSeen;
}

// An exponent too large for 32 bits is held at the largest one, whose power
// of ten overflows like that of any exponent beyond the extended range.
// (The bound is written out, where a division would hold up the powers of
// ten, which wait for the exponent.)
static int32_t AppendExponentDigit(int32_t exponent, int32_t digit) {
  if (exponent > kLastTenth || (exponent == kLastTenth && digit > 7)) {
    return 0x7FFFFFFF;
  }
  return exponent * 10 + digit;
}

// The exponent part, if the token has one; false when "e" or "E" is not
// followed by digits (after an optional sign).
static bool ScanExponent(const TText* token, int32_t* i, int32_t* exponent,
                         bool* negative) {
  int32_t n = token[0];
  if (*i > n || (token[*i] != 'e' && token[*i] != 'E')) return true;
  *i += 1;
  if (*i <= n && token[*i] == '+') {
    *i += 1;
  } else if (*i <= n && token[*i] == '-') {
    *negative = true;
    *i += 1;
  }
  if (*i > n || !IsDigit(token[*i])) return false;
  for (; *i <= n && IsDigit(token[*i]); *i += 1) {
    *exponent = AppendExponentDigit(*exponent, token[*i] - '0');
  }
  return true;
}

bool ParseReal(const TText* token, long double* result) {
  *result = 0.0L;
  int32_t n = token[0];
  int32_t i = 1;
  long double value = 0.0L;
  long double sign = 1.0L;
  if (i <= n && token[i] == '+') {
    i += 1;
  } else if (i <= n && token[i] == '-') {
    sign = -1.0L;
    i += 1;
  }
  if (!ScanSignificand(token, &i, &value)) return false;
  int32_t exponent = 0;
  bool negativeExponent = false;
  if (!ScanExponent(token, &i, &exponent, &negativeExponent)) return false;
  value = value * sign;
  if (exponent > kExponentSplit) {
    value = ScaleByPowerOfTen(value, kExponentSplit, negativeExponent);
    exponent -= kExponentSplit;
  }
  value = ScaleByPowerOfTen(value, exponent, negativeExponent);
  // The arithmetic is complete, and has trapped if it overflowed, before
  // the bytes after the number are looked at: an x87 exception waits for
  // the next x87 instruction, here the wait. (A store and load back of the
  // value did the same, at the cost of an 80-bit round trip.)
  __asm__ volatile("fwait" : : "t"(value));
  if (i <= n) return false;
  *result = value;
  return true;
}

// ------------------------------------------------------------- readers

void ReadInteger(TTextStream* stream, int32_t* destination) {
  *destination = 0;
  if (!ReadReady(stream)) return;
  uint8_t token[1 + kTokenCapacity];
  if (!FetchToken(stream, token)) return;
  if (token[0] == 0) return;  // nothing at all to read: no error
  bool ok = ParseInteger(token, destination);
  if (!ok) PendingIoError = reInvalidNumber;
}

// destination := +0.0 by an x87 store, whatever the optimizer would choose.
// Being an x87 instruction, it also delivers an exception still pending from
// the caller's last x87 operation (an overflow when the previous item was
// rounded to a double) before anything is read.
static void StoreRealZero(long double* destination) {
  __asm__ volatile("fldz\n\tfstpt %0" : "=m"(*destination));
}

void ReadReal(TTextStream* stream, long double* destination) {
  StoreRealZero(destination);
  if (!ReadReady(stream)) return;
  uint8_t token[1 + kTokenCapacity];
  if (!FetchToken(stream, token)) return;
  // An empty token is parsed too, and fails.
  bool ok = ParseReal(token, destination);
  if (!ok) PendingIoError = reInvalidNumber;
}

}  // extern "C"
