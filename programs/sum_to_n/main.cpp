// Asks for an integer n and prints the sum of the integers from 1 to n.
#include "console.h"

static int16_t n;
static int16_t i;
static int32_t s;

extern "C" void MainProgram() {
  InitializeRuntime();
  TTextStream* out = GetConsoleOut();
  WriteText(out, TEXT("Entrer l'entier n : "), 0);
  CheckIo();
  EndWrite(out);
  CheckIo();

  TTextStream* in = GetConsoleIn();
  int32_t value;
  ReadInteger(in, &value);
  CheckIo();
  n = static_cast<int16_t>(value);  // the low 16 bits, unchecked
  EndReadLine(in);
  CheckIo();

  s = 0;
  if (1 <= n) {
    for (i = 1;; i += 1) {
      s = s + i;
      if (i == n) break;
    }
  }

  out = GetConsoleOut();
  WriteText(out, TEXT("La somme des entiers compris entre 1 et "), 0);
  CheckIo();
  WriteInteger(out, n, 0);
  CheckIo();
  WriteText(out, TEXT(" est : "), 0);
  CheckIo();
  WriteInteger(out, s, 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();
  FinishProgram();
}
