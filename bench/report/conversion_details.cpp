// The details of the conversions: the latencies, each value's figures and
// floor, and each kind's.
#include "conversion_details.h"

// Pushes onto Details in the order a reader needs, since main prints them front to back: the
// latencies, the notes on how to read the figures, the heading, then a row for each value. All
// figures here are for the double kind; KindDetails does the same by kind.
void ValueDetails(const TConversions& c, TReport& report) {
  // The division, multiplication, addition and round-to-integer latencies also go into the floor
  // through latencies_; the store-and-load latency is not among those and is only shown.
  report.Details.push_back(
      "x87 latencies, best of the " + std::to_string(c.LatencyRounds()) +
      " rounds measured between the figures, less an empty round's best: "
      "division " +
      Fixed(c.Latency("div"), 3) + " ns, multiplication " +
      Fixed(c.Latency("mul"), 3) + " ns, addition " +
      Fixed(c.Latency("add"), 3) + " ns, round to integer " +
      Fixed(c.Latency("rndint"), 3) + " ns, store as integer and load back " +
      Fixed(c.Latency("store"), 3) + " ns");
  report.Paragraph(
      "each kind of digit, a pass of its bare chain as FormatReal's compiled "
      "steps make it (bench/digit_chains.h), in the same rounds: a fraction "
      "digit after one that rounded down " +
      Fixed(c.Latency("fraction-digit"), 3) + " ns, after one that rounded up " +
      Fixed(c.Latency("rounded-up-digit"), 3) +
      " ns, after one that rounded up to 2, 4 or 8 " +
      Fixed(c.Latency("lowered-digit"), 3) +
      " ns, a digit out of the ring of quotients " +
      Fixed(c.Latency("ring-digit"), 3) +
      " ns; the floor charges a digit after a rounding up to another integer "
      "as one after a rounding down, since the passes do not tell them "
      "apart.");
  report.Paragraph(
      "FormatReal / floor is judged on FormatReal's best against the floor, "
      "itself from each latency's best; FormatReal is timed for it as the "
      "latencies are, in the same rounds (best/floor); med/floor, from the "
      "median of the pairs' batches, is for information.");
  report.Paragraph(
      "conversions per value, median ns per call of the pairs of batches, "
      "runtime against the host libraries (ratios: the median of the pairs' "
      "ratios; x86-64, and i386 after the /; goal for FormatReal and "
      "ParseReal: x86-64 ratio <= 1.00 in the learners' range, 0 and 1E-20 "
      "to 1E20 in magnitude), and FormatReal against the floor of its "
      "chains:");
  // Widths go by position: 13 of them for 14 cells, the last cell, passes, having none. A new
  // column needs its place here, in the heading row and in the value row alike. Text columns have
  // negative widths, figures positive ones.
  const int w[] = {-24, -8, -8, 10, 10, 13, -4, 10, 10, 13, 10, 10, 9};
  auto row = [&](const Words& cells) {
    report.Details.push_back(DetailLine(w, cells));
  };
  row({"value", "held", "range", "FormatReal", "snprintf", "ratio", "met",
       "ParseReal", "strtold", "ratio", "floor", "best/floor", "med/floor",
       "passes"});
  for (int i = 0; i < c.Count(); ++i) {
    // The keys under which the timer wrote this value's figures: value 3 is "format 3" and "parse
    // 3". In the calls below, side 0 is the runtime, 1 the x86-64 library and 2 the i386 one.
    std::string n = std::to_string(i), f = "format " + n, p = "parse " + n;
    // The first word is the range and the second the type held, the reverse of the columns' order,
    // hence held[1] before held[0]. Either shows "?" when its word is absent.
    Words held = c.Held(i);
    // This is 0 when the value has no usable passes line, the same case in which the last cell
    // shows "?".
    double floor = c.Floor(rkDouble, i);
    std::optional<floor_model::TPasses> passes = c.Passes(rkDouble, i);
    // The verdict comes from the x86-64 pair ratio alone, and only for learners' values; others
    // show "-", as no goal applies to them. Of the two floor ratios, the first takes the best of
    // the latencies' rounds, the second the median of the pairs' batches.
    row({c.Token(i), held.size() > 1 ? held[1] : "?",
         held.empty() ? "?" : held[0], Nano(c.Median(f, 0)),
         Nano(c.Median(f, 1)), c.HostRatio(f, 1) + "/" + c.HostRatio(f, 2),
         c.Learner(i) ? YesNo(kConversionGoal.Met(c.PairRatio(f, 1))) : "-",
         Nano(c.Median(p, 0)), Nano(c.Median(p, 1)),
         c.HostRatio(p, 1) + "/" + c.HostRatio(p, 2), Nano(floor),
         Ratio(c.Rounds(rkDouble, i), floor), Ratio(c.Median(f, 0), floor),
         passes ? std::to_string(passes->Divisions) + " " +
                      std::to_string(passes->LeadingZeros) + " " +
                      std::to_string(passes->FractionDigits)
                : "?"});
  }
}

