// The runner (web/run.mjs) at a terminal: the program runs on the emulated
// PC's console and the keys reach it as they are typed, so a dialogue shows
// the same screen and ends with the same status as the program run natively
// at a terminal. (Redirected runs are compared byte for byte by
// Web.RunnerMatchesNativeRuns.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct TStep {
  const char* waitFor;
  const char* keys;
};

// The screen and status of one dialogue; a status of -N for signal N is
// given as a shell gives it, 128 + N, since the runner ends with what the
// PC's shell reports.
struct TDialogue {
  std::string screen;
  int status;
};

TDialogue Converse(harness::Terminal& terminal, const std::vector<TStep>& steps) {
  for (const TStep& step : steps) {
    if (!terminal.WaitFor(step.waitFor, 20000)) return {terminal.Screen(), -1};
    terminal.Type(step.keys);
  }
  int status = terminal.Wait(20000);
  return {terminal.Screen(), status < 0 && status > -1000 ? 128 - status : status};
}

const std::string site = std::string(SOURCE_ROOT) + "/build-web/site";
const std::string runner = std::string(SOURCE_ROOT) + "/web/run.mjs";

// Why the runner cannot be tried here, or nothing.
std::string Unavailable() {
  if (access(NODE, X_OK) != 0) return "Node.js is missing";
  if (access((site + "/state.bin.zst").c_str(), R_OK) != 0) {
    return "the page is not built (web/build builds it)";
  }
  return "";
}

// A hang-up while the program waits at the terminal, which the runner holds
// raw, ends the runner by that signal and leaves the terminal as it found it.
TEST(Runner, AHangUpSetsTheTerminalBack) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  harness::Terminal terminal(NODE, "", {runner, "--site", site, "sum_to_n"});
  ASSERT_TRUE(terminal.WaitFor(" : ", 20000)) << terminal.Screen();
  EXPECT_FALSE(terminal.Cooked());
  terminal.Signal(SIGHUP);
  EXPECT_EQ(terminal.Wait(20000), -SIGHUP);
  EXPECT_TRUE(terminal.Cooked());
}

TEST(Runner, AtATerminalTheDialogueIsTheNativeOne) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  // The native runs are the reference only where they raise the x87 traps:
  // not where an emulator runs every i386 executable of the host.
  harness::Run probe;
  probe.executable = harness::DriverPath("traps_driver");
  probe.arguments = {"real-zero-divide"};
  if (harness::Execute(probe).status != 200) {
    GTEST_SKIP() << "this host's runs of i386 executables raise no x87 trap (an emulator "
                    "runs them), so they are no reference";
  }
  // A name is a program of the PC's /bin, the page's own build of it, which
  // may differ from this build's (study, clang).
  const auto pageProgram = [](const std::string& name) {
    return std::string(SOURCE_ROOT) + "/build-web/rootfs/bin/" + name;
  };
  const struct {
    std::string program;  // as the runner is given it: a name of the PC's or a file
    std::string native;
    std::vector<TStep> steps;
  } cases[] = {
      {"sum_to_n", pageProgram("sum_to_n"), {{" : ", "10\n"}}},
      {"sum_to_n", pageProgram("sum_to_n"), {{" : ", "  7"}, {"7", "\x7f" "8\n"}}},
      {"sum_to_n", pageProgram("sum_to_n"), {{" : ", "\x04\x04"}}},
      {"sum_to_n", pageProgram("sum_to_n"), {{" : ", "\x03"}}},
      {"linear_equation", pageProgram("linear_equation"),
       {{"a : ", "2\n"}, {"b : ", "-5\n"}}},
      {"linear_equation", pageProgram("linear_equation"), {{"a : ", "1e400\n"}}},
      {"pass_by_value", pageProgram("pass_by_value"), {{"Apres l'appel, x=2\n", "\n"}}},
      {harness::ProgramPath("perfect_numbers"), harness::ProgramPath("perfect_numbers"),
       {{"8128\n", "\n"}}},
      {harness::DriverPath("readme_sample"), harness::DriverPath("readme_sample"),
       {{" : ", "21\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " with \"" + c.steps.back().keys + "\"");
    // Natively at a terminal set as the runner sets the PC's: as a local
    // one, but for output processing, which stays the host's.
    harness::Terminal native("/bin/sh", "",
                             {"-c", "stty sane -opost rows 24 cols 80 && exec \"$0\"", c.native});
    TDialogue expected = Converse(native, c.steps);
    harness::Terminal throughRunner(NODE, "", {runner, "--site", site, c.program});
    TDialogue seen = Converse(throughRunner, c.steps);
    EXPECT_EQ(seen.screen, expected.screen);
    EXPECT_EQ(seen.status, expected.status);
  }
}

}  // namespace
