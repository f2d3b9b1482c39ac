// tools/explain_report, run from the checkout as a learner runs it: each
// address of a report gets its routine and source line, the first one the
// line of the check after the failed operation or of the instruction where
// a trap came, every further one the line of its call, each merged routine
// its own line as in gdb's backtrace. A report from another build, input
// that is not a whole report and a tool that fails are refused in one line
// that says why; the page's report.mjs gives the command's words.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The 1-based number of the first line of a source file (below the
// checkout) that holds the text, after the first line that holds `after`.
int LineOf(const std::string& file, const std::string& text, const std::string& after = "") {
  std::ifstream in(std::string(SOURCE_ROOT) + "/" + file);
  bool seen = after.empty();
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (seen && line.find(text) != std::string::npos) return number;
    seen = seen || line.find(after) != std::string::npos;
  }
  ADD_FAILURE() << "no \"" << text << "\" in " << file;
  return 0;
}

std::string Place(const std::string& file, int line) {
  return file + ":" + std::to_string(line);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The command's output for a report saved to a file in a folder, run from
// the root of a checkout.
std::string Explain(const std::string& executable, const std::string& report,
                    const std::string& checkout = SOURCE_ROOT,
                    const std::string& folder = std::string(BUILD_ROOT) + "/tests") {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  std::string file = folder + "/explain-report-" + std::to_string(getpid()) + ".txt";
  std::ofstream(file) << report;
  harness::CommandResult result = harness::RunCommand(
      "cd " + Quoted(checkout) + " && tools/explain_report " + Quoted(executable) + " " +
      Quoted(file) + " 2>&1");
  std::remove(file.c_str());
  EXPECT_EQ(result.status, 0) << result.out;
  return result.out;
}

// The report's lines in the program's output, each followed by its
// explanation: what the command must print.
std::string Annotated(const std::string& out, const std::vector<std::string>& notes) {
  std::istringstream lines(out);
  std::string annotated;
  size_t next = 0;
  static const std::regex address("  \\$[0-9A-F]{8}");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, address) && next < notes.size()) line += "  " + notes[next++];
    annotated += line + "\n";
  }
  EXPECT_EQ(next, notes.size()) << out;
  return annotated;
}

const std::string kAfterCheck = ": the check after the operation that failed";
const std::string kAtTrap = ": where the trap or signal came";

// The last line of every report: the call of the main program.
std::string EntryNote() {
  return "ProgramEntry at " +
         Place("runtime/entry.S", LineOf("runtime/entry.S", "call\tMainProgram"));
}

// The command's output, what it wrote to standard error and its status for
// the arguments, which are quoted already, and standard input; run after
// `before` in the shell, as `command`.
struct TOutcome {
  std::string out;
  std::string err;
  int status = 0;
};
TOutcome RunExplain(const std::string& arguments, const std::string& input = "",
                    const std::string& before = "",
                    const std::string& command = "tools/explain_report") {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  harness::ToolPath(GDB, "gdb", "gdb");
  const std::string base = std::string(BUILD_ROOT) + "/tests/explain-report-" +
                           std::to_string(getpid());
  std::ofstream(base + ".in") << input;
  harness::CommandResult result = harness::RunCommand(
      "cd " + Quoted(SOURCE_ROOT) + " && " + before + " " + command + " " + arguments + " <" + Quoted(base + ".in") + " 2>" + Quoted(base + ".err"));
  const std::string err = harness::ReadFile(base + ".err");
  std::remove((base + ".in").c_str());
  std::remove((base + ".err").c_str());
  return {result.out, err, result.status};
}

// sum_to_n's report of text that is no number for n: its first address is
// the return from the check after the read (the check's line), which is
// also the first instruction of the next statement.
const std::string kSumToN = "programs/sum_to_n/main.cpp";
int CheckAfterTheRead() { return LineOf(kSumToN, "CheckIo();", "ReadInteger(in, &value);"); }
int StatementAfterTheCheck() { return LineOf(kSumToN, "n = static_cast<int16_t>(value);"); }

std::string SumToNReport(const std::string& program = harness::ProgramPath("sum_to_n")) {
  harness::Result run = harness::Execute({.executable = program, .stdin_data = "abc\n"});
  EXPECT_EQ(run.status, 106);
  return run.out;
}

