// Benchmark driver: the cost of one FormatReal and one ParseReal on the mix
// of convert_mix.h, in tenths of a nanosecond per call.
//   convert_bench       each value's text in the double kind, default
//                       layout ("text I TEXT"), and in each kind K for the
//                       values of the learners' range ("text-kind K I
//                       TEXT"), whose digits the host program is given; each
//                       token's parsed value as the 10 bytes of the
//                       extended, most significant first ("bits I HEX");
//                       and the latency of each x87 operation that the
//                       steps of FormatReal chain, in picoseconds, the best
//                       of many rounds of a chain of it alone, in registers,
//                       on values such as the conversions meet ("latency
//                       OPERATION PICOSECONDS" for div, mul, add, rndint and
//                       store, which is fistpl and fildl through memory)
//   convert_bench mix   "format mix TENTHS" and "parse mix TENTHS"
//   convert_bench I     "format I TENTHS", "parse I TENTHS" and, in the
//                       learners' range, "format-kind K I TENTHS"
// bench/run runs each timing beside the host program's same one.
//
// Built with REAL_OUTPUT_PASSES and its own copy of real_output.cpp (as
// convert_passes), it times nothing and writes, for each value of the mix
// in the double kind, the passes of FormatReal's loops as TRealOutputPass
// orders them, from which bench/run reckons each value's floor:
//   passes I COUNT...
#include "convert_mix.h"
#include "driver.h"

#ifdef REAL_OUTPUT_PASSES
#pragma GCC diagnostic ignored "-Wunused-function"  // the timing routines
#endif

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

constexpr int32_t kKindCount = 6;  // the kinds 0 to 5 of FormatReal
int32_t format_kind = rkDouble;  // the kind in which FormatMix formats

