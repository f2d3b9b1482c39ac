// Benchmark driver: the runtime's FormatReal and ParseReal on the mix of
// convert_mix.h.
//   convert_bench         each value's text in the double kind, default
//                         layout ("text I TEXT"), and in each kind K for the
//                         values of the learners' range ("text-kind K I
//                         TEXT"), whose digits the host program is given;
//                         and each token's parsed value as the 10 bytes of
//                         the extended, most significant first ("bits I
//                         HEX")
//   convert_bench serve   after the warm-up, answers the commands of
//                         convert_commands.h on standard input, one at a
//                         time, for pair_timer; a bad command ends it with a
//                         run-time error
// The latencies that it answers are those of each x87 operation that the
// steps of FormatReal chain, the best of many rounds of a chain of it
// alone, in registers, on values such as the conversions meet (store is
// fistpl and fildl through memory).
//
// Built with REAL_OUTPUT_PASSES and its own copy of real_output.cpp (as
// convert_passes), it times nothing and writes the passes of FormatReal's
// loops as TRealOutputPass orders them, from which bench_report reckons
// each value's floor (floor_model.h): for each value of the mix in the
// double kind, and for each value of the learners' range in each kind K:
//   passes I COUNT...
//   passes-kind K I COUNT...
#include "convert_commands.h"
#include "convert_mix.h"
#include "digit_chains.h"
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

unsigned char rotations[rsCount][kRotationLength];

// count calls along the rotation of set from position first on.
void FormatRotation(int32_t set, int32_t first, int32_t count) {
  uint8_t text[256];
  const unsigned char* order = rotations[set];
  for (int32_t k = 0; k < count; ++k) {
    int i = order[(first + k) & (kRotationLength - 1)];
    FormatReal(kMixValues[i], format_kind, kNoWidth, kNoDecimals, text);
  }
}