// Piped straight from the program, as docs/learners.md shows it.
TEST(ExplainReport, AFailedReadIsTheCheckOnTheLineAfterTheRead) {
  harness::ToolPath(ADDR2LINE, "addr2line", "binutils");
  std::string program = harness::ProgramPath("sum_to_n");
  harness::CommandResult piped = harness::RunCommand(
      "cd " + Quoted(SOURCE_ROOT) + " && echo abc | " + Quoted(program) +
      " | tools/explain_report " + Quoted(program) + " 2>&1");
  harness::Result run = harness::Execute({.executable = program, .stdin_data = "abc\n"});
  ASSERT_EQ(run.status, 106);

  const std::string source = "programs/sum_to_n/main.cpp";
  int check = LineOf(source, "ReadInteger(in, &value);") + 1;
  EXPECT_EQ(check, LineOf(source, "CheckIo();", "ReadInteger(in, &value);"));
  EXPECT_EQ(piped.out, Annotated(run.out, {"MainProgram at " + Place(source, check) + kAfterCheck,
                                           EntryNote()}));
}

TEST(ExplainReport, AnIntegerDivisionByZeroIsTheLineOfTheDivision) {
  std::string driver = harness::DriverPath("traps_driver");
  harness::Result run =
      harness::Execute({.executable = driver, .arguments = {"integer-zero-divide"}});
  ASSERT_EQ(run.status, 200);
  const std::string source = "tests/traps_driver.cpp";
  int division =
      LineOf(source, "IntegerResult = Dividend / Divisor;", "void DivideIntegerByZero()");
  EXPECT_EQ(Explain(driver, run.out),
            Annotated(run.out, {"DivideIntegerByZero at " + Place(source, division) + kAtTrap,
                                "MainProgram at " + Place(source, LineOf(source, "one.Fault();")),
                                EntryNote()}));
}

