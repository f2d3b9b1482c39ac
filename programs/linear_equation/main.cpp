// Solves a*x + b = 0 for two real coefficients read from the user.
#include "console.h"

// The coefficients are doubles in memory. Each is assigned by one store of
// the extended item, which rounds it to a double (to nearest); every use
// after the calls that follow loads that double again, so no wider value
// survives in a register ("1e-400" must become zero). A store beyond the
// double range raises the overflow exception, which traps at the next x87
// instruction that checks: for a inside the read of b, for b at the
// comparison of a with zero.
double a;
double b;

extern "C" void MainProgram() {
  InitializeRuntime();
  TTextStream* out = GetConsoleOut();
  WriteText(out, TEXT("Resolution de l'equation ax+b=0"), 0);
  CheckIo();
  WriteLineEnd(out);
  CheckIo();

  out = GetConsoleOut();
  WriteText(out, TEXT("Valeur de a : "), 0);
  CheckIo();
  EndWrite(out);
  CheckIo();
  TTextStream* in = GetConsoleIn();
  long double item;
  ReadReal(in, &item);
  CheckIo();
  a = item;
  EndReadLine(in);
  CheckIo();

  out = GetConsoleOut();
  WriteText(out, TEXT("Valeur de b : "), 0);
  CheckIo();
  EndWrite(out);
  CheckIo();
  in = GetConsoleIn();
  ReadReal(in, &item);
  CheckIo();
  b = item;
  EndReadLine(in);
  CheckIo();

  out = GetConsoleOut();
  if (a == 0 && b == 0) {
    WriteText(out, TEXT("Tous les reels sont solutions."), 0);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  } else if (a == 0) {
    WriteText(out, TEXT("Aucun reel n'est solution."), 0);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  } else {
    WriteText(out, TEXT("Une solution : "), 0);
    CheckIo();
    // -b / a as one extended division, handed on without narrowing.
    WriteReal(out, -static_cast<long double>(b) / a, rkDouble, kNoWidth,
              kNoDecimals);
    CheckIo();
    WriteLineEnd(out);
    CheckIo();
  }
  FinishProgram();
}
