// The bench's report: each area measured adds its rows to the table and
// its lines to the details; bench_report.cpp runs the areas in the order of
// the table and prints it.
#pragma once

#include <string>

#include "processes.h"
#include "table.h"
#include "words.h"

// Each goal once: a figure meets it when its ratio (or size) is at most
// the limit.
struct TGoal {
  double Limit;
  const char* Unit;  // after the limit in the table

  bool Met(double value) const { return value > 0 && value <= Limit; }
  std::string Label(const char* suffix = "") const;
};

constexpr TGoal kPerfectNumbersGoal = {1.02, ""};  // wall time / floor
constexpr TGoal kStartUpGoal = {1.05, ""};         // / floor with start-up
constexpr TGoal kAgainstCLibraryGoal = {0.6, ""};  // / C-library program
constexpr TGoal kLongLoopsGoal = {1.20, ""};       // best / floor
constexpr TGoal kChainFloorGoal = {1.50, ""};      // learners' best / floor
constexpr TGoal kConversionGoal = {1.00, ""};      // runtime / host library
constexpr TGoal kSizeGoal = {12288, " B"};         // bytes

// Every row is a goal with its verdict, or information with the reason why
// it has no goal.
struct TReport {
  TTable Table{{"figure", "measured", "floor/reference", "ratio", "goal",
                "verdict, or why information", "i386 C library"}};
  std::vector<Words> Memory;  // rows that follow the sizes
  Words Details;

  // A row of information: figure, measured, reference and ratio (cells
  // that it lacks are "-"), the reason, and the i386 library's figure.
  void Information(Words cells, const std::string& reason,
                   const std::string& i386 = "-");
  // A paragraph of prose, in lines of the details' width.
  void Paragraph(const std::string& text);
};

// The same for a row kept for later (the memory rows).
Words InformationRow(Words cells, const std::string& reason,
                     const std::string& i386 = "-");

// The areas, each in its own file.
void PerfectNumbers(const TBuild& build, int rounds, TReport& report);
void StartUp(const TBuild& build, int rounds, TReport& report);
void SystemCalls(const TBuild& build, TReport& report);
void SizesAndInstructions(const TBuild& build, TReport& report);
void UnderEmulator(const TBuild& build, TReport& report);
void Conversions(const TBuild& build, int pairs, int kind_pairs,
                 TReport& report);
