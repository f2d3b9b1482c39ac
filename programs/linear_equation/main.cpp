#include "console.h"
extern "C" void MainProgram() { InitializeRuntime(); FinishProgram(); }
