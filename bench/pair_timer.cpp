// Times the runtime's real conversions against the host library's in pairs
// of batches, the two of a pair one right after the other, so that both see
// the machine alike even where its speed wanders from second to second.
//   pair_timer PAIRS KIND_PAIRS DIGITS CONVERT_BENCH CONVERT_HOST...
// Starts "CONVERT_BENCH serve" and "CONVERT_HOST DIGITS serve" for each
// host program once (each warms up on its own), all the processes on one
// processor. The first host program is the runtime's peer; a second (the
// same program built for i386, say) is timed beside them in the same way,
// so that a pair is then a batch of each, one after the other. Each figure
// gets PAIRS pairs (KIND_PAIRS for the figures of the kinds that DIGITS
// names), each pair starting one program further along than the one before.
// The pairs run in sweeps over all the figures, so that a figure's pairs
// lie spread over the whole run; the runtime's x87 latencies are asked for
// again every few figures. Each side's batch repeats its calls, the count
// found by doubling from 1 before the figure's first pair, until the batch
// lasts at least 2 ms. The figures of a set of values ("mix", "rotation")
// take their calls along a rotation that never repeats inside a batch,
// both sides of a pair from the same position (convert_mix.h).
// Writes, per figure, in tenths of a nanosecond per call rounded to the
// nearest, and the median of the pairs' own ratios (runtime to each host):
//   KEY RUNTIME-MEDIAN RUNTIME-BEST (HOST-MEDIAN HOST-BEST)... RATIO...
// KEY being "format mix", "parse mix", "format I", "parse I",
// "format-kind K I", "format-rotation K" or "parse-rotation"; then each
// latency's best in picoseconds, each value's text conversion timed in the
// same rounds (picoseconds per call), and the number of those rounds:
//   latency CHAIN PICOSECONDS
//   format-rounds K I PICOSECONDS
//   infinity-rounds K PICOSECONDS
//   latency-rounds N
// A median of an even count is the lower of the middle two. A driver that
// ends early or answers amiss ends pair_timer with status 1 and a message.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "convert_commands.h"
#include "convert_mix.h"
#include "real_output.h"

namespace {

constexpr long long kBatchNanoseconds = 2000000;
constexpr int kFiguresPerLatencyRound = 8;
// By TChainLatency.
constexpr const char* kLatencyNames[] = {
    "div", "mul", "add", "rndint", "store",
    "fraction-digit", "rounded-up-digit", "lowered-digit", "ring-digit"};
constexpr int kLatencyCount = clCount;
static_assert(sizeof kLatencyNames / sizeof *kLatencyNames == clCount);

struct Server {
  const char* name;
  pid_t pid;
  int to;      // its standard input
  FILE* from;  // its standard output
};

Server Start(const char* name, std::vector<const char*> argv) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    perror("pair_timer: pipe");
    exit(1);
  }
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    perror(argv[0]);
    _exit(127);
  }
  if (pid < 0) {
    perror("pair_timer: fork");
    exit(1);
  }
  close(in[0]);
  close(out[1]);
  return {name, pid, in[1], fdopen(out[0], "r")};
}

