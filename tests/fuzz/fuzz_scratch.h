// What the fuzz targets that open files share: a scratch directory that is
// the working directory while an input runs, and a check of every fopen of
// the program (linked with -Wl,--wrap=fopen): while an input runs only
// plain names (no directory part, not "." or "..") are opened, so the code
// under test reaches no file outside the scratch directory, whatever names
// it builds. The fuzzer's own files (corpus, artifacts) stay where it was
// started. Included by one file of each program.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" FILE* __real_fopen(const char* name, const char* mode);

namespace fuzz_scratch {

inline bool input_running = false;
inline int scratch_fd = -1;  // the scratch directory
inline int home_fd = -1;     // the working directory the fuzzer was started in

// Makes the scratch directory (pattern as for mkdtemp).
inline void make(char* pattern) {
  if (mkdtemp(pattern) == nullptr) std::abort();
  scratch_fd = open(pattern, O_RDONLY | O_DIRECTORY);
  home_fd = open(".", O_RDONLY | O_DIRECTORY);
  if (scratch_fd < 0 || home_fd < 0) std::abort();
}

// An input starts: into the scratch directory, names checked.
inline void enter() {
  if (fchdir(scratch_fd) != 0) std::abort();
  input_running = true;
}

// The input is done: back where the fuzzer started.
inline void leave() {
  input_running = false;
  if (fchdir(home_fd) != 0) std::abort();
}

}  // namespace fuzz_scratch

extern "C" FILE* __wrap_fopen(const char* name, const char* mode) {
  if (fuzz_scratch::input_running) {
    if (name == nullptr || *name == 0 || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
      return nullptr;
  }
  return __real_fopen(name, mode);
}
