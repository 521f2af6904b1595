// The diagnostic log: a text stream opened from TALUMEN_LOG, or none.
#include "platform/log.h"

#include <cstdarg>

#include "platform/host_files.h"

FILE* log_stream = nullptr;
int log_flush_each = 1;

// Set once the log has been opened or found not wanted.
static bool log_opened = false;

void log_open() {
  if (log_opened) return;
  log_opened = true;
  log_stream = open_log_stream();
}

void log_close() {
  log_opened = false;
  if (log_stream == nullptr) return;
  if (log_stream == stderr || log_stream == stdout) {
    std::fflush(log_stream);
  } else {
    std::fclose(log_stream);
  }
  log_stream = nullptr;
}

void log_printf(const char* format, ...) {
  if (!log_opened) log_open();
  if (log_stream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(log_stream, format, args);
  va_end(args);
  if (log_flush_each) std::fflush(log_stream);
}
