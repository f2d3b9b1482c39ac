// What the build's configuration tells the harness: how the i386
// executables run, where they are, and the programs' names.
#include <algorithm>

#include "harness.h"

namespace harness {

bool Emulated() { return I386_RUNS_EMULATED; }

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names;
  std::string list = PROGRAM_NAMES;  // a blank between names
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = std::min(list.find(' ', start), list.size());
    names.push_back(list.substr(start, end - start));
  }
  return names;
}

std::string ProgramPath(const std::string& name) {
  return std::string(BUILD_ROOT) + "/programs/" + name;
}

std::string DriverPath(const std::string& name) {
  return std::string(BUILD_ROOT) + "/tests/" + name;
}

}  // namespace harness
