// Whole files, read at once, for the tests and the bench's tools alike.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace host_files {

// The file's bytes, all of them; none for a file that cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The file's lines, without their line ends.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace host_files
