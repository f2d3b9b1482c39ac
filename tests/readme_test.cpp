// What the README and the guides in docs/ tell: the README's example
// sessions and sample program, built from the README, every command of the
// guides (the report explained, the debugger, the install) run as shown;
// the figures that these sections give; and the end-of-input key at a
// terminal takes as many presses as they say.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A page of the documentation, by its path in the checkout.
std::string Document(const std::string& path) {
  return harness::ReadFile(std::string(SOURCE_ROOT) + "/" + path);
}

// The sections whose commands ("$ " lines in plain blocks) the tests below
// run: every command of the documentation is in one of them.
struct TSection {
  const char* document;
  const char* heading;
};
constexpr TSection kExampleSessions{"README.md", "## Example sessions"};
constexpr TSection kWritingAnotherProgram{"README.md", "## Writing another program"};
constexpr TSection kWhenAProgramFails{"docs/learners.md", "## When a program fails"};
constexpr TSection kDebugger{"docs/learners.md", "## Stepping through a program in a debugger"};
constexpr TSection kInstall{"docs/hosts.md", "## Install"};
constexpr TSection kSectionsRun[] = {kExampleSessions, kWritingAnotherProgram,
                                     kWhenAProgramFails, kDebugger, kInstall};

// A line of a page, by what it is: a heading outside the blocks, the end
// of a plain block (one that names no language), a command ("$ " in a plain
// block) or what a command prints, or any other line.
struct TLine {
  enum TKind { kHeading, kPlainBlockEnd, kCommand, kPrinted, kOther } kind;
  std::string text;
};

// The lines of a page from its section's heading on (the heading's own line,
// not a longer heading that begins with it).
std::vector<TLine> Lines(const std::string& document, const std::string& heading = "") {
  std::string text = Document(document);
  std::stringstream lines(heading.empty() ? text : text.substr(text.find(heading + "\n")));
  std::vector<TLine> classified;
  bool inBlock = false;
  bool plain = false;
  for (std::string line; std::getline(lines, line);) {
    TLine::TKind kind = TLine::kOther;
    if (line.starts_with("```")) {
      if (inBlock && plain) kind = TLine::kPlainBlockEnd;
      inBlock = !inBlock;
      plain = line == "```";
    } else if (!inBlock && line.starts_with("#")) {
      kind = TLine::kHeading;
    } else if (inBlock && plain) {
      kind = line.starts_with("$ ") ? TLine::kCommand : TLine::kPrinted;
    }
    classified.push_back({kind, line});
  }
  return classified;
}

// The text of each session in the first plain block after the heading,
// keyed by its command line; a "(waits for Enter)" line stands for the Enter
// typed.
std::map<std::string, std::string> Sessions(const TSection& section) {
  std::map<std::string, std::string> sessions;
  std::string* text = nullptr;
  static const std::regex wait(" +\\(waits for Enter\\)");
  for (const TLine& line : Lines(section.document, section.heading)) {
    if (line.kind == TLine::kPlainBlockEnd) break;
    if (line.kind == TLine::kCommand) {
      text = &sessions[line.text.substr(2)];
    } else if (line.kind == TLine::kPrinted && text) {
      *text += std::regex_match(line.text, wait) ? "\x01" : line.text + "\n";
    }
  }
  for (auto& [command, session] : sessions) {
    if (session.ends_with("\n\n")) session.pop_back();  // between sessions
    std::replace(session.begin(), session.end(), '\x01', '\n');
  }
  return sessions;
}

TEST(Readme, ExampleSessionsRunAsShown) {
  struct TStep {
    const char* waitFor;
    const char* keys;
  };
  const struct {
    const char* program;
    std::vector<TStep> steps;
  } atTerminal[] = {
      {"linear_equation", {{"a : ", "2\n"}, {"b : ", "-5\n"}}},
      {"sum_to_n", {{"n : ", "10\n"}}},
      {"pass_by_value", {{"Apres l'appel, x=2\n", "\n"}}},
      {"pass_by_reference", {{"Apres l'appel, x=3\n", "\n"}}},
      {"perfect_numbers", {{"8128\n", "\n"}}},
  };
  std::map<std::string, std::string> sessions = Sessions(kExampleSessions);
  for (const auto& example : atTerminal) {
    SCOPED_TRACE(example.program);
    harness::Terminal terminal(harness::ProgramPath(example.program));
    for (const TStep& step : example.steps) {
      ASSERT_TRUE(terminal.WaitFor(step.waitFor)) << terminal.Screen();
      terminal.Type(step.keys);
    }
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.Screen(),
              sessions[std::string("build/programs/") + example.program]);
  }

  // The report's addresses are those of the build.
  harness::Run run;
  run.executable = harness::ProgramPath("sum_to_n");
  run.stdin_data = "abc\n";
  harness::Result result = harness::Execute(run);
  const std::regex address("\\$[0-9A-F]{8}");
  EXPECT_EQ(std::regex_replace(
                result.out + "status " + std::to_string(result.status) + "\n",
                address, "$ADDRESS"),
            std::regex_replace(
                sessions["echo abc | build/programs/sum_to_n; echo \"status $?\""],
                address, "$ADDRESS"));
}

