#include "calls.h"

#include <cstring>
#include <map>
#include <regex>

#include "harness.h"

namespace harness {
namespace {

// The emulator's log of system calls ("PID name(a,b) = r") as strace
// writes the calls that the strace argument selects ("name(a, b) = r"):
// the calls' names, descriptors, counts, results and errors' names are the
// same, the other arguments are written in the emulator's own way. The
// signals' lines ("--- SIGFPE {...} ---") are strace's already.
std::vector<std::string> EmulatorCalls(const std::vector<std::string>& log,
                                       const std::string& strace) {
  static const std::regex call(R"(^\d+ (\w+)\((.*)$)");
  static const std::map<std::string, std::string> sets = {
      {"all", ""}, {"%memory", ",brk,mmap,mmap2,munmap,mremap,mprotect,madvise,"}};
  std::string wanted = strace.substr(strace.find('=') + 1);
  wanted = sets.contains(wanted) ? sets.at(wanted) : "," + wanted + ",";
  std::vector<std::string> calls;
  for (const std::string& line : log) {
    std::smatch m;
    if (line.starts_with("--- SIG")) calls.push_back(line);
    if (!std::regex_match(line, m, call)) continue;
    if (!wanted.empty() && wanted.find("," + m[1].str() + ",") == std::string::npos) continue;
    std::string rest = std::regex_replace(m[2].str(), std::regex(","), ", ");
    std::smatch error;
    if (std::regex_search(rest, error, std::regex("= -1 errno=(\\d+)"))) {
      const char* name = strerrorname_np(std::stoi(error[1]));
      rest.replace(error.position(0), error.length(0), "= -1 " + std::string(name ? name : "?"));
    }
    calls.push_back(m[1].str() + "(" + rest);
  }
  return calls;
}

}  // namespace

std::vector<std::string> TracedCalls(const std::string& trace_file,
                                     const std::string& strace) {
  std::vector<std::string> lines = ReadLines(trace_file);
  return Emulated() ? EmulatorCalls(lines, strace) : lines;
}

std::vector<Transfer> Transfers(const std::vector<std::string>& calls) {
  static const std::regex pattern(
      R"(^(read|write)\((\d+), .*, (\d+)\)\s+= (-?\d+))");
  std::vector<Transfer> transfers;
  for (const std::string& line : calls) {
    std::smatch m;
    if (!std::regex_search(line, m, pattern)) continue;
    transfers.push_back({m[1], std::stoi(m[2]), std::stol(m[3]),
                         std::stol(m[4])});
  }
  return transfers;
}

std::string Describe(const std::vector<Transfer>& transfers) {
  std::string text;
  for (const Transfer& t : transfers) {
    text += t.name + "(" + std::to_string(t.descriptor) + ", " +
            std::to_string(t.count) + ") = " + std::to_string(t.result) + "\n";
  }
  return text;
}

}  // namespace harness
