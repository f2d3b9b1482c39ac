// The programs' wall time against their floors, and their peak resident
// memory, from the timer's runs.
#include <fstream>

#include "report.h"
#include "tool_output.h"

namespace {

// The timer's line for a label: runs median q1 q3 min maxrss hwm failures.
class TTimed {
 public:
  // The fields count from the word after the label: 0 is the number of runs, 1 the median, 7 the
  // failures. A label must be a single word, as the lines are split at blanks. Without a line for
  // the label, each figure reads 0.
  explicit TTimed(const std::string& path) : lines_(path) {}
  double Median(const std::string& l) const { return lines_.Number(l, 1); }
  double Maxrss(const std::string& l) const { return lines_.Number(l, 5); }
  double Hwm(const std::string& l) const { return lines_.Number(l, 6); }
  int Failures(const std::string& l) const { return int(lines_.Number(l, 7)); }

 private:
  TKeyed lines_;
};

// The commands, as label, input and program, run interleaved rounds times.
TTimed Time(const TBuild& build, const std::string& name, int rounds,
            const std::vector<Words>& commands) {
  // The name keeps the files of the two timings apart in the build directory.
  std::string list = build.Path(name + ".list"),
              out = build.Path(name + ".out");
  std::ofstream file(list);
  for (const Words& c : commands)
    file << c[0] << '\t' << c[1] << '\t' << c[2] << '\n';
  // Closing writes out the buffered list before the timer, a process of its own, opens it; the
  // destructor would do so after the timer had run.
  file.close();
  build.Run({build.Path("timer"), std::to_string(rounds), list}, "/dev/null",
            out);
  return TTimed(out);
}

// The verdict of a program against its floor: its runs must all end well
// and its output be the floor's.
std::string AgainstFloor(const TBuild& build, const TTimed& t,
                         const std::string& label, const std::string& program,
                         const std::string& floor, double ratio,
                         const TGoal& goal) {
  // This comes first because the timer leaves failed runs out of its times: a good median may rest
  // on the remaining runs alone.
  if (t.Failures(label) != 0)
    return "no: " + std::to_string(t.Failures(label)) + " runs failed";
  // The timer sends output to /dev/null, so both programs run once more here to compare what they
  // write. Both get empty input, which suits the programs passed in.
  if (build.OutputOf(program, "/dev/null") !=
      build.OutputOf(floor, "/dev/null")) {
    return "no: output differs from the floor's";
  }
  // With no times for either program the ratio is 0/0, a NaN, which fails Met's comparisons and
  // gives "no".
  return YesNo(goal.Met(ratio));
}

std::string KiB(double k) { return Fixed(k, 0) + " KiB"; }

const char* kMemoryReason =
    "nothing is allocated; shown beside the floor and the C library";

}  // namespace

void PerfectNumbers(const TBuild& build, int rounds, TReport& report) {
  std::string program = build.Program("perfect_numbers"),
              floor = build.Path("floor_perfect_numbers");
  // One timer run for both programs interleaves them, so a slow spell of the machine weighs on
  // both sides of the ratio.
  TTimed t = Time(build, "perfect", rounds,
                  {{"perfect_numbers", "/dev/null", program},
                   {"floor_perfect_numbers", "/dev/null", floor}});
  double p = t.Median("perfect_numbers"), f = t.Median("floor_perfect_numbers");
  report.Table.Row(
      {"perfect_numbers wall time (median of " + std::to_string(rounds) + ")",
       Milli(p), "floor " + Milli(f), Ratio(p, f), kPerfectNumbersGoal.Label(),
       AgainstFloor(build, t, "perfect_numbers", program, floor, p / f,
                    kPerfectNumbersGoal)});
  report.Memory.push_back(InformationRow(
      {"peak resident memory: perfect_numbers", KiB(t.Hwm("perfect_numbers"))},
      kMemoryReason));
}