// Every session of the plain blocks of a section, up to the next heading,
// in the order shown: the command line and what it prints.
std::vector<std::pair<std::string, std::string>> SectionSessions(const TSection& section) {
  std::vector<TLine> lines = Lines(section.document, section.heading);
  std::vector<std::pair<std::string, std::string>> sessions;
  for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
    if (line->kind == TLine::kHeading) break;
    if (line->kind == TLine::kCommand) {
      sessions.push_back({line->text.substr(2), ""});
    } else if (line->kind == TLine::kPrinted && !sessions.empty()) {
      sessions.back().second += line->text + "\n";
    }
  }
  return sessions;
}

// The text as the README writes it: the checkout's folder as "…", the
// addresses of a report and of gdb masked (they are those of the build),
// without the empty lines at the end.
std::string AsShown(std::string text) {
  for (size_t at; (at = text.find(SOURCE_ROOT)) != std::string::npos;) {
    text.replace(at, std::string(SOURCE_ROOT).size(), "…");
  }
  text = std::regex_replace(text, std::regex("\\$[0-9A-F]{8}"), "$ADDRESS");
  text = std::regex_replace(text, std::regex("0x[0-9a-f]{6,8}"), "0xADDRESS");
  while (text.ends_with("\n")) text.pop_back();
  return text;
}

// A command of the README run by bash from the checkout, with the build's
// programs and the study build's, a file of its own for /tmp/report and a
// prefix of its own for /usr/local; both its streams, those paths written
// back as shown, less the shell's notice of a background job's end.
std::string RunAsShown(std::string command, const std::string& folder = SOURCE_ROOT) {
  const std::string own =
      std::string(BUILD_ROOT) + "/tests/readme-" + std::to_string(getpid());
  const std::pair<const char*, std::string> paths[] = {
      // The study build first: the shipped one's folder is below the test
      // build's, which on the study build's tests is build-study/.
      {"build-study/programs/", std::string(STUDY_BUILD_ROOT) + "/programs/"},
      {"build/programs/", std::string(BUILD_ROOT) + "/programs/"},
      {"/tmp/report", own + ".report"},
      {"/usr/local", own + "-prefix"},
      {"--install build ", "--install '" + std::string(BUILD_ROOT) + "' "},
      {"cmake ", std::string(CMAKE_COMMAND) + " "},
  };
  auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  for (const auto& [shown, path] : paths) command = replaceAll(command, shown, path);
  const std::string script = own + ".sh";
  std::ofstream(script) << "export PATH='" << own << "-prefix/bin':\"$PATH\"\n"
                        << "cd '" << folder << "'\n"
                        << command << "\n";
  harness::CommandResult run = harness::RunCommand("bash '" + script + "' 2>&1");
  std::remove(script.c_str());
  std::remove((own + ".report").c_str());
  std::string out;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(script + ": line ")) out += line + "\n";
  }
  for (const auto& [shown, path] : paths) out = replaceAll(out, path, shown);
  return out;
}

