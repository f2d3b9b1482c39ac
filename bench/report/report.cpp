/*
 * Turns goals, prose and information into the cells and lines of the report.
 */
#include "report.h"

std::string TGoal::Label(const char* suffix) const {
  // 1.02 gives "<= 1.02", and 12288 with its unit "<= 12288 B".
  return "<= " + Fixed(Limit, Limit >= 100 ? 0 : 2) + Unit + suffix;
}

void TReport::Paragraph(const std::string& text) {
  for (const std::string& line : Wrapped(text)) Details.push_back(line);
}

Words InformationRow(Words cells, const std::string& reason,
                     const std::string& i386) {
  // Exactly four cells put "information" under the goal heading.
  cells.resize(4, "-");
  cells.insert(cells.end(), {"information", reason, i386});
  return cells;
}

void TReport::Information(Words cells, const std::string& reason,
                          const std::string& i386) {
  Table.Row(InformationRow(std::move(cells), reason, i386));
}
