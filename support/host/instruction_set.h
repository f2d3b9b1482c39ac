// The machine code of an i386 executable, read back with objdump, and the
// instructions of the 80386 and its 387, which every IA-32 processor runs.
// Shared by the instruction-set and parameter-passing tests and the
// benchmark's census.
#pragma once

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool_path.h"

namespace instruction_set {

// One instruction in Intel syntax, which spells mnemonics as the processor
// manuals do: "mov", "fstp", "nop DWORD PTR [eax+eax*1+0x0]".
struct TInstruction {
  std::string mnemonic;  // prefixes left out
  std::string operands;
  std::string Text() const {
    return operands.empty() ? mnemonic : mnemonic + " " + operands;
  }
};

// Each routine of the symbol table with the text of its instructions, the
// padding after its end included, as objdump prints them with the given
// options (no raw bytes, no addresses).
inline std::map<std::string, std::vector<std::string>> RoutineLines(
    const std::string& executable, const std::string& options) {
  static const std::regex heading("^[0-9a-f]+ <(.*)>:$");
  static const std::regex line("^ *[0-9a-f]+:\t(.*)$");
  std::map<std::string, std::vector<std::string>> routines;
  std::string command =
      host_tools::ToolPath(OBJDUMP, "objdump", "binutils") + " -d " + options +
      " --no-show-raw-insn '" + executable + "'";
  FILE* objdump = popen(command.c_str(), "r");
  std::vector<std::string>* current = nullptr;
  char text[1024];
  while (objdump && fgets(text, sizeof text, objdump)) {
    std::string row(text);
    if (!row.empty() && row.back() == '\n') row.pop_back();
    std::smatch match;
    if (std::regex_match(row, match, heading)) {
      current = &routines[match[1]];
    } else if (current && std::regex_match(row, match, line)) {
      current->push_back(match[1]);
    }
  }
  if (objdump) pclose(objdump);
  return routines;
}

// Each routine of the symbol table with its instructions in Intel syntax.
inline std::map<std::string, std::vector<TInstruction>> Routines(
    const std::string& executable) {
  // Prefixes the 386 knows; objdump writes each as a word of its own.
  static const std::set<std::string> prefixes = {
      "lock", "rep", "repz", "repnz", "repe", "repne", "cs", "ds",
      "es",   "fs",  "gs",   "ss",    "data16", "addr16"};
  std::map<std::string, std::vector<TInstruction>> routines;
  for (const auto& [name, lines] : RoutineLines(executable, "-M intel")) {
    std::vector<TInstruction>& instructions = routines[name];
    for (std::string rest : lines) {
      TInstruction instruction;
      for (;;) {
        size_t end = rest.find(' ');
        instruction.mnemonic = rest.substr(0, end);
        size_t next = rest.find_first_not_of(' ', end);
        rest = end == std::string::npos || next == std::string::npos
                   ? ""
                   : rest.substr(next);
        if (!prefixes.count(instruction.mnemonic) || rest.empty()) break;
      }
      instruction.operands = rest;
      instructions.push_back(instruction);
    }
  }
  return routines;
}

// The 80386's instructions, from its programmer's reference manual, each
// named as objdump names it: the string instructions by one name with
// their operands ("movs BYTE PTR es:[edi],..."; "movsd" is only the SSE2
// move), the condition codes by one spelling, "shl" for "sal". "nop" is
// only the one-byte form; the multi-byte no-op with an operand came with
// family 6.
inline const std::set<std::string> k386 = {
    "aaa",   "aad",   "aam",   "aas",   "adc",   "add",   "and",   "arpl",
    "bound", "bsf",   "bsr",   "bt",    "btc",   "btr",   "bts",   "call",
    "cbw",   "cwde",  "cwd",   "cdq",   "clc",   "cld",   "cli",   "clts",
    "cmc",   "cmp",   "cmps",  "daa",   "das",   "dec",   "div",   "enter",
    "hlt",   "idiv",  "imul",  "in",    "inc",   "ins",   "int",   "int3",
    "into",  "iret",  "jo",    "jno",   "jb",    "jae",   "je",    "jne",
    "jbe",   "ja",    "js",    "jns",   "jp",    "jnp",   "jl",    "jge",
    "jle",   "jg",    "jcxz",  "jecxz", "jmp",   "lahf",  "lar",   "lea",
    "leave", "lgdt",  "lidt",  "lds",   "les",   "lfs",   "lgs",   "lss",
    "lldt",  "lmsw",  "lods",  "loop",  "loope", "loopne", "lsl",  "ltr",
    "mov",   "movs",  "movsx", "movzx", "mul",   "neg",   "nop",   "not",
    "or",    "out",   "outs",  "pop",   "popa",  "popf",  "push",  "pusha",
    "pushf", "rcl",   "rcr",   "rol",   "ror",   "ret",   "retf",  "sahf",
    "sar",   "shl",   "shr",   "sbb",   "scas",  "seto",  "setno", "setb",
    "setae", "sete",  "setne", "setbe", "seta",  "sets",  "setns", "setp",
    "setnp", "setl",  "setge", "setle", "setg",  "sgdt",  "sidt",  "shld",
    "shrd",  "sldt",  "smsw",  "stc",   "std",   "sti",   "stos",  "str",
    "sub",   "test",  "verr",  "verw",  "fwait", "xchg",  "xlat",  "xor"};

// The 80387's instructions, from its programmer's reference manual.
inline const std::set<std::string> k387 = {
    "f2xm1",  "fabs",    "fadd",   "faddp",   "fiadd",  "fbld",   "fbstp",
    "fchs",   "fnclex",  "fcom",   "fcomp",   "fcompp", "fcos",   "fdecstp",
    "fdiv",   "fdivp",   "fidiv",  "fdivr",   "fdivrp", "fidivr", "ffree",
    "ficom",  "ficomp",  "fild",   "fincstp", "fninit", "fist",   "fistp",
    "fld",    "fld1",    "fldl2t", "fldl2e",  "fldpi",  "fldlg2", "fldln2",
    "fldz",   "fldcw",   "fldenv", "fmul",    "fmulp",  "fimul",  "fnop",
    "fpatan", "fprem",   "fprem1", "fptan",   "frndint", "frstor", "fnsave",
    "fscale", "fsin",    "fsincos", "fsqrt",  "fst",    "fstp",   "fnstcw",
    "fnstenv", "fnstsw", "fsub",   "fsubp",   "fisub",  "fsubr",  "fsubrp",
    "fisubr", "ftst",    "fucom",  "fucomp",  "fucompp", "fxam",  "fxch",
    "fxtract", "fyl2x",  "fyl2xp1"};

// Later instructions that run only where the processor probe has found
// them, each in its own routine.
inline const std::map<std::string, std::string> kProbed = {
    {"cpuid", "CpuidLeafOneEdx"},    // once the ID flag toggles
    {"movaps", "ExecuteSseMove"},    // the SSE probe itself
    {"ldmxcsr", "SseLoadControl"}};  // once SSE is known to work

// "routine: instruction" for each instruction that is neither the 386's,
// nor the 387's, nor a probed one in its own routine.
inline std::vector<std::string> LaterInstructions(const std::string& executable) {
  std::vector<std::string> later;
  for (const auto& [routine, instructions] : Routines(executable)) {
    for (const TInstruction& instruction : instructions) {
      const std::string& m = instruction.mnemonic;
      bool allowed =
          (k386.count(m) && !(m == "nop" && !instruction.operands.empty())) ||
          k387.count(m);
      auto probed = kProbed.find(m);
      if (probed != kProbed.end() && probed->second == routine) allowed = true;
      if (!allowed) later.push_back(routine + ": " + instruction.Text());
    }
  }
  return later;
}

}  // namespace instruction_set
