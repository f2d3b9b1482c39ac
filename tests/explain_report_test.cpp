// tools/explain_report, run from the checkout as a learner runs it: each
// address of a report gets its routine and source line, the first one the
// line of the check after the failed operation or of the instruction where
// a trap came, every further one the line of its call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The 1-based number of the first line of a source file (below the
// checkout) that holds the text, after the first line that holds `after`.
int LineOf(const std::string& file, const std::string& text, const std::string& after = "") {
  std::ifstream in(std::string(SOURCE_ROOT) + "/" + file);
  bool seen = after.empty();
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (seen && line.find(text) != std::string::npos) return number;
    seen = seen || line.find(after) != std::string::npos;
  }
  ADD_FAILURE() << "no \"" << text << "\" in " << file;
  return 0;
}

std::string Place(const std::string& file, int line) {
  return file + ":" + std::to_string(line);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The command's output for a report saved to a file in a folder, run from
// the root of a checkout.
std::string Explain(const std::string& executable, const std::string& report,
                    const std::string& checkout = SOURCE_ROOT,
                    const std::string& folder = std::string(BUILD_ROOT) + "/tests") {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  std::string file = folder + "/explain-report-" + std::to_string(getpid()) + ".txt";
  std::ofstream(file) << report;
  harness::CommandResult result = harness::RunCommand(
      "cd " + Quoted(checkout) + " && tools/explain_report " + Quoted(executable) + " " +
      Quoted(file) + " 2>&1");
  std::remove(file.c_str());
  EXPECT_EQ(result.status, 0) << result.out;
  return result.out;
}

// The report's lines in the program's output, each followed by its
// explanation: what the command must print.
std::string Annotated(const std::string& out, const std::vector<std::string>& notes) {
  std::istringstream lines(out);
  std::string annotated;
  size_t next = 0;
  static const std::regex address("  \\$[0-9A-F]{8}");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, address) && next < notes.size()) line += "  " + notes[next++];
    annotated += line + "\n";
  }
  EXPECT_EQ(next, notes.size()) << out;
  return annotated;
}

const std::string kAfterCheck = ": the check after the operation that failed";
const std::string kAtTrap = ": where the trap or signal came";

// The last line of every report: the call of the main program.
std::string EntryNote() {
  return "ProgramEntry at " +
         Place("runtime/entry.S", LineOf("runtime/entry.S", "call\tMainProgram"));
}

// sum_to_n's report of text that is no number for n: its first address is
// the return from the check after the read (the check's line), which is
// also the first instruction of the next statement.
const std::string kSumToN = "programs/sum_to_n/main.cpp";
int CheckAfterTheRead() { return LineOf(kSumToN, "CheckIo();", "ReadInteger(in, &value);"); }
int StatementAfterTheCheck() { return LineOf(kSumToN, "n = static_cast<int16_t>(value);"); }

std::string SumToNReport(const std::string& program = harness::ProgramPath("sum_to_n")) {
  harness::Result run = harness::Execute({.executable = program, .stdin_data = "abc\n"});
  EXPECT_EQ(run.status, 106);
  return run.out;
}

// Piped straight from the program, as the README shows it.
TEST(ExplainReport, AFailedReadIsTheCheckOnTheLineAfterTheRead) {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  std::string program = harness::ProgramPath("sum_to_n");
  harness::CommandResult piped = harness::RunCommand(
      "cd " + Quoted(SOURCE_ROOT) + " && echo abc | " + Quoted(program) +
      " | tools/explain_report " + Quoted(program) + " 2>&1");
  harness::Result run = harness::Execute({.executable = program, .stdin_data = "abc\n"});
  ASSERT_EQ(run.status, 106);

  const std::string source = "programs/sum_to_n/main.cpp";
  int check = LineOf(source, "ReadInteger(in, &value);") + 1;
  EXPECT_EQ(check, LineOf(source, "CheckIo();", "ReadInteger(in, &value);"));
  EXPECT_EQ(piped.out, Annotated(run.out, {"MainProgram at " + Place(source, check) + kAfterCheck,
                                           EntryNote()}));
}

TEST(ExplainReport, AnIntegerDivisionByZeroIsTheLineOfTheDivision) {
  std::string driver = harness::DriverPath("traps_driver");
  harness::Result run =
      harness::Execute({.executable = driver, .arguments = {"integer-zero-divide"}});
  ASSERT_EQ(run.status, 200);
  const std::string source = "tests/traps_driver.cpp";
  int division =
      LineOf(source, "IntegerResult = Dividend / Divisor;", "void DivideIntegerByZero()");
  EXPECT_EQ(Explain(driver, run.out),
            Annotated(run.out, {"DivideIntegerByZero at " + Place(source, division) + kAtTrap,
                                "MainProgram at " + Place(source, LineOf(source, "one.Fault();")),
                                EntryNote()}));
}

