// System calls, the process's initial vectors and the stack bounds.
#include "system.h"

extern "C" {

int32_t ArgumentCount;
char** ArgumentList;
char** EnvironmentList;
uint32_t StackTop;
uint32_t StackBottom;
int32_t LastSystemError;

int32_t SystemCall(int32_t number, uint32_t a, uint32_t b, uint32_t c,
                   uint32_t d, uint32_t e) {
  constexpr int32_t kLargestErrno = 4095;
  int32_t answer = SystemGate(number, a, b, c, d, e);
  if (answer >= -kLargestErrno && answer <= -1) {
    LastSystemError = -answer;
    return -1;
  }
  return answer;
}

uint32_t AuxiliaryValue(uint32_t type) {
  char** entry = EnvironmentList;
  while (*entry) ++entry;
  // The auxiliary vector starts right after the environment's nil entry.
  for (uint32_t* pair = reinterpret_cast<uint32_t*>(entry + 1); pair[0] != 0;
       pair += 2) {
    if (pair[0] == type) return pair[1];
  }
  return 0;
}

void FindStackBounds() {
  TResourceLimit limit;
  StackBottom = 0;
  if (SysUgetrlimit(RLIMIT_STACK, &limit) != -1 && limit.Current < StackTop) {
    StackBottom = StackTop - limit.Current;
  }
}

}  // extern "C"
