// Runs a list of commands many times, interleaved in rounds, and prints
// for each the median wall time of a whole run (spawn to reaped) and its
// peak resident memory.
//
//   timer ROUNDS LIST
//
// LIST has one command a line: label, standard input file and the command
// words, separated by tabs. Standard output and error go to /dev/null.
// Each round runs every command once, in an order of its own (seeded, so
// that runs are alike): no command always follows the same one, and no
// order of them weighs on the figures.
//
// Output, one line a command:
//   label runs median_ns q1_ns q3_ns min_ns rusage_maxrss_kib hwm_kib failures
// rusage_maxrss_kib is wait4's ru_maxrss. The kernel carries the spawning
// process's resident size into it across exec, so for programs smaller than
// this timer it shows the timer; hwm_kib is the peak of the program's own
// address space (VmHWM, read while the process stops at its exit under
// ptrace, in a separate untimed run).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"

extern char** environ;

namespace {

struct Command {
  std::string label;
  std::string input_path;
  std::vector<std::string> words;
  int input = -1;
  std::vector<long long> times;
  std::vector<long> maxrss;
  long hwm = -1;
  int failures = 0;
};

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::vector<char*> Arguments(Command& c) {
  std::vector<char*> argv;
  for (auto& w : c.words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

void RunTimed(Command& c, int null_fd) {
  lseek(c.input, 0, SEEK_SET);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, c.input, 0);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  std::vector<char*> argv = Arguments(c);
  pid_t pid;
  int status = 0;
  rusage usage{};
  long long start = Now();
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (error == 0) wait4(pid, &status, 0, &usage);
  long long end = Now();
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ++c.failures;
    return;
  }
  c.times.push_back(end - start);
  c.maxrss.push_back(usage.ru_maxrss);
}

long ReadHighWaterMark(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// One untimed run that stops the program at its exit, while its address
// space still exists, to read its own peak resident size.
void MeasureHighWaterMark(Command& c, int null_fd) {
  lseek(c.input, 0, SEEK_SET);
  std::vector<char*> argv = Arguments(c);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(c.input, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0);  // stopped at exec
  if (!WIFSTOPPED(status)) return;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void*)PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      c.hwm = ReadHighWaterMark(pid);
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    } else {
      int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      ptrace(PTRACE_CONT, pid, nullptr, (void*)(long)signal);
    }
  }
}

template <typename T>
T Quantile(std::vector<T> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * (v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROUNDS LIST\n", argv[0]);
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  std::vector<Command> commands;
  std::ifstream list(argv[2]);
  std::string line;
  while (std::getline(list, line)) {
    std::vector<std::string> fields = Split(line, '\t');
    if (fields.size() < 3) continue;
    Command c;
    c.label = fields[0];
    c.input_path = fields[1];
    c.words.assign(fields.begin() + 2, fields.end());
    c.input = open(c.input_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (c.input < 0) {
      std::perror(c.input_path.c_str());
      return 2;
    }
    commands.push_back(std::move(c));
  }
  if (commands.empty()) return 2;
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);

  for (auto& c : commands) RunTimed(c, null_fd);  // warm the caches
  for (auto& c : commands) c.times.clear(), c.maxrss.clear(), c.failures = 0;
  std::vector<size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(20270104);
  for (int r = 0; r < rounds; ++r) {
    std::shuffle(order.begin(), order.end(), random);
    for (size_t k : order) RunTimed(commands[k], null_fd);
  }
  for (auto& c : commands) MeasureHighWaterMark(c, null_fd);

  for (auto& c : commands) {
    std::printf("%s %zu %lld %lld %lld %lld %ld %ld %d\n", c.label.c_str(),
                c.times.size(), Quantile(c.times, 0.5), Quantile(c.times, 0.25),
                Quantile(c.times, 0.75), Quantile(c.times, 0.0),
                Quantile(c.maxrss, 0.5), c.hwm, c.failures);
  }
  return 0;
}
