// A learner's program of small routines, which the compiler merges into
// their caller: Share into Report, Report into MainProgram. A count of 0
// parts divides by zero in Share; text that is not a number fails the
// check after the read in Report.
#include "console.h"

static int32_t total = 100;
static int32_t parts;

static void Share() {
  TTextStream* out = GetConsoleOut();
  WriteInteger(out, total / parts, 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
}

static void Report() {
  TTextStream* out = GetConsoleOut();
  WriteText(out, TEXT("Nombre de parts : "), 0);
  CheckIo();
  EndWrite(out);
  CheckIo();
  ReadInteger(GetConsoleIn(), &parts);
  CheckIo();
  Share();
}

extern "C" void MainProgram() {
  InitializeRuntime();
  Report();
  FinishProgram();
}
