// The host C library's own conversions on the mix of convert_mix.h:
// snprintf with 14 digits after the point, and strtold. Prints the same
// lines as convert_bench, each token of the mix ("token I TOKEN"), and
// whether each value lies in the learners' range and was rounded to a
// double ("value I learner|beyond double|extended").
//   convert_host [DIGITS]
// With DIGITS, a file of lines "K I N", it also times snprintf of value I
// with N digits after the point, as many as FormatReal's text of kind K
// has, and prints "format-kind K I TENTHS" and "text-kind K I TEXT".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "convert_mix.h"

namespace {

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

volatile unsigned sink;

int format_digits = 14;  // after the point, in FormatMix and Format

unsigned Format(int i, char (&text)[256]) {
  return snprintf(text, sizeof text, "%.*Le", format_digits, kMixValues[i]);
}

// Values first .. first + count - 1 of the mix, repeats times over.
void FormatMix(int first, int count, int repeats) {
  char text[256];
  unsigned sum = 0;
  for (int r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) sum += Format(i, text);
  }
  sink = sum;
}

void ParseMix(int first, int count, int repeats) {
  long double sum = 0;
  for (int r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) {
      sum += strtold(kMixTokens[i], nullptr);
    }
  }
  sink = sum > 0;
}

typedef void (*MixRoutine)(int first, int count, int repeats);

int TenthsPerCall(MixRoutine mix, int first, int count,
                  int batches = kBatches) {
  int repeats = 1;
  for (;;) {
    long long start = Now();
    mix(first, count, repeats);
    if (Now() - start >= kBatchNanoseconds || repeats >= (1 << 24)) break;
    repeats *= 2;
  }
  int samples[kBatches];
  for (int b = 0; b < batches; ++b) {
    long long start = Now();
    mix(first, count, repeats);
    samples[b] =
        static_cast<int>((Now() - start) * 10 / (repeats * 1LL * count));
  }
  std::sort(samples, samples + batches);
  return samples[batches / 2];
}

void PrintFigures(const char* name, MixRoutine mix) {
  printf("%s mix %d\n", name, TenthsPerCall(mix, 0, kMixCount));
  for (int i = 0; i < kMixCount; ++i) {
    printf("%s %d %d\n", name, i, TenthsPerCall(mix, i, 1));
  }
}

// False when the file cannot be read or names a value outside the mix.
bool PrintKindFigures(const char* path) {
  FILE* digits = fopen(path, "r");
  if (digits == nullptr) return false;
  int kind = 0, i = 0;
  while (fscanf(digits, "%d %d %d", &kind, &i, &format_digits) == 3) {
    if (i < 0 || i >= kMixCount) break;
    printf("format-kind %d %d %d\n", kind, i,
           TenthsPerCall(FormatMix, i, 1, kKindBatches));
    char text[256];
    Format(i, text);
    printf("text-kind %d %d %s\n", kind, i, text);
  }
  fclose(digits);
  return i >= 0 && i < kMixCount;
}

}  // namespace

int main(int argc, char** argv) {
  PrintFigures("format", FormatMix);
  PrintFigures("parse", ParseMix);
  for (int i = 0; i < kMixCount; ++i) {
    char text[256];
    Format(i, text);
    printf("text %d %s\n", i, text);
  }
  for (int i = 0; i < kMixCount; ++i) {
    long double value = strtold(kMixTokens[i], nullptr);
    unsigned char bytes[sizeof value];
    memcpy(bytes, &value, sizeof value);
    printf("bits %d ", i);
    for (int k = 9; k >= 0; --k) printf("%02x", bytes[k]);
    printf("\n");
  }
  for (int i = 0; i < kMixCount; ++i) {
    printf("token %d ", i);
    puts(kMixTokens[i]);
  }
  for (int i = 0; i < kMixCount; ++i) {
    printf("value %d %s %s\n", i,
           InLearnerRange(kMixValues[i]) ? "learner" : "beyond",
           kMix.Extended[i] ? "extended" : "double");
  }
  if (argc > 1 && !PrintKindFigures(argv[1])) {
    fprintf(stderr, "convert_host: cannot read the digits in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
