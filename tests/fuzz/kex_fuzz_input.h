// What the KEX fuzz targets share: the fuzz input served to the compiler as
// its character source, and a script system started with its console
// writing into the void.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "script/kex_memory.h"

// The fuzz input and how far the compiler has read it.
struct FuzzSource {
  const uint8_t* data;
  size_t size;
  size_t next;
};

// Serves the fuzz input byte by byte, then the end of input.
inline int read_fuzz(void* handle) {
  FuzzSource* source = static_cast<FuzzSource*>(handle);
  if (source->next >= source->size) return -1;
  return source->data[source->next++];
}

// Points the script console at /dev/null and starts the script system.
inline void start_quiet_kex() {
  kex_console_stream = fopen("/dev/null", "w");
  kex_start();
}

// Makes print write into the stream (which stays open for the next input).
inline void print_into(FILE* sink) {
  kex_stdout = kex_ref(KEX_FILE, kex_new_file(&kex_file_ops, sink));
  KexEntry* out = kex_find_entry(&kex_symbols, "stdout");
  if (out != nullptr) out->value = kex_stdout;
}

// Collects with whatever the run left behind, then drops the sink's block
// so that no later collection closes the shared stream.
inline void collect_keeping_sink() {
  kex_collect();
  kex_as_file(kex_stdout)->handle = nullptr;
}
