// The value-parameter demonstration written with the host C library's
// standard I/O, for comparison: the same three lines and the same wait for
// one input line.
#include <stdio.h>

static short x;

__attribute__((noinline)) static void ModifyParameter(short x) {
  x = 3;
  printf("Pendant l'appel, x=%d\n", x);
}

int main() {
  x = 2;
  printf("Avant l'appel, x=%d\n", x);
  ModifyParameter(x);
  printf("Apres l'appel, x=%d\n", x);
  int c;
  while ((c = getchar()) != EOF && c != '\n') {
  }
  return 0;
}
