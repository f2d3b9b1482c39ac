// The perfect numbers from 2 to 10000, found the slow way: every candidate
// divisor of every number is tried.
#include "console.h"

static int16_t n;

// Sum of all divisors of n, n itself included, kept to 16 bits.
__attribute__((noinline)) static int16_t SumOfDivisors(int16_t n) {
  int16_t sum = 0;
  for (int16_t i = 1; i <= n; ++i) {
    if (static_cast<int32_t>(n) % static_cast<int32_t>(i) == 0) {
      sum = static_cast<int16_t>(sum + i);
    }
  }
  return sum;
}

extern "C" void MainProgram() {
  InitializeRuntime();
  for (n = 2; n <= 10000; ++n) {
    int16_t s = SumOfDivisors(n);
    if (static_cast<int32_t>(s) == 2 * static_cast<int32_t>(n)) {
      TTextStream* out = GetConsoleOut();
      WriteInteger(out, n, 0);
      CheckIo();
      WriteLineEnd(out);
      CheckIo();
    }
  }
  EndReadLine(GetConsoleIn());
  CheckIo();
  FinishProgram();
}
