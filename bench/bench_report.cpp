// The benchmarks' measurements, statistics, floors and verdicts: runs the
// timers and tools that bench/run has built, and prints one table, then the
// details.
//   bench_report BUILD [--quick]
// BUILD is the bench's build directory (build-bench), and the working
// directory the source tree. The sample counts can be set with
// STARTUP_ROUNDS, PERFECT_ROUNDS, CONVERT_PAIRS and CONVERT_KIND_PAIRS
// (pairs of batches for each figure of the conversions, and for each of
// their figures by kind); --quick takes fewer, for trying it out.
// The host library's conversions are timed twice beside the runtime's: the
// x86-64 library's is the goals' peer, since it is the faster, and the
// i386 library's (convert_host_i386, where the 32-bit C++ library could be
// linked) is shown beside it.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "floor_model.h"
#include "start_up_calls.h"
#include "tool_path.h"

// posix_spawnp in Run takes its environment from here, so the programs and tools run with this
// process's own variables, PATH included.
extern char** environ;

namespace {

using Words = std::vector<std::string>;

// ------------------------------------------------------------------ goals

// Each goal once: a figure meets it when its ratio (or size) is at most
// the limit.
struct TGoal {
  // The limit is inclusive: a ratio of exactly 1.05 meets a limit of 1.05.
  double Limit;
  const char* Unit;  // after the limit in the table

  // Zero is refused because a figure that is missing from a tool's output reads as 0: without the
  // test it would pass as the best possible result. A ratio with a zero divisor fails too, since
  // infinity exceeds the limit and NaN compares false.
  bool Met(double value) const { return value > 0 && value <= Limit; }
  std::string Label(const char* suffix = "") const;
};

// For the ratios the divisor stands after each constant: 1.02 lets the program take 2% longer than
// its floor, while 0.6 asks it to need at most three fifths of the C-library program's time.
constexpr TGoal kPerfectNumbersGoal = {1.02, ""};  // wall time / floor
constexpr TGoal kStartUpGoal = {1.05, ""};         // / floor with start-up
constexpr TGoal kAgainstCLibraryGoal = {0.6, ""};  // / C-library program
constexpr TGoal kLongLoopsGoal = {1.20, ""};       // best / floor
constexpr TGoal kConversionGoal = {1.00, ""};      // runtime / host library
constexpr TGoal kSizeGoal = {12288, " B"};         // bytes

// The text is cut at 63 characters, which matters only for huge values: 1e300, the starting value
// of the minima in FloorRow, would have over 300 digits.
std::string Fixed(double x, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

// Limits from 100 up are shown whole, smaller ones with two decimals: 12288 with " B" gives "<=
// 12288 B", and 0.6 gives "<= 0.60".
std::string TGoal::Label(const char* suffix) const {
  return "<= " + Fixed(Limit, Limit >= 100 ? 0 : 2) + Unit + suffix;
}

// A zero divisor stands for a missing measurement or floor and gives "-" rather than "inf" or
// "nan". Ratio(3, 2) is "1.500".
std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 3) : "-"; }
std::string YesNo(bool yes) { return yes ? "yes" : "no"; }
// These three take nanoseconds whatever unit they print: 1234567 becomes "1234.6 us" here and
// "1.23 ms" in Milli.
std::string Micro(double ns) { return Fixed(ns / 1000, 1) + " us"; }
std::string Milli(double ns) { return Fixed(ns / 1e6, 2) + " ms"; }
std::string Nano(double ns) { return Fixed(ns, 1) + " ns"; }

// ------------------------------------------------------------ processes

std::string build;  // the build directory

