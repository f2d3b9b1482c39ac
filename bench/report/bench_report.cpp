// The benchmarks' measurements, statistics, floors and verdicts: runs the
// timers and tools that bench/run has built, and prints one table, then the
// details.
//   bench_report BUILD [--quick]
// BUILD is the bench's build directory (build-bench), and the working
// directory the source tree. The sample counts can be set with
// STARTUP_ROUNDS, PERFECT_ROUNDS, CONVERT_PAIRS and CONVERT_KIND_PAIRS
// (pairs of batches for each figure of the conversions, and for each of
// their figures by kind); --quick takes fewer, for trying it out.
// The host library's conversions are timed twice beside the runtime's: the
// x86-64 library's is the goals' peer, since it is the faster, and the
// i386 library's (convert_host_i386, where the 32-bit C++ library could be
// linked) is shown beside it.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "report.h"
#include "tool_output.h"

namespace {

int Count(const char* variable, int normal, int quick, bool is_quick) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0 ? std::atoi(value)
         : is_quick                      ? quick
                                         : normal;
}

// The revision measured, the time, the machine and its load.
std::string Heading(const TBuild& build) {
  std::string revision = build.Path("revision.txt");
  build.Run({"git", "rev-parse", "--short", "HEAD"}, "/dev/null", revision);
  std::string head = ReadFile(revision);
  head = head.substr(0, head.find('\n'));
  if (build.Run({"git", "diff", "--quiet", "HEAD", "--", "runtime",
                 "programs"}) != 0) {
    head += " with uncommitted changes";
  }
  char when[64];
  std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  Words load = Split(ReadFile("/proc/loadavg"));
  load.resize(std::max<size_t>(load.size(), 3), "?");
  std::string model;
  for (const std::string& line : ReadLines("/proc/cpuinfo")) {
    if (line.starts_with("model name")) {
      model = line.substr(line.find(": ") + 2);
      break;
    }
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  return "bench/run: " + head + ", " + when + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores (run on " +
         std::to_string(CPU_COUNT(&allowed)) + "), load " + load[0] + " " +
         load[1] + " " + load[2] + ", " + model;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--quick") ||
      argc > 3) {
    std::fprintf(stderr, "usage: bench_report BUILD [--quick]\n");
    return 2;
  }
  TBuild build(argv[1]);
  bool quick = argc == 3;
  int startup_rounds = Count("STARTUP_ROUNDS", 2000, 200, quick);
  int perfect_rounds = Count("PERFECT_ROUNDS", 31, 5, quick);
  int convert_pairs = Count("CONVERT_PAIRS", 21, 3, quick);
  int convert_kind_pairs = Count("CONVERT_KIND_PAIRS", 11, 3, quick);

  mkdir(build.Path("inputs").c_str(), 0755);
  std::ofstream(build.Path("inputs/sum_to_n")) << "10\n";
  std::ofstream(build.Path("inputs/linear_equation")) << "2\n-5\n";
  std::ofstream(build.Path("inputs/bad_number")) << "abc\n";

  TReport report;
  PerfectNumbers(build, perfect_rounds, report);
  StartUp(build, startup_rounds, report);
  SystemCalls(build, report);
  SizesAndInstructions(build, report);
  for (const Words& row : report.Memory) report.Table.Row(row);
  UnderEmulator(build, report);
  Conversions(build, convert_pairs, convert_kind_pairs, report);

  std::printf("%s\n", Heading(build).c_str());
  std::printf(
      "wall time: spawn to reaped, medians, commands interleaved in rounds of "
      "shuffled order; "
      "peak resident memory: VmHWM at exit\n\n");
  report.Table.Print();
  std::printf("\ndetails\n");
  for (const std::string& d : report.Details) std::puts(d.c_str());
  return 0;
}
