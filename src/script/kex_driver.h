// KEX compile driver: start-up of the script system, compiling a file, the error trap, error and note reports.
#pragma once

#include <cstdio>

// The error trap. kex_error and kex_scan_error unwind by throwing KexUnwind;
// each entry into the script system (kex_init_memory, kex_compile,
// kex_call_function, and every host entry such as a script task run) catches
// it and returns failure.
// Unwinding this way runs every destructor on the way.
struct KexUnwind {};

// Switches, both off: list each function after compiling it; list every
// instruction before running it.
extern int kex_compile_listing;
extern int kex_execution_trace;

// Where kex_console writes; null means the process's standard error.
extern FILE* kex_console_stream;

// Starts the script system: memory with a 500-value stack, then the
// compiler. Returns 0.
int kex_start();

// Opens the file (name unchanged, text mode) and compiles it, after the
// progress line "Compiling NAME". A file that cannot be opened is not
// compiled: "KEX: cannot open script file NAME" goes to the console and
// the result is false. Returns the compile's success (callers may ignore
// it).
bool kex_compile_file(const char* name);

// Formats the message, writes "Error: %s\n" to the diagnostic log and
// unwinds to the error trap.
[[noreturn]] void kex_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats the message and writes "[ %s ]\n" to the diagnostic log.
void kex_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text to the console's error stream.
void kex_console(const char* text);

// Unwinds to the error trap without writing anything (kex_scan_error has shown
// its own display).
[[noreturn]] void kex_unwind();

// Runs body(arg) under the error trap: true if it ran to its end, false if
// an error unwound it.
bool kex_protect(void (*body)(void*), void* arg);

// The same for any callable.
template <class Body>
bool kex_protect(Body&& body) {
  try {
    body();
    return true;
  } catch (const KexUnwind&) {
    return false;
  }
}
