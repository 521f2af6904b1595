// Fuzz target: the KEX scanner and compiler on arbitrary source text.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_memory.h"

namespace {

struct FuzzSource {
  const uint8_t* data;
  size_t size;
  size_t next;
};

// Serves the fuzz input byte by byte, then the end of input.
int read_fuzz(void* handle) {
  FuzzSource* source = static_cast<FuzzSource*>(handle);
  if (source->next >= source->size) return -1;
  return source->data[source->next++];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    kex_console_stream = fopen("/dev/null", "w");
    kex_start();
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
