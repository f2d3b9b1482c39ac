/*
 * Files each line under its first one, two and three words, so a lookup needs no knowledge of the
 * key's length; of lines that share a key, the last one stays.
 */
#include "tool_output.h"

#include <cstdlib>

TKeyed::TKeyed(const std::string& path) {
  for (const std::string& line : ReadLines(path)) {
    Words w = Split(line);
    std::string key;
    size_t end = 0;
    for (size_t n = 1; n <= 3 && n <= w.size(); ++n) {
      key += (n > 1 ? " " : "") + w[n - 1];
      // The search goes on from the previous word's end, so a repeated word is not found at its
      // earlier place.
      end = line.find(w[n - 1], end) + w[n - 1].size();
      rest_[key] = Words(w.begin() + n, w.end());
      raw_[key] = end < line.size() ? line.substr(end + 1) : "";
    }
  }
}

Words TKeyed::Fields(const std::string& key) const {
  auto at = rest_.find(key);
  return at == rest_.end() ? Words() : at->second;
}

double TKeyed::Number(const std::string& key, size_t i) const {
  auto at = rest_.find(key);
  return at == rest_.end() || i >= at->second.size()
             ? 0
             : std::atof(at->second[i].c_str());
}

std::string TKeyed::Text(const std::string& key) const {
  auto at = raw_.find(key);
  return at == raw_.end() ? "" : at->second;
}