// Runs words with standard input from input and standard output (and, with
// both, standard error) to output; the exit status, or 128 + the signal.
int Run(const Words& words, const std::string& input = "/dev/null",
        const std::string& output = "/dev/null", bool both = false) {
  // The child carries out these actions in the order they are added, before it executes the
  // program.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  // O_TRUNC makes each run replace the last one's text, so callers that reuse a file must read it
  // before the next Run.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (both) {
    // This has to come after descriptor 1 is opened: 2 becomes a duplicate of it, sharing one file
    // offset, so the two streams follow each other in the file and do not overwrite one another.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    // Error output is appended, so bench.log gathers the messages of all such runs instead of
    // keeping the last one's.
    posix_spawn_file_actions_addopen(&actions, 2,
                                     (build + "/bench.log").c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
  }
  // The pointers borrow the strings in words, which outlive the spawn; posix_spawnp takes char*
  // but does not write through them, hence the const_cast.
  std::vector<char*> argv;
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  // The argument vector must end with a null pointer.
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  // The p variant looks a name without a slash up in PATH, which serves "strace", "sh" and "git";
  // names that hold a path are used as they are. The error is the return value, not errno.
  int error =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The number a shell gives for a command it cannot find; pid is not set in this case, so there
  // is nothing to wait for.
  if (error != 0) return 127;
  waitpid(pid, &status, 0);
  // A program killed by signal 11 gives 139, which cannot be mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Line ends are dropped and a last line without one still counts. A missing file gives no lines,
// which callers take as a tool that printed nothing.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs of blanks and tabs separate words, so leading blanks and the exact spacing are lost; TKeyed
// keeps raw beside rest for texts where they matter.
Words Split(const std::string& line) {
  Words words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// X_OK asks for permission to execute, not mere presence, which suits the optional programs this
// is used for.
bool Exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A tool's output lines, by their first one, two and three words (the
// tools' keys, "format mix", "format-kind 2 9", ...): the rest of the words.
struct TKeyed {
  std::map<std::string, Words> rest;
  std::map<std::string, std::string> raw;  // the rest as it stands

  // Each line is entered under up to three keys: "format-kind 2 9 130 120" gives "format-kind"
  // with four words left, "format-kind 2" with three and "format-kind 2 9" with {130, 120}. A
  // later line with the same key replaces the earlier one, so look a figure up by a key long
  // enough to be its own; "format-kind" alone holds just the last such line.
  explicit TKeyed(const std::string& path) {
    for (const std::string& line : Lines(path)) {
      Words w = Split(line);
      std::string key;
      size_t end = 0;
      for (size_t n = 1; n <= 3 && n <= w.size(); ++n) {
        key += (n > 1 ? " " : "") + w[n - 1];
        // The search starts where the previous word ended, so that in "text-kind 2 2 ..." the
        // second 2 is found and not the first again. end is then the position just after the key.
        end = line.find(w[n - 1], end) + w[n - 1].size();
        rest[key] = Words(w.begin() + n, w.end());
        // Skipping exactly one character keeps any further blanks as part of the text. When the
        // key is the whole line, end + 1 would lie beyond it, hence the test.
        raw[key] = end < line.size() ? line.substr(end + 1) : "";
      }
    }
  }
  // Field i of the line for key as a number; 0 when there is none.
  double Number(const std::string& key, size_t i) const {
    // The index counts from the first word after the key. A word that is not a number also gives
    // 0, which TGoal::Met refuses.
    auto at = rest.find(key);
    return at == rest.end() || i >= at->second.size()
               ? 0
               : std::atof(at->second[i].c_str());
  }
  // The rest of the line for key, after the one blank that ends the key.
  std::string Text(const std::string& key) const {
    auto at = raw.find(key);
    return at == raw.end() ? "" : at->second;
  }
};

// ------------------------------------------------------------------ table

struct TTable {
  std::vector<Words> memory;  // rows printed after the sizes
  // The heading is row 0 and sets the number of columns that Row and Print go by.
  std::vector<Words> rows = {{"figure", "measured", "floor/reference", "ratio",
                              "goal", "met?", "i386 C library"}};
  std::vector<std::string> details;

  // Short rows are filled with "-" up to the heading's seven cells, and longer ones would be cut.
  // Print relies on this when it indexes each row by the heading's columns.
  void Row(Words cells) {
    cells.resize(rows[0].size(), "-");
    rows.push_back(cells);
  }
  void Print() const {
    // The widths need a pass over all the rows before the first line can be printed, which is why
    // the table is kept until the end.
    std::vector<size_t> widths(rows[0].size());
    for (const Words& r : rows) {
      for (size_t i = 0; i < r.size(); ++i)
        widths[i] = std::max(widths[i], r[i].size());
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      std::string line, rule;
      for (size_t i = 0; i < widths.size(); ++i) {
        std::string cell = rows[k][i];
        // The last column is not padded, so lines do not end in blanks; the others get their width
        // and two blanks between columns.
        if (i + 1 < widths.size()) cell.resize(widths[i] + 2, ' ');
        line += cell;
        rule +=
            std::string(widths[i], '-') + (i + 1 < widths.size() ? "  " : "");
      }
      std::puts(line.c_str());
      if (k == 0) std::puts(rule.c_str());
    }
  }
};

// Shared by all the sections: each adds rows and details as it finishes, and main prints them once
// everything is measured.
TTable table;

// ----------------------------------------------------- start-up and exit

// The programs, as the build names them: a blank between names.
const Words kPrograms = [] {
  Words names;
  std::istringstream list(PROGRAM_NAMES);
  for (std::string name; list >> name;) names.push_back(name);
  return names;
}();

// build must be set already, so this cannot be used while globals are being initialized.
std::string Program(const std::string& name) {
  return build + "/console/programs/" + name;
}

// These two programs read numbers, from files that main writes before the first run; the rest get
// an empty input.
std::string InputOf(const std::string& name) {
  if (name == "sum_to_n" || name == "linear_equation")
    return build + "/inputs/" + name;
  return "/dev/null";
}

// timer's line for a label: runs median q1 q3 min maxrss hwm failures
struct TTimed {
  // The fields are numbered from 0 in the order above: runs is 0, median 1, maxrss 5, hwm 6,
  // failures 7. A label that timer did not print reads as 0 throughout, failures included, so it
  // is the ratio made from its median that fails the goal.
  TKeyed lines;
  double Median(const std::string& l) const { return lines.Number(l, 1); }
  double Hwm(const std::string& l) const { return lines.Number(l, 6); }
  double Maxrss(const std::string& l) const { return lines.Number(l, 5); }
  int Failures(const std::string& l) const { return int(lines.Number(l, 7)); }
};

TTimed Time(const std::string& name, int rounds,
            const std::vector<Words>& commands) {
  std::string list = build + "/" + name + ".list",
              out = build + "/" + name + ".out";
  std::ofstream file(list);
  for (const Words& c : commands)
    file << c[0] << '\t' << c[1] << '\t' << c[2] << '\n';
  // Closing flushes the list; timer would otherwise read an empty or partial file.
  file.close();
  Run({build + "/timer", std::to_string(rounds), list}, "/dev/null", out);
  return {TKeyed(out)};
}

// All calls share output.txt, so the text is read back before the next run replaces it.
std::string OutputOf(const std::string& program, const std::string& input) {
  std::string out = build + "/output.txt";
  Run({program}, input, out);
  return ReadFile(out);
}

// The verdict of a program against its floor: its runs must all end well
// and its output be the floor's.
std::string AgainstFloor(const TTimed& t, const std::string& label,
                         const std::string& program, const std::string& floor,
                         double ratio, const TGoal& goal) {
  // Failures come first and the ratio last: a time says nothing about a program that crashed or
  // printed something else than its floor.
  if (t.Failures(label) != 0)
    return "no: " + std::to_string(t.Failures(label)) + " runs failed";
  // Both programs are run once more for this, outside the timing.
  if (OutputOf(program, "/dev/null") != OutputOf(floor, "/dev/null")) {
    return "no: output differs from the floor's";
  }
  return YesNo(goal.Met(ratio));
}

// Program and floor go into one run of timer, so that their medians come from the same stretch of
// time; the ratio of the medians is what is judged.
void PerfectNumbers(int rounds) {
  std::string floor = build + "/floor_perfect_numbers";
  TTimed t = Time("perfect", rounds,
                  {{"perfect_numbers", "/dev/null", Program("perfect_numbers")},
                   {"floor_perfect_numbers", "/dev/null", floor}});
  double p = t.Median("perfect_numbers"), f = t.Median("floor_perfect_numbers");
  table.Row(
      {"perfect_numbers wall time (median of " + std::to_string(rounds) + ")",
       Milli(p), "floor " + Milli(f), Ratio(p, f), kPerfectNumbersGoal.Label(),
       AgainstFloor(t, "perfect_numbers", Program("perfect_numbers"), floor,
                    p / f, kPerfectNumbersGoal)});
  // Kept aside and not added as a row here, since main prints the memory rows after the sizes.
  table.memory.push_back({"peak resident memory: perfect_numbers",
                          Fixed(t.Hwm("perfect_numbers"), 0) + " KiB"});
}

// Times everything in a single run of timer and then judges pass_by_value twice: against the floor
// that includes the start-up, and against the C-library program where that could be built. The
// other rows inform and have no goal.
void StartUp(int rounds) {
  std::string floor = build + "/floor_pass_by_value";
  std::string start_up = build + "/floor_pass_by_value_start_up";
  std::string libc = build + "/pass_by_value_libc";
  std::vector<Words> commands = {
      {"pass_by_value", "/dev/null", Program("pass_by_value")},
      {"floor_pass_by_value", "/dev/null", floor},
      {"floor_pass_by_value_start_up", "/dev/null", start_up}};
  // The program may be missing, since it needs the 32-bit C library; the rows below repeat this
  // test so that they do not show zeros for it.
  if (Exists(libc))
    commands.push_back({"pass_by_value_libc", "/dev/null", libc});
  // The labels are the plain program names, because the memory rows below look the results up by
  // the names in kPrograms.
  for (const char* p : {"pass_by_reference", "sum_to_n", "linear_equation"}) {
    commands.push_back({p, InputOf(p), Program(p)});
  }
  TTimed t = Time("startup", rounds, commands);
  double v = t.Median("pass_by_value"), f = t.Median("floor_pass_by_value");
  double s = t.Median("floor_pass_by_value_start_up");
  table.Row(
      {"pass_by_value start+exit (median of " + std::to_string(rounds) + ")",
       Micro(v), "floor with start-up " + Micro(s), Ratio(v, s),
       kStartUpGoal.Label(),
       AgainstFloor(t, "pass_by_value", Program("pass_by_value"), start_up,
                    v / s, kStartUpGoal)});
  // Shows what the start-up itself costs: one floor divided by the other, with neither the
  // runtime's program nor a goal involved.
  table.Row({"floor with the runtime's start-up, its way", Micro(s),
             "floor " + Micro(f), Ratio(s, f), "-", "informative"});
  table.Row({"pass_by_value start+exit against the 4-call floor", Micro(v),
             "floor " + Micro(f), Ratio(v, f), "-", "informative"});
  if (Exists(libc)) {
    double c = t.Median("pass_by_value_libc");
    table.Row({"pass_by_value start+exit vs C library", Micro(v),
               "libc " + Micro(c), Ratio(v, c), kAgainstCLibraryGoal.Label(),
               YesNo(kAgainstCLibraryGoal.Met(v / c))});
  } else {
    table.Row({"pass_by_value start+exit vs C library", "not measured", "-",
               "-", kAgainstCLibraryGoal.Label(),
               "not measured: the 32-bit C library could not be linked (see "
               "bench.log)"});
  }
  for (const char* p : {"pass_by_reference", "sum_to_n", "linear_equation"}) {
    std::string note = "informative";
    // Without a goal there is no verdict to turn to "no", so failed runs are reported in the note.
    if (t.Failures(p) != 0)
      note += "; " + std::to_string(t.Failures(p)) + " runs failed";
    table.Row({std::string(p) + " start+exit", Micro(t.Median(p)),
               "floor with start-up " + Micro(s), Ratio(t.Median(p), s), "-",
               note});
  }
  for (const std::string& p : kPrograms) {
    // PerfectNumbers has already added this one, and it is not among the programs timed here. Any
    // other name in kPrograms must be in commands, or its memory reads as 0 KiB.
    if (p == "perfect_numbers") continue;
    table.memory.push_back(
        {"peak resident memory: " + p, Fixed(t.Hwm(p), 0) + " KiB",
         "floor " + Fixed(t.Hwm("floor_pass_by_value"), 0) + " KiB"});
  }
  if (Exists(libc)) {
    table.memory.push_back({"peak resident memory: pass_by_value_libc",
                            Fixed(t.Hwm("pass_by_value_libc"), 0) + " KiB"});
  }
  table.details.push_back(
      "peak resident memory is VmHWM of the program's own address space at its "
      "exit; wait4's "
      "ru_maxrss reads " +
      Fixed(t.Maxrss("pass_by_value"), 0) + " KiB for pass_by_value and " +
      Fixed(t.Maxrss("floor_pass_by_value"), 0) +
      " KiB for its floor: the kernel carries the spawning timer's resident "
      "size into it across "
      "exec");
}

// ----------------------------------------------------------- system calls

// Every program's start-up (start_up_calls.h), then its input and output,
// each call as strace's line for it begins.
const Words kNormalEnd = {"read(0, ", "write(1, ", "exit_group(0)"};
// For a number that cannot be read. The status of exit_group is left open here, while kNormalEnd
// insists on 0; the two writes must be two separate calls.
const Words kReportEnd = {"read(0, ", "ioctl(1, TCGETS, ", "write(1, ", "write(1, ",
                          "exit_group("};

// strace's lines for the calls after execve, without the pid.
Words TracedCalls(const std::string& program, const std::string& input) {
  std::string trace = build + "/trace.out";
  // With -f and -o strace puts the process id before each line, which the loop below strips again.
  Run({"strace", "-f", "-o", trace, program}, input);
  Words calls;
  for (std::string line : Lines(trace)) {
    // A line such as "4711 read(0, ..." is cut to "read(0, ..."; a line of nothing but digits and
    // blanks becomes empty and is skipped.
    size_t at = line.find_first_not_of("0123456789 ");
    line = line.substr(at == std::string::npos ? line.size() : at);
    // execve is the spawning side's work, and strace's "+++" and "---" lines tell of exits and
    // signals; none of them is a call the program made.
    if (line.empty() || line.starts_with("execve(") || line.starts_with("+++") ||
        line.starts_with("---")) {
      continue;
    }
    calls.push_back(line);
  }
  return calls;
}

// Whether each call begins as expected, and no call more or less.
bool SameCalls(const Words& measured, const Words& expected) {
  // Comparing the sizes first also keeps the index below within both lists.
  if (measured.size() != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Only the beginning is compared, since the rest holds buffers, sizes and results: "read(0, "
    // matches whatever was read.
    if (!measured[i].starts_with(expected[i])) return false;
  }
  return true;
}

std::string Joined(const Words& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The expected sequence is the common start-up followed by end. On a difference both sequences go
// to the details in full, because the table has room just for their lengths.
void CheckCalls(const std::string& label, const std::string& program,
                const std::string& input, const Words& end) {
  Words expected = kStartUpCalls;
  expected.insert(expected.end(), end.begin(), end.end());
  Words measured = TracedCalls(program, input);
  std::string met = "yes";
  if (!SameCalls(measured, expected)) {
    met = "no: the sequence differs";
    table.details.push_back("system calls of " + label + ": expected " +
                            Joined(expected));
    table.details.push_back("  measured " + Joined(measured));
  }
  // The verdict comes from the sequence and not from this ratio: with one call exchanged for
  // another the ratio is still 1.000, and the verdict "no".
  table.Row({"system calls: " + label, std::to_string(measured.size()),
             "expected " + std::to_string(expected.size()),
             Ratio(measured.size(), expected.size()), "no call more", met});
}

// ------------------------------------------------- sizes and instructions

void SizesAndInstructions() {
  for (const std::string& p : kPrograms) {
    // Zeroed so that a program that is missing counts as 0 bytes, which the goal refuses.
    struct stat s = {};
    stat(Program(p).c_str(), &s);
    // nm prints a line per symbol, so the number of lines is the number of symbols.
    Run({host_tools::ToolPath(NM, "nm", "binutils"), Program(p)}, "/dev/null",
        build + "/symbols.txt");
    size_t symbols = Lines(build + "/symbols.txt").size();
    // A stripped program would be smaller, so its size is not accepted however well it meets the
    // limit.
    std::string met =
        symbols > 0 ? YesNo(kSizeGoal.Met(s.st_size)) : "no: no symbols";
    table.Row({"size: " + p + " (" + std::to_string(symbols) + " symbols)",
               std::to_string(s.st_size) + " B", "-",
               Ratio(s.st_size, kSizeGoal.Limit), kSizeGoal.Label(), met});
  }
  for (const std::string& p : kPrograms) {
    std::string census = build + "/census." + p;
    Run({build + "/instruction_census", Program(p)}, "/dev/null", census);
    Words lines = Lines(census);
    // The first line of the census is the count and the lines after it name what was found. No
    // output at all gives "?", which is not "0" and so fails.
    std::string count = lines.empty() ? "?" : lines[0];
    table.Row({"later instructions: " + p, count, "-", "-", "0",
               YesNo(count == "0")});
    if (count != "0" && lines.size() > 1) {
      table.details.push_back("later instructions in " + p + ": " +
                              Joined(Words(lines.begin() + 1, lines.end())));
    }
  }
}

void UnderEmulator() {
  // command is built into the shell, so it needs sh to run it; the status is nonzero when the name
  // is not found.
  if (Run({"sh", "-c", "command -v qemu-i386"}) != 0) {
    table.details.push_back(
        "under qemu-i386: not measured, qemu-i386 is not installed (Debian "
        "package qemu-user)");
    return;
  }
  table.details.push_back(
      "under qemu-i386 -cpu MODEL: exit status, and whether output and status "
      "are the native run's");
  // Pads to 18 characters and leaves longer cells whole, so a long program name shifts its line
  // but loses nothing.
  auto column = [](std::string cell) {
    cell.resize(std::max<size_t>(cell.size(), 18), ' ');
    return cell;
  };
  std::string head = "  model    ";
  for (const std::string& p : kPrograms) head += " " + column(p);
  table.details.push_back(head);
  std::string out = build + "/emulated.txt";
  for (std::string model :
       {"486", "pentium", "pentium2", "pentium3", "default"}) {
    // Pads to the width of "model    " in the heading. Names must have at most 9 characters, as
    // the subtraction is unsigned and would wrap round.
    std::string line = "  " + model + std::string(9 - model.size(), ' ');
    for (const std::string& p : kPrograms) {
      // Standard error is captured along with the output, so the comparison covers error messages
      // too.
      int native = Run({Program(p)}, InputOf(p), out, true);
      // Must be read before the emulated run, which writes to the same file.
      std::string native_output = ReadFile(out);
      Words emulator = {"qemu-i386"};
      // "default" is a name for this table and not one that qemu knows: it stands for running
      // without -cpu.
      if (model != "default") emulator.insert(emulator.end(), {"-cpu", model});
      emulator.push_back(Program(p));
      int emulated = Run(emulator, InputOf(p), out, true);
      bool same = emulated == native && ReadFile(out) == native_output;
      line += " " +
              column(std::to_string(emulated) + (same ? " same" : " differs"));
    }
    table.details.push_back(line);
  }
}

// ------------------------------------------------------------ conversions

struct TConversions {
  TKeyed texts, host, passes, pairs;
  int hosts;  // host programs timed: 1, or 2 with the i386 library's
  floor_model::TLatencies latencies;  // nanoseconds
  // The highest exit status of the tools that Convert checks; anything but 0 turns each verdict
  // into "no".
  int status;

  // pair_timer's figure for key: side 0 the runtime, 1 and 2 the hosts;
  // nanoseconds per call, the median of the batches or the best.
  double Median(const std::string& key, int side) const {
    // pair_timer's line holds a median and a best for each side, in tenths of a nanosecond: fields
    // 0 and 1 for the runtime, 2 and 3 for the first host, 4 and 5 for the second. A field of 125
    // means 12.5 ns.
    return pairs.Number(key, 2 * side) / 10;
  }
  double Best(const std::string& key, int side) const {
    return pairs.Number(key, 2 * side + 1) / 10;
  }
  // The median of the pairs' ratios, runtime to host.
  double PairRatio(const std::string& key, int host) const {
    // The ratios follow the pairs of times, so their place depends on how many hosts were timed.
    // With one host the fields 0 to 3 are times and its ratio is field 4; with two the times take
    // 0 to 5 and the ratios are fields 6 and 7.
    return pairs.Number(key, 2 * (hosts + 1) + host - 1);
  }
  std::string HostRatio(const std::string& key, int host) const {
    // Without this test a host that was not timed would show as 0.000.
    return host <= hosts ? Fixed(PairRatio(key, host), 3) : "-";
  }
  // The text after "value I" starts with the value's range, and "learner" there puts it among the
  // values that the per-value goals cover.
  bool Learner(int i) const {
    return host.Text("value " + std::to_string(i)).rfind("learner", 0) == 0;
  }
  std::string Token(int i) const {
    // Empty for a number beyond the mix, which is how Convert finds the end of it.
    return host.Text("token " + std::to_string(i));
  }
  double Floor(const std::string& key) const {
    // 0 stands for no floor, when the line is missing or has too few counts; Ratio then shows "-".
    auto at = passes.rest.find(key);
    if (at == passes.rest.end() ||
        int(at->second.size()) < floor_model::kPassCount)
      return 0;
    int n[floor_model::kPassCount];
    for (int k = 0; k < floor_model::kPassCount; ++k)
      n[k] = std::atoi(at->second[k].c_str());
    // The counts go in by position, so the order in which convert_passes prints them has to be
    // that of TPasses's members.
    floor_model::TPasses p = {n[0], n[1], n[2], n[3], n[4],
                              n[5], n[6], n[7], n[8], n[9]};
    return floor_model::Floor(p, latencies);
  }
  // The value's best in the latencies' rounds, in nanoseconds.
  double Rounds(int i) const {
    // These are recorded in thousandths of a nanosecond, unlike the tenths of the pairs: 45200 is
    // 45.2 ns.
    return pairs.Number("format-rounds " + std::to_string(i), 0) / 1000;
  }
  std::string Verdict(double ratio, const TGoal& goal) const {
    if (status != 0)
      return "no: the timing ended with status " + std::to_string(status);
    return YesNo(goal.Met(ratio));
  }
};

// The number of values in the mix, set at the end of Convert; the functions below that loop over
// the values need it set first.
int mix_count;

// "K I N": value I has N digits after the point in FormatReal's text of
// kind K, as snprintf is given for that kind.
void WriteKindDigits(const std::string& texts, const std::string& path) {
  std::ofstream out(path);
  for (const std::string& line : Lines(texts)) {
    Words w = Split(line);
    // Other lines are passed over, as is one whose text is blank and so has no fourth word.
    if (w.size() < 4 || w[0] != "text-kind") continue;
    // The exponent is cut off first so that its digits are not counted. For "1.2500E+2" this
    // leaves "1.2500", with the point at 1 and 6 - 1 - 1 = 4 digits after it.
    std::string t = w[3].substr(0, w[3].find('E'));
    size_t point = t.find('.');
    out << w[1] << ' ' << w[2] << ' '
        << (point == std::string::npos ? 0 : t.size() - point - 1) << '\n';
  }
}

// The order matters: convert_bench's texts give the digit counts, and convert_host and pair_timer
// need that file so that snprintf prints as many digits as FormatReal does.
TConversions Convert(int pairs, int kind_pairs) {
  int status = Run({build + "/convert_passes"}, "/dev/null",
                   build + "/convert_passes.out");
  // Taking the maximum keeps an earlier failure from being hidden by a later success.
  status = std::max(status, Run({build + "/convert_bench"}, "/dev/null",
                                build + "/convert_bench.texts"));
  std::string digits = build + "/kind_digits";
  WriteKindDigits(build + "/convert_bench.texts", digits);
  Run({build + "/convert_host", digits}, "/dev/null",
      build + "/convert_host.texts");
  // The arguments are positional: the two counts, the digits file, the runtime's program, then one
  // or two host programs, whose order makes them host 1 and host 2.
  Words timer = {build + "/pair_timer",      std::to_string(pairs),
                 std::to_string(kind_pairs), digits,
                 build + "/convert_bench",   build + "/convert_host"};
  std::string i386 = build + "/convert_host_i386";
  if (Exists(i386)) timer.push_back(i386);
  // Each figure of the runtime is timed in pairs of batches with the host
  // library's same one, the two one right after the other, so that they see
  // the machine alike; the x87 latencies are measured again between figures.
  status = std::max(status, Run(timer, "/dev/null", build + "/pairs.out"));
  // hosts must agree with the programs given to pair_timer above, because PairRatio computes its
  // field from it. The latencies start empty, since they are read through c.pairs once c exists.
  TConversions c = {TKeyed(build + "/convert_bench.texts"),
                    TKeyed(build + "/convert_host.texts"),
                    TKeyed(build + "/convert_passes.out"),
                    TKeyed(build + "/pairs.out"),
                    Exists(i386) ? 2 : 1,
                    {},
                    status};
  // Latencies are recorded in thousandths of a nanosecond, as the rounds are.
  auto latency = [&](const char* op) {
    return c.pairs.Number(std::string("latency ") + op, 0) / 1000;
  };
  c.latencies = {latency("div"), latency("mul"), latency("add"),
                 latency("rndint")};
  // Counts up to the first number without a token, so the mix must be numbered from 0 without
  // gaps.
  mix_count = 0;
  while (!c.Token(mix_count).empty()) ++mix_count;
  return c;
}

// The whole mix, values far beyond the learners' range included.
void MixRows(const TConversions& c) {
  for (const char* kind : {"format", "parse"}) {
    std::string key = std::string(kind) + " mix";
    bool format = key[0] == 'f';
    table.Row({std::string(format ? "FormatReal" : "ParseReal") +
                   " per call (mix of " + std::to_string(mix_count) + ")",
               Nano(c.Median(key, 0)),
               std::string(format ? "snprintf " : "strtold ") +
                   Nano(c.Median(key, 1)),
               Fixed(c.PairRatio(key, 1), 3), kConversionGoal.Label(),
               c.Verdict(c.PairRatio(key, 1), kConversionGoal),
               c.HostRatio(key, 2)});
  }
}

void RotationRows(const TConversions& c) {
  // Each kind has a figure of its own, made by going through the learners' values in turn, so one
  // slow value weighs less here than in the rows for the worst value.
  for (int kind = 0; kind <= 5; ++kind) {
    std::string key = "format-rotation " + std::to_string(kind);
    table.Row({"FormatReal kind " + std::to_string(kind) +
                   ", learners' values in rotation",
               Nano(c.Median(key, 0)), "snprintf " + Nano(c.Median(key, 1)),
               Fixed(c.PairRatio(key, 1), 3), kConversionGoal.Label(),
               c.Verdict(c.PairRatio(key, 1), kConversionGoal),
               c.HostRatio(key, 2)});
  }
  table.Row({"ParseReal, learners' tokens in rotation",
             Nano(c.Median("parse-rotation", 0)),
             "strtold " + Nano(c.Median("parse-rotation", 1)),
             Fixed(c.PairRatio("parse-rotation", 1), 3),
             kConversionGoal.Label(),
             c.Verdict(c.PairRatio("parse-rotation", 1), kConversionGoal),
             c.HostRatio("parse-rotation", 2)});
}

// FormatReal's best in the latencies' rounds against the floor decides:
// both are bests of as many rounds of like length; the median's ratio is
// shown beside it.
void FloorRow(const TConversions& c, const std::string& title,
              const TGoal* goal, const Words& tokens) {
  // The starting values are beyond any real ratio, so the first value chosen replaces them.
  double worst = 0, low_best = 1e300, low_median = 1e300, high_median = 0;
  std::string worst_token;
  int count = 0;
  for (int i = 0; i < mix_count; ++i) {
    // An empty list chooses the learners' values; otherwise a value is chosen when its token has
    // exactly the text listed, so "1E300" would not match "1e300".
    bool chosen = tokens.empty() ? c.Learner(i)
                                 : std::find(tokens.begin(), tokens.end(),
                                             c.Token(i)) != tokens.end();
    if (!chosen) continue;
    ++count;
    // A missing floor is 0, and a time divided by it is infinite: it becomes the worst and fails
    // the goal.
    double floor = c.Floor("passes " + std::to_string(i));
    double best = c.Rounds(i) / floor,
           median = c.Median("format " + std::to_string(i), 0) / floor;
    // The row is judged by its worst value, so a single value over the limit is enough for "no";
    // its token is kept to name it.
    if (best > worst) worst = best, worst_token = c.Token(i);
    low_best = std::min(low_best, best);
    low_median = std::min(low_median, median);
    high_median = std::max(high_median, median);
  }
  table.Row({title + " (" + std::to_string(count) + " values)",
             "worst " + worst_token, "floor of its chains",
             "best " + Fixed(low_best, 3) + " to " + Fixed(worst, 3) +
                 ", median " + Fixed(low_median, 3) + " to " +
                 Fixed(high_median, 3),
             goal ? goal->Label(" each, best") : "-",
             goal ? c.Verdict(worst, *goal) : "informative"});
}

// The worst of the pairs' ratios over the learners' values for the figures
// "PREFIX I"; and the i386 library's worst beside it.
void LearnerRow(const TConversions& c, const std::string& title,
                const std::string& prefix) {
  // If no value is in the learners' range this stays 0, which the goal refuses, so an empty
  // selection does not pass.
  double worst = 0, worst_i386 = 0;
  std::string worst_token;
  int count = 0;
  for (int i = 0; i < mix_count; ++i) {
    if (!c.Learner(i)) continue;
    ++count;
    // The prefix has to end with its blank: "format-kind 2 " and value 9 make the key "format-kind
    // 2 9".
    std::string key = prefix + std::to_string(i);
    if (c.PairRatio(key, 1) > worst)
      worst = c.PairRatio(key, 1), worst_token = c.Token(i);
    if (c.hosts > 1) worst_i386 = std::max(worst_i386, c.PairRatio(key, 2));
  }
  table.Row({title + " (" + std::to_string(count) + " values)",
             "worst " + worst_token, "-", Fixed(worst, 3),
             kConversionGoal.Label(" each"), c.Verdict(worst, kConversionGoal),
             c.hosts > 1 ? "worst " + Fixed(worst_i386, 3) : "-"});
}

// Right-aligned in width, or left-aligned in -width.
std::string Cell(const std::string& text, int width) {
  std::string cell = text;
  size_t size = std::abs(width);
  // The padding goes in before or after the text, and a longer text stays whole: "ab" becomes "
  // ab" for 5 and "ab   " for -5.
  if (cell.size() < size)
    cell.insert(width < 0 ? cell.size() : 0, size - cell.size(), ' ');
  return cell;
}

// A line of a details table: each cell in its column's width (negative:
// left-aligned), a cell beyond the widths as it is.
template <size_t N>
std::string DetailLine(const int (&widths)[N], const Words& cells) {
  // This blank and the one before each cell indent the line by two, as the other details are.
  std::string line = " ";
  for (size_t k = 0; k < cells.size(); ++k)
    line += " " + (k < N ? Cell(cells[k], widths[k]) : cells[k]);
  return line;
}

std::string Padded(const std::string& text, int width) {  // left-aligned
  std::string cell = text;
  // The size is compared as int, and a longer text is not cut.
  if (int(cell.size()) < width) cell.resize(width, ' ');
  return cell;
}

void ValueDetails(const TConversions& c) {
  auto& d = table.details;
  d.push_back("x87 latencies, best of the " +
              Fixed(c.pairs.Number("latency-rounds", 0), 0) +
              " rounds measured between the figures, less an empty round's "
              "best: division " +
              Fixed(c.latencies.Division, 3) + " ns, multiplication " +
              Fixed(c.latencies.Multiplication, 3) + " ns, addition " +
              Fixed(c.latencies.Addition, 3) + " ns, round to integer " +
              Fixed(c.latencies.Rounding, 3) +
              " ns, store as integer and load back " +
              Fixed(c.pairs.Number("latency store", 0) / 1000, 3) + " ns");
  d.push_back(
      "FormatReal / floor is judged on FormatReal's best against the floor, "
      "itself from each");
  d.push_back(
      "latency's best; FormatReal is timed for it as the latencies are, in the "
      "same rounds");
  d.push_back(
      "(best/floor); med/floor, from the median of the pairs' batches, is for "
      "information.");
  d.push_back(
      "conversions per value, median ns per call of the pairs of batches, "
      "runtime against the");
  d.push_back(
      "host libraries (ratios: the median of the pairs' ratios; x86-64, and "
      "i386 after the /;");
  d.push_back(
      "goal for FormatReal and ParseReal: x86-64 ratio <= 1.00 in the "
      "learners' range, 0 and");
  d.push_back(
      "1E-20 to 1E20 in magnitude), and FormatReal against the floor of its "
      "chains:");
  // Thirteen widths for fourteen cells: the last, the passes, is printed as it is.
  const int w[] = {-24, -8, -8, 10, 10, 13, -4, 10, 10, 13, 10, 10, 9};
  auto row = [&](const Words& cells) { d.push_back(DetailLine(w, cells)); };
  row({"value", "held", "range", "FormatReal", "snprintf", "ratio", "met",
       "ParseReal", "strtold", "ratio", "floor", "best/floor", "med/floor",
       "passes"});
  for (int i = 0; i < mix_count; ++i) {
    std::string n = std::to_string(i), f = "format " + n, p = "parse " + n;
    // The host's line gives the range first and how the value is held second; the columns show
    // them the other way round, hence value[1] before value[0].
    Words value = Split(c.host.Text("value " + n));
    double floor = c.Floor("passes " + n);
    Words passes = Split(c.passes.Text("passes " + n));
    row({c.Token(i), value.size() > 1 ? value[1] : "?",
         value.empty() ? "?" : value[0], Nano(c.Median(f, 0)),
         Nano(c.Median(f, 1)), c.HostRatio(f, 1) + "/" + c.HostRatio(f, 2),
         c.Learner(i) ? YesNo(kConversionGoal.Met(c.PairRatio(f, 1))) : "-",
         Nano(c.Median(p, 0)), Nano(c.Median(p, 1)),
         c.HostRatio(p, 1) + "/" + c.HostRatio(p, 2), Nano(floor),
         Ratio(c.Rounds(i), floor), Ratio(c.Median(f, 0), floor),
         passes.size() >= 8 ? passes[0] + " " + passes[2] + " " + passes[7]
                            : "?"});
  }
}

void KindDetails(const TConversions& c) {
  auto& d = table.details;
  d.push_back(
      "FormatReal by kind in the learners' range, median ns per call of the "
      "pairs, against");
  d.push_back(
      "snprintf with as many digits after the point as FormatReal's text of "
      "that kind and value");
  d.push_back(
      "(kinds 0 single, 1 double, 2 extended; ratios as above), and the "
      "value's floor in that");
  d.push_back("kind with FormatReal's and snprintf's best batch against it:");
  // Nine widths for ten cells: the texts at the end vary in length and are not padded.
  const int w[] = {-4, -24, 10, 10, 13, -4, 10, 10, 14};
  auto row = [&](const Words& cells) { d.push_back(DetailLine(w, cells)); };
  row({"kind", "value", "FormatReal", "snprintf", "ratio", "met", "floor",
       "best/floor", "snprintf/floor", "texts (FormatReal | snprintf)"});
  for (int kind = 0; kind <= 5; ++kind) {
    for (int i = 0; i < mix_count; ++i) {
      if (!c.Learner(i)) continue;
      std::string at = std::to_string(kind) + " " + std::to_string(i),
                  key = "format-kind " + at;
      // The floor is that of this kind, from "passes-kind K I", since the work for a value differs
      // with the kind asked for.
      double floor = c.Floor("passes-kind " + at);
      row({std::to_string(kind), c.Token(i), Nano(c.Median(key, 0)),
           Nano(c.Median(key, 1)),
           c.HostRatio(key, 1) + "/" + c.HostRatio(key, 2),
           YesNo(kConversionGoal.Met(c.PairRatio(key, 1))), Nano(floor),
           Ratio(c.Best(key, 0), floor), Ratio(c.Best(key, 1), floor),
           "\"" + c.texts.Text("text-kind " + at) + "\" | " +
               c.host.Text("text-kind " + at)});
    }
  }
  d.push_back(
      "texts (FormatReal double kind | snprintf %.14Le) and parsed bits "
      "(ParseReal | strtold):");
  for (int i = 0; i < mix_count; ++i) {
    std::string n = std::to_string(i);
    // The runtime's text is quoted to make leading blanks visible, and Text, unlike Split, has
    // kept them.
    d.push_back("  " + Padded("\"" + c.texts.Text("text " + n) + "\"", 26) +
                "| " + Padded(c.host.Text("text " + n), 24) + "  " +
                Padded(c.texts.Text("bits " + n), 20) + " | " +
                c.host.Text("bits " + n));
  }
}

// Convert must come first: it runs the tools and sets mix_count, and the rows and details below
// only read what it returns.
void Conversions(int pairs, int kind_pairs) {
  TConversions c = Convert(pairs, kind_pairs);
  MixRows(c);
  RotationRows(c);
  // These tokens have to be written exactly as in the mix; one that does not match is left out,
  // and the count in the row's title shows it.
  FloorRow(c, "FormatReal / floor, loops that run long", &kLongLoopsGoal,
           {"1e300", "4.9406564584124654E-324", "1e4930"});
  // No goal and no tokens: all the learners' values are shown for information.
  FloorRow(c, "FormatReal / floor, learners' range", nullptr, {});
  LearnerRow(c, "FormatReal per value, learners' range", "format ");
  LearnerRow(c, "ParseReal per token, learners' range", "parse ");
  for (int kind = 0; kind <= 5; ++kind) {
    LearnerRow(c,
               "FormatReal kind " + std::to_string(kind) +
                   " per value, learners' range",
               "format-kind " + std::to_string(kind) + " ");
  }
  ValueDetails(c);
  KindDetails(c);
  if (c.status != 0) {
    table.details.push_back("the conversions' timing ended with status " +
                            std::to_string(c.status) + " (see bench.log)");
  }
}

// A variable that is set and not empty wins over --quick: STARTUP_ROUNDS=500 gives 500 either way.
// A text that is not a number gives 0.
int Count(const char* variable, int normal, int quick, bool is_quick) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0 ? std::atoi(value)
         : is_quick                      ? quick
                                         : normal;
}

}  // namespace

// Sets build, writes the inputs, then runs the sections one after the other, so that no
// measurement competes with another. Nothing is printed until all are done, and the status is 0
// even when goals are missed: the verdicts are in the table.
int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--quick") ||
      argc > 3) {
    std::fprintf(stderr, "usage: bench_report BUILD [--quick]\n");
    return 2;
  }
  build = argv[1];
  bool quick = argc == 3;
  int startup_rounds = Count("STARTUP_ROUNDS", 2000, 200, quick);
  int perfect_rounds = Count("PERFECT_ROUNDS", 31, 5, quick);
  int convert_pairs = Count("CONVERT_PAIRS", 21, 3, quick);
  int convert_kind_pairs = Count("CONVERT_KIND_PAIRS", 11, 3, quick);

  // The directory may exist from an earlier run; the call then fails and changes nothing, so its
  // result is not looked at.
  mkdir((build + "/inputs").c_str(), 0755);
  // The stream is a temporary that is closed at the end of the statement, so the file is complete
  // before any program reads it.
  std::ofstream(build + "/inputs/sum_to_n") << "10\n";
  std::ofstream(build + "/inputs/linear_equation") << "2\n-5\n";
  // Not a number, to make sum_to_n end with its report, whose system calls are checked below.
  std::ofstream(build + "/inputs/bad_number") << "abc\n";

  PerfectNumbers(perfect_rounds);
  StartUp(startup_rounds);
  for (const std::string& p : kPrograms)
    CheckCalls(p, Program(p), InputOf(p), kNormalEnd);
  CheckCalls("sum_to_n, report of 106", Program("sum_to_n"),
             build + "/inputs/bad_number", kReportEnd);
  SizesAndInstructions();
  // These were gathered by PerfectNumbers and StartUp; Row fills up their missing cells.
  for (const Words& row : table.memory) table.Row(row);
  UnderEmulator();
  Conversions(convert_pairs, convert_kind_pairs);

  std::string revision = build + "/revision.txt";
  Run({"git", "rev-parse", "--short", "HEAD"}, "/dev/null", revision);
  std::string head = ReadFile(revision);
  // Cuts the line end; if git gave nothing, the text stays empty.
  head = head.substr(0, head.find('\n'));
  // With --quiet the status is nonzero when the files differ from HEAD, staged or not. Only the
  // measured code counts here, so a change to the bench itself does not mark the revision.
  if (Run({"git", "diff", "--quiet", "HEAD", "--", "runtime", "programs"}) !=
      0) {
    head += " with uncommitted changes";
  }
  char when[64];
  std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  // Read after the measurements, so the load includes the bench's own work. The file's first three
  // words are the averages over 1, 5 and 15 minutes.
  std::string load = ReadFile("/proc/loadavg");
  Words l = Split(load);
  std::string model;
  for (const std::string& line : Lines("/proc/cpuinfo")) {
    // The first processor's line is enough. Where the kernel prints no such line, model stays
    // empty.
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(": ") + 2);
      break;
    }
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Process 0 means this one. The count can be lower than the number of cores online when the
  // bench was started bound to some of them.
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::printf("bench/run: %s, %s, %ld cores (run on %d), load %s %s %s, %s\n",
              head.c_str(), when, sysconf(_SC_NPROCESSORS_ONLN),
              CPU_COUNT(&allowed),
              l.size() > 2 ? l[0].c_str() : "?",
              l.size() > 2 ? l[1].c_str() : "?",
              l.size() > 2 ? l[2].c_str() : "?", model.c_str());
  std::printf(
      "wall time: spawn to reaped, medians, commands interleaved round-robin; "
      "peak resident memory: VmHWM at exit\n\n");
  table.Print();
  std::printf("\ndetails\n");
  for (const std::string& d : table.details) std::puts(d.c_str());
  return 0;
}
