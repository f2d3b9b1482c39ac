// What the build's configuration tells the harness: how the i386
// executables run, where they and the host tools are, and the programs'
// names.
#include <algorithm>
#include <stdexcept>

#include "harness.h"

namespace harness {

bool Emulated() { return I386_RUNS_EMULATED; }

std::string ToolPath(const std::string& configured, const std::string& name,
                     const std::string& package) {
  if (configured.empty() || configured.ends_with("-NOTFOUND")) {
    throw std::runtime_error("no " + name +
                             " was found when the build was configured (Debian package " +
                             package + ")");
  }
  return configured;
}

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
