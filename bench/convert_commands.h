// The commands that pair_timer sends to the conversion drivers serving
// (convert_bench serve, convert_host DIGITS serve): one line of integers
// each, answered with one line.
//   1 I R     R calls of the text conversion of value I in the double kind,
//             default layout (snprintf "%.14Le" on the host)
//   2 K I R   the same in kind K (on the host, snprintf with as many digits
//             after the point as the runtime's text of that kind has)
//   3 I R     R parses of token I
//   4         the runtime's x87 latencies, once more: "DIV MUL ADD RNDINT
//             STORE" in picoseconds (convert_bench only)
//   5 I       the text conversion of value I as command 1 does it, timed as
//             the latencies are (the best of rounds, less an empty round's
//             best), in picoseconds per call (convert_bench only)
//   6 K R     R rounds of the text conversion of the learners' values in
//             kind K in the order of kRotation (convert_mix.h), on the host
//             with each value's digits of that kind
//   7 R       R rounds of the parses of the learners' tokens in that order
// I = -1 stands for the whole mix: R rounds of all its values. 1 to 3, 6
// and 7 run one timed batch and answer the nanoseconds that it took, which
// must be fewer than 2^32.
#pragma once

enum TConvertCommand {
  ccFormat = 1,
  ccFormatKind = 2,
  ccParse = 3,
  ccLatencies = 4,
  ccFormatRounds = 5,
  ccFormatRotation = 6,
  ccParseRotation = 7,
};
constexpr int kWholeMix = -1;
constexpr int kMaxRepeats = 1 << 24;
