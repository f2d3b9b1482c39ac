// Each program's system calls under strace: its start-up's, then its input
// and output, and no call more.
#include "report.h"
#include "start_up_calls.h"
#include "tool_output.h"

namespace {

// After the start-up, each call as strace's line for it begins.
const Words kNormalEnd = {"read(0, ", "write(1, ", "exit_group(0)"};
const Words kReportEnd = {"read(0, ", "ioctl(1, TCGETS, ", "write(1, ",
                          "write(1, ", "exit_group("};

// strace's lines for the calls after execve, without the pid.
Words TracedCalls(const TBuild& build, const std::string& program,
                  const std::string& input) {
  std::string trace = build.Path("trace.out");
  build.Run({"strace", "-f", "-o", trace, program}, input);
  Words calls;
  for (std::string line : ReadLines(trace)) {
    size_t at = line.find_first_not_of("0123456789 ");
    line = line.substr(at == std::string::npos ? line.size() : at);
    if (line.empty() || line.starts_with("execve(") ||
        line.starts_with("+++") || line.starts_with("---")) {
      continue;
    }
    calls.push_back(line);
  }
  return calls;
}

// Whether each call begins as expected, and no call more or less.
bool SameCalls(const Words& measured, const Words& expected) {
  if (measured.size() != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!measured[i].starts_with(expected[i])) return false;
  }
  return true;
}

void CheckCalls(const TBuild& build, const std::string& label,
                const std::string& program, const std::string& input,
                const Words& end, TReport& report) {
  Words expected = kStartUpCalls;
  expected.insert(expected.end(), end.begin(), end.end());
  Words measured = TracedCalls(build, program, input);
  std::string met = "yes";
  if (!SameCalls(measured, expected)) {
    met = "no: the sequence differs";
    report.Details.push_back("system calls of " + label + ": expected " +
                             Joined(expected));
    report.Details.push_back("  measured " + Joined(measured));
  }
  report.Table.Row({"system calls: " + label, std::to_string(measured.size()),
                    "expected " + std::to_string(expected.size()),
                    Ratio(measured.size(), expected.size()), "no call more",
                    met});
}

}  // namespace

void SystemCalls(const TBuild& build, TReport& report) {
  for (const std::string& p : build.Programs())
    CheckCalls(build, p, build.Program(p), build.InputOf(p), kNormalEnd,
               report);
  CheckCalls(build, "sum_to_n, report of 106", build.Program("sum_to_n"),
             build.Path("inputs/bad_number"), kReportEnd, report);
}
