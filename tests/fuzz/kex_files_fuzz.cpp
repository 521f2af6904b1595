// Fuzz target: KEX programs that use files and tasks. Each input is
// compiled and its main run in a scratch directory of its own; then the
// tasks it scheduled run for a few passes, every run with a step limit, and
// are deleted. Files can be opened only under plain names in the scratch
// directory: every fopen of the program is checked while an input runs.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/timer.h"
#include "platform/log.h"
#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "script/kex_memory.h"
#include "shell/bindings.h"
#include "shell/script_bindings.h"
#include "shell/tasks.h"
#include "fuzz_scratch.h"
#include "kex_fuzz_input.h"

namespace {


// Whether the input mentions a built-in that reaches outside the script
// system and its files (commands, keyboard, screen, standard input): such
// programs are not run.
bool reaches_outside(const uint8_t* data, size_t size) {
  static const char* const names[] = {"system", "GetKey", "EventLoop", "RefreshDisplay", "PopMsg", "stdin"};
  for (const char* name : names) {
    size_t n = std::strlen(name);
    for (size_t i = 0; i + n <= size; i++)
      if (std::memcmp(data + i, name, n) == 0) return true;
  }
  return false;
}

// Removes every file the last input left in the scratch directory.
void empty_scratch_directory() {
  DIR* d = opendir(".");
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlink(e->d_name);
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/talumen-kex-files-fuzz-XXXXXX";
  fuzz_scratch::make(pattern);
  log_open();
  log_stream = nullptr;
  register_script_bindings();
  start_quiet_kex();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (reaches_outside(data, size)) return 0;
  fuzz_scratch::enter();
  empty_scratch_directory();
  kex_start();
  static FILE* sink = __real_fopen("/dev/null", "w");
  print_into(sink);
  FuzzSource source{data, size, 0};
  set_ticks(0);
  if (kex_compile(read_fuzz, &source)) {
    kex_step_budget = 20000;
    kex_call_function("main");
    for (uint32_t pass = 1; pass <= 4 && task_list != nullptr; pass++) {
      set_ticks(pass * 7);
      kex_step_budget = 20000;
      run_tasks(&task_list);
    }
    kex_step_budget = 0;
  }
  delete_script_tasks();
  free_bindings();  // the bindings its scripts made
  // The files the run left open are closed with their blocks.
  collect_keeping_sink();
  fuzz_scratch::leave();
  return 0;
}