// The overflow of a's store is an x87 exception that surfaces at the next
// x87 instruction: the zero store that begins the read of b, inlined into
// ReadReal. That of b's store surfaces at the comparison of a with zero.
TEST(ExplainReport, AnX87TrapIsTheLineWhereItSurfaces) {
  if (harness::kStudyBuild) {
    GTEST_SKIP() << "the lines are those of the optimized code; unoptimized, "
                    "each trap surfaces at the statement of its store";
  }
  const std::string source = "programs/linear_equation/main.cpp";
  const std::string input = "runtime/number_input.cpp";
  const struct {
    const char* input;
    std::vector<std::string> notes;
  } cases[] = {
      {"1e400\n2\n",
       {"ReadReal at " + Place(input, LineOf(input, "\"fldz\\n\\tfstpt")) +
            " (inlined code, called at " +
            Place(input, LineOf(input, "StoreRealZero(destination);", "void ReadReal(")) + ")" +
            kAtTrap,
        "MainProgram at " + Place(source, LineOf(source, "ReadReal(in, &item);", "Valeur de b")),
        EntryNote()}},
      {"1\n1e400\n",
       {"MainProgram at " + Place(source, LineOf(source, "if (a == 0 && b == 0)")) + kAtTrap,
        EntryNote()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    harness::Result run = harness::Execute(
        {.executable = harness::ProgramPath("linear_equation"), .stdin_data = c.input});
    ASSERT_EQ(run.status, 207);
    EXPECT_EQ(Explain(harness::ProgramPath("linear_equation"), run.out),
              Annotated(run.out, c.notes));
  }
}

// The numbers that traps and signals give are explained at the instruction
// of the first address itself; every other number comes from a check, whose
// first address is a return address, explained at its call. Here one real
// report of a check, relabelled with each number: a trap number names the
// statement after the check, any other the check. Near-misses of the trap
// numbers are checks.
TEST(ExplainReport, ATrapNumberIsExplainedAtItsAddressAndEveryOtherAsACheck) {
  const std::string program = harness::ProgramPath("sum_to_n");
  const std::string report = SumToNReport();
  const std::string number = "Runtime error 106 at";
  ASSERT_NE(report.find(number), std::string::npos) << report;
  const std::string at_trap =
      "MainProgram at " + Place(kSumToN, StatementAfterTheCheck()) + kAtTrap;
  const std::string after_check =
      "MainProgram at " + Place(kSumToN, CheckAfterTheRead()) + kAfterCheck;
  ASSERT_NE(StatementAfterTheCheck(), CheckAfterTheRead());
  struct TNumber {
    int number;
    bool trap;
  };
  const TNumber numbers[] = {
      {200, true},  {205, true},   {206, true},  {207, true},  {214, true},  {216, true},
      {2, false},   {3, false},    {101, false}, {103, false}, {106, false}, {199, false},
      {201, false}, {204, false},  {208, false}, {213, false}, {215, false}, {217, false},
      {20, false},  {2000, false}, {1216, false}, {2070, false}, {255, false}, {65535, false},
  };
  for (const TNumber& n : numbers) {
    SCOPED_TRACE(n.number);
    std::string relabelled = report;
    relabelled.replace(relabelled.find(number), number.size(),
                       "Runtime error " + std::to_string(n.number) + " at");
    EXPECT_EQ(Explain(program, relabelled),
              Annotated(relabelled, {n.trap ? at_trap : after_check, EntryNote()}));
  }
}

// A copy of this checkout under a folder whose name has brackets and
// spaces, with sum_to_n built there by the programs' preset: its source
// files are named below that folder. The copy holds what that preset reads
// and the command itself, not the builds nor the page's packages.
std::string CheckoutUnderAFolderWithBracketsAndSpaces() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(BUILD_ROOT) / "tests" / "variants" / "work [2] of a learner";
  const fs::path checkout = folder / "checkout";
  fs::remove_all(folder);
  fs::create_directories(checkout);
  for (const char* part : {"CMakeLists.txt", "CMakePresets.json", "runtime", "programs", "tools"}) {
    fs::copy(fs::path(SOURCE_ROOT) / part, checkout / part, fs::copy_options::recursive);
  }
  harness::CommandResult built = harness::RunCommand(
      "cd " + Quoted(checkout.string()) + " && " + Quoted(CMAKE_COMMAND) +
      " --preset programs >/dev/null 2>&1 && " + Quoted(CMAKE_COMMAND) +
      " --build build --target sum_to_n 2>&1");
  EXPECT_EQ(built.status, 0) << built.out;
  return checkout.string();
}

TEST(ExplainReport, ACheckoutUnderAFolderWithBracketsAndSpaces) {
  const std::string checkout = CheckoutUnderAFolderWithBracketsAndSpaces();
  const std::string program = checkout + "/build/programs/sum_to_n";
  const std::string report = SumToNReport(program);
  EXPECT_EQ(Explain(program, report, checkout, checkout),
            Annotated(report, {"MainProgram at " + Place(kSumToN, CheckAfterTheRead()) +
                                   kAfterCheck,
                               EntryNote()}));
}

// As pasted from a terminal or an editor: blanks and TABs after each line of
// the report, or a carriage return, change nothing. Lines that end in the
// letter r, around the report and after it, stay whole.
TEST(ExplainReport, APastedReportWithTrailingBlanksAndLinesEndingInR) {
  const std::string program = harness::ProgramPath("sum_to_n");
  const std::string report = SumToNReport();
  const std::string around = "Bonjour\nr\n";
  std::string pasted = around;
  std::istringstream lines(report);
  const char* const endings[] = {" \t ", "\t \r", "\r"};
  size_t k = 0;
  for (std::string line; std::getline(lines, line); ++k) {
    pasted += line + (line.empty() ? "" : endings[k % 3]) + "\n";
  }
  pasted += "Erreur\nr";
  EXPECT_EQ(Explain(program, pasted),
            around +
                Annotated(report, {"MainProgram at " + Place(kSumToN, CheckAfterTheRead()) +
                                       kAfterCheck,
                                   EntryNote()}) +
                "Erreur\nr\n");
}

}  // namespace
