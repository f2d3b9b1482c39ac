// Running the programs and tools that bench/run has built.
#pragma once

#include <string>

#include "words.h"

class TBuild {
 public:
  explicit TBuild(std::string directory) : directory_(std::move(directory)) {}

  // A file of the bench's build directory (build-bench).
  std::string Path(const std::string& name) const;
  // A program as the main build makes it, and the input it is timed and
  // traced with (a file of Path("inputs"), or nothing).
  std::string Program(const std::string& name) const;
  std::string InputOf(const std::string& name) const;
  // The programs, as the build names them.
  Words Programs() const;

  // Runs words with standard input from input and standard output (and,
  // with both, standard error) to output; standard error goes otherwise to
  // the bench's log. The exit status, or 128 + the signal; 127 when the
  // program cannot be started.
  int Run(const Words& words, const std::string& input = "/dev/null",
          const std::string& output = "/dev/null", bool both = false) const;
  // What program writes, run on input.
  std::string OutputOf(const std::string& program,
                       const std::string& input) const;

 private:
  std::string directory_;
};

// Whether path is a file that can be run.
bool Executable(const std::string& path);
