// The conversions' figures: the drivers and the timer run, and what they
// wrote read back.
#include "conversions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// "K I N": value I has N digits after the point in FormatReal's text of
// kind K, as snprintf is given for that kind.
void WriteKindDigits(const std::string& texts, const std::string& path) {
  std::ofstream out(path);
  for (const std::string& line : ReadLines(texts)) {
    Words w = Split(line);
    // A usable line has the key, the kind, the value's index and the text; one with fewer words is
    // skipped, so that w[3] exists below.
    if (w.size() < 4 || w[0] != "text-kind") continue;
    // The exponent is cut off first, or its digits would count as decimals. "1.2500E+0001" becomes
    // "1.2500", with the point at 1 and size 6, so 6 - 1 - 1 = 4 digits are written. A text
    // without an E is kept whole.
    std::string t = w[3].substr(0, w[3].find('E'));
    size_t point = t.find('.');
    out << w[1] << ' ' << w[2] << ' '
        << (point == std::string::npos ? 0 : t.size() - point - 1) << '\n';
  }
}

}  // namespace

// The order of the runs matters: the digits file is made from convert_bench's texts, and both
// convert_host and the timer read it. The statuses are combined with max, so a later success does
// not hide an earlier failure.
int RunConversions(const TBuild& build, int pairs, int kind_pairs) {
  int status = build.Run({build.Path("convert_passes")}, "/dev/null",
                         build.Path("convert_passes.out"));
  status = std::max(status, build.Run({build.Path("convert_bench")},
                                      "/dev/null",
                                      build.Path("convert_bench.texts")));
  std::string digits = build.Path("kind_digits");
  WriteKindDigits(build.Path("convert_bench.texts"), digits);
  build.Run({build.Path("convert_host"), digits}, "/dev/null",
            build.Path("convert_host.texts"));
  // The order of the commands fixes the side numbers used by Median, Best and PairRatio: the
  // runtime 0, the x86-64 library 1, the i386 one 2.
  Words timer = {build.Path("pair_timer"),   std::to_string(pairs),
                 std::to_string(kind_pairs), digits,
                 build.Path("convert_bench"), build.Path("convert_host")};
  std::string i386 = build.Path("convert_host_i386");
  // The constructor makes the same test to set hosts_. The two must agree, since hosts_ tells
  // where the ratios begin in a line of pairs.out.
  if (Executable(i386)) timer.push_back(i386);
  // Each figure of the runtime is timed in pairs of batches with the host
  // library's same one, the two one right after the other, so that they see
  // the machine alike; the x87 latencies are measured again between figures.
  return std::max(status,
                  build.Run(timer, "/dev/null", build.Path("pairs.out")));
}

// Reads what RunConversions wrote, so it must run after it. Members are initialised in the order
// the class declares them: pairs_ has to be declared before latencies_, whose values Latency reads
// from it. The latencies go by position. The count stops at the first index without a token, so
// tokens must be numbered from 0 without gaps.
TConversions::TConversions(const TBuild& build, int status)
    : texts_(build.Path("convert_bench.texts")),
      host_(build.Path("convert_host.texts")),
      passes_(build.Path("convert_passes.out")),
      pairs_(build.Path("pairs.out")),
      hosts_(Executable(build.Path("convert_host_i386")) ? 2 : 1),
      latencies_{Latency("div"),
                 Latency("mul"),
                 Latency("add"),
                 Latency("rndint"),
                 Latency("fraction-digit"),
                 Latency("rounded-up-digit"),
                 Latency("lowered-digit"),
                 Latency("ring-digit")},
      count_(0),
      status_(status) {
  while (!Token(count_).empty()) ++count_;
}

bool TConversions::Learner(int i) const {
  return host_.Text("value " + std::to_string(i)).starts_with("learner");
}

std::string TConversions::Token(int i) const {
  return host_.Text("token " + std::to_string(i));
}

Words TConversions::Held(int i) const {
  return Split(host_.Text("value " + std::to_string(i)));
}

// A line of pairs.out holds a median and a best for each side, then the ratios. Side 2's median is
// thus field 4 and its best field 5. The times are in tenths of a nanosecond.
double TConversions::Median(const std::string& key, int side) const {
  return pairs_.Number(key, 2 * side) / 10;
}

double TConversions::Best(const std::string& key, int side) const {
  return pairs_.Number(key, 2 * side + 1) / 10;
}

