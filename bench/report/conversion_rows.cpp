// The runtime's real conversions in the table: the timed figures against
// the host library, and FormatReal against the floor of its chains.
#include <algorithm>

#include "conversion_details.h"

namespace {

// The values of the mix beyond the learners' range: how many, and the
// share of the mix's time that they take, from their own figures.
struct TBeyond {
  int Count = 0;
  double Share = 0;
};

TBeyond Beyond(const TConversions& c, const std::string& prefix) {
  TBeyond beyond;
  double all = 0, time = 0;
  for (int i = 0; i < c.Count(); ++i) {
    double t = c.Median(prefix + std::to_string(i), 0);
    all += t;
    if (c.Learner(i)) continue;
    time += t;
    ++beyond.Count;
  }
  beyond.Share = all > 0 ? time / all : 0;
  return beyond;
}

// The whole mix, values far beyond the learners' range included, which
// take most of its time: information, the goals being the learners'.
void MixRows(const TConversions& c, TReport& report) {
  for (bool format : {true, false}) {
    std::string key = format ? "format mix" : "parse mix";
    TBeyond beyond = Beyond(c, format ? "format " : "parse ");
    std::string why =
        std::to_string(beyond.Count) + " values beyond the learners' range take " +
        Fixed(100 * beyond.Share, 0) + "% of it, " +
        (format ? "at their chain floor (the long loops' row)"
                : "their powers of ten made by repeated products");
    report.Information(
        {std::string(format ? "FormatReal" : "ParseReal") + " per call (mix of " +
             std::to_string(c.Count()) + ", in rotation)",
         Nano(c.Median(key, 0)),
         std::string(format ? "snprintf " : "strtold ") + Nano(c.Median(key, 1)),
         Fixed(c.PairRatio(key, 1), 3)},
        why, c.HostRatio(key, 2));
  }
}

void RotationRows(const TConversions& c, TTable& table) {
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    std::string key = "format-rotation " + std::to_string(kind);
    table.Row({"FormatReal kind " + std::to_string(kind) +
                   ", learners' values in rotation",
               Nano(c.Median(key, 0)), "snprintf " + Nano(c.Median(key, 1)),
               Fixed(c.PairRatio(key, 1), 3), kConversionGoal.Label(),
               c.Verdict(c.PairRatio(key, 1), kConversionGoal),
               c.HostRatio(key, 2)});
  }
  std::string key = "parse-rotation";
  table.Row({"ParseReal, learners' tokens in rotation", Nano(c.Median(key, 0)),
             "strtold " + Nano(c.Median(key, 1)),
             Fixed(c.PairRatio(key, 1), 3), kConversionGoal.Label(),
             c.Verdict(c.PairRatio(key, 1), kConversionGoal),
             c.HostRatio(key, 2)});
}

// FormatReal's best in the latencies' rounds against the floor decides:
// both are bests of as many rounds of like length; the median's ratio
// (double kind) is shown beside it. The values of the kind are the
// learners' when tokens is empty; the goal holds for each.
void FloorRow(const TConversions& c, int kind, const std::string& title,
              const TGoal& goal, const Words& tokens, TTable& table) {
  double worst = 0, low_best = 1e300;
  std::string worst_token;
  int count = 0, unmet = 0, by_steps = 0;
  for (int i = 0; i < c.Count(); ++i) {
    bool chosen = tokens.empty() ? c.Learner(i)
                                 : std::find(tokens.begin(), tokens.end(),
                                             c.Token(i)) != tokens.end();
    if (!chosen) continue;
    ++count;
    double best = c.Rounds(kind, i) / c.Floor(kind, i);
    if (best > worst) worst = best, worst_token = c.Token(i);
    low_best = std::min(low_best, best);
    unmet += !goal.Met(best);
    TFloorReach reach = tokens.empty() ? c.Reach(kind, i) : frMet;
    by_steps += reach == frEntryAndLayout || reach == frHalfAfterDivisions;
  }
  std::string verdict = c.Verdict(worst, goal);
  if (verdict == "no" && unmet > 0) {
    verdict = "no: " + std::to_string(unmet) + " of " + std::to_string(count) +
              " above, " + std::to_string(by_steps) +
              " of them held back by a step (details)";
  }
  table.Row({title + " (" + std::to_string(count) + " values)",
             "worst " + worst_token, "floor of its chains",
             "best " + Fixed(low_best, 3) + " to " + Fixed(worst, 3),
             goal.Label(" each, best"), verdict});
}

// The worst of the pairs' ratios over the learners' values for the figures
// "PREFIX I"; and the i386 library's worst beside it.
void LearnerRow(const TConversions& c, const std::string& title,
                const std::string& prefix, TTable& table) {
  double worst = 0, worst_i386 = 0;
  std::string worst_token;
  int count = 0;
  for (int i = 0; i < c.Count(); ++i) {
    if (!c.Learner(i)) continue;
    ++count;
    std::string key = prefix + std::to_string(i);
    if (c.PairRatio(key, 1) > worst)
      worst = c.PairRatio(key, 1), worst_token = c.Token(i);
    if (c.Hosts() > 1) worst_i386 = std::max(worst_i386, c.PairRatio(key, 2));
  }
  table.Row({title + " (" + std::to_string(count) + " values)",
             "worst " + worst_token, "-", Fixed(worst, 3),
             kConversionGoal.Label(" each"), c.Verdict(worst, kConversionGoal),
             c.Hosts() > 1 ? "worst " + Fixed(worst_i386, 3) : "-"});
}

}  // namespace

void Conversions(const TBuild& build, int pairs, int kind_pairs,
                 TReport& report) {
  TConversions c(build, RunConversions(build, pairs, kind_pairs));
  TTable& table = report.Table;
  MixRows(c, report);
  RotationRows(c, table);
  FloorRow(c, rkDouble, "FormatReal / floor, loops that run long",
           kLongLoopsGoal, {"1e300", "4.9406564584124654E-324", "1e4930"},
           table);
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    FloorRow(c, kind,
             "FormatReal kind " + std::to_string(kind) +
                 " / floor, learners' range",
             kChainFloorGoal, {}, table);
  }
  LearnerRow(c, "FormatReal per value, learners' range", "format ", table);
  LearnerRow(c, "ParseReal per token, learners' range", "parse ", table);
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    LearnerRow(c,
               "FormatReal kind " + std::to_string(kind) +
                   " per value, learners' range",
               "format-kind " + std::to_string(kind) + " ", table);
  }
  ValueDetails(c, report);
  KindDetails(c, report);
  if (c.Status() != 0) {
    report.Details.push_back("the conversions' timing ended with status " +
                             std::to_string(c.Status()) + " (see bench.log)");
  }
}
