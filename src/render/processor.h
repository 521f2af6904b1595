// What the processor offers the renderer's vector passes, asked once by
// each pass when the program starts.
#pragma once

inline bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
