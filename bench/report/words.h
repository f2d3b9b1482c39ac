// Lines and their words, as the report handles its tools' output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

using Words = std::vector<std::string>;

// The words of a line, split at blanks.
inline Words Split(const std::string& line) {
  Words words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::string Joined(const Words& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}
