// The place of the world file reader, its warnings and the files its
// statements name.
#include "shell/world_file_place.h"

#include <cerrno>

#include <cstdarg>

#include "platform/host_files.h"

// Outside any file: a statement executed on its own.
WorldFilePlace world_file_place = {"", 0};

FILE* (*world_file_opener)(const char* name, const char* mode) = open_regular_for_reading;

static void vwarning_at(const char* file, int line, const char* format, va_list args) {
  if (file != nullptr) {
    std::fprintf(stderr, "%s:%d: warning: ", file, line);
  } else if (line > 0) {
    std::fprintf(stderr, "line %d: warning: ", line);
  } else {
    std::fprintf(stderr, "warning: ");
  }
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

void world_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwarning_at(world_file_place.file_name, world_file_place.line, format, args);
  va_end(args);
}

void world_warning_at(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwarning_at(file, line, format, args);
  va_end(args);
}

// A file a world file names is read only when it is a regular file (the
// opener refuses others with EINVAL): a device or a FIFO could keep the
// reader waiting, or reading, for ever.
static bool refused_as_not_regular(const char* raw) {
  if (errno != EINVAL) return false;
  world_warning("\"%s\" is not a regular file", raw);
  return true;
}

FILE* open_named_file(const char* name, const char* raw, const char* mode, char* opened, size_t capacity) {
  const char* used = name;
  errno = 0;
  FILE* file = world_file_opener(name, mode);
  if (file == nullptr && refused_as_not_regular(raw)) return nullptr;
  char beside[PATH_TEXT_SIZE];
  if (file == nullptr && name_beside(world_file_place.file_name, raw, beside, sizeof beside)) {
    errno = 0;
    file = world_file_opener(beside, mode);
    if (file == nullptr && refused_as_not_regular(raw)) return nullptr;
    used = beside;
  }
  if (file == nullptr) {
    world_warning("cannot open \"%s\"", raw);
  } else if (opened != nullptr) {
    copy_field(opened, static_cast<int>(capacity), used);
  }
  return file;
}

bool find_named_file(const char* name, const char* raw, char* found, size_t capacity) {
  char beside[PATH_TEXT_SIZE];
  // The look-up itself tells the kind of what it finds: no second probe.
  bool regular = true;
  if (resolve_read_name(name, found, capacity, &regular) ||
      (name_beside(world_file_place.file_name, raw, beside, sizeof beside) &&
       resolve_read_name(beside, found, capacity, &regular))) {
    if (regular) return true;
    world_warning("\"%s\" is not a regular file", raw);
    return false;
  }
  world_warning("cannot open \"%s\"", raw);
  return false;
}
