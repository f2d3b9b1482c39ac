// What the README tells: its example sessions and its sample program, built
// from the README, run as shown, and the end-of-input key at a terminal
// takes as many presses as it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

std::string Readme() {
  std::ifstream file(README_PATH);
  std::stringstream readme;
  readme << file.rdbuf();
  return readme.str();
}

// The text of each session in the first plain block after the heading,
// keyed by its command line; a "(waits for Enter)" line stands for the Enter
// typed.
std::map<std::string, std::string> Sessions(const std::string& heading) {
  std::string readme = Readme();
  std::stringstream lines(readme.substr(readme.find(heading)));
  std::map<std::string, std::string> sessions;
  std::string* text = nullptr;
  bool inBlock = false;
  bool plain = false;
  static const std::regex wait(" +\\(waits for Enter\\)");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("```")) {
      if (inBlock && plain) break;
      inBlock = !inBlock;
      plain = line == "```";
    } else if (inBlock && plain && line.starts_with("$ ")) {
      text = &sessions[line.substr(2)];
    } else if (inBlock && plain && text) {
      *text += std::regex_match(line, wait) ? "\x01" : line + "\n";
    }
  }
  for (auto& [command, session] : sessions) {
    if (session.ends_with("\n\n")) session.pop_back();  // between sessions
    std::replace(session.begin(), session.end(), '\x01', '\n');
  }
  return sessions;
}

TEST(Readme, ExampleSessionsRunAsShown) {
  struct TStep {
    const char* waitFor;
    const char* keys;
  };
  const struct {
    const char* program;
    std::vector<TStep> steps;
  } atTerminal[] = {
      {"linear_equation", {{"a : ", "2\n"}, {"b : ", "-5\n"}}},
      {"sum_to_n", {{"n : ", "10\n"}}},
      {"pass_by_value", {{"Apres l'appel, x=2\n", "\n"}}},
      {"pass_by_reference", {{"Apres l'appel, x=3\n", "\n"}}},
      {"perfect_numbers", {{"8128\n", "\n"}}},
  };
  std::map<std::string, std::string> sessions = Sessions("## Example sessions");
  for (const auto& example : atTerminal) {
    SCOPED_TRACE(example.program);
    harness::Terminal terminal(harness::ProgramPath(example.program));
    for (const TStep& step : example.steps) {
      ASSERT_TRUE(terminal.WaitFor(step.waitFor)) << terminal.Screen();
      terminal.Type(step.keys);
    }
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.Screen(),
              sessions[std::string("build/programs/") + example.program]);
  }

  // The report's addresses are those of the build.
  harness::Run run;
  run.executable = harness::ProgramPath("sum_to_n");
  run.stdin_data = "abc\n";
  harness::Result result = harness::Execute(run);
  const std::regex address("\\$[0-9A-F]{8}");
  EXPECT_EQ(std::regex_replace(
                result.out + "status " + std::to_string(result.status) + "\n",
                address, "$ADDRESS"),
            std::regex_replace(
                sessions["echo abc | build/programs/sum_to_n; echo \"status $?\""],
                address, "$ADDRESS"));
}

// Run from the checkout as shown, with the build's programs; addresses are
// those of the build.
TEST(Readme, TheReportIsExplainedAsShown) {
  const std::string command =
      "echo abc | build/programs/sum_to_n | tools/explain_report build/programs/sum_to_n";
  const std::string shown = Sessions("### When a program fails")[command];
  const std::string programs = std::string(BUILD_ROOT) + "/programs/";
  harness::CommandResult run = harness::RunCommand(
      "cd '" + std::string(SOURCE_ROOT) + "' && " +
      std::regex_replace(command, std::regex("build/programs/"), programs) + " 2>&1");
  // The block's last empty line is read as the space after the session.
  if (run.out.ends_with("\n\n")) run.out.pop_back();
  const std::regex address("\\$[0-9A-F]{8}");
  EXPECT_EQ(std::regex_replace(run.out, address, "$ADDRESS"),
            std::regex_replace(shown, address, "$ADDRESS"));
}

TEST(Readme, TheSampleProgramRunsAsShown) {
  harness::Run run;
  run.executable = harness::DriverPath("readme_sample");
  run.stdin_data = "21\n";
  harness::Result result = harness::Execute(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Entrer l'entier n : Le double de 21 est 42\n");
  EXPECT_EQ(Sessions("## Writing another program")["echo 21 | build/programs/twice"],
            result.out);
}

// Each press of the key ends one read call, and the line discipline keeps
// presses typed ahead apart, so the keys can be typed at once: the program
// must make exactly one read per press and end.
TEST(Readme, AtATerminalEachPressOfTheEndOfInputKeyEndsOneRead) {
  struct TCase {
    const char* program;
    const char* waitFor;  // on the screen when the program reads
    std::string keys;
    std::vector<harness::Transfer> reads;
    int status;
    const char* screenEnd;
  };
  const TCase cases[] = {
      {"sum_to_n", " : ", "\x04\x04",
       {{"read", 0, 256, 0}, {"read", 0, 256, 0}}, 0, "1 et 0 est : 0\n"},
      {"sum_to_n", " : ", "12\x04\x04\x04",
       {{"read", 0, 256, 2}, {"read", 0, 256, 0}, {"read", 0, 256, 0}}, 0,
       "1 et 12 est : 78\n"},
      {"pass_by_value", "Apres l'appel, x=2\n", "\x04", {{"read", 0, 256, 0}}, 0,
       "x=2\n"},
      {"pass_by_value", "Apres l'appel, x=2\n", "abc\x04\x04",
       {{"read", 0, 256, 3}, {"read", 0, 256, 0}}, 0, "x=2\nabc"},
      {"linear_equation", "a : ", "\x04", {{"read", 0, 256, 0}}, 106, "\n\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " after \"" + c.keys + "\"");
    harness::Terminal terminal(harness::ProgramPath(c.program), "trace=read");
    ASSERT_TRUE(terminal.WaitFor(c.waitFor));
    terminal.Type(c.keys);
    EXPECT_EQ(terminal.Wait(), c.status);
    EXPECT_TRUE(terminal.Screen().ends_with(c.screenEnd)) << terminal.Screen();
    EXPECT_EQ(harness::Describe(harness::Transfers(terminal.Calls())),
              harness::Describe(c.reads));
  }
}

}  // namespace
