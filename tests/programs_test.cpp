#include "harness.h"
#include <gtest/gtest.h>
TEST(Placeholder, Runs) { auto r = harness::Execute({.executable = harness::ProgramPath("pass_by_value"), .input = harness::Input::DevNull}); EXPECT_EQ(r.status, 0); }
