// System calls for the floor programs, straight through int 0x80 or the
// gate that the kernel gives in the auxiliary vector: nothing of the
// console runtime's code, no buffering, no start-up work. The call numbers
// and the kernel's records are the runtime's own (system.h).
#pragma once

#include <stdint.h>

#include "system.h"

static inline int32_t FloorSystemCall(int32_t number, uint32_t a, uint32_t b,
                                      uint32_t c, uint32_t d = 0) {
  int32_t result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
               : "memory");
  return result;
}

static inline void FloorWrite(const char* bytes, int32_t count) {
  FloorSystemCall(scWrite, 1, reinterpret_cast<uint32_t>(bytes), count);
}

[[noreturn]] static inline void FloorExit() {
  for (;;) FloorSystemCall(scExitGroup, 0, 0, 0);
}
