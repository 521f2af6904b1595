// KEX calls from the host with arguments: a global function called by its
// name with values, from outside or from inside a native, and the number
// of parameters each global function declares.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

// Records that the global function `name` was compiled with `count`
// declared parameters (called by the compiler for every global function).
void kex_note_parameters(const char* name, int32_t count);

// The number of parameters the global function `name` declares: that of
// the function its entry holds now (a global assigned another function
// declares what that one does). -1 when the name holds no compiled
// function.
int32_t kex_declared_parameters(const char* name);

// True when the global entry `name` holds a function: compiled code or a
// built-in.
bool kex_is_function(const char* name);

// Calls the global function `name` with the `count` values of args, the
// first as its first parameter, and returns true if it ran to its end.
// False when the name holds no function or an error ended the call (the
// error is in the log and on the console as for any run). Outside any run
// the stack starts empty; inside a native (a world binding reached while
// a script runs, as through EventLoop) the call runs above the run in
// progress, which goes on afterwards with its stack and registers as they
// were, its code followed if a collection moved it.
bool kex_call_with_arguments(const char* name, const KexValue* args, int32_t count);
