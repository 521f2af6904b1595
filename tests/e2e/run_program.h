// Runs the real talumen program in a scratch directory and captures what it
// prints, for end-to-end tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../scratch_dir.h"

struct ProgramRun {
  int status = -1;     // exit status, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `program` (a name in the build's bin directory, or a path) with the
// arguments in directory `dir`, with `env` added to the environment
// (TALUMEN_KEYS, TALUMEN_LOG, ...). Kills it after timeout_seconds. With
// a signal given, sends it to the program signal_after_ms after the start.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::map<std::string, std::string>& env = {},
                       int timeout_seconds = 60, int signal = 0, int signal_after_ms = 0);

// The build's bin directory, where talumen and the driver files are.
std::string bin_dir();
// The repository's root directory.
std::string source_dir();

// The whole content of a file, as bytes ("" when it cannot be read).
inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when the shell finds the program on the PATH.
inline bool program_on_path(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}
