// A learner's program that recurses without end: the stack runs out.
#include "console.h"

static int32_t depth;

// The recursion without end is what this program is for: the compiler's
// warning of it would say nothing here.
#pragma GCC diagnostic ignored "-Winfinite-recursion"

static void Descend() {
  depth = depth + 1;
  Descend();
  depth = depth - 1;  // keeps the recursion a real call
}

extern "C" void MainProgram() {
  InitializeRuntime();
  Descend();
  FinishProgram();
}
