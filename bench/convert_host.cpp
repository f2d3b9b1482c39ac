// The host C library's own conversions on the mix of convert_mix.h:
// snprintf with 14 digits after the point, and strtold. DIGITS is a file of
// lines "K I N": value I has N digits after the point in FormatReal's text
// of kind K, and snprintf is given as many for that kind.
//   convert_host DIGITS         each token of the mix ("token I TOKEN"),
//                               whether each value lies in the learners'
//                               range and was rounded to a double ("value
//                               I learner|beyond double|extended"), the
//                               texts ("text I TEXT", "text-kind K I TEXT")
//                               and the parsed bits ("bits I HEX"), as
//                               convert_bench
//   convert_host DIGITS serve   after the warm-up, answers the commands of
//                               convert_commands.h on standard input, one
//                               at a time, for pair_timer
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "clock.h"
#include "convert_commands.h"
#include "convert_mix.h"
#include "real_output.h"

namespace {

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

struct KindDigits {
  int kind, value, digits;
};

// Digits after the point of each learners' value in each kind, for the
// rotation of the learners' values.
int rotation_digits[kRealKindCount][kMixCount];

unsigned char rotations[rsCount][kRotationLength];

// count calls along the rotation of set from position first on: the
// learners' values with their digits of the kind, the whole mix with 14.
void FormatRotation(int set, int kind, int first, int count) {
  char text[256];
  unsigned sum = 0;
  const unsigned char* order = rotations[set];
  for (int k = 0; k < count; ++k) {
    int i = order[(first + k) & (kRotationLength - 1)];
    format_digits = set == rsLearners ? rotation_digits[kind][i] : 14;
    sum += Format(i, text);
  }
  sink = sum;
}

void ParseRotation(int set, int first, int count) {
  long double sum = 0;
  const unsigned char* order = rotations[set];
  for (int k = 0; k < count; ++k) {
    sum += strtold(kMixTokens[order[(first + k) & (kRotationLength - 1)]],
                   nullptr);
  }
  sink = sum > 0;
}

// The lines of the digits file; false when it cannot be read or names a
// value outside the mix.
bool ReadKindDigits(const char* path, std::vector<KindDigits>* lines) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return false;
  KindDigits line;
  bool ok = true;
  while (fscanf(file, "%d %d %d", &line.kind, &line.value, &line.digits) == 3) {
    ok = ok && line.value >= 0 && line.value < kMixCount && line.kind >= 0 &&
         line.kind < kRealKindCount;
    if (!ok) break;
    lines->push_back(line);
    rotation_digits[line.kind][line.value] = line.digits;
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

// The answer to one command line; false for a bad command.
bool Answer(const char* line, const std::vector<KindDigits>& kinds) {
  int command = 0, words[4] = {};
  int n = sscanf(line, "%d %d %d %d %d", &command, &words[0], &words[1],
                 &words[2], &words[3]);
  const int* arguments = words;  // I R
  format_digits = 14;
  if (command == ccFormatRotation || command == ccParseRotation) {
    bool parse = command == ccParseRotation;  // S K F C, or S F C
    int set = words[0], kind = parse ? 0 : words[1];
    int first = words[parse ? 1 : 2], count = words[parse ? 2 : 3];
    if (n != (parse ? 4 : 5) || set < 0 || set >= rsCount || kind < 0 ||
        kind >= kRealKindCount || first < 0 || first >= kRotationLength ||
        count < 1 || count > kRotationLength) {
      return false;
    }
    long long start = Now();
    parse ? ParseRotation(set, first, count)
          : FormatRotation(set, kind, first, count);
    printf("%lld\n", Now() - start);
    fflush(stdout);
    return true;
  }
  if (command == ccFormatKind) {
    auto k = std::find_if(kinds.begin(), kinds.end(), [&](const KindDigits& k) {
      return k.kind == words[0] && k.value == words[1];
    });
    if (n != 4 || k == kinds.end()) return false;
    format_digits = k->digits;
    arguments = words + 1;
  } else if ((command != ccFormat && command != ccParse) || n != 3) {
    return false;
  }
  int i = arguments[0], repeats = arguments[1];
  if (i < 0 || i >= kMixCount || repeats < 1 || repeats > kMaxRepeats) {
    return false;
  }
  long long start = Now();
  (command == ccParse ? ParseMix : FormatMix)(i, 1, repeats);
  printf("%lld\n", Now() - start);
  fflush(stdout);
  return true;
}

int Serve(const std::vector<KindDigits>& kinds) {
  for (int set = 0; set < rsCount; ++set) {
    MakeRotation(static_cast<TRotationSet>(set), rotations[set]);
  }
  for (long long start = Now(); Now() - start < kWarmUpNanoseconds;) {
    FormatMix(0, kMixCount, 1);
    ParseMix(0, kMixCount, 1);
  }
  char line[256];
  while (fgets(line, sizeof line, stdin) != nullptr) {
    if (!Answer(line, kinds)) {
      fprintf(stderr, "convert_host: bad command: %s", line);
      return 1;
    }
  }
  return ferror(stdout) ? 1 : 0;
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
  if (strcmp(argv[2], "serve") == 0) return Serve(kinds);
  fprintf(stderr, "convert_host: unknown mode %s\n", argv[2]);
  return 1;
}
