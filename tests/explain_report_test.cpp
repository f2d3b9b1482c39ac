// tools/explain_report, run from the checkout as a learner runs it: each
// address of a report gets its routine and source line, the first one the
// line of the check after the failed operation or of the instruction where
// a trap came, every further one the line of its call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

// The command's output for a report saved to a file.
std::string Explain(const std::string& executable, const std::string& report) {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  std::string file = std::string(BUILD_ROOT) + "/tests/explain-report-" +
                     std::to_string(getpid()) + ".txt";
  std::ofstream(file) << report;
  harness::CommandResult result = harness::RunCommand(
      "cd " + Quoted(SOURCE_ROOT) + " && tools/explain_report " + Quoted(executable) + " " +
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
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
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

}  // namespace
