// What the processor offers the renderer's vector passes, asked once by
// each pass when the program starts.
#pragma once

inline bool processor_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The 512-bit instructions the eight-wide passes use: the foundation with
// byte, word, doubleword and quadword forms and their 128 and 256-bit
// lengths (the check includes the system's saving of the wider registers).
// TALUMEN_AVX512 is the attribute of the functions that use them.
#define TALUMEN_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512dq")
inline bool processor_has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}
