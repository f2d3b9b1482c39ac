// The block routines that compiled code may call even when freestanding.
// The loops must stay loops: the optimizer would otherwise turn them back
// into calls of these very routines.
#include "memory.h"

#include <stdint.h>

extern "C" {

// GCC forms such calls even when freestanding, unless told not to; clang,
// for which freestanding means no built-in routines, forms none.
#if defined(__clang__)
#define PLAIN_LOOP
#else
#define PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif

PLAIN_LOOP void* memcpy(void* to, const void* from, __SIZE_TYPE__ count) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  while (count--) *d++ = *s++;
  return to;
}

PLAIN_LOOP void* memmove(void* to, const void* from, __SIZE_TYPE__ count) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  if (d <= s || d >= s + count) return memcpy(to, from, count);
  while (count--) d[count] = s[count];
  return to;
}

PLAIN_LOOP void* memset(void* to, int byte, __SIZE_TYPE__ count) {
  uint8_t* d = static_cast<uint8_t*>(to);
  while (count--) *d++ = static_cast<uint8_t>(byte);
  return to;
}

PLAIN_LOOP int memcmp(const void* a, const void* b, __SIZE_TYPE__ count) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (; count; --count, ++x, ++y) {
    if (*x != *y) return *x - *y;
  }
  return 0;
}

}  // extern "C"
