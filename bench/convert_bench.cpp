// Test-only driver: the cost of one FormatReal (double kind, default
// layout) and one ParseReal on the mix of convert_mix.h, in tenths of
// a nanosecond per call, over the whole mix and for each value alone:
//   format mix TENTHS
//   format I TENTHS
//   parse mix TENTHS
//   parse I TENTHS
// followed by each value's text ("text I TEXT") and each token's parsed
// value as the 10 bytes of the extended, most significant first ("bits I
// HEX"), for comparing with the host library's conversions.
#include "convert_mix.h"
#include "internal.h"

namespace {

constexpr int32_t kClockGettime = 265;
constexpr uint32_t kClockMonotonic = 1;

struct TTimeSpec {
  int32_t Seconds;
  int32_t Nanoseconds;
};

int64_t Now() {
  TTimeSpec t = {0, 0};
  SystemCall(kClockGettime, kClockMonotonic, reinterpret_cast<uint32_t>(&t));
  return static_cast<int64_t>(t.Seconds) * 1000000000 + t.Nanoseconds;
}

uint8_t tokens[kMixCount][256];

void MakeTokens() {
  for (int i = 0; i < kMixCount; ++i) {
    int32_t n = 0;
    while (kMixTokens[i][n] != 0) {
      tokens[i][n + 1] = static_cast<uint8_t>(kMixTokens[i][n]);
      ++n;
    }
    tokens[i][0] = static_cast<uint8_t>(n);
  }
}

// Values first .. first + count - 1 of the mix, repeats times over.
void FormatMix(int first, int count, int32_t repeats) {
  uint8_t text[256];
  for (int32_t r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) {
      FormatReal(kMixValues[i], rkDouble, kNoWidth, kNoDecimals, text);
    }
  }
}

void ParseMix(int first, int count, int32_t repeats) {
  long double value;
  for (int32_t r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) ParseReal(tokens[i], &value);
  }
}

typedef void (*TMixRoutine)(int first, int count, int32_t repeats);

// Tenths of a nanosecond per call: the median over kBatches batches, the
// batch size doubled first until one batch lasts kBatchNanoseconds.
int32_t TenthsPerCall(TMixRoutine mix, int first, int count) {
  int32_t repeats = 1;
  for (;;) {
    int64_t start = Now();
    mix(first, count, repeats);
    if (Now() - start >= kBatchNanoseconds || repeats >= (1 << 24)) break;
    repeats *= 2;
  }
  int32_t samples[kBatches];
  for (int b = 0; b < kBatches; ++b) {
    int64_t start = Now();
    mix(first, count, repeats);
    long double elapsed = static_cast<long double>(Now() - start);
    int32_t tenths = static_cast<int32_t>(
        elapsed * 10 / (static_cast<long double>(repeats) * count));
    int j = b;
    for (; j > 0 && samples[j - 1] > tenths; --j) samples[j] = samples[j - 1];
    samples[j] = tenths;
  }
  return samples[kBatches / 2];
}

void WriteFigures(const TText* name, TMixRoutine mix) {
  TTextStream* out = GetConsoleOut();
  for (int i = -1; i < kMixCount; ++i) {
    int32_t tenths = i < 0 ? TenthsPerCall(mix, 0, kMixCount)
                           : TenthsPerCall(mix, i, 1);
    WriteText(out, name, 0);
    CheckIo();
    if (i < 0) {
      WriteText(out, TEXT("mix"), 0);
    } else {
      WriteInteger(out, i, 0);
    }
    CheckIo();
    WriteText(out, TEXT(" "), 0);
    CheckIo();
    WriteInteger(out, tenths, 0);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  }
}

void WriteSamples() {
  TTextStream* out = GetConsoleOut();
  for (int i = 0; i < kMixCount; ++i) {
    uint8_t text[256];
    FormatReal(kMixValues[i], rkDouble, kNoWidth, kNoDecimals, text);
    WriteText(out, TEXT("text "), 0);
    CheckIo();
    WriteInteger(out, i, 0);
    CheckIo();
    WriteText(out, TEXT(" "), 0);
    CheckIo();
    WriteText(out, text, 0);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  }
  for (int i = 0; i < kMixCount; ++i) {
    long double value = 0;
    bool ok = ParseReal(tokens[i], &value);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    uint8_t hex[21] = {20};
    for (int k = 0; k < 10; ++k) {
      hex[1 + 2 * k] = "0123456789abcdef"[bytes[9 - k] >> 4];
      hex[2 + 2 * k] = "0123456789abcdef"[bytes[9 - k] & 15];
    }
    WriteText(out, TEXT("bits "), 0);
    CheckIo();
    WriteInteger(out, i, 0);
    CheckIo();
    WriteText(out, TEXT(" "), 0);
    CheckIo();
    WriteText(out, ok ? hex : TEXT("not-a-number"), 0);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  }
}

}  // namespace

extern "C" void MainProgram() {
  InitializeRuntime();
  MakeTokens();
  WriteFigures(TEXT("format "), FormatMix);
  WriteFigures(TEXT("parse "), ParseMix);
  WriteSamples();
  FinishProgram();
}