void StartUp(const TBuild& build, int rounds, TReport& report) {
  std::string floor = build.Path("floor_pass_by_value"),
              start_up = build.Path("floor_pass_by_value_start_up"),
              libc = build.Path("pass_by_value_libc");
  // The C library's program is optional: without it, its command and memory row are left out and
  // its goal's row reads "not measured".
  bool with_libc = Executable(libc);
  const Words others = {"pass_by_reference", "sum_to_n", "linear_equation"};
  // The first word of each command is the key by which the figures are looked up below, so the two
  // must stay the same.
  std::vector<Words> commands = {
      {"pass_by_value", "/dev/null", build.Program("pass_by_value")},
      {"floor_pass_by_value", "/dev/null", floor},
      {"floor_pass_by_value_start_up", "/dev/null", start_up}};
  if (with_libc) commands.push_back({"pass_by_value_libc", "/dev/null", libc});
  for (const std::string& p : others)
    commands.push_back({p, build.InputOf(p), build.Program(p)});
  // All commands share one timer run, because the ratios below set the same few medians against
  // several others.
  TTimed t = Time(build, "startup", rounds, commands);

  TTable& table = report.Table;
  double v = t.Median("pass_by_value"), f = t.Median("floor_pass_by_value");
  double s = t.Median("floor_pass_by_value_start_up");
  // Both the ratio and the output check use the floor that does the start-up's work, not the bare
  // one.
  table.Row(
      {"pass_by_value start+exit (median of " + std::to_string(rounds) + ")",
       Micro(v), "floor with start-up " + Micro(s), Ratio(v, s),
       kStartUpGoal.Label(),
       AgainstFloor(build, t, "pass_by_value", build.Program("pass_by_value"),
                    start_up, v / s, kStartUpGoal)});
  // Floor against floor: medians of 52 us with the start-up and 50 us without would give 1.040, so
  // 4% for that work.
  report.Information({"floor with the runtime's start-up, its way", Micro(s),
                      "floor " + Micro(f), Ratio(s, f)},
                     "what the start-up's own work costs");
  report.Information(
      {"pass_by_value start+exit against the 4-call floor", Micro(v),
       "floor " + Micro(f), Ratio(v, f)},
      "the goal is against the floor that does the start-up's work");
  if (with_libc) {
    double c = t.Median("pass_by_value_libc");
    table.Row({"pass_by_value start+exit vs C library", Micro(v),
               "libc " + Micro(c), Ratio(v, c), kAgainstCLibraryGoal.Label(),
               YesNo(kAgainstCLibraryGoal.Met(v / c))});
  } else {
    // The row stays in the table with its goal, so that the gap is seen.
    table.Row({"pass_by_value start+exit vs C library", "not measured", "-",
               "-", kAgainstCLibraryGoal.Label(),
               "not measured: the 32-bit C library could not be linked (see "
               "bench.log)"});
  }
  for (const std::string& p : others) {
    std::string reason = "pass_by_value's start-up, with input and output of its own";
    // An information row has no verdict to carry failed runs, so they are added to its reason.
    if (t.Failures(p) != 0)
      reason += "; " + std::to_string(t.Failures(p)) + " runs failed";
    report.Information({p + " start+exit", Micro(t.Median(p)),
                        "floor with start-up " + Micro(s),
                        Ratio(t.Median(p), s)},
                       reason);
  }

  for (const std::string& p : build.Programs()) {
    // This timing has no line for perfect_numbers, whose peak would read 0 KiB here;
    // PerfectNumbers adds that row from its own timing.
    if (p == "perfect_numbers") continue;
    report.Memory.push_back(InformationRow(
        {"peak resident memory: " + p, KiB(t.Hwm(p)),
         "floor " + KiB(t.Hwm("floor_pass_by_value"))},
        kMemoryReason));
  }
  if (with_libc) {
    report.Memory.push_back(InformationRow(
        {"peak resident memory: pass_by_value_libc",
         KiB(t.Hwm("pass_by_value_libc"))},
        kMemoryReason));
  }
  // Maxrss is read for this explanation alone; the memory rows use Hwm.
  report.Details.push_back(
      "peak resident memory is VmHWM of the program's own address space at "
      "its exit; wait4's ru_maxrss reads " +
      KiB(t.Maxrss("pass_by_value")) + " for pass_by_value and " +
      KiB(t.Maxrss("floor_pass_by_value")) +
      " for its floor: the kernel carries the spawning timer's resident size "
      "into it across exec");
}