// The overflow of a's store is an x87 exception that surfaces at the next
// x87 instruction: the zero store that begins the read of b, StoreRealZero
// merged into ReadReal. That of b's store surfaces at the comparison of a with zero.
TEST(ExplainReport, AnX87TrapIsTheLineWhereItSurfaces) {
  SKIP_IF_EMULATED(harness::kNeedsX87Exceptions);
  if (harness::kStudyBuild) {
    GTEST_SKIP() << "the lines are those of the optimized code; unoptimized, "
                    "each trap surfaces at the statement of its store";
  }
  const std::string source = "programs/linear_equation/main.cpp";
  const std::string input = "runtime/number_input.cpp";
  const struct {
    const char* input;
    std::vector<std::string> notes;
  } cases[] = {
      {"1e400\n2\n",
       {"StoreRealZero at " + Place(input, LineOf(input, "\"fldz\\n\\tfstpt")) + kAtTrap +
            "\n             inlined into ReadReal at " +
            Place(input, LineOf(input, "StoreRealZero(destination);", "void ReadReal(")),
        "MainProgram at " + Place(source, LineOf(source, "ReadReal(in, &item);", "Valeur de b")),
        EntryNote()}},
      {"1\n1e400\n",
       {"MainProgram at " + Place(source, LineOf(source, "if (a == 0 && b == 0)")) + kAtTrap,
        EntryNote()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    harness::Result run = harness::Execute(
        {.executable = harness::ProgramPath("linear_equation"), .stdin_data = c.input});
    ASSERT_EQ(run.status, 207);
    EXPECT_EQ(Explain(harness::ProgramPath("linear_equation"), run.out),
              Annotated(run.out, c.notes));
  }
}

const std::string kRefused = "explain_report: this report does not come from this build of ";
// A report whose return addresses all follow calls but which stops short
// of ProgramEntry where no walk cuts it.
const std::string kPartial = "explain_report: the report in ";
const std::string kPartialWhy =
    " ends before the return into ProgramEntry: it holds only part of a report (all of its "
    "lines are needed)";

std::string StudyProgram(const std::string& name) {
  return std::string(STUDY_BUILD_ROOT) + "/programs/" + name;
}

// A report explained against another build of its program, or against
// another program, is refused before anything is explained: its return
// addresses (and the place after a check) do not all follow calls, or a
// trap's address within the code starts no instruction. A first address
// moved by one byte, as a slightly different build gives, is refused too.
TEST(ExplainReport, AReportFromAnotherBuildIsRefused) {
  const struct {
    const char* what;
    std::string ran;
    std::string input;
    std::string explainedBy;
    uint32_t moved = 0;  // added to the report's first address
  } cases[] = {
      {"a check's first address moved by one byte", harness::ProgramPath("sum_to_n"), "abc\n",
       harness::ProgramPath("sum_to_n"), 1},
      {"a trap's first address moved by one byte", harness::ProgramPath("linear_equation"),
       "1e400\n2\n", harness::ProgramPath("linear_equation"), 1},
      {"a trap's of the previous build of linear_equation",
       harness::DriverPath("linear_equation_edited"), "1e400\n2\n",
       harness::ProgramPath("linear_equation")},
      {"the study build's against the shipped", StudyProgram("sum_to_n"), "abc\n",
       harness::ProgramPath("sum_to_n")},
      {"the shipped build's against the study build", harness::ProgramPath("sum_to_n"),
       "abc\n", StudyProgram("sum_to_n")},
      {"from before an edit against the build after it", harness::ProgramPath("sum_to_n"),
       "abc\n", harness::DriverPath("sum_to_n_edited")},
      {"from after an edit against the build before it", harness::DriverPath("sum_to_n_edited"),
       "abc\n", harness::ProgramPath("sum_to_n")},
      {"of sum_to_n against linear_equation", harness::ProgramPath("sum_to_n"), "abc\n",
       harness::ProgramPath("linear_equation")},
      {"of linear_equation against sum_to_n", harness::ProgramPath("linear_equation"),
       "abc\n", harness::ProgramPath("sum_to_n")},
      {"a trap's of linear_equation against sum_to_n", harness::ProgramPath("linear_equation"),
       "1e400\n2\n", harness::ProgramPath("sum_to_n")},
  };
  // What the executable loads, as objcopy lays it out.
  auto bytes = [](const std::string& path) {
    const std::string image = std::string(BUILD_ROOT) + "/tests/explain-report-image-" +
                              std::to_string(getpid());
    harness::RunCommand(harness::ToolPath(OBJCOPY, "objcopy", "binutils") + " -O binary " +
                        Quoted(path) + " " + Quoted(image));
    const std::string bytes = harness::ReadFile(image);
    std::remove(image.c_str());
    return bytes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On the study build's own tests its programs are both builds. There
    // every program begins with the runtime, so that ProgramEntry's return
    // is at one address in all of them, and a trap's report with no other
    // return address passes against any.
    if (c.moved == 0 && bytes(c.ran) == bytes(c.explainedBy)) continue;
    // Under the emulator the x87 trap of the report does not come.
    if ((harness::kStudyBuild || harness::Emulated()) &&
        std::string(c.what).starts_with("a trap's")) {
      continue;
    }
    harness::Result run = harness::Execute({.executable = c.ran, .stdin_data = c.input});
    harness::Report report = harness::ParseReport(run.out);
    ASSERT_TRUE(report.found) << run.out;
    // Each build explains its own report.
    EXPECT_EQ(RunExplain(Quoted(c.ran), run.out).status, 0);
    std::string explained = run.out;
    if (c.moved != 0) {
      report.backtrace[0] += c.moved;
      explained = harness::ReportText(report.number, report.backtrace);
    }
    TOutcome refused = RunExplain(Quoted(c.explainedBy), explained);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, kRefused + c.explainedBy + "\n");
  }
}

// The page explains a report with web/site/report.mjs, from the table of
// every code address that tools/explain_report --table writes: run here
// by Node.js, it gives the command's words for the same report.
TEST(ExplainReport, ThePageExplainsAsTheCommandDoes) {
  const std::string node = harness::ToolPath(NODE, "node", "nodejs");
  const struct {
    int status;
    std::string executable;
    std::vector<std::string> arguments;
    std::string input;
  } cases[] = {
      {106, harness::ProgramPath("sum_to_n"), {}, "abc\n"},
      {200, harness::DriverPath("traps_driver"), {"integer-zero-divide"}, ""},
      {207, harness::ProgramPath("linear_equation"), {}, "1e400\n2\n"},
  };
  const std::string base =
      std::string(BUILD_ROOT) + "/tests/explain-report-page-" + std::to_string(getpid());
  // The report from its "Runtime error" line on, as the page's reader
  // takes it from the console, explained.
  const std::string page =
      "import { readFileSync } from \"node:fs\";"
      "const [module, table, report] = process.argv.slice(1);"
      "const { explain } = await import(module);"
      "const rules = JSON.parse(readFileSync(table, \"utf8\"));"
      "const text = readFileSync(report, \"latin1\");"
      "process.stdout.write(explain(rules.lines, text.slice(text.indexOf(\"Runtime error\")), "
      "rules).join(\"\\n\"));";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    if (c.status == 207 && harness::Emulated()) continue;  // no x87 trap there
    harness::Result run = harness::Execute(
        {.executable = c.executable, .arguments = c.arguments, .stdin_data = c.input});
    ASSERT_EQ(run.status, c.status);
    std::ofstream(base + ".report") << run.out;
    harness::CommandResult table = harness::RunCommand(
        "cd " + Quoted(SOURCE_ROOT) + " && tools/explain_report --table " +
        Quoted(c.executable) + " >" + Quoted(base + ".json"));
    ASSERT_EQ(table.status, 0);
    harness::CommandResult shown = harness::RunCommand(
        Quoted(node) + " --input-type=module -e '" + page + "' " +
        Quoted(std::string(SOURCE_ROOT) + "/web/site/report.mjs") + " " +
        Quoted(base + ".json") + " " + Quoted(base + ".report"));
    std::string command = Explain(c.executable, run.out);
    command = command.substr(command.find("Runtime error"));
    command.erase(command.find_last_not_of('\n') + 1);
    std::string pageText = shown.out;
    pageText.erase(pageText.find_last_not_of('\n') + 1);
    EXPECT_EQ(pageText, command);
  }
  std::remove((base + ".report").c_str());
  std::remove((base + ".json").c_str());
}

