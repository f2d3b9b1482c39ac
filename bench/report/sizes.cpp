// The programs' sizes with their symbols, and the instructions in them that
// the 80386 and its 387 lack.
#include <sys/stat.h>

#include "report.h"
#include "tool_output.h"
#include "tool_path.h"

// Goes over the programs twice, first for size and symbol count, then for the later instructions
// that instruction_census finds. Each tool's output goes to a file in the build directory, and its
// lines are read back from there. A missing result counts against the program: a size of 0 does
// not meet the goal, no symbol lines give "no: no symbols", and an empty census gives the count
// "?", which is not "0".
void SizesAndInstructions(const TBuild& build, TReport& report) {
  for (const std::string& p : build.Programs()) {
    struct stat s = {};
    stat(build.Program(p).c_str(), &s);
    std::string symbols_out = build.Path("symbols.txt");
    build.Run({host_tools::ToolPath(NM, "nm", "binutils"), build.Program(p)},
              "/dev/null", symbols_out);
    size_t symbols = ReadLines(symbols_out).size();
    std::string met =
        symbols > 0 ? YesNo(kSizeGoal.Met(s.st_size)) : "no: no symbols";
    report.Table.Row(
        {"size: " + p + " (" + std::to_string(symbols) + " symbols)",
         std::to_string(s.st_size) + " B", "-",
         Ratio(s.st_size, kSizeGoal.Limit), kSizeGoal.Label(), met});
  }
  for (const std::string& p : build.Programs()) {
    std::string census = build.Path("census." + p);
    build.Run({build.Path("instruction_census"), build.Program(p)},
              "/dev/null", census);
    Words lines = ReadLines(census);
    std::string count = lines.empty() ? "?" : lines[0];
    report.Table.Row({"later instructions: " + p, count, "-", "-", "0",
                      YesNo(count == "0")});
    // The first line is the count, and the lines after it go to the details.
    if (count != "0" && lines.size() > 1) {
      report.Details.push_back("later instructions in " + p + ": " +
                               Joined(Words(lines.begin() + 1, lines.end())));
    }
  }
}
