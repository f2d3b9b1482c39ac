#include "report.h"

std::string TGoal::Label(const char* suffix) const {
  return "<= " + Fixed(Limit, Limit >= 100 ? 0 : 2) + Unit + suffix;
}

void TReport::Paragraph(const std::string& text) {
  for (const std::string& line : Wrapped(text)) Details.push_back(line);
}
