// What the processor offers the renderer's vector passes, asked once by
// each pass when the program starts. The answers come from what the C
// library found when the program was loaded: asking the processor again
// (the compiler's own check) costs tens of microseconds on a virtual
// machine, where every such question leaves the guest.
#pragma once

// GCC takes the C library's header; clang's C++ does not (the header is C),
// and asks the processor.
#if defined(__GNUC__) && !defined(__clang__)
#include <sys/platform/x86.h>
#define TALUMEN_CPU_HAS(gcc_name, library_name) CPU_FEATURE_ACTIVE(library_name)
#else
#define TALUMEN_CPU_HAS(gcc_name, library_name) (__builtin_cpu_init(), __builtin_cpu_supports(gcc_name))
#endif

inline bool processor_has_avx2() {
  return TALUMEN_CPU_HAS("avx2", AVX2);
}

// The 512-bit instructions the eight-wide passes use: the foundation with
// byte, word, doubleword and quadword forms and their 128 and 256-bit
// lengths (the check includes the system's saving of the wider registers).
// TALUMEN_AVX512 is the attribute of the functions that use them.
#define TALUMEN_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512dq")
inline bool processor_has_avx512() {
  return TALUMEN_CPU_HAS("avx512f", AVX512F) && TALUMEN_CPU_HAS("avx512bw", AVX512BW) &&
         TALUMEN_CPU_HAS("avx512vl", AVX512VL) && TALUMEN_CPU_HAS("avx512dq", AVX512DQ);
}