void ParseRotation(int32_t set, int32_t first, int32_t count) {
  long double value;
  const unsigned char* order = rotations[set];
  for (int32_t k = 0; k < count; ++k) {
    ParseReal(tokens[order[(first + k) & (kRotationLength - 1)]], &value);
  }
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

// Lines "NAME K I ..." for value i in each kind K, where it lies in the
// learners' range; rest writes each line's own part.
void WriteKindLines(const TText* name, int i, void (*rest)(int i)) {
  if (!InLearnerRange(kMixValues[i])) return;
  for (format_kind = 0; format_kind < kRealKindCount; ++format_kind) {
    WriteLabel(name, format_kind);
    WriteLabel(TEXT(""), i);
    rest(i);
    EndLine();
  }
}

void WriteKindText(int i) {
  uint8_t text[256];
  FormatReal(kMixValues[i], format_kind, kNoWidth, kNoDecimals, text);
  Write(text);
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

// Latencies, and the conversions set against them, are timed in rounds of
// kRepeatsPerRound runs, and each figure is its best of kRounds rounds,
// less the best of as many empty rounds timed beside them: the clock's own
// reading is not the figure's.
constexpr int32_t kRounds = 60;
constexpr int32_t kRepeatsPerRound = 8;

// Picoseconds per step of the best round of run, count steps a repeat.
template <typename TRun>
int32_t BestRound(TRun run, int32_t count) {
  int64_t best = 0, empty = 0;
  for (int32_t r = 0; r < kRounds; ++r) {
    int64_t begin = Now();
    for (int32_t k = 0; k < kRepeatsPerRound; ++k) run();
    int64_t elapsed = Now() - begin;
    begin = Now();
    int64_t nothing = Now() - begin;
    if (r == 0 || elapsed < best) best = elapsed;
    if (r == 0 || nothing < empty) empty = nothing;
  }
  // In extended arithmetic: a 64-bit division would need a library.
  return static_cast<int32_t>(static_cast<long double>(best - empty) * 1000 /
                              (kRepeatsPerRound * count));
}

// Picoseconds per operation of chains of count operations from start.
int32_t Latency(TChain chain, long double start, long double operand,
                int32_t count) {
  return BestRound([&] { chain_sink = chain(start, operand, count); }, count);
}

// One line, the chains in the order of TChainLatency. The operands keep
// every value normal: 1e4930 divided down to about 1, 1e-4930 multiplied
// up to about 1, 1 counted up by ones, the digits' fractions between -1.5
// and 1.5, the ring's quotients those of an 18-digit integer.
void WriteLatencies() {
  static const struct {
    TChain Chain;
    long double Start, Operand;
  } kChains[] = {
      {DivisionChain, 1E4930L, 10},
      {MultiplicationChain, 1E-4930L, 10},
      {AdditionChain, 1, 1},
      {RoundingChain, 2.5L, 0},
      {StoreChain, 7, 0},
      {FractionDigitChain, 1.0L / 3, 0},
      {RoundedUpDigitChain, 1.0L / 3, 0},
      {LoweredDigitChain, 1.0L / 3, 0},
      {RingDigitChain, 123456789012345678.0L, 0},
  };
  static_assert(sizeof kChains / sizeof *kChains == clCount);
  constexpr int32_t kLength = 4930;
  for (const auto& c : kChains) {
    if (&c != kChains) Write(TEXT(" "));
    WriteNumber(Latency(c.Chain, c.Start, c.Operand, kLength));
  }
  EndLine();
}

// ------------------------------------------------------------- serving

[[noreturn]] void RejectCommand() {
  RaiseRuntimeError(reInvalidArgument,
                    static_cast<TFrameRecord*>(__builtin_frame_address(0)));
}

// The next integer of the command, which must lie in low..high.
int32_t ReadArgument(int32_t low, int32_t high) {
  int32_t value;
  ReadInteger(GetConsoleIn(), &value);
  CheckIo();
  if (value < low || value > high) RejectCommand();
  return value;
}

// One timed batch of run; the nanoseconds it took.
template <typename TRun>
void AnswerBatch(TRun run) {
  int64_t start = Now();
  run();
  int64_t elapsed = Now() - start;
  if (elapsed > 0xFFFFFFFF) RejectCommand();
  WriteUnsigned(GetConsoleOut(), static_cast<uint32_t>(elapsed), 0);
  CheckIo();
  EndLine();
}

void AnswerCommand() {
  int32_t command = ReadArgument(ccFormat, ccInfinityRounds);
  if (command == ccLatencies) {
    WriteLatencies();
    return;
  }
  if (command == ccInfinityRounds) {
    format_kind = ReadArgument(0, kRealKindCount - 1);
    uint8_t text[256];
    WriteNumber(BestRound(
        [&] {
          FormatReal(__builtin_infl(), format_kind, kNoWidth, kNoDecimals,
                     text);
        },
        1));
    EndLine();
    return;
  }
  if (command == ccFormatRounds) {
    format_kind = ReadArgument(0, kRealKindCount - 1);
    int32_t item = ReadArgument(0, kMixCount - 1);
    WriteNumber(BestRound([&] { FormatMix(item, 1, 1); }, 1));
    EndLine();
    return;
  }
  if (command == ccFormatRotation || command == ccParseRotation) {
    int32_t set = ReadArgument(0, rsCount - 1);
    format_kind = command == ccFormatRotation
                      ? ReadArgument(0, kRealKindCount - 1)
                      : static_cast<int32_t>(rkDouble);
    int32_t first = ReadArgument(0, kRotationLength - 1);
    int32_t count = ReadArgument(1, kRotationLength);
    AnswerBatch([=] {
      (command == ccParseRotation ? ParseRotation : FormatRotation)(
          set, first, count);
    });
    return;
  }
  format_kind = command == ccFormatKind ? ReadArgument(0, kRealKindCount - 1)
                                        : static_cast<int32_t>(rkDouble);
  int32_t item = ReadArgument(0, kMixCount - 1);
  int32_t repeats = ReadArgument(1, kMaxRepeats);
  AnswerBatch([=] {
    (command == ccParse ? ParseMix : FormatMix)(item, 1, repeats);
  });
}

// Until the input ends. Output to a pipe is written out only when the
// buffer fills, so each answer is flushed before the next command is
// awaited.
void Serve() {
  for (int32_t set = 0; set < rsCount; ++set) {
    MakeRotation(static_cast<TRotationSet>(set), rotations[set]);
  }
  for (int64_t start = Now(); Now() - start < kWarmUpNanoseconds;) {
    FormatMix(0, kMixCount, 1);
    ParseMix(0, kMixCount, 1);
  }
  for (;;) {
    ReadReady(&ConsoleIn);
    CheckIo();
    if (ConsoleIn.Position >= ConsoleIn.Limit) return;
    AnswerCommand();
    FlushStream(&ConsoleOut);
    CheckIo();
    EndReadLine(&ConsoleIn);
    CheckIo();
  }
}

#ifdef REAL_OUTPUT_PASSES
// The passes of value i in the kind format_kind.
void WritePassCounts(int i) {
  for (int32_t& count : RealOutputPasses) count = 0;
  uint8_t text[256];
  FormatReal(kMixValues[i], format_kind, kNoWidth, kNoDecimals, text);
  for (int32_t count : RealOutputPasses) {
    WriteNumber(count);
    Write(TEXT(" "));
  }
}

void WritePasses() {
  for (int i = 0; i < kMixCount; ++i) {
    format_kind = rkDouble;
    WriteLabel(TEXT("passes "), i);
    WritePassCounts(i);
    EndLine();
  }
  for (int i = 0; i < kMixCount; ++i) {
    WriteKindLines(TEXT("passes-kind "), i, WritePassCounts);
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
extern "C" void MainProgram() {
  InitializeRuntime();
  MakeTokens();
  if (ArgumentCount < 2) {
    WriteSamples();
    for (int i = 0; i < kMixCount; ++i) {
      WriteKindLines(TEXT("text-kind "), i, WriteKindText);
    }
  } else if (SameName(ArgumentList[1], "serve")) {
    Serve();
  } else {
    RejectCommand();
  }
  FinishProgram();
}
#endif
