/*
 * Names the files of the build directory and runs programs as child processes, one at a time: Run
 * returns after its child has ended. OutputOf goes through Run and one fixed file, output.txt,
 * which each call overwrites, so it returns the contents as a string.
 */
#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_output.h"

extern char** environ;

std::string TBuild::Path(const std::string& name) const {
  return directory_ + "/" + name;
}

std::string TBuild::Program(const std::string& name) const {
  return Path("console/programs/" + name);
}

std::string TBuild::InputOf(const std::string& name) const {
  if (name == "sum_to_n" || name == "linear_equation")
    return Path("inputs/" + name);
  return "/dev/null";
}

Words TBuild::Programs() const { return Split(PROGRAM_NAMES); }

int TBuild::Run(const Words& words, const std::string& input,
                const std::string& output, bool both) const {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (both) {
    // The actions take effect in the order they were added, so descriptor 1 already stands for
    // output when 2 is copied from it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    // Appending keeps the messages of earlier runs in the log, while output starts empty for each
    // run.
    posix_spawn_file_actions_addopen(&actions, 2, Path("bench.log").c_str(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
  }
  std::vector<char*> argv;
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  // A name without a slash is looked up in PATH, so "strace" works as well as a full path.
  int error =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return 127;
  waitpid(pid, &status, 0);
  // A child ended by signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string TBuild::OutputOf(const std::string& program,
                             const std::string& input) const {
  std::string out = Path("output.txt");
  Run({program}, input, out);
  return ReadFile(out);
}

bool Executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}
