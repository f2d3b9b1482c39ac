// The least a program can do to print the perfect numbers up to 10000 the
// slow way: the same signed 32-bit division for every candidate divisor of
// every n from 2 to 10000 (50,004,999 of them), the numbers found written in
// one call, then exit.
#include "floor.h"

__attribute__((noinline)) static int32_t SumOfDivisors(int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 1; i <= n; ++i) {
    if (n % i == 0) sum += i;
  }
  return sum;
}

// Appends n in decimal and a line end; answers the new end.
static char* AppendLine(char* end, int32_t n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *end++ = digits[--count];
  *end++ = '\n';
  return end;
}

static char output[256];

extern "C" [[noreturn]] void _start() {
  char* end = output;
  for (int32_t n = 2; n <= 10000; ++n) {
    if (SumOfDivisors(n) == 2 * n) end = AppendLine(end, n);
  }
  FloorWrite(output, static_cast<int32_t>(end - output));
  FloorExit();
}
