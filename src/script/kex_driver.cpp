// KEX compile driver: start-up, compiling a file, the error trap, run-time error and note reports, the console.
#include "script/kex_driver.h"

#include <cstdarg>
#include <cstdio>

#include "platform/host_files.h"
#include "script/kex_compiler.h"
#include "script/kex_interp.h"
#include "script/kex_scanner.h"
#include "script/kex_memory.h"
#include "platform/log.h"

int kex_compile_listing = 0;
int kex_execution_trace = 0;
FILE* kex_console_stream = nullptr;

// Size of the buffer a run-time error or note is formatted into.
constexpr int KEX_MESSAGE_SIZE = 100;

int kex_start() {
  kex_init_memory(KEX_STACK_VALUES);
  kex_compiler_init();
  return 0;
}

// The byte reader of a compile: the runtime's buffered byte input.
static int read_file_byte(void* handle) {
  int c = fgetc(static_cast<FILE*>(handle));
  return c == EOF ? -1 : c;
}

bool kex_compile_file(const char* name) {
  FILE* f = open_for_reading(name, "r");
  if (f == nullptr) {
    kex_console("KEX: cannot open script file ");
    kex_console(name);
    kex_console("\n");
    return false;
  }
  kex_console("Compiling ");
  kex_console(name);
  kex_console("\n");
  kex_source_name = name;
  bool ok = kex_compile(read_file_byte, f);
  kex_source_name = nullptr;
  fclose(f);
  return ok;
}

void kex_unwind() { throw KexUnwind{}; }

void kex_error(const char* format, ...) {
  char message[KEX_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log_printf("Error: %s\n", message);
  // A run-time error also tells the console where it happened.
  char function[2 * KEX_MESSAGE_SIZE];
  char source[KEX_SOURCE_NAME_MAX + 1];
  int32_t line = 0;
  if (kex_error_position(function, sizeof function, source, sizeof source, &line)) {
    char text[sizeof function + sizeof source + KEX_MESSAGE_SIZE + 64];
    if (line > 0 && source[0] != 0) {
      snprintf(text, sizeof text, "%s:%d: KEX error in %s: %s\n", source, static_cast<int>(line), function, message);
    } else if (line > 0) {
      snprintf(text, sizeof text, "line %d: KEX error in %s: %s\n", static_cast<int>(line), function, message);
    } else {
      snprintf(text, sizeof text, "KEX error in %s: %s\n", function, message);
    }
    kex_console(text);
  }
  throw KexUnwind{};
}

void kex_note(const char* format, ...) {
  char message[KEX_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log_printf("[ %s ]\n", message);
}

void kex_console(const char* text) { fputs(text, kex_console_stream != nullptr ? kex_console_stream : stderr); }

bool kex_protect(void (*body)(void*), void* arg) {
  try {
    body(arg);
    return true;
  } catch (const KexUnwind&) {
    return false;
  }
}