// After an edit the report of the new build names the new line.
TEST(ExplainReport, TheEditedBuildExplainsItsOwnReportAtTheNewLine) {
  std::string edited = harness::DriverPath("sum_to_n_edited");
  harness::Result run = harness::Execute({.executable = edited, .stdin_data = "abc\n"});
  ASSERT_EQ(run.status, 106);
  const std::string source = std::string(BUILD_ROOT) + "/tests/sum_to_n_edited.cpp";
  int shipped = LineOf("programs/sum_to_n/main.cpp", "ReadInteger(in, &value);") + 1;
  std::string explained = RunExplain(Quoted(edited), run.out).out;
  EXPECT_NE(explained.find("MainProgram at " +
                           std::filesystem::relative(source, SOURCE_ROOT).string() + ":" +
                           std::to_string(shipped + 2) + kAfterCheck),
            std::string::npos)
      << explained;
}

// The walk stops after nine return addresses at a terminal, after 257
// into a file: such a report is checked as far as it goes. One cut anywhere
// else is refused as a part of a report, one with a return address that
// follows no call as another build's, and one longer than any the walk
// writes as such.
TEST(ExplainReport, AReportCutByTheWalkIsCheckedAsFarAsItGoes) {
  std::string driver = harness::DriverPath("traps_driver");
  const struct {
    const char* what;
    bool terminal;
    const char* depth;
    size_t lines;  // the first address, then those of the walk
  } cases[] = {
      {"at a terminal", true, "20", 10},
      {"in a file", false, "300", 258},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    if (c.terminal) {
      harness::Terminal terminal(driver, "", {"deep", c.depth});
      ASSERT_EQ(terminal.Wait(), 216);
      out = terminal.Screen();
    } else {
      harness::Result run =
          harness::Execute({.executable = driver, .arguments = {"deep", c.depth}});
      ASSERT_EQ(run.status, 216);
      out = run.out;
    }
    harness::Report report = harness::ParseReport(out);
    ASSERT_EQ(report.backtrace.size(), c.lines) << out;

    TOutcome cut = RunExplain(Quoted(driver), out);
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    std::istringstream lines(cut.out);
    size_t explained = 0;
    for (std::string line; std::getline(lines, line);) {
      explained += line.find(" at tests/traps_driver.cpp:") != std::string::npos;
    }
    EXPECT_EQ(explained, c.lines) << cut.out;

    std::vector<uint32_t> shorter(report.backtrace.begin(), report.backtrace.end() - 1);
    std::vector<uint32_t> bent = report.backtrace;
    bent[5] += 1;
    std::vector<uint32_t> longer = report.backtrace;
    longer.insert(longer.begin() + 2, longer[2]);
    std::vector<std::pair<std::vector<uint32_t>, std::string>> refusals = {
        {shorter, kPartial + "standard input" + kPartialWhy}, {bent, kRefused + driver}};
    if (!c.terminal) {
      refusals.push_back({longer, "explain_report: the report in standard input has 258 return "
                                  "addresses, more than the 257 that a report of this build "
                                  "holds"});
    }
    for (const auto& [backtrace, err] : refusals) {
      TOutcome refused = RunExplain(Quoted(driver), harness::ReportText(216, backtrace));
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, err + "\n");
    }
  }
}

