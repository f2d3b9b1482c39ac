// The run-time error reports in a program's output: read back, and written
// as a program writes them.
#include <cstdio>

#include "harness.h"

namespace harness {

// Only the first "Runtime error " is tried; if no number and address follow it, the report returns
// with offset set but found not.
Report ParseReport(const std::string& out) {
  Report report;
  size_t at = out.find("Runtime error ");
  if (at == std::string::npos) return report;
  report.offset = at;
  unsigned address = 0;
  int number = 0;
  if (sscanf(out.c_str() + at, "Runtime error %d at $%8x", &number, &address) != 2) {
    return report;
  }
  report.found = true;
  report.number = number;
  report.address = address;
  size_t line = out.find('\n', at);
  // line stays on the newline before the candidate, so "  $" fills line + 1 to line + 3 and the
  // digits start at line + 4.
  while (line != std::string::npos && out.compare(line + 1, 3, "  $") == 0) {
    report.backtrace.push_back(
        static_cast<uint32_t>(std::stoul(out.substr(line + 4, 8), nullptr, 16)));
    line = out.find('\n', line + 1);
  }
  // line is now the newline ending the last address, or the heading if no address followed.
  report.ends_with_empty_line =
      line != std::string::npos && line + 1 < out.size() && out[line + 1] == '\n';
  return report;
}

std::string Hex8(uint32_t value) {
  // Eight digits and the terminating null.
  char text[9];
  snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string ReportText(int number, const std::vector<uint32_t>& backtrace) {
  // The heading repeats the first backtrace address, so an empty backtrace makes at() throw.
  std::string text = "Runtime error " + std::to_string(number) + " at $" +
                     Hex8(backtrace.at(0)) + "\n";
  for (uint32_t address : backtrace) text += "  $" + Hex8(address) + "\n";
  return text + "\n";
}

}  // namespace harness
