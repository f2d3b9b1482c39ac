// System calls for the floor programs, straight through int 0x80: nothing
// of the console runtime, no buffering, no start-up work.
#pragma once

#include <stdint.h>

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
  FloorSystemCall(4, 1, reinterpret_cast<uint32_t>(bytes), count);
}

[[noreturn]] static inline void FloorExit() {
  for (;;) FloorSystemCall(252, 0, 0, 0);
}
