// What a procedure's change to a value parameter does to the caller's
// variable: nothing.
#include "console.h"

static int16_t x;

// KEEP_CALL keeps the call as written, a copy of x handed over on the stack:
// otherwise the compiler makes a copy of the procedure for the one value it
// is called with, and that copy has no parameter.
KEEP_CALL static void ModifyParameter(int16_t x) {
  x = 3;
  TTextStream* out = GetConsoleOut();
  WriteText(out, TEXT("Pendant l'appel, x="), 0);
  CheckIo();
  WriteInteger(out, x, 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
}

extern "C" void MainProgram() {
  InitializeRuntime();
  x = 2;
  TTextStream* out = GetConsoleOut();
  WriteText(out, TEXT("Avant l'appel, x="), 0);
  CheckIo();
  WriteInteger(out, x, 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
  ModifyParameter(x);
  out = GetConsoleOut();
  WriteText(out, TEXT("Apres l'appel, x="), 0);
  CheckIo();
  WriteInteger(out, x, 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
  EndReadLine(GetConsoleIn());
  CheckIo();
  FinishProgram();
}
