// Laying out the report: its cells, the one table of figures, the lines of
// the details' tables and their prose.
#pragma once

#include <string>

#include "words.h"

// text in width: right-aligned, or left-aligned in -width (as printf's
// "%*s"); a longer text as it is.
std::string Pad(const std::string& text, int width);

// The cells' numbers.
std::string Fixed(double x, int decimals);
std::string Ratio(double a, double b);  // a / b to 3 decimals; "-" for b 0
std::string YesNo(bool yes);
std::string Micro(double ns);
std::string Milli(double ns);
std::string Nano(double ns);

// The table of figures: a heading, then rows of as many cells, each
// column as wide as its widest cell.
class TTable {
 public:
  explicit TTable(Words heading) : rows_{std::move(heading)} {}

  // A row; the cells that it lacks are "-".
  void Row(Words cells);
  void Print() const;

 private:
  std::vector<Words> rows_;
};

// A line of a details table: each cell in its column's width (as Pad
// takes it), a cell beyond the widths as it is.
template <size_t N>
std::string DetailLine(const int (&widths)[N], const Words& cells) {
  std::string line = " ";
  for (size_t k = 0; k < cells.size(); ++k)
    line += " " + (k < N ? Pad(cells[k], widths[k]) : cells[k]);
  return line;
}

// A paragraph of the details in lines of at most kProseWidth characters,
// broken between words.
constexpr size_t kProseWidth = 88;
Words Wrapped(const std::string& text);