// gdb's backtrace at a place: each frame's routine and place, the file
// relative to the checkout.
std::vector<std::string> GdbFrames(const std::string& executable, const std::string& input,
                                   const std::string& stop) {
  const std::string file = std::string(BUILD_ROOT) + "/tests/explain-report-gdb-" +
                           std::to_string(getpid()) + ".txt";
  std::ofstream(file) << input;
  harness::CommandResult session = harness::RunCommand(
      harness::ToolPath(GDB, "gdb", "gdb") + " -batch -nx -iex 'set debuginfod enabled off' " +
      stop + " -ex 'run <" + file + "' -ex bt " + Quoted(executable) + " 2>&1");
  std::remove(file.c_str());
  static const std::regex frame(
      R"(#\d+ +(?:0x[0-9a-f]+ in )?(\S+) \(.*\) at (\S+):(\d+))");
  std::vector<std::string> frames;
  std::istringstream lines(session.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!line.starts_with("#") || !std::regex_match(line, m, frame)) continue;
    frames.push_back(m[1].str() + " at " +
                     std::filesystem::relative(m[2].str(), SOURCE_ROOT).string() + ":" +
                     m[3].str());
  }
  EXPECT_FALSE(frames.empty()) << session.out;
  return frames;
}

// A learner's program whose Share is merged into Report and Report into
// MainProgram: every level gets its line, as gdb's backtrace shows them,
// though the report itself holds one address for all three.
TEST(ExplainReport, EveryLevelOfAMergedChainHasItsLineAsInGdb) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  const std::string program = harness::DriverPath("inlined_routines");
  const std::string source = "tests/inlined_routines.cpp";
  const struct {
    const char* input;
    int status;
    std::string gdbStop;  // gdb stops at the trap by itself
    size_t skipped;       // frames of the runtime's check above the program's
    std::vector<std::string> routines;
  } cases[] = {
      {"0\n", 200, "", 0, {"Share", "Report", "MainProgram", "ProgramEntry"}},
      {"abc\n", 106, "-ex 'break RaiseRuntimeError'", 2,
       {"Report", "MainProgram", "ProgramEntry"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    harness::Result run = harness::Execute({.executable = program, .stdin_data = c.input});
    ASSERT_EQ(run.status, c.status);
    if (harness::ParseReport(run.out).backtrace.size() != 2u) {
      GTEST_SKIP() << "this compiler kept a call of Report or Share, so the report holds "
                      "no chain merged into MainProgram:\n" << run.out;
    }

    std::vector<std::string> frames = GdbFrames(program, c.input, c.gdbStop);
    ASSERT_EQ(frames.size(), c.skipped + c.routines.size()) << ::testing::PrintToString(frames);
    frames.erase(frames.begin(), frames.begin() + c.skipped);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(frames[i].starts_with(c.routines[i] + " at ")) << frames[i];
    }
    std::string first = frames[0] + (c.status == 200 ? kAtTrap : kAfterCheck);
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
      first += "\n             inlined into " + frames[i];
    }
    EXPECT_EQ(RunExplain(Quoted(program), run.out).out,
              Annotated(run.out, {first, frames.back()}));
  }
}

// The name by which the command looks for a tool (objdump, addr2line,
// gdb) and its Debian package: on a host of another processor than x86,
// the cross toolchain's, which read i386 code there.
struct TToolName {
  std::string name;
  std::string package;
};
TToolName Named(const std::string& tool) {
  utsname host{};
  uname(&host);
  const std::string machine = host.machine;
  if (machine == "x86_64" || std::regex_match(machine, std::regex("i[3-6]86"))) {
    return {tool, tool == "gdb" ? "gdb" : "binutils"};
  }
  if (tool == "gdb") return {"gdb-multiarch", "gdb-multiarch"};
  return {"i686-linux-gnu-" + tool, "binutils-i686-linux-gnu"};
}

