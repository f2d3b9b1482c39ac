// What a procedure's change to a reference parameter does to the caller's
// variable: the caller sees it.
#include "console.h"

static int16_t x;

// KEEP_CALL keeps the call as written, the address of x handed over on the
// stack and the store made through it: otherwise the compiler makes a copy
// of the procedure with no parameter, which stores straight into x.
KEEP_CALL static void ModifyParameter(int16_t& x) {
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
