// The README's sample program, built from the README, runs as the README
// shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