// How the server ended, once its input is closed; empty when it ended well.
std::string Stop(const Server& s) {
  close(s.to);
  int status = 0;
  waitpid(s.pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// The runtime reports a run-time error on standard output, so the answer is
// shown too.
[[noreturn]] void Fail(const Server& s, const std::string& command,
                       const char* answer = "") {
  std::string end = Stop(s);
  fprintf(stderr, "pair_timer: %s gave no proper answer to \"%s\"", s.name,
          command.c_str());
  if (*answer != 0) {
    fprintf(stderr, " but \"%.*s\"", int(strcspn(answer, "\n")), answer);
  }
  fprintf(stderr, "; it ended %s\n",
          end.empty() ? "normally" : ("with " + end).c_str());
  exit(1);
}

// The numbers of the server's one-line answer to command; count of them.
std::vector<long long> Ask(const Server& s, const std::string& command,
                           size_t count) {
  std::string line = command + "\n";
  if (write(s.to, line.data(), line.size()) != ssize_t(line.size())) {
    Fail(s, command);
  }
  char answer[256];
  if (fgets(answer, sizeof answer, s.from) == nullptr) Fail(s, command);
  std::vector<long long> numbers;
  char* at = answer;
  for (char* end; numbers.size() < count; at = end) {
    long long n = strtoll(at, &end, 10);
    if (end == at) Fail(s, command, answer);
    numbers.push_back(n);
  }
  if (strcmp(at, "\n") != 0) Fail(s, command, answer);
  return numbers;
}

constexpr int kMaxSides = 3;  // the runtime and up to two host programs

struct Figure {
  std::string key;      // as written out
  std::string command;  // as sent to all, without the repeat count
  int calls;            // calls in one repeat
  int pairs;
  bool rotation;        // repeats are calls along a rotation, from position
  long long position;
  long long repeats[kMaxSides];             // the runtime's, the hosts'
  std::vector<double> per_call[kMaxSides];  // nanoseconds
  std::vector<double> ratios[kMaxSides];    // runtime to host; 0 unused
};

long long Batch(const Server& s, const Figure& f, long long repeats) {
  std::string from = f.rotation ? std::to_string(f.position) + " " : "";
  return Ask(s, f.command + " " + from + std::to_string(repeats), 1)[0];
}

// A batch along a rotation takes at most the rotation's length of calls,
// so that its order never repeats inside it.
long long Calibrated(const Server& s, const Figure& f) {
  long long most = f.rotation ? kRotationLength : kMaxRepeats;
  long long repeats = 1;
  while (repeats < most && Batch(s, f, repeats) < kBatchNanoseconds) {
    repeats *= 2;
  }
  return repeats;
}

// One batch of each side, from side first on; along a rotation both from
// the same position, and the next pair further on.
void TakePair(const std::vector<Server>& servers, Figure& f, int first) {
  int sides = int(servers.size());
  double per_call[kMaxSides];
  long long furthest = 0;
  for (int k = 0; k < sides; ++k) {
    int side = (first + k) % sides;
    long long elapsed = Batch(servers[side], f, f.repeats[side]);
    per_call[side] = double(elapsed) / (double(f.repeats[side]) * f.calls);
    f.per_call[side].push_back(per_call[side]);
    furthest = std::max(furthest, f.repeats[side]);
  }
  if (f.rotation) f.position = (f.position + furthest) % kRotationLength;
  for (int host = 1; host < sides; ++host) {
    f.ratios[host].push_back(per_call[0] / per_call[host]);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

double Best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

long long Tenths(double nanoseconds) { return std::llround(nanoseconds * 10); }

std::vector<Figure> Figures(int pairs, int kind_pairs, const char* digits) {
  std::vector<Figure> figures;
  auto add = [&](std::string key, std::string command, int pairs) {
    figures.push_back({key, command, 1, pairs, false, 0, {}, {}, {}});
  };
  auto rotation = [&](std::string key, std::string command) {
    add(key, command, pairs);
    figures.back().rotation = true;
  };
  std::string learners = " " + std::to_string(rsLearners),
              whole = " " + std::to_string(rsWholeMix);
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    rotation("format-rotation " + std::to_string(kind),
             std::to_string(ccFormatRotation) + learners + " " +
                 std::to_string(kind));
  }
  rotation("parse-rotation", std::to_string(ccParseRotation) + learners);
  rotation("format mix", std::to_string(ccFormatRotation) + whole + " " +
                             std::to_string(rkDouble));
  rotation("parse mix", std::to_string(ccParseRotation) + whole);
  const char* names[] = {"format", "parse"};
  const int commands[] = {ccFormat, ccParse};
  for (int i = 0; i < kMixCount; ++i) {
    for (int k = 0; k < 2; ++k) {
      add(std::string(names[k]) + " " + std::to_string(i),
          std::to_string(commands[k]) + " " + std::to_string(i), pairs);
    }
  }
  FILE* file = fopen(digits, "r");
  if (file == nullptr) {
    perror(digits);
    exit(1);
  }
  for (int kind, i, n; fscanf(file, "%d %d %d", &kind, &i, &n) == 3;) {
    std::string at = std::to_string(kind) + " " + std::to_string(i);
    add("format-kind " + at, std::to_string(ccFormatKind) + " " + at,
        kind_pairs);
  }
  fclose(file);
  return figures;
}

// Each latency's best over the rounds asked for, and each value's text
// conversion timed in the same way right after them, so that a value's time
// and its floor are both bests of as many rounds of like length: every value
// of the mix in the double kind, and each of the kinds' figures.
struct Rounds {
  std::vector<std::string> values;  // "K I"
  std::vector<long long> best;  // the latencies, the values, the infinities
  int count = 0;

  explicit Rounds(const std::vector<Figure>& figures) {
    std::set<std::string> chosen;
    for (int i = 0; i < kMixCount; ++i)
      chosen.insert(std::to_string(rkDouble) + " " + std::to_string(i));
    const std::string kind = "format-kind ";
    for (const Figure& f : figures) {
      if (f.key.starts_with(kind)) chosen.insert(f.key.substr(kind.size()));
    }
    values.assign(chosen.begin(), chosen.end());
  }

  void Take(const Server& runtime) {
    std::vector<long long> round =
        Ask(runtime, std::to_string(ccLatencies), kLatencyCount);
    for (const std::string& value : values) {
      std::string command = std::to_string(ccFormatRounds) + " " + value;
      round.push_back(Ask(runtime, command, 1)[0]);
    }
    for (int kind = 0; kind < kRealKindCount; ++kind) {
      std::string command =
          std::to_string(ccInfinityRounds) + " " + std::to_string(kind);
      round.push_back(Ask(runtime, command, 1)[0]);
    }
    if (count == 0) best = round;
    for (size_t k = 0; k < round.size(); ++k) best[k] = std::min(best[k], round[k]);
    ++count;
  }
};

// Keeps this process, and so the drivers that it starts, on the first
// processor that it may use: the processors of a virtual machine run at
// speeds of their own, and the two batches of a pair must see one speed.
void StayOnOneProcessor() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 5 + kMaxSides - 1 || atoi(argv[1]) < 1 ||
      atoi(argv[2]) < 1) {
    fprintf(stderr,
            "usage: pair_timer PAIRS KIND_PAIRS DIGITS CONVERT_BENCH "
            "CONVERT_HOST [CONVERT_HOST]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a server that ended fails the write instead
  StayOnOneProcessor();
  std::vector<Figure> figures = Figures(atoi(argv[1]), atoi(argv[2]), argv[3]);
  // One after the other, so that each warm-up has the processor to itself:
  // a driver's first answer comes after its warm-up.
  std::vector<Server> servers;
  Rounds rounds(figures);
  servers.push_back(Start("convert_bench", {argv[4], "serve"}));
  rounds.Take(servers[0]);
  for (int k = 5; k < argc; ++k) {
    servers.push_back(Start(argv[k], {argv[k], argv[3], "serve"}));
    Batch(servers.back(), figures[0], 1);
  }
  int sides = int(servers.size());
  int sweeps = std::max(atoi(argv[1]), atoi(argv[2]));
  for (int s = 0; s < sweeps; ++s) {
    int taken = 0;
    for (Figure& f : figures) {
      if (s >= f.pairs) continue;
      if (++taken % kFiguresPerLatencyRound == 0) rounds.Take(servers[0]);
      if (s == 0) {
        for (int side = 0; side < sides; ++side) {
          f.repeats[side] = Calibrated(servers[side], f);
        }
      }
      TakePair(servers, f, s % sides);
    }
  }
  for (const Server& s : servers) {
    std::string end = Stop(s);
    if (!end.empty()) {
      fprintf(stderr, "pair_timer: %s ended with %s\n", s.name, end.c_str());
      return 1;
    }
  }
  for (const Figure& f : figures) {
    printf("%s", f.key.c_str());
    for (int side = 0; side < sides; ++side) {
      printf(" %lld %lld", Tenths(Median(f.per_call[side])),
             Tenths(Best(f.per_call[side])));
    }
    for (int host = 1; host < sides; ++host) {
      printf(" %.3f", Median(f.ratios[host]));
    }
    printf("\n");
  }
  for (int k = 0; k < kLatencyCount; ++k) {
    printf("latency %s %lld\n", kLatencyNames[k], rounds.best[k]);
  }
  for (size_t k = 0; k < rounds.values.size(); ++k) {
    printf("format-rounds %s %lld\n", rounds.values[k].c_str(),
           rounds.best[kLatencyCount + k]);
  }
  for (int kind = 0; kind < kRealKindCount; ++kind) {
    printf("infinity-rounds %d %lld\n", kind,
           rounds.best[kLatencyCount + rounds.values.size() + kind]);
  }
  printf("latency-rounds %d\n", rounds.count);
  return 0;
}
