// The machine code of each shipped program, read back with objdump: only
// instructions of the 80386 and its 387, so that every IA-32 processor runs
// it, and a frame record in every routine from its first instruction to its
// return, so that every fault finds the backtrace it reports.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "harness.h"
#include "instruction_set.h"

namespace {

using instruction_set::Routines;
using instruction_set::TInstruction;

const std::vector<std::string> kPrograms = harness::ProgramNames();

class Program : public testing::TestWithParam<std::string> {};

TEST_P(Program, HoldsOnlyInstructionsOfThe386And387) {
  const std::string executable = harness::ProgramPath(GetParam());
  ASSERT_FALSE(Routines(executable).empty());
  std::string later;
  for (const std::string& line : instruction_set::LaterInstructions(executable)) {
    later += line + "\n";
  }
  EXPECT_EQ(later, "") << GetParam();
}

// Routines written in assembly without a frame record: none of them can
// fault, except the SSE probe, whose fault the trap handler steps over.
const std::set<std::string> kFrameless = {
    "ProgramEntry",     // where every chain ends
    "SoftwareInterrupt", "ReturnFromSignal", "FpuInitialize",
    "SseLoadControl", "CpuidSupported", "CpuidLeafOneEdx", "ExecuteSseMove",
    "mcount"};

// The frame is set up by the first two instructions, and each return comes
// right after the frame's removal: no instruction of the body runs outside
// it.
TEST_P(Program, EveryRoutineKeepsItsFrameRecordAroundItsBody) {
  auto routines = Routines(harness::ProgramPath(GetParam()));
  ASSERT_FALSE(routines.empty());
  std::string broken;
  for (const auto& entry : routines) {
    const std::string& routine = entry.first;
    const auto& instructions = entry.second;  // a lambda may not capture a binding
    if (kFrameless.count(routine)) continue;
    auto text = [&](size_t i) {
      return i < instructions.size() ? instructions[i].Text() : "(end)";
    };
    if (text(0) != "push ebp" || text(1) != "mov ebp,esp") {
      broken += routine + " begins with " + text(0) + "; " + text(1) + "\n";
    }
    for (size_t i = 2; i < instructions.size(); ++i) {
      auto removes = [&](size_t at) {
        return text(at) == "leave" || text(at) == "pop ebp";
      };
      auto returns = [&](size_t at) {
        return at < instructions.size() && instructions[at].mnemonic == "ret";
      };
      if (removes(i) && !returns(i + 1)) {
        broken += routine + ": " + text(i + 1) + " after " + text(i) + "\n";
      }
      if (returns(i) && !removes(i - 1)) {
        broken += routine + ": ret after " + text(i - 1) + "\n";
      }
    }
  }
  EXPECT_EQ(broken, "") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(InstructionSet, Program, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