// A value's best against its floor in a kind, and the goal's verdict: for
// a value above it, how much of its time lies outside the chains (the
// entry, the digits' bookkeeping, the layout) and how much less it would
// need to meet the goal; or, where a step stands in the way, which and by
// how much: the entry and the layout alone (an infinity's whole
// conversion) taking more than the goal leaves beside the floor, or the
// half waiting for the divisions' count (after), within the goal of the
// floor that this gives.
std::string FloorVerdict(const TConversions& c, int kind, int i) {
  double best = c.Rounds(kind, i), floor = c.Floor(kind, i);
  // Floor gives 0 when the passes are unknown. This return must come before Reach, which divides
  // by the floor.
  if (floor <= 0) return "?";
  std::string outside = Fixed(best - floor, 1) + " ns outside the chains";
  // Reach makes the decision and each case only explains it with the same quantities, so a change
  // to a condition there needs the matching change in the figures here.
  switch (c.Reach(kind, i)) {
    case frMet:
      return "yes";
    case frEntryAndLayout: {
      // The goal leaves (Limit - 1) * floor for everything outside the chains. Were the limit 1.25
      // and the floor 40 ns, that would be 10 ns, and an infinity taking 12 ns would be reported
      // as 2.0 ns beyond the goal. Reach tested the same difference, so it is above zero here.
      double fixed = c.InfinityRounds(kind);
      return "no: entry and layout " + Fixed(fixed, 1) + " ns, " +
             Fixed(fixed - (kChainFloorGoal.Limit - 1) * floor, 1) +
             " ns beyond the goal; " + outside;
    }
    // Shows how much longer the chain gets when the half waits, and the best against that longer
    // chain, a ratio that Reach has found to be within the goal.
    case frHalfAfterDivisions: {
      double after = c.FloorAfterDivisions(kind, i);
      return "no: the half waits for the divisions, +" +
             Fixed(after - floor, 1) + " ns of chain, then " +
             Fixed(best / after, 3);
    }
    case frUnmet:
      break;
  }
  // No single step explains the excess, so the whole of it is given. Were the limit 1.25, the
  // floor 40 ns and the best 60 ns, 20.0 ns would lie outside the chains and 10.0 ns would be too
  // many.
  return "no: " + outside + ", " +
         Fixed(best - kChainFloorGoal.Limit * floor, 1) + " ns too many";
}

// Two tables: the learners' values once for each kind, with verdicts, then the texts and parsed
// bits of all the values in the double kind.
void KindDetails(const TConversions& c, TReport& report) {
  // Joins one figure per kind, in kind order, with a comma before each but the first, for use
  // inside the paragraph below.
  std::string infinities;
  for (int kind = 0; kind < kRealKindCount; ++kind)
    infinities += (kind ? ", " : "") + Fixed(c.InfinityRounds(kind), 1);
  report.Paragraph(
      "FormatReal by kind in the learners' range, median ns per call of the "
      "pairs, against snprintf with as many digits after the point as "
      "FormatReal's text of that kind and value (kinds 0 single, 1 double, 2 "
      "extended; ratios as above); the value's floor in that kind, "
      "FormatReal's best in the latencies' rounds against it with the goal's "
      "verdict (" +
      kChainFloorGoal.Label() +
      "): for a value above it the nanoseconds outside the chains and those "
      "too many, or, where the entry and the layout alone (an infinity's "
      "whole conversion, in the kinds " + infinities +
      " ns) take more than the goal leaves beside the floor, by how much, or, "
      "where the half's wait for the divisions' count (its scale is a power "
      "of ten of the digits that the integer digits leave) makes the chains "
      "longer and the value meets the goal against those, by how much; and "
      "snprintf's best batch against the floor:");
  // Ten widths for eleven cells; the texts come last because they have no width. The verdict's 72
  // leaves room for FloorVerdict's sentences.
  const int w[] = {-4, -24, 10, 10, 13, -4, 10, 10, -72, 14};
  auto row = [&](const Words& cells) {
    report.Details.push_back(DetailLine(w, cells));
  };
  row({"kind", "value", "FormatReal", "snprintf", "ratio", "met", "floor",
       "best/floor", "verdict", "snprintf/floor",
       "texts (FormatReal | snprintf)"});
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    for (int i = 0; i < c.Count(); ++i) {
      if (!c.Learner(i)) continue;
      // Kind 1 and value 4 give "1 4", which completes both the timing key "format-kind 1 4" and
      // the key "text-kind 1 4" of the texts, so a row's times and texts belong to the same
      // conversion.
      std::string at = std::to_string(kind) + " " + std::to_string(i),
                  key = "format-kind " + at;
      double floor = c.Floor(kind, i), best = c.Rounds(kind, i);
      // The last ratio takes snprintf's best batch, not its median, because the floor is itself
      // built from bests.
      row({std::to_string(kind), c.Token(i), Nano(c.Median(key, 0)),
           Nano(c.Median(key, 1)),
           c.HostRatio(key, 1) + "/" + c.HostRatio(key, 2),
           YesNo(kConversionGoal.Met(c.PairRatio(key, 1))), Nano(floor),
           Ratio(best, floor),
           FloorVerdict(c, kind, i),
           Ratio(c.Best(key, 1), floor),
           "\"" + c.Text("text-kind " + at) + "\" | " +
               c.HostText("text-kind " + at)});
    }
  }
  report.Details.push_back(
      "texts (FormatReal double kind | snprintf %.14Le) and parsed bits "
      "(ParseReal | strtold):");
  // No Learner test here: values beyond the range are listed too. The quotes make any blanks in
  // FormatReal's text visible, and equal bits on both sides of the bar mean that ParseReal and
  // strtold agree.
  for (int i = 0; i < c.Count(); ++i) {
    std::string n = std::to_string(i);
    report.Details.push_back(
        "  " + Pad("\"" + c.Text("text " + n) + "\"", -26) + "| " +
        Pad(c.HostText("text " + n), -24) + "  " +
        Pad(c.Text("bits " + n), -20) + " | " + c.HostText("bits " + n));
  }
}