// The ratios follow the times of all sides: with two hosts they start at field 6, with one at
// field 4. Hosts count from 1; a 0 would land on the last side's best time.
double TConversions::PairRatio(const std::string& key, int host) const {
  return pairs_.Number(key, 2 * (hosts_ + 1) + host - 1);
}

// Callers may ask for host 2 whether or not it was timed. PairRatio has no such check, so its
// callers must look at Hosts() first.
std::string TConversions::HostRatio(const std::string& key, int host) const {
  return host <= hosts_ ? Fixed(PairRatio(key, host), 3) : "-";
}

// These figures are in thousandths of a nanosecond, unlike the pairs' tenths; InfinityRounds and
// Latency share the unit.
double TConversions::Rounds(int kind, int i) const {
  return pairs_.Number("format-rounds " + std::to_string(kind) + " " +
                           std::to_string(i),
                       0) /
         1000;
}

double TConversions::InfinityRounds(int kind) const {
  return pairs_.Number("infinity-rounds " + std::to_string(kind), 0) / 1000;
}

double TConversions::Latency(const char* operation) const {
  return pairs_.Number(std::string("latency ") + operation, 0) / 1000;
}

int TConversions::LatencyRounds() const {
  return int(pairs_.Number("latency-rounds", 0));
}

std::optional<floor_model::TPasses> TConversions::Passes(int kind,
                                                         int i) const {
  std::string n = std::to_string(i);
  Words counts = passes_.Fields(
      kind == rkDouble ? "passes " + n
                       : "passes-kind " + std::to_string(kind) + " " + n);
  // A short line gives no passes at all, since a partly filled count would yield a floor that is
  // too low.
  if (counts.size() < floor_model::kPassFields.size()) return std::nullopt;
  floor_model::TPasses passes{};
  // kPassFields lists pointers to members, so its order must be that of the numbers convert_passes
  // writes.
  for (size_t k = 0; k < floor_model::kPassFields.size(); ++k)
    passes.*floor_model::kPassFields[k] = std::atoi(counts[k].c_str());
  return passes;
}

// The digits of the text that are not fraction digits came out of the
// ring: the integer digits, up to the kind's digits, and at most 17 once
// the ring of quotients wrapped.
double TConversions::Floor(int kind, int i) const {
  return Floor(kind, i, floor_model::Floor);
}

double TConversions::FloorAfterDivisions(int kind, int i) const {
  return Floor(kind, i, floor_model::FloorAfterDivisions);
}

double TConversions::Floor(int kind, int i, TFloorModel model) const {
  std::optional<floor_model::TPasses> passes = Passes(kind, i);
  // 0 stands for an unknown floor; callers must not take it as a time.
  if (!passes) return 0;
  std::string n = std::to_string(i);
  std::string text = texts_.Text(
      kind == rkDouble ? "text " + n
                       : "text-kind " + std::to_string(kind) + " " + n);
  text = text.substr(0, text.find('E'));
  int digits = int(std::count_if(text.begin(), text.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }));
  // With 5 digits in the text and 3 fraction digits, 2 are charged to the ring. The clamp keeps
  // the number from going below zero or above the divisions made.
  int ring = std::clamp(digits - passes->FractionDigits, 0, passes->Divisions);
  return model(*passes, ring, latencies_);
}

// The order of the tests decides the reason given: a value held back by both steps is reported
// under the entry and layout.
TFloorReach TConversions::Reach(int kind, int i) const {
  double best = Rounds(kind, i), floor = Floor(kind, i);
  if (kChainFloorGoal.Met(best / floor)) return frMet;
  if (InfinityRounds(kind) > (kChainFloorGoal.Limit - 1) * floor)
    return frEntryAndLayout;
  double after = FloorAfterDivisions(kind, i);
  // With a limit of 1.25, a best of 60 ns misses a floor of 40 (1.5) but meets one of 50 (1.2), so
  // the wait accounts for the miss.
  if (after > floor && kChainFloorGoal.Met(best / after))
    return frHalfAfterDivisions;
  return frUnmet;
}

// After a failed run no ratio can earn a "yes". FloorRow adds its counts only to a plain "no", so
// this longer text reaches the table unchanged.
std::string TConversions::Verdict(double ratio, const TGoal& goal) const {
  if (status_ != 0)
    return "no: the timing ended with status " + std::to_string(status_);
  return YesNo(goal.Met(ratio));
}
