// Each program under qemu-i386 for older processors, against its native
// run: status and output alike.
#include "report.h"
#include "tool_output.h"

// Runs every program natively and then under qemu-i386 once for each model, and adds one details
// line a model with the emulated status and "same" or "differs". Without qemu-i386 on the path,
// one line says so and nothing runs. Both runs of a pair write emulated.txt, so the native output
// is read into memory before the emulated run truncates the file.
void UnderEmulator(const TBuild& build, TReport& report) {
  Words& d = report.Details;
  if (build.Run({"sh", "-c", "command -v qemu-i386"}) != 0) {
    d.push_back(
        "under qemu-i386: not measured, qemu-i386 is not installed (Debian "
        "package qemu-user)");
    return;
  }
  d.push_back(
      "under qemu-i386 -cpu MODEL: exit status, and whether output and status "
      "are the native run's");
  constexpr int kModelWidth = -9, kProgramWidth = -18;
  std::string head = "  " + Pad("model", kModelWidth);
  for (const std::string& p : build.Programs())
    head += " " + Pad(p, kProgramWidth);
  d.push_back(head);
  std::string out = build.Path("emulated.txt");
  for (std::string model :
       {"486", "pentium", "pentium2", "pentium3", "default"}) {
    std::string line = "  " + Pad(model, kModelWidth);
    for (const std::string& p : build.Programs()) {
      int native = build.Run({build.Program(p)}, build.InputOf(p), out, true);
      std::string native_output = ReadFile(out);
      Words emulator = {"qemu-i386"};
      // "default" passes no -cpu, which leaves the choice of model to qemu itself.
      if (model != "default") emulator.insert(emulator.end(), {"-cpu", model});
      emulator.push_back(build.Program(p));
      int emulated = build.Run(emulator, build.InputOf(p), out, true);
      bool same = emulated == native && ReadFile(out) == native_output;
      line += " " + Pad(std::to_string(emulated) +
                            (same ? " same" : " differs"),
                        kProgramWidth);
    }
    d.push_back(line);
  }
}
