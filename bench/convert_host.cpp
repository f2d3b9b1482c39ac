// The host C library's own conversions on the mix of convert_mix.h:
// snprintf with 14 digits after the point, and strtold. Prints the same
// lines as convert_bench, each token of the mix ("token I TOKEN"), and
// whether each value lies in the learners' range and was rounded to a
// double ("value I learner|beyond double|extended").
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

// Values first .. first + count - 1 of the mix, repeats times over.
void FormatMix(int first, int count, int repeats) {
  char text[256];
  unsigned sum = 0;
  for (int r = 0; r < repeats; ++r) {
    for (int i = first; i < first + count; ++i) {
      sum += snprintf(text, sizeof text, "%.14Le", kMixValues[i]);
    }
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

int TenthsPerCall(MixRoutine mix, int first, int count) {
  int repeats = 1;
  for (;;) {
    long long start = Now();
    mix(first, count, repeats);
    if (Now() - start >= kBatchNanoseconds || repeats >= (1 << 24)) break;
    repeats *= 2;
  }
  int samples[kBatches];
  for (int& sample : samples) {
    long long start = Now();
    mix(first, count, repeats);
    sample = static_cast<int>((Now() - start) * 10 / (repeats * 1LL * count));
  }
  std::sort(samples, samples + kBatches);
  return samples[kBatches / 2];
}

void PrintFigures(const char* name, MixRoutine mix) {
  printf("%s mix %d\n", name, TenthsPerCall(mix, 0, kMixCount));
  for (int i = 0; i < kMixCount; ++i) {
    printf("%s %d %d\n", name, i, TenthsPerCall(mix, i, 1));
  }
}

}  // namespace

int main() {
  PrintFigures("format", FormatMix);
  PrintFigures("parse", ParseMix);
  for (int i = 0; i < kMixCount; ++i) {
    char text[256];
    snprintf(text, sizeof text, "%.14Le", kMixValues[i]);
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
  return 0;
}
