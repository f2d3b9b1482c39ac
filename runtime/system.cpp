// System calls and the process's initial vectors.
#include "internal.h"

// C names throughout: short symbols, and readable in a backtrace.
extern "C" {

int32_t LastSystemError;

int32_t SystemCall(int32_t number, uint32_t a, uint32_t b, uint32_t c,
                   uint32_t d, uint32_t e) {
  int32_t answer = SystemGate(number, a, b, c, d, e);
  if (answer >= -4095 && answer <= -1) {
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

}  // extern "C"