// Run from the checkout as shown, with the build's programs: every command
// of "When a program fails", the report explained, the refusals and the
// signal sent from outside.
TEST(Readme, TheReportIsExplainedAsShown) {
  SKIP_IF_EMULATED(harness::kNeedsGate) << ", where the README's signal comes";
  if (!harness::kGccBuild) {
    GTEST_SKIP() << "the README shows the report of GCC's code, whose routines and lines "
                    "another compiler's code does not share";
  }
  auto sessions = SectionSessions(kWhenAProgramFails);
  ASSERT_EQ(sessions.size(), 5u);
  for (const auto& [command, shown] : sessions) {
    SCOPED_TRACE(command);
    EXPECT_EQ(AsShown(RunAsShown(command)), AsShown(shown));
  }
  // The address given to addr2line is one less than the sample's first.
  harness::Result run = harness::Execute(
      {.executable = harness::ProgramPath("sum_to_n"), .stdin_data = "abc\n"});
  harness::Report report = harness::ParseReport(run.out);
  ASSERT_TRUE(report.found);
  std::smatch shownAddress;
  std::string readme = Document(kWhenAProgramFails.document);
  ASSERT_TRUE(std::regex_search(readme, shownAddress,
                                std::regex("addr2line -f -e build/programs/sum_to_n 0x([0-9A-F]{8})")));
  EXPECT_EQ(std::stoul(shownAddress[1].str(), nullptr, 16) + 1,
            std::stoul(sessions[0].second.substr(sessions[0].second.find("$") + 1, 8), nullptr, 16));
  char address[16];
  snprintf(address, sizeof address, "0x%08X", report.address - 1);
  EXPECT_EQ(AsShown(RunAsShown("addr2line -f -e build/programs/sum_to_n " + std::string(address))),
            "MainProgram\n…/programs/sum_to_n/main.cpp:19");
}

// The debugger's sessions in the study build, as shown, and the size of its
// linear_equation.
TEST(Readme, TheDebuggerSessionsRunAsShown) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  harness::ToolPath(GDB, "gdb", "gdb");
  auto sessions = SectionSessions(kDebugger);
  ASSERT_EQ(sessions.size(), 2u);
  for (const auto& [command, shown] : sessions) {
    SCOPED_TRACE(command);
    EXPECT_EQ(AsShown(RunAsShown(command)), AsShown(shown));
  }
  if (!harness::kGccBuild) return;  // the size below is that of GCC's study build
  std::string readme = Document(kDebugger.document);
  std::smatch size;
  ASSERT_TRUE(std::regex_search(readme, size,
                                std::regex("`linear_equation` is ([0-9]+),([0-9]{3}) bytes there")));
  EXPECT_EQ(std::filesystem::file_size(std::string(STUDY_BUILD_ROOT) +
                                       "/programs/linear_equation"),
            std::stoul(size[1].str() + size[2].str()));
}

// In the shipped build, what to type instead of start, list and break LINE.
TEST(Readme, TheShippedBuildsGdbCommandsRunAsShown) {
  SKIP_IF_EMULATED(harness::kNeedsTracing);
  harness::ToolPath(GDB, "gdb", "gdb");
  // On the study build's own tests, build/ is a study build.
  if (harness::kStudyBuild) GTEST_SKIP() << "build/ is the study build here";
  std::string readme = Document(kDebugger.document);
  for (const char* typed : {"`Function \"main\" not defined.` to `start`", "`break MainProgram`",
                            "`run`", "`list main.cpp:1`", "`break main.cpp:20`"}) {
    EXPECT_NE(readme.find(typed), std::string::npos) << typed;
  }
  std::string session = AsShown(RunAsShown(
      "gdb -q -batch -ex start -ex 'list main.cpp:1' -ex 'break main.cpp:20' -ex 'break "
      "MainProgram' -ex 'run </dev/null' build/programs/sum_to_n"));
  for (const char* printed :
       {"Function \"main\" not defined.", "1\t// Asks for an integer n",
        "file …/programs/sum_to_n/main.cpp, line 20.",
        "Breakpoint 2, MainProgram () at …/programs/sum_to_n/main.cpp:"}) {
    EXPECT_NE(session.find(printed), std::string::npos) << printed << "\n" << session;
  }
}

// The install into a prefix of its own, and the installed command used by
// name from outside the checkout, where the files have their full paths.
TEST(Readme, TheInstallRunsAsShown) {
  const std::string install = "cmake --install build --prefix /usr/local";
  const std::string readme = Document(kInstall.document);
  ASSERT_NE(readme.find(install + "   # puts the five programs in /usr/local/bin"),
            std::string::npos);
  RunAsShown(install + " >/dev/null");
  auto sessions = SectionSessions(kInstall);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(AsShown(RunAsShown(sessions[0].first, "/")), AsShown(sessions[0].second));
  std::filesystem::remove_all(std::string(BUILD_ROOT) + "/tests/readme-" +
                              std::to_string(getpid()) + "-prefix");
}

