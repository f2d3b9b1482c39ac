// The programs and the trap driver on other IA-32 processors: under the
// i386 emulator as older and newer models, where every run matches the
// native run byte for byte and status for status, the system calls go
// through the software interrupt and the processor probe finds what each
// model has; natively the gate is the kernel's entry; and natively as a
// processor without CPUID.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::DriverPath;
using harness::Execute;
using harness::Input;
using harness::ProgramPath;
using harness::Result;
using harness::Run;

struct TModel {
  const char* name;  // "" for the emulator's default model
  bool sse;
  bool mmx;
};

const TModel kModels[] = {
    {"486", false, false},     {"pentium", false, true}, {"pentium2", false, true},
    {"pentium3", true, true},  {"", true, true},
};

const char* NameOf(const TModel& model) {
  return *model.name ? model.name : "default";
}
void PrintTo(const TModel& model, std::ostream* os) { *os << NameOf(model); }

Run DriverCase(const char* name) {
  Run run{.executable = DriverPath("traps_driver"), .arguments = {name}};
  run.input = Input::DevNull;
  return run;
}

class Processor : public testing::TestWithParam<TModel> {
 protected:
  Result Emulated(harness::Run run) const {
    run.emulated_cpu = GetParam().name;
    return Execute(run);
  }
};

struct TRunCase {
  const char* label;
  Run run;
  int status;
};

std::vector<TRunCase> RunCases() {
  auto program = [](const char* name, const std::string& input) {
    return Run{.executable = ProgramPath(name), .stdin_data = input};
  };
  Run closed = program("sum_to_n", "");
  closed.input = Input::Closed;
  Run closedWait = program("pass_by_value", "");
  closedWait.input = Input::Closed;
  return {
      {"pass_by_value", program("pass_by_value", "\n"), 0},
      {"pass_by_reference", program("pass_by_reference", "\n"), 0},
      {"perfect_numbers", program("perfect_numbers", "\n"), 0},
      {"sum_to_n 10", program("sum_to_n", "10\n"), 0},
      {"sum_to_n 32767", program("sum_to_n", "32767\n"), 0},
      {"sum_to_n 70000", program("sum_to_n", "70000\n"), 0},
      {"sum_to_n $1F", program("sum_to_n", "$1F\n"), 0},
      {"linear_equation 2 -5", program("linear_equation", "2\n-5\n"), 0},
      {"linear_equation 3 -1", program("linear_equation", "3\n-1\n"), 0},
      {"linear_equation 3 -0.1", program("linear_equation", "3\n-0.1\n"), 0},
      {"linear_equation 0 0", program("linear_equation", "0\n0\n"), 0},
      {"linear_equation 0 7", program("linear_equation", "0\n7\n"), 0},
      {"linear_equation 2 0", program("linear_equation", "2\n0\n"), 0},
      {"linear_equation 1e-300 -1e300",
       program("linear_equation", "1e-300\n-1e300\n"), 0},
      {"linear_equation 1e-400 3", program("linear_equation", "1e-400\n3\n"), 0},
      {"linear_equation largest, smallest",
       program("linear_equation",
               "1.7976931348623157e308\n-4.9406564584124654e-324\n"),
       0},
      {"sum_to_n abc: report of 106", program("sum_to_n", "abc\n"), 106},
      {"sum_to_n, input closed: report of 6", closed, 6},
      {"pass_by_value, input closed: report of 6", closedWait, 6},
      {"integer division by zero: report of 200",
       DriverCase("integer-zero-divide"), 200},
  };
}

TEST_P(Processor, EachRunMatchesTheNativeRun) {
  for (const TRunCase& c : RunCases()) {
    if (c.run.input == Input::Closed && !harness::ClosedInputStaysClosed()) continue;
    SCOPED_TRACE(c.label);
    Result native = Execute(c.run);
    Result emulated = Emulated(c.run);
    EXPECT_EQ(native.status, c.status);
    EXPECT_EQ(emulated.status, native.status);
    EXPECT_EQ(emulated.out, native.out);
    EXPECT_EQ(emulated.err, native.err);
  }
  SKIP_UNLESS_CLOSED_INPUT_STAYS_CLOSED() << ", for the closed input's cases (the others ran)";
}

