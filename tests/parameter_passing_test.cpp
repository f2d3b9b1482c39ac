// The two parameter programs, read in their machine code: pass_by_value
// hands ModifyParameter a copy of x, pass_by_reference hands it the address
// of x, and the change goes through that address.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "instruction_set.h"

namespace {

using harness::ProgramPath;

// The instructions that set up the one call of the named function in
// MainProgram: those after the call before it.
std::vector<std::string> ArgumentSetUp(
    const std::map<std::string, std::vector<std::string>>& functions,
    const std::string& callee) {
  auto main = functions.find("MainProgram");
  if (main == functions.end()) return {};
  std::vector<std::string> setUp;
  for (const std::string& instruction : main->second) {
    if (instruction.find("call") != 0) {
      setUp.push_back(instruction);
    } else if (instruction.find("<" + callee + ">") != std::string::npos) {
      return setUp;
    } else {
      setUp.clear();
    }
  }
  return {};
}

std::string Lines(const std::vector<std::string>& instructions) {
  std::string text;
  for (const std::string& instruction : instructions) text += instruction + "\n";
  return text;
}

bool AnyMatches(const std::vector<std::string>& instructions,
                const std::string& pattern) {
  const std::regex expression(pattern);
  for (const std::string& instruction : instructions) {
    if (std::regex_search(instruction, expression)) return true;
  }
  return false;
}

// One program's call of ModifyParameter. x as an operand: "$0x804a1e0" is
// its address, and so is "0x804a1e0" in a lea; elsewhere "0x804a1e0" alone
// is the 16-bit variable in memory.
struct TCall {
  std::vector<std::string> setUp;  // the caller's argument set-up
  std::vector<std::string> body;   // the procedure's instructions
  std::string x;

  std::string Address() const { return "\\$" + x + "\\b|^lea +" + x + ","; }
  std::string Read() const { return "^(?!lea ).*[^$]" + x + ","; }
};

TCall CallOf(const std::string& program, const std::string& callee) {
  const std::string executable = ProgramPath(program);
  // Demangled, so that the two procedures go by their parameter types.
  const auto functions = instruction_set::RoutineLines(executable, "-C");
  char x[16];
  snprintf(x, sizeof x, "0x%x", harness::SymbolAddress(executable, "_ZL1x"));
  auto body = functions.find(callee);
  return {ArgumentSetUp(functions, callee),
          body == functions.end() ? std::vector<std::string>{} : body->second,
          x};
}

TEST(ParameterPassing, ByValueTheCallerHandsOverACopyOfX) {
  const TCall call = CallOf("pass_by_value", "ModifyParameter(short)");
  ASSERT_FALSE(call.body.empty()) << "no ModifyParameter(short) of its own";
  ASSERT_FALSE(call.setUp.empty()) << "MainProgram does not call it";
  SCOPED_TRACE("argument set-up:\n" + Lines(call.setUp));
  EXPECT_TRUE(AnyMatches(call.setUp, call.Read())) << "x is not read";
  EXPECT_FALSE(AnyMatches(call.setUp, call.Address())) << "its address is passed";
  EXPECT_FALSE(AnyMatches(call.body, call.x + "\\b"))
      << "the procedure reaches the caller's x:\n" << Lines(call.body);
}

TEST(ParameterPassing, ByReferenceTheCallerHandsOverTheAddressOfX) {
  const TCall call = CallOf("pass_by_reference", "ModifyParameter(short&)");
  ASSERT_FALSE(call.body.empty()) << "no ModifyParameter(short&) of its own";
  ASSERT_FALSE(call.setUp.empty()) << "MainProgram does not call it";
  SCOPED_TRACE("argument set-up:\n" + Lines(call.setUp));
  EXPECT_TRUE(AnyMatches(call.setUp, call.Address())) << "its address is not passed";
  EXPECT_FALSE(AnyMatches(call.setUp, call.Read())) << "x itself is read";

  // The parameter is taken from the stack into a register, and 3 is stored
  // through it; the procedure never names x.
  SCOPED_TRACE("ModifyParameter(short&):\n" + Lines(call.body));
  static const std::regex load("^mov +0x8\\(%ebp\\),(%e[a-z]+)$");
  std::string pointer;
  for (const std::string& instruction : call.body) {
    std::smatch match;
    if (std::regex_match(instruction, match, load)) {
      pointer = match[1];
      break;
    }
  }
  ASSERT_FALSE(pointer.empty()) << "the parameter is not loaded";
  // Code tuned for today's processors takes the 16-bit 3 from a register
  // rather than from the store's own immediate operand.
  const std::regex registerStore("(^|\n)mov +\\$0x3,%e([a-d])x\nmov +%\\2x,\\(" +
                                 pointer + "\\)\n");
  EXPECT_TRUE(AnyMatches(call.body, "^movw +\\$0x3,\\(" + pointer + "\\)$") ||
              std::regex_search(Lines(call.body), registerStore))
      << "3 is not stored through " << pointer;
  EXPECT_FALSE(AnyMatches(call.body, call.x + "\\b")) << "the procedure names x";
}

}  // namespace