// An endless recursion ends by SIGSEGV, without a report.
TEST(Readme, AnEndlessRecursionEndsWithoutAReport) {
  harness::Result run = harness::Execute({.executable = harness::DriverPath("endless_recursion")});
  EXPECT_EQ(run.status, -SIGSEGV);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(Document("README.md").find("| 139, no report | a program of your own | an endless recursion"),
            std::string::npos);
}

// Under the emulator, which delivers no x87 exception, 1e400 for a is no
// error.
TEST(Readme, UnderTheEmulatorARealBeyondTheRangeIsNoError) {
  harness::Result run = harness::Execute({.executable = harness::ProgramPath("linear_equation"),
                                          .stdin_data = "1e400\n2\n",
                                          .emulated_cpu = ""});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with("Une solution : -0.00000000000000E+000\n")) << run.out;
  EXPECT_NE(Document("docs/hosts.md").find("`linear_equation` prints `-0.00000000000000E+000` with status 0 "
                          "instead\n  of run-time error 207"),
            std::string::npos);
}

// Through binfmt_misc with Debian's flags for i386 (OP), the kernel opens
// the executable for qemu on the lowest free descriptor, and a program
// started with standard input closed reads its own file there; qemu
// started by name opens the program itself and leaves descriptor 0 closed.
// Shown in a binfmt_misc of a user namespace of its own.
TEST(Readme, ThroughDebiansRegistrationAClosedInputIsTheProgramsOwnFile) {
  const std::string script = R"(
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 77
    d=$(mktemp -d) && ln -s "$0" "$d/i386-binfmt-P" || exit 1
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$d/i386-binfmt-P:OP" \
      >/proc/sys/fs/binfmt_misc/register || exit 77
    "$1" <&- >/dev/null; through=$?
    "$0" "$1" <&- >/dev/null; named=$?
    rm -r "$d"
    echo "$through $named")";
  const std::string quoted = std::regex_replace(script, std::regex("'"), "'\\''");
  harness::CommandResult run = harness::RunCommand(
      "unshare --user --map-root-user --mount bash -c '" + quoted + "' " +
      harness::ToolPath(I386_EMULATOR, "qemu-i386", "qemu-user") + " " +
      harness::ProgramPath("pass_by_value") + " 2>/dev/null");
  if (run.out.empty()) {
    GTEST_SKIP() << "needs a binfmt_misc of a user namespace of its own (Linux 6.7 and later)";
  }
  EXPECT_EQ(run.out, "0 6\n");
  EXPECT_NE(Document("docs/hosts.md").find("`build/programs/pass_by_value <&-`, `pass_by_reference` and\n"
                                           "  `perfect_numbers` then run to their end with status 0"),
            std::string::npos);
}

// No command shown in the documentation goes unrun: each "$ " line of a
// plain block lies in a section that a test above runs.
TEST(Readme, EveryCommandShownIsInASectionThatATestRuns) {
  std::vector<std::string> documents = {"README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SOURCE_ROOT) + "/docs")) {
    if (entry.path().extension() == ".md") documents.push_back("docs/" + entry.path().filename().string());
  }
  for (const std::string& document : documents) {
    std::string heading;
    for (const TLine& line : Lines(document)) {
      if (line.kind == TLine::kHeading && line.text.starts_with("## ")) heading = line.text;
      if (line.kind != TLine::kCommand) continue;
      bool run = std::any_of(std::begin(kSectionsRun), std::end(kSectionsRun),
                             [&](const TSection& section) {
                               return document == section.document && heading == section.heading;
                             });
      EXPECT_TRUE(run) << document << ", " << heading << ": " << line.text;
    }
  }
}

// The packages that these needs of tools/lib/packages.bash ask for, in
// order and each once, as on Debian (on Ubuntu the page's needs leave out
// Chromium, which the table says).
std::vector<std::string> PackagesOf(const std::string& needs) {
  harness::CommandResult listed = harness::RunCommand(
      "cd '" SOURCE_ROOT "' && bash -c 'source tools/lib/packages.bash; "
      "need() { echo \"$1\"; }; grep() { return 1; }; " + needs + "'");
  std::vector<std::string> packages;
  std::istringstream lines(listed.out);
  for (std::string package; std::getline(lines, package);) {
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
      packages.push_back(package);
    }
  }
  return packages;
}