// The emulator hands the program no vDSO entry in its auxiliary vector, so
// start-up keeps the software interrupt as the gate.
TEST_P(Processor, SystemCallsGoThroughTheSoftwareInterrupt) {
  harness::Run run = DriverCase("gate");
  uint32_t interrupt = harness::SymbolAddress(run.executable, "SoftwareInterrupt");
  ASSERT_NE(interrupt, 0u);
  Result emulated = Emulated(run);
  EXPECT_EQ(emulated.out, "gate " + harness::Hex8(interrupt) + "\n");
  EXPECT_EQ(emulated.status, 0);
  // This machine's kernel gives the entry: natively the gate is another.
  SKIP_IF_EMULATED(harness::kNeedsGate);
  Result native = Execute(run);
  EXPECT_EQ(native.out.rfind("gate ", 0), 0u);
  EXPECT_NE(native.out, emulated.out);
}

// The value of the first entry of a type in the process's own auxiliary
// vector, as the kernel gave it; 0 if there is none.
uint32_t AuxiliaryEntry(int pid, uint32_t type) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
  uint32_t pair[2];
  while (in.read(reinterpret_cast<char*>(pair), sizeof pair) && pair[0] != 0) {
    if (pair[0] == type) return pair[1];
  }
  return 0;
}

// Natively the gate is the entry that the kernel gives as auxiliary-vector
// type 32, found past the environment list whatever its length, none
// included. The driver waits for a line while the vector is read.
TEST(NativeGate, IsTheKernelsEntryWhateverTheEnvironment) {
  SKIP_IF_EMULATED(harness::kNeedsGate);
  constexpr int kRead = 3;
  constexpr uint32_t kSystemCallEntry = 32;
  const std::vector<std::vector<std::string>> environments = {
      {}, {"A=1"}, {"A=1", "B=2", "C=3"}, std::vector<std::string>(200, "V=v")};
  for (const auto& environment : environments) {
    SCOPED_TRACE(std::to_string(environment.size()) + " environment entries");
    harness::Run run = DriverCase("gate");
    run.input = Input::Pipe;
    run.stdin_data = "\n";
    run.environment = environment;
    uint32_t entry = 0;
    run.meanwhile = [&](int pid) {
      EXPECT_TRUE(harness::WaitUntilInCall(pid, kRead));
      entry = AuxiliaryEntry(pid, kSystemCallEntry);
    };
    Result r = Execute(run);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(r.out, "gate " + harness::Hex8(entry) + "\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_P(Processor, ProbeFindsWhatTheModelHas) {
  const TModel& model = GetParam();
  Result r = Emulated(DriverCase("control"));
  std::string expected = "x87 control 1332\n";
  if (model.sse) expected += "sse control 1900\n";
  expected += std::string("sse ") + (model.sse ? "1" : "0") + " mmx " +
              (model.mmx ? "1" : "0") + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

// The processors without CPUID (the 386 and the early 486s) are told by a
// flags register whose ID bit does not toggle. Such a run, made natively
// under a tracer, goes through the probe of the shipped runtime, which then
// finds neither SSE nor MMX, and a program runs as it does here.
TEST(WithoutCpuid, TheProbeFindsNeitherSseNorMmx) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  harness::Run run = DriverCase("control");
  run.without_cpuid = true;
  Result r = Execute(run);
  // Bit 6 of the x87 control word reads as 1 on some units whatever was
  // loaded; the other fifteen bits are 0x1332.
  std::string x87 = r.out.substr(0, r.out.find('\n'));
  EXPECT_TRUE(x87 == "x87 control 1332" || x87 == "x87 control 1372") << x87;
  EXPECT_EQ(r.out, x87 + "\nsse 0 mmx 0\n");
  EXPECT_EQ(r.status, 0);
}

TEST(WithoutCpuid, AProgramRunsAsItDoesHere) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  harness::Run run{.executable = ProgramPath("linear_equation"),
                   .stdin_data = "2\n-5\n"};
  Result native = Execute(run);
  run.without_cpuid = true;
  Result r = Execute(run);
  EXPECT_EQ(r.out, native.out);
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Emulated, Processor, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<TModel>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
