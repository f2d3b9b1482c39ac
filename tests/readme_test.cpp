// What the README tells: its sample program, built from the README, runs as
// shown, and the end-of-input key at a terminal takes as many presses as it
// says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

TEST(Readme, TheSampleProgramRunsAsShown) {
  harness::Run run;
  run.executable = harness::DriverPath("readme_sample");
  run.stdin_data = "21\n";
  harness::Result result = harness::Execute(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Entrer l'entier n : Le double de 21 est 42\n");

  std::ifstream file(README_PATH);
  std::stringstream readme;
  readme << file.rdbuf();
  EXPECT_NE(readme.str().find("$ echo 21 | build/programs/twice\n" +
                              result.out + "```\n"),
            std::string::npos)
      << "the README shows another run of its sample";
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
