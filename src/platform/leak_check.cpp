// The leak check of program exit, run on request: the program leaves
// through _Exit, which skips the sanitizer's own check at exit.
#include "platform/leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALUMEN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALUMEN_LEAK_CHECK 1
#endif
#endif

#ifdef TALUMEN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

void check_leaks_now() { __lsan_do_leak_check(); }
bool leak_check_built_in() { return true; }
#else
void check_leaks_now() {}
bool leak_check_built_in() { return false; }
#endif
