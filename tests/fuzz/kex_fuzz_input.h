// What the KEX fuzz targets share: the fuzz input served to the compiler as
// its character source, and a script system started with its console
// writing into the void.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "script/kex_driver.h"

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