// A folder for PATH, below the build, that holds Python and the binary
// tools and gdb by the names that the command looks for: each the one
// found, or for a tool in `scripts` a shell script of that text, or none
// for an empty text.
std::string ToolFolder(const std::string& name,
                       const std::map<std::string, std::string>& scripts = {}) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(BUILD_ROOT) / "tests" /
                          ("explain-report-tools-" + std::to_string(getpid())) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string python = harness::RunCommand("PATH=/usr/bin:/bin command -v python3").out;
  python.erase(python.find_last_not_of('\n') + 1);
  const std::map<std::string, std::string> found = {
      {"python3", python},
      {"objdump", harness::ToolPath(OBJDUMP, "objdump", "binutils")},
      {"addr2line", harness::ToolPath(ADDR2LINE, "addr2line", "binutils")},
      {"gdb", harness::ToolPath(GDB, "gdb", "gdb")},
  };
  for (const auto& [tool, path] : found) {
    const fs::path named = folder / (tool == "python3" ? tool : Named(tool).name);
    auto script = scripts.find(tool);
    if (script == scripts.end()) {
      fs::create_symlink(path, named);
    } else if (!script->second.empty()) {
      std::ofstream(named) << "#!/bin/sh\n" << script->second << "\n";
      fs::permissions(named, fs::perms::owner_all);
    }
  }
  return folder.string();
}

// Input that holds no report, a report that is only its first line or
// only a part of one, a report whose backtrace lines lost their
// indentation, a missing file, swapped arguments, and a tool that is
// missing or fails: one line on standard error that says why, a non-zero
// status and nothing on standard output.
TEST(ExplainReport, WhatCannotBeExplainedIsRefusedInOneLine) {
  const std::string program = harness::ProgramPath("sum_to_n");
  const std::string otherRuntime = harness::DriverPath("other_runtime");
  harness::Result failed = harness::Execute({.executable = program, .stdin_data = "abc\n"});
  harness::Result normal = harness::Execute({.executable = program, .stdin_data = "10\n"});
  std::string unindented = std::regex_replace(failed.out, std::regex("\n  \\$"), "\n$");
  const std::string firstLine = failed.out.substr(0, failed.out.find('\n') + 1);
  const std::string partial = failed.out.substr(0, failed.out.find('\n', firstLine.size()) + 1);
  const std::string noReport =
      "explain_report: no run-time error report (\"Runtime error N at $ADDRESS\") in ";
  const std::string folder = std::string(BUILD_ROOT) + "/tests";
  const std::string report = folder + "/explain-report-swapped.txt";
  std::ofstream(report) << failed.out;
  const std::string objdump = "explain_report: " + Named("objdump").name;
  const std::string addr2line = "explain_report: " + Named("addr2line").name;
  const std::string gdb = "explain_report: " + Named("gdb").name;
  auto needs = [](const std::string& tool) {
    return "explain_report: needs " + Named(tool).name +
           ", which is not installed (Debian package " + Named(tool).package + ")";
  };
  const struct {
    const char* what;
    std::string arguments;
    std::string input;
    std::string err;
    int status;
    std::string path = "/usr/bin:/bin";
  } cases[] = {
      {"only the first line", Quoted(program), firstLine,
       "explain_report: the report in standard input has no backtrace lines", 1},
      {"a partial paste", Quoted(program), partial,
       kPartial + "standard input" + kPartialWhy, 1},
      {"a program of another runtime", Quoted(otherRuntime), failed.out,
       "explain_report: " + otherRuntime +
           " has no ProgramEntry that calls MainProgram: it is no program of this runtime",
       1},
      {"a relative report path given first", "explain-report-swapped.txt " + Quoted(program), "",
       "explain_report: explain-report-swapped.txt is a report, not a program: the program "
       "comes first (explain_report PROGRAM [FILE])",
       1},
      {"a failing objdump", Quoted(program), failed.out,
       objdump + " failed on " + program + " (status 1): objdump: broken", 1,
       ToolFolder("objdump-fails", {{"objdump", "echo 'objdump: broken' >&2; exit 1"}})},
      {"an objdump that reads nothing", Quoted(program), failed.out,
       objdump + " found no instructions in " + program + ": it printed nothing", 1,
       ToolFolder("objdump-reads-nothing", {{"objdump", "exit 0"}})},
      {"a failing addr2line", Quoted(program), failed.out,
       addr2line + " failed on " + program + " (status 1): addr2line: broken", 1,
       ToolFolder("addr2line-fails", {{"addr2line", "echo 'addr2line: broken' >&2; exit 1"}})},
      {"an addr2line that prints nothing", Quoted(program), failed.out,
       addr2line + " did not describe every address of " + program + ": it printed nothing", 1,
       ToolFolder("addr2line-prints-nothing",
                  {{"addr2line", "while read -r line; do :; done"}})},
      {"a failing gdb", Quoted(program), failed.out,
       gdb + " failed on " + program + " (status 1): gdb: broken", 1,
       ToolFolder("gdb-fails", {{"gdb", "echo 'gdb: broken' >&2; exit 1"}})},
      {"a gdb that prints nothing", Quoted(program), failed.out,
       gdb + " did not name the routines of " + program + ": it printed nothing", 1,
       ToolFolder("gdb-prints-nothing", {{"gdb", "exit 0"}})},
      {"no objdump", Quoted(program), failed.out, needs("objdump"), 1,
       ToolFolder("no-objdump", {{"objdump", ""}})},
      {"no addr2line", Quoted(program), failed.out, needs("addr2line"), 1,
       ToolFolder("no-addr2line", {{"addr2line", ""}})},
      {"no gdb", Quoted(program), failed.out, needs("gdb"), 1,
       ToolFolder("no-gdb", {{"gdb", ""}})},
      {"an empty report", Quoted(program), "", noReport + "standard input", 1},
      {"garbage", Quoted(program), "\x01\x02garbage\r\n\xff$$ 12\n", noReport + "standard input",
       1},
      {"the program's normal output", Quoted(program), normal.out,
       noReport + "standard input", 1},
      {"lost indentation", Quoted(program), unindented,
       "explain_report: the backtrace lines of the report in standard input have lost their "
       "indentation: each is two spaces, then $ and the address",
       1},
      {"a missing file", Quoted(program) + " /nonexistent/report",
       "", "explain_report: no file /nonexistent/report", 1},
      {"swapped arguments", Quoted(report) + " " + Quoted(program), "",
       "explain_report: " + report +
           " is a report, not a program: the program comes first (explain_report PROGRAM "
           "[FILE])",
       1},
      {"no arguments", "", "", "usage: explain_report PROGRAM [FILE]", 2},
      {"a name not on PATH", "sum_to_n", failed.out,
       "explain_report: no program sum_to_n on PATH", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOutcome outcome =
        RunExplain(c.arguments, c.input,
                   "cd " + Quoted(folder) + " && export PATH=" + Quoted(c.path) + ";",
                   Quoted(std::string(SOURCE_ROOT) + "/tools/explain_report"));
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err + "\n");
  }
  std::filesystem::remove_all(folder + "/explain-report-tools-" + std::to_string(getpid()));
  // The executable given as the report, on standard input or as the file.
  const std::string bytes = harness::ReadFile(program);
  for (const auto& [arguments, source] :
       {std::pair{Quoted(program), std::string("standard input")},
        std::pair{Quoted(program) + " " + Quoted(program), program}}) {
    SCOPED_TRACE(arguments);
    TOutcome outcome = RunExplain(arguments, bytes);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "explain_report: " + source +
                               " is a program, not a report: the program comes first "
                               "(explain_report PROGRAM [FILE])\n");
  }
  std::remove(report.c_str());
}

