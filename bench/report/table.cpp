/*
 * Formats figures as cells and lays them out as a table or as wrapped prose. Row brings each row
 * to the heading's number of cells, and Print relies on that when it walks all rows by the
 * heading's columns.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::string Pad(const std::string& text, int width) {
  size_t size = std::abs(width);
  if (text.size() >= size) return text;
  std::string blanks(size - text.size(), ' ');
  // Pad("ab", 5) gives three blanks and then "ab"; with -5 the blanks follow.
  return width < 0 ? text + blanks : blanks + text;
}

std::string Fixed(double x, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 3) : "-"; }
std::string YesNo(bool yes) { return yes ? "yes" : "no"; }
std::string Micro(double ns) { return Fixed(ns / 1000, 1) + " us"; }
std::string Milli(double ns) { return Fixed(ns / 1e6, 2) + " ms"; }
std::string Nano(double ns) { return Fixed(ns, 1) + " ns"; }

void TTable::Row(Words cells) {
  cells.resize(rows_[0].size(), "-");
  rows_.push_back(cells);
}

// Two blanks between columns, none after the last; a rule under the
// heading.
void TTable::Print() const {
  // The widths need a pass over all rows before the first line can be printed.
  std::vector<size_t> widths(rows_[0].size());
  for (const Words& r : rows_) {
    for (size_t i = 0; i < r.size(); ++i)
      widths[i] = std::max(widths[i], r[i].size());
  }
  for (size_t k = 0; k < rows_.size(); ++k) {
    std::string line, rule;
    for (size_t i = 0; i < widths.size(); ++i) {
      bool last = i + 1 == widths.size();
      // A column whose widest cell has 6 characters is padded to 8, which makes the gap.
      line += last ? rows_[k][i] : Pad(rows_[k][i], -int(widths[i] + 2));
      rule += std::string(widths[i], '-') + (last ? "" : "  ");
    }
    std::puts(line.c_str());
    if (k == 0) std::puts(rule.c_str());
  }
}

Words Wrapped(const std::string& text) {
  Words lines;
  std::string line;
  for (const std::string& word : Split(text)) {
    // A line of 80 characters takes a word of 7 (88 in all), but one of 8 starts a new line. A
    // word longer than the limit gets a line to itself.
    if (!line.empty() && line.size() + 1 + word.size() > kProseWidth) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
