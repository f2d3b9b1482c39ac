// In the study build a debugger shows the parameter programs as written:
// gdb, in batch mode, stops in ModifyParameter, prints the parameter before
// and after its assignment, and the caller's x.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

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

}  // namespace