// Installed, the command finds the program on PATH as the shell does, and
// the trap numbers beside it.
TEST(ExplainReport, TheInstalledCommandFindsItsProgramOnPath) {
  const std::string prefix =
      std::string(BUILD_ROOT) + "/tests/explain-report-install-" + std::to_string(getpid());
  std::filesystem::remove_all(prefix);
  harness::CommandResult install =
      harness::RunCommand(std::string(CMAKE_COMMAND) + " --install " + Quoted(BUILD_ROOT) +
                          " --prefix " + Quoted(prefix) + " >/dev/null 2>&1");
  ASSERT_EQ(install.status, 0);
  for (const auto& [name, input] : {std::pair{"sum_to_n", "abc\n"},
                                     std::pair{"linear_equation", "1e400\n2\n"}}) {
    SCOPED_TRACE(name);
    if (harness::Emulated() && input[1] == 'e') continue;  // no x87 trap there
    harness::Result run =
        harness::Execute({.executable = prefix + "/bin/" + name, .stdin_data = input});
    ASSERT_TRUE(harness::ParseReport(run.out).found) << run.out;
    TOutcome byName =
        RunExplain(name, run.out, "export PATH=" + Quoted(prefix + "/bin") + ":/usr/bin:/bin;",
                   "explain_report");
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(byName.out, Explain(harness::ProgramPath(name), run.out));
  }
  std::filesystem::remove_all(prefix);
}

