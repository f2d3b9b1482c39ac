// The path of a host tool as the build's configuration found it
// (cmake/host_tools.cmake), for the tests and the bench's tools alike.
#pragma once

#include <stdexcept>
#include <string>

namespace host_tools {

// The configured path; throws, naming the tool and its Debian package, when
// the configuration found none.
inline std::string ToolPath(const std::string& configured, const std::string& name,
                            const std::string& package) {
  if (configured.empty() || configured.ends_with("-NOTFOUND")) {
    throw std::runtime_error("no " + name +
                             " was found when the build was configured (Debian package " +
                             package + ")");
  }
  return configured;
}

}  // namespace host_tools
