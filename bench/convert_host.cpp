// The host C library's own conversions on the mix of convert_mix.h:
// snprintf with 14 digits after the point, and strtold. DIGITS is a file of
// lines "K I N": value I has N digits after the point in FormatReal's text
// of kind K, and snprintf is given as many for that kind.
//   convert_host DIGITS       each token of the mix ("token I TOKEN"),
//                             whether each value lies in the learners'
//                             range and was rounded to a double ("value I
//                             learner|beyond double|extended"), the texts
//                             ("text I TEXT", "text-kind K I TEXT") and the
//                             parsed bits ("bits I HEX"), as convert_bench
//   convert_host DIGITS mix   "format mix TENTHS" and "parse mix TENTHS"
//   convert_host DIGITS I     "format I TENTHS", "parse I TENTHS" and
//                             "format-kind K I TENTHS" for each K of DIGITS
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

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

struct KindDigits {
  int kind, value, digits;
};

// The lines of the digits file; false when it cannot be read or names a
// value outside the mix.
bool ReadKindDigits(const char* path, std::vector<KindDigits>* lines) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return false;
  KindDigits line;
  bool ok = true;
  while (fscanf(file, "%d %d %d", &line.kind, &line.value, &line.digits) == 3) {
    ok = ok && line.value >= 0 && line.value < kMixCount;
    lines->push_back(line);
  }
  fclose(file);
  return ok;
}

void PrintTexts(const std::vector<KindDigits>& kinds) {
  for (int i = 0; i < kMixCount; ++i) {
    printf("token %d ", i);
    puts(kMixTokens[i]);
  }
  for (int i = 0; i < kMixCount; ++i) {
    printf("value %d %s %s\n", i,
           InLearnerRange(kMixValues[i]) ? "learner" : "beyond",
           kMix.Extended[i] ? "extended" : "double");
  }
  char text[256];
  for (int i = 0; i < kMixCount; ++i) {
    Format(i, text);
    printf("text %d %s\n", i, text);
  }
  for (const KindDigits& k : kinds) {
    format_digits = k.digits;
    Format(k.value, text);
    printf("text-kind %d %d %s\n", k.kind, k.value, text);
  }
  format_digits = 14;
  for (int i = 0; i < kMixCount; ++i) {
    long double value = strtold(kMixTokens[i], nullptr);
    unsigned char bytes[sizeof value];
    memcpy(bytes, &value, sizeof value);
    printf("bits %d ", i);
    for (int k = 9; k >= 0; --k) printf("%02x", bytes[k]);
    printf("\n");
  }
}

void PrintValueFigures(int i, const std::vector<KindDigits>& kinds) {
  printf("format %d %d\n", i, TenthsPerCall(FormatMix, i, 1));
  printf("parse %d %d\n", i, TenthsPerCall(ParseMix, i, 1));
  for (const KindDigits& k : kinds) {
    if (k.value != i) continue;
    format_digits = k.digits;
    printf("format-kind %d %d %d\n", k.kind, i,
           TenthsPerCall(FormatMix, i, 1, kKindBatches));
  }
  format_digits = 14;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<KindDigits> kinds;
  if (argc < 2 || !ReadKindDigits(argv[1], &kinds)) {
    fprintf(stderr, "convert_host: cannot read the digits in %s\n",
            argc < 2 ? "(none given)" : argv[1]);
    return 1;
  }
  if (argc < 3) {
    PrintTexts(kinds);
    return 0;
  }
  for (long long start = Now(); Now() - start < kWarmUpNanoseconds;) {
    FormatMix(0, kMixCount, 1);
    ParseMix(0, kMixCount, 1);
  }
  if (strcmp(argv[2], "mix") == 0) {
    printf("format mix %d\n", TenthsPerCall(FormatMix, 0, kMixCount));
    printf("parse mix %d\n", TenthsPerCall(ParseMix, 0, kMixCount));
  } else {
    int i = atoi(argv[2]);
    if (i < 0 || i >= kMixCount) return 1;
    PrintValueFigures(i, kinds);
  }
  return 0;
}
