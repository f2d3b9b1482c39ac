// The runtime's real conversions, timed against the host library's by
// pair_timer, and their floors: what the conversion drivers wrote, read
// once for the rows (conversion_rows.cpp) and the details
// (conversion_details.cpp).
#pragma once

#include <optional>
#include <string>

#include "floor_model.h"
#include "report.h"
#include "tool_output.h"

// Where a value stands against the goal for its floor in a kind: met, out
// of reach by the entry and the layout alone (an infinity's whole
// conversion takes more than the goal leaves beside the floor), met
// against the chains that the half's wait for the divisions' count makes
// (its scale is a power of ten of the digits that the integer digits
// leave), or not met.
enum TFloorReach { frMet, frEntryAndLayout, frHalfAfterDivisions, frUnmet };

// Runs the drivers and the timer, pairs pairs of batches for each figure
// and kind_pairs for each figure by kind; the worst status they ended with.
int RunConversions(const TBuild& build, int pairs, int kind_pairs);

class TConversions {
 public:
  // What the drivers and the timer wrote into the build directory, and
  // the worst status they ended with (RunConversions).
  TConversions(const TBuild& build, int status);

  int Count() const { return count_; }  // values in the mix
  int Hosts() const { return hosts_; }  // 1, or 2 with the i386 library's
  bool Learner(int i) const;            // in the learners' range
  std::string Token(int i) const;
  // The host's reading of value i: "learner|beyond", "double|extended".
  Words Held(int i) const;

  // pair_timer's figure for key: side 0 the runtime, 1 and 2 the hosts;
  // nanoseconds per call, the median of the batches or the best.
  double Median(const std::string& key, int side) const;
  double Best(const std::string& key, int side) const;
  // The median of the pairs' ratios, runtime to host, and as a cell ("-"
  // for a host not timed).
  double PairRatio(const std::string& key, int host) const;
  std::string HostRatio(const std::string& key, int host) const;
  // Value i's best in kind's latencies' rounds, and an infinity's (the
  // entry and the layout alone), in nanoseconds.
  double Rounds(int kind, int i) const;
  double InfinityRounds(int kind) const;
  // The chain's best in the latencies' rounds (a latency, or a pass of a
  // kind of digit), and their number.
  double Latency(const char* chain) const;  // nanoseconds
  int LatencyRounds() const;
  const floor_model::TLatencies& Latencies() const { return latencies_; }

  // The passes of value i in kind, and the floor that they give (0
  // without them); the double kind's for every value of the mix, the
  // others' for the learners' values.
  std::optional<floor_model::TPasses> Passes(int kind, int i) const;
  double Floor(int kind, int i) const;
  // The floor where the half waits for the divisions (FloorAfterDivisions).
  double FloorAfterDivisions(int kind, int i) const;
  TFloorReach Reach(int kind, int i) const;


  // The runtime's texts (convert_bench) and the host's (convert_host).
  std::string Text(const std::string& key) const { return texts_.Text(key); }
  std::string HostText(const std::string& key) const {
    return host_.Text(key);
  }

  // A goal's verdict on a ratio, "no" whatever it is when a driver or the
  // timer failed; and that failure for the details.
  std::string Verdict(double ratio, const TGoal& goal) const;
  int Status() const { return status_; }

 private:
  typedef double (*TFloorModel)(const floor_model::TPasses&, int,
                                const floor_model::TLatencies&);
  double Floor(int kind, int i, TFloorModel model) const;

  TKeyed texts_, host_, passes_, pairs_;
  int hosts_;
  floor_model::TLatencies latencies_;  // nanoseconds
  int count_;
  int status_;
};
