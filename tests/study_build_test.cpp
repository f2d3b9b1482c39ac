// In the study build a debugger shows the parameter programs as written:
// gdb, in batch mode, stops in ModifyParameter, prints the parameter before
// and after its assignment, and the caller's x; and its start, list and
// break LINE go to the program's own main.cpp.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// gdb's output for the commands, each an -ex argument.
std::string Gdb(const std::string& program, const std::string& commands) {
  std::string executable = std::string(STUDY_BUILD_ROOT) + "/programs/" + program;
  harness::CommandResult run = harness::RunCommand(
      harness::ToolPath(GDB, "gdb", "gdb") + " -batch -nx -iex 'set debuginfod enabled off' " +
      commands + " '" + executable + "' </dev/null 2>&1");
  return run.out;
}

std::string Session(const std::string& program) {
  std::string executable = std::string(STUDY_BUILD_ROOT) + "/programs/" + program;
  return harness::DebuggerSession(executable, "</dev/null", {"break ModifyParameter"},
                                  {"continue", "print x", "next", "print x", "up", "print x"})
      .out;
}

// The values printed by "print x", in order.
std::vector<std::string> Printed(const std::string& session) {
  std::vector<std::string> values;
  std::istringstream lines(session);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("$")) values.push_back(line.substr(line.find(" = ") + 3));
  }
  return values;
}

TEST(StudyBuild, GdbShowsTheValueParameterAndTheCallersX) {
  std::string session = Session("pass_by_value");
  EXPECT_NE(session.find("Breakpoint 1, ModifyParameter (x=2) at "), std::string::npos)
      << session;
  EXPECT_EQ(Printed(session), (std::vector<std::string>{"2", "3", "2"})) << session;
}

TEST(StudyBuild, GdbShowsTheReferenceParameterAndTheCallersX) {
  std::string session = Session("pass_by_reference");
  EXPECT_NE(session.find("Breakpoint 1, ModifyParameter (x=@0x"), std::string::npos)
      << session;
  std::vector<std::string> printed = Printed(session);
  ASSERT_EQ(printed.size(), 3u) << session;
  // The reference and the caller's x are one variable at one address.
  std::string address = printed[0].substr(0, printed[0].find(':'));
  EXPECT_TRUE(address.starts_with("(int16_t &) @0x")) << session;
  EXPECT_EQ(printed, (std::vector<std::string>{address + ": 2", address + ": 3", "3"}))
      << session;
}

// The program's source, line by line from line 1.
std::vector<std::string> SourceLines(const std::string& program) {
  return harness::ReadLines(std::string(SOURCE_ROOT) + "/programs/" + program + "/main.cpp");
}

int LineOf(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  }
  ADD_FAILURE() << "no " << text;
  return 0;
}

// start stops at MainProgram's first statement; list, before anything ran,
// shows the program's own file from its first line, and break LINE sets the
// breakpoint there.
TEST(StudyBuild, GdbStartListAndBreakLineGoToTheProgramsOwnFile) {
  for (const char* program : {"sum_to_n", "pass_by_reference", "linear_equation"}) {
    SCOPED_TRACE(program);
    const std::string file = std::string(SOURCE_ROOT) + "/programs/" + program + "/main.cpp";
    std::vector<std::string> lines = SourceLines(program);
    int first = LineOf(lines, "InitializeRuntime();");
    int last = LineOf(lines, "FinishProgram();");

    // start runs the program, which gdb does through the emulator's stub
    // there, where a stop is a continue; list and break LINE run nothing.
    std::string started = harness::Emulated() ? "" : Gdb(program, "-ex start");
    if (!harness::Emulated()) EXPECT_NE(started.find("Temporary breakpoint 1, MainProgram () at " + file + ":" +
                           std::to_string(first) + "\n" + std::to_string(first) + "\t" +
                           lines[first - 1] + "\n"),
              std::string::npos)
        << started;

    std::string listed = Gdb(program, "-ex list -ex 'break " + std::to_string(last) + "'");
    std::string expected;
    for (int i = 1; i <= 10; ++i) expected += std::to_string(i) + "\t" + lines[i - 1] + "\n";
    EXPECT_TRUE(listed.starts_with(expected)) << listed;
    EXPECT_NE(listed.find(": file " + file + ", line " + std::to_string(last) + ".\n"),
              std::string::npos)
        << listed;
  }
}

// A line that writes a text is one step, as any other line: break LINE
// sets one breakpoint, next goes on to the next line at once, and step
// enters WriteText itself, not a routine that makes the text.
TEST(StudyBuild, ALineThatWritesATextIsOneStep) {
  const std::string program = "pass_by_value";
  const std::string file = std::string(SOURCE_ROOT) + "/programs/" + program + "/main.cpp";
  std::vector<std::string> lines = SourceLines(program);
  const int inMain = LineOf(lines, "TEXT(\"Avant l'appel, x=\")");
  const int inProcedure = LineOf(lines, "TEXT(\"Pendant l'appel, x=\")");
  const std::string session =
      harness::DebuggerSession(std::string(STUDY_BUILD_ROOT) + "/programs/" + program,
                               "</dev/null", {"break " + std::to_string(inMain)},
                               {"continue", "next", "break " + std::to_string(inProcedure),
                                "continue", "step"})
          .out;
  auto shown = [&](int line) {
    return "\n" + std::to_string(line) + "\t" + lines[line - 1] + "\n";
  };
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = session.find(text); at != std::string::npos; at = session.find(text, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_NE(session.find(": file " + file + ", line " + std::to_string(inMain) + ".\n"),
            std::string::npos) << session;
  EXPECT_EQ(session.find("locations"), std::string::npos) << session;
  EXPECT_EQ(count(shown(inMain)), 1u) << session;  // where it stopped, and next left it
  EXPECT_EQ(count(shown(inMain + 1)), 1u) << session;
  EXPECT_NE(session.find("\nWriteText ("), std::string::npos) << session;
  EXPECT_EQ(session.find("operator()"), std::string::npos) << session;
}

}  // namespace
