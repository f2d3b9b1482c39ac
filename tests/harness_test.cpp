// The harness itself: a program that cannot be started is named, at a
// pipe and at a terminal alike.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "harness.h"

namespace {

const char kMissing[] = "/nonexistent/tool";

template <typename Start>
std::string StartError(Start start) {
  try {
    start();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(started)";
}

TEST(Harness, AProgramThatCannotBeStartedIsNamed) {
  SKIP_IF_EMULATED("the exec of the program itself, where the emulator is what starts "
                   "(and names the program that it cannot load)");
  const std::string expected =
      std::string("cannot run ") + kMissing + ": No such file or directory";
  EXPECT_EQ(StartError([] { harness::Execute({.executable = kMissing}); }), expected);
  EXPECT_EQ(StartError([] { harness::Terminal terminal(kMissing); }), expected);
}

}  // namespace