// The numbers that traps and signals give are explained at the instruction
// of the first address itself; every other number comes from a check, whose
// first address is a return address, explained at its call. Here one real
// report of a check, relabelled with each number: a trap number names the
// statement after the check, any other the check. Near-misses of the trap
// numbers are checks.
TEST(ExplainReport, ATrapNumberIsExplainedAtItsAddressAndEveryOtherAsACheck) {
  const std::string program = harness::ProgramPath("sum_to_n");
  const std::string report = SumToNReport();
  const std::string number = "Runtime error 106 at";
  ASSERT_NE(report.find(number), std::string::npos) << report;
  const std::string at_trap =
      "MainProgram at " + Place(kSumToN, StatementAfterTheCheck()) + kAtTrap;
  const std::string after_check =
      "MainProgram at " + Place(kSumToN, CheckAfterTheRead()) + kAfterCheck;
  ASSERT_NE(StatementAfterTheCheck(), CheckAfterTheRead());
  struct TNumber {
    int number;
    bool trap;
  };
  const TNumber numbers[] = {
      {200, true},  {205, true},   {206, true},  {207, true},  {214, true},  {216, true},
      {2, false},   {3, false},    {101, false}, {103, false}, {106, false}, {199, false},
      {201, false}, {204, false},  {208, false}, {213, false}, {215, false}, {217, false},
      {20, false},  {2000, false}, {1216, false}, {2070, false}, {255, false}, {65535, false},
  };
  for (const TNumber& n : numbers) {
    SCOPED_TRACE(n.number);
    std::string relabelled = report;
    relabelled.replace(relabelled.find(number), number.size(),
                       "Runtime error " + std::to_string(n.number) + " at");
    EXPECT_EQ(Explain(program, relabelled),
              Annotated(relabelled, {n.trap ? at_trap : after_check, EntryNote()}));
  }
}

// A copy of this checkout under a folder whose name has brackets and
// spaces, with sum_to_n built there by the programs' preset: its source
// files are named below that folder. The copy holds what that preset reads
// and the command itself, not the builds nor the page's packages.
std::string CheckoutUnderAFolderWithBracketsAndSpaces() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(BUILD_ROOT) / "tests" / "variants" / "work [2] of a learner";
  const fs::path checkout = folder / "checkout";
  fs::remove_all(folder);
  fs::create_directories(checkout);
  for (const char* part : {"CMakeLists.txt", "CMakePresets.json", "runtime", "programs", "tools"}) {
    fs::copy(fs::path(SOURCE_ROOT) / part, checkout / part, fs::copy_options::recursive);
  }
  harness::CommandResult built = harness::RunCommand(
      "cd " + Quoted(checkout.string()) + " && " + Quoted(CMAKE_COMMAND) +
      " -S . -B build -G Ninja -DBUILD_TESTING=OFF " BUILD_OPTIONS " >/dev/null 2>&1 && " +
      Quoted(CMAKE_COMMAND) + " --build build --target sum_to_n 2>&1");
  EXPECT_EQ(built.status, 0) << built.out;
  return checkout.string();
}

TEST(ExplainReport, ACheckoutUnderAFolderWithBracketsAndSpaces) {
  const std::string checkout = CheckoutUnderAFolderWithBracketsAndSpaces();
  const std::string program = checkout + "/build/programs/sum_to_n";
  const std::string report = SumToNReport(program);
  EXPECT_EQ(Explain(program, report, checkout, checkout),
            Annotated(report, {"MainProgram at " + Place(kSumToN, CheckAfterTheRead()) +
                                   kAfterCheck,
                               EntryNote()}));
}

// As pasted from a terminal or an editor: blanks and TABs after each line of
// the report, or a carriage return, change nothing. Lines that end in the
// letter r, around the report and after it, stay whole.
TEST(ExplainReport, APastedReportWithTrailingBlanksAndLinesEndingInR) {
  const std::string program = harness::ProgramPath("sum_to_n");
  const std::string report = SumToNReport();
  const std::string around = "Bonjour\nr\n";
  std::string pasted = around;
  std::istringstream lines(report);
  const char* const endings[] = {" \t ", "\t \r", "\r"};
  size_t k = 0;
  for (std::string line; std::getline(lines, line); ++k) {
    pasted += line + (line.empty() ? "" : endings[k % 3]) + "\n";
  }
  pasted += "Erreur\nr";
  EXPECT_EQ(Explain(program, pasted),
            around +
                Annotated(report, {"MainProgram at " + Place(kSumToN, CheckAfterTheRead()) +
                                       kAfterCheck,
                                   EntryNote()}) +
                "Erreur\nr\n");
}

}  // namespace
