// Fuzz target: compiles arbitrary KEX text and runs its main, with a step limit so that endless loops end.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "script/kex_memory.h"
#include "platform/log.h"
#include "shell/bindings.h"
#include "shell/script_bindings.h"
#include "kex_fuzz_input.h"

namespace {

// Whether the input mentions a built-in that reaches outside the script
// system (commands, files, keyboard, screen, tasks): such programs are not
// run.
bool reaches_outside(const uint8_t* data, size_t size) {
  static const char* const names[] = {"system", "fopen", "GetKey", "EventLoop", "RefreshDisplay",
                                      "PopMsg", "ScheduleTask", "fclose", "stdin"};
  for (const char* name : names) {
    size_t n = 0;
    while (name[n] != 0) n++;
    for (size_t i = 0; i + n <= size; i++) {
      size_t k = 0;
      while (k < n && data[i + k] == static_cast<uint8_t>(name[k])) k++;
      if (k == n) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    log_open();
    log_stream = nullptr;
    register_script_bindings();
    start_quiet_kex();
    return true;
  }();
  (void)started;
  if (reaches_outside(data, size)) return 0;
  kex_start();
  // print writes into the void; the stream stays open for the next input.
  static FILE* sink = fopen("/dev/null", "w");
  print_into(sink);
  FuzzSource source{data, size, 0};
  kex_compile(read_fuzz, &source);
  kex_step_budget = 20000;
  kex_call_function("main");
  kex_step_budget = 0;
  free_bindings();  // the bindings its script made
  collect_keeping_sink();
  return 0;
}
