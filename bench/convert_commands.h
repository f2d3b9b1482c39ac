// The commands that pair_timer sends to the conversion drivers serving
// (convert_bench serve, convert_host DIGITS serve): one line of integers
// each, answered with one line.
//   1 I R       R calls of the text conversion of value I in the double
//               kind, default layout (snprintf "%.14Le" on the host)
//   2 K I R     the same in kind K (on the host, snprintf with as many
//               digits after the point as the runtime's text of that kind
//               has)
//   3 I R       R parses of token I
//   4           the runtime's x87 latencies, once more, in picoseconds, in
//               the order of TChainLatency (convert_bench only)
//   5 K I       the text conversion of value I in kind K as command 2 does
//               it, timed as the latencies are (the best of rounds, less an
//               empty round's best), in picoseconds per call (convert_bench
//               only)
//   6 S K F C   C text conversions in kind K along rotation S (TRotationSet)
//               from its position F on, each value of the learners' set
//               with its digits of that kind on the host, and every value
//               of the whole mix as command 1 has it
//   7 S F C     C parses along rotation S from position F on
//   8 K         the text conversion of an infinity in kind K, timed as
//               command 5 times a value: the entry and the layout alone
//               (convert_bench only)
// 1 to 3, 6 and 7 run one timed batch and answer the nanoseconds that it
// took, which must be fewer than 2^32.
#pragma once

enum TConvertCommand {
  ccFormat = 1,
  ccFormatKind = 2,
  ccParse = 3,
  ccLatencies = 4,
  ccFormatRounds = 5,
  ccFormatRotation = 6,
  ccParseRotation = 7,
  ccInfinityRounds = 8,
};
constexpr int kMaxRepeats = 1 << 24;

// The chains whose latencies command 4 answers: each x87 operation that
// FormatReal's steps chain (store is fistpl and fildl through memory), and
// each kind of digit as the compiled steps make it (convert_bench.cpp).
enum TChainLatency {
  clDivision,
  clMultiplication,
  clAddition,
  clRounding,
  clStore,
  clFractionDigit,   // a fraction digit after one that rounded down
  clRoundedUpDigit,  // after one that rounded up, (V + 1) - rounded
  clLoweredDigit,    // after one that rounded up to 2, 4 or 8
  clRingDigit,       // an integer digit out of the ring of quotients
  clCount
};