// The table of docs/hosts.md holds the lists that the commands install, each
// package in the first row of its route that needs it: on an x86 machine,
// and on an ARM one, where the host's g++ builds no i386 code.
TEST(Readme, ThePackageTableHoldsTheCommandsLists) {
  const std::string x86 = "builds_i386_natively() { return 0; }; ";
  const std::string arm = "builds_i386_natively() { return 1; }; x86_packages() { return 1; }; ";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"the programs", x86 + "need_build"},
      {"the tests", x86 + "need_tests"},
      {"the page and its test", x86 + "need_page; need_browser"},
      {"the benchmarks", x86 + "need_bench; need_bench_libraries"},
      {"the programs, on an ARM machine", arm + "need_build"},
      {"the tests, on an ARM machine", arm + "need_tests"}};
  std::string hosts = Document("docs/hosts.md");
  std::stringstream lines(hosts.substr(hosts.find("## Installing by hand")));
  std::map<std::string, std::vector<std::string>> table;
  static const std::regex row(R"(^\| ([^|]+) \| ([^|(]+?) *(\(.*)?\|$)");
  for (std::string line; std::getline(lines, line) && !line.starts_with("```");) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::istringstream words(m[2].str());
    for (std::string word; words >> word;) table[m[1].str()].push_back(word);
  }
  std::map<bool, std::vector<std::string>> earlierOf;  // by route, true for ARM
  for (const auto& [label, needs] : rows) {
    std::vector<std::string>& earlier = earlierOf[needs.starts_with(arm)];
    std::vector<std::string> expected;
    for (const std::string& package : PackagesOf(needs)) {
      if (std::find(earlier.begin(), earlier.end(), package) == earlier.end()) {
        expected.push_back(package);
        earlier.push_back(package);
      }
    }
    EXPECT_EQ(table[label], expected) << label;
  }
}

TEST(Readme, TheSampleProgramRunsAsShown) {
  harness::Run run;
  run.executable = harness::DriverPath("readme_sample");
  run.stdin_data = "21\n";
  harness::Result result = harness::Execute(run);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Entrer l'entier n : Le double de 21 est 42\n");
  EXPECT_EQ(Sessions(kWritingAnotherProgram)["echo 21 | build/programs/twice"],
            result.out);
}

// Each press of the key ends one read call, and the line discipline keeps
// presses typed ahead apart, so the keys can be typed at once: the program
// must make exactly one read per press and end.
TEST(Readme, AtATerminalEachPressOfTheEndOfInputKeyEndsOneRead) {
  struct TCase {
    const char* program;
    const char* waitFor;  // on the screen when the program reads
    std::string keys;
    std::vector<harness::Transfer> reads;
    int status;
    const char* screenEnd;
  };
  const TCase cases[] = {
      {"sum_to_n", " : ", "\x04\x04",
       {{"read", 0, 256, 0}, {"read", 0, 256, 0}}, 0, "1 et 0 est : 0\n"},
      {"sum_to_n", " : ", "12\x04\x04\x04",
       {{"read", 0, 256, 2}, {"read", 0, 256, 0}, {"read", 0, 256, 0}}, 0,
       "1 et 12 est : 78\n"},
      {"pass_by_value", "Apres l'appel, x=2\n", "\x04", {{"read", 0, 256, 0}}, 0,
       "x=2\n"},
      {"pass_by_value", "Apres l'appel, x=2\n", "abc\x04\x04",
       {{"read", 0, 256, 3}, {"read", 0, 256, 0}}, 0, "x=2\nabc"},
      {"linear_equation", "a : ", "\x04", {{"read", 0, 256, 0}}, 106, "\n\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " after \"" + c.keys + "\"");
    harness::Terminal terminal(harness::ProgramPath(c.program), "trace=read");
    ASSERT_TRUE(terminal.WaitFor(c.waitFor));
    terminal.Type(c.keys);
    EXPECT_EQ(terminal.Wait(), c.status);
    EXPECT_TRUE(terminal.Screen().ends_with(c.screenEnd)) << terminal.Screen();
    EXPECT_EQ(harness::Describe(harness::Transfers(terminal.Calls())),
              harness::Describe(c.reads));
  }
}

}  // namespace
