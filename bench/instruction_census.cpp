// instruction_census EXECUTABLE: the number of instructions that the 80386
// with its 387 lacks (probed ones in their own routines aside), then one
// "routine: instruction" line each.
#include <cstdio>

#include "instruction_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: instruction_census EXECUTABLE\n");
    return 2;
  }
  auto later = instruction_set::LaterInstructions(argv[1]);
  std::printf("%zu\n", later.size());
  for (const std::string& line : later) std::printf("%s\n", line.c_str());
  return 0;
}