// Values first .. first + count - 1 of the mix, repeats times over.
void FormatMix(int first, int count, int32_t repeats) {
  uint8_t text[256];
  for (int32_t r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) {
      FormatReal(kMixValues[i], format_kind, kNoWidth, kNoDecimals, text);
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

// Tenths of a nanosecond per call: the median over batches batches (at
// most kBatches), the batch size doubled first until one batch lasts
// kBatchNanoseconds.
int32_t TenthsPerCall(TMixRoutine mix, int first, int count,
                      int batches = kBatches) {
  int32_t repeats = 1;
  for (;;) {
    int64_t start = Now();
    mix(first, count, repeats);
    if (Now() - start >= kBatchNanoseconds || repeats >= (1 << 24)) break;
    repeats *= 2;
  }
  int32_t samples[kBatches];
  for (int b = 0; b < batches; ++b) {
    int64_t start = Now();
    mix(first, count, repeats);
    long double elapsed = static_cast<long double>(Now() - start);
    int32_t tenths = static_cast<int32_t>(
        elapsed * 10 / (static_cast<long double>(repeats) * count));
    int j = b;
    for (; j > 0 && samples[j - 1] > tenths; --j) samples[j] = samples[j - 1];
    samples[j] = tenths;
  }
  return samples[batches / 2];
}

// Each stream operation is checked at once, as the programs do.
void Write(const TText* text) {
  WriteText(GetConsoleOut(), text, 0);
  CheckIo();
}

void WriteNumber(int32_t n) {
  WriteInteger(GetConsoleOut(), n, 0);
  CheckIo();
}

void EndLine() {
  WriteLineEnd(GetConsoleOut());
  CheckIo();
}

// "NAME I " for value i of the mix.
void WriteLabel(const TText* name, int i) {
  Write(name);
  WriteNumber(i);
  Write(TEXT(" "));
}

// "NAME mix TENTHS" for the whole mix.
void WriteMixFigure(const TText* name, TMixRoutine mix) {
  Write(name);
  Write(TEXT("mix "));
  WriteNumber(TenthsPerCall(mix, 0, kMixCount));
  EndLine();
}

// "NAME I TENTHS" for value i alone.
void WriteValueFigure(const TText* name, TMixRoutine mix, int i) {
  WriteLabel(name, i);
  WriteNumber(TenthsPerCall(mix, i, 1));
  EndLine();
}

void WriteSamples() {
  for (int i = 0; i < kMixCount; ++i) {
    uint8_t text[256];
    FormatReal(kMixValues[i], rkDouble, kNoWidth, kNoDecimals, text);
    WriteLabel(TEXT("text "), i);
    Write(text);
    EndLine();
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
    WriteLabel(TEXT("bits "), i);
    Write(ok ? hex : TEXT("not-a-number"));
    EndLine();
  }
}

// "NAME K I " for value i of the mix in the kind K being measured.
void WriteKindLabel(const TText* name, int i) {
  WriteLabel(name, format_kind);
  WriteLabel(TEXT(""), i);
}

// Value i in each kind: its text, or with timed its cost.
void WriteKindLines(int i, bool timed) {
  if (!InLearnerRange(kMixValues[i])) return;
  for (format_kind = 0; format_kind < kKindCount; ++format_kind) {
    if (timed) {
      WriteKindLabel(TEXT("format-kind "), i);
      WriteNumber(TenthsPerCall(FormatMix, i, 1, kKindBatches));
    } else {
      uint8_t text[256];
      FormatReal(kMixValues[i], format_kind, kNoWidth, kNoDecimals, text);
      WriteKindLabel(TEXT("text-kind "), i);
      Write(text);
    }
    EndLine();
  }
}

// ------------------------------------------------------------- floors

// count dependent operations on x, each waiting for the one before; the
// loop's own instructions run beside them.
#define X87_CHAIN(name, operation)                                        \
  long double name(long double x, long double operand, int32_t count) { \
    asm volatile("1:\n\t" operation "\n\tdec %1\n\tjnz 1b"              \
                 : "+t"(x), "+r"(count)                                   \
                 : "u"(operand));                                         \
    return x;                                                             \
  }
X87_CHAIN(DivisionChain, "fdiv %%st(1), %%st")
X87_CHAIN(MultiplicationChain, "fmul %%st(1), %%st")
X87_CHAIN(AdditionChain, "fadd %%st(1), %%st")
X87_CHAIN(RoundingChain, "frndint")
X87_CHAIN(StoreChain, "fistpl -4(%%esp)\n\tfildl -4(%%esp)")

typedef long double (*TChain)(long double x, long double operand,
                              int32_t count);

volatile long double chain_sink;

// Picoseconds per operation: the best of kLatencyRounds rounds, each
// kChainsPerRound chains of count operations from start.
int32_t Latency(TChain chain, long double start, long double operand,
                int32_t count) {
  constexpr int32_t kLatencyRounds = 60;
  constexpr int32_t kChainsPerRound = 8;
  int64_t best = 0;
  for (int32_t r = 0; r < kLatencyRounds; ++r) {
    int64_t begin = Now();
    for (int32_t k = 0; k < kChainsPerRound; ++k) {
      chain_sink = chain(start, operand, count);
    }
    int64_t elapsed = Now() - begin;
    if (r == 0 || elapsed < best) best = elapsed;
  }
  // In extended arithmetic: a 64-bit division would need a library.
  return static_cast<int32_t>(static_cast<long double>(best) * 1000 /
                              (kChainsPerRound * count));
}

void WriteLatency(const TText* name, int32_t picoseconds) {
  Write(TEXT("latency "));
  Write(name);
  Write(TEXT(" "));
  WriteNumber(picoseconds);
  EndLine();
}

// The operands keep every value normal: 1e4930 divided down to about 1,
// 1e-4930 multiplied up to about 1, 1 counted up by ones.
void WriteLatencies() {
  constexpr int32_t kLength = 4930;
  WriteLatency(TEXT("div"), Latency(DivisionChain, 1E4930L, 10, kLength));
  WriteLatency(TEXT("mul"),
               Latency(MultiplicationChain, 1E-4930L, 10, kLength));
  WriteLatency(TEXT("add"), Latency(AdditionChain, 1, 1, kLength));
  WriteLatency(TEXT("rndint"), Latency(RoundingChain, 2.5L, 0, kLength));
  WriteLatency(TEXT("store"), Latency(StoreChain, 7, 0, kLength));
}

#ifdef REAL_OUTPUT_PASSES
void WritePasses() {
  for (int i = 0; i < kMixCount; ++i) {
    for (int32_t& count : RealOutputPasses) count = 0;
    uint8_t text[256];
    FormatReal(kMixValues[i], rkDouble, kNoWidth, kNoDecimals, text);
    WriteLabel(TEXT("passes "), i);
    for (int32_t count : RealOutputPasses) {
      WriteNumber(count);
      Write(TEXT(" "));
    }
    EndLine();
  }
}
#endif

}  // namespace

#ifdef REAL_OUTPUT_PASSES
extern "C" void MainProgram() {
  InitializeRuntime();
  WritePasses();
  FinishProgram();
}
#else
// Without an argument the texts, the parsed bits and the latencies; with
// "mix" the figures of the whole mix, with I those of value I alone, so
// that bench/run can time each right beside the host library's.
extern "C" void MainProgram() {
  InitializeRuntime();
  MakeTokens();
  const char* item = ArgumentCount > 1 ? ArgumentList[1] : nullptr;
  if (item == nullptr) {
    WriteSamples();
    for (int i = 0; i < kMixCount; ++i) WriteKindLines(i, false);
  }
  for (int64_t start = Now(); Now() - start < kWarmUpNanoseconds;) {
    FormatMix(0, kMixCount, 1);
    ParseMix(0, kMixCount, 1);
  }
  if (item == nullptr) {
    WriteLatencies();
  } else if (SameName(item, "mix")) {
    WriteMixFigure(TEXT("format "), FormatMix);
    WriteMixFigure(TEXT("parse "), ParseMix);
  } else {
    int i = DecimalNumber(item);
    if (i < 0 || i >= kMixCount) RaiseRuntimeError(reInvalidArgument, nullptr);
    WriteValueFigure(TEXT("format "), FormatMix, i);
    WriteValueFigure(TEXT("parse "), ParseMix, i);
    WriteKindLines(i, true);
  }
  FinishProgram();
}
#endif
