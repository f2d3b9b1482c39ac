// The monotonic clock of the host tools' timings.
#pragma once

#include <time.h>

// Nanoseconds since some fixed moment.
inline long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}
