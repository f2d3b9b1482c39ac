// Reading what the tools wrote: whole files, and the keyed lines that the
// timers and the conversion drivers write.
#pragma once

#include <map>
#include <string>

#include "files.h"
#include "words.h"

// Whole files: their bytes, or their lines.
using host_files::ReadFile;
using host_files::ReadLines;

// A tool's output lines, by their first one, two and three words (the
// tools' keys, "format mix", "format-kind 2 9", ...): the rest of the words.
class TKeyed {
 public:
  explicit TKeyed(const std::string& path);

  bool Has(const std::string& key) const { return rest_.contains(key); }
  // The words after the key; none when there is no line for it.
  Words Fields(const std::string& key) const;
  // Field i of the line for key as a number; 0 when there is none.
  double Number(const std::string& key, size_t i) const;
  // The rest of the line for key, after the one blank that ends the key.
  std::string Text(const std::string& key) const;

 private:
  std::map<std::string, Words> rest_;
  std::map<std::string, std::string> raw_;  // the rest as it stands
};
