// Fuzz target: the KEX scanner and compiler on arbitrary source text.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_memory.h"
#include "kex_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    start_quiet_kex();
    return true;
  }();
  (void)started;
  // Each input starts from fresh memory and dictionaries, so a run depends
  // on its own input only.
  kex_init_memory(KEX_STACK_VALUES);
  FuzzSource source{data, size, 0};
  kex_compile(read_fuzz, &source);
  // Compile the same text a second time: redefinitions of what the first
  // pass declared must be as safe as first definitions.
  source.next = 0;
  kex_compile(read_fuzz, &source);
  return 0;
}
