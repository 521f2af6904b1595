// The place of the world file reader, its warnings and the files its
// statements name.
#include "shell/world_file_place.h"

#include <cstdarg>

#include "platform/host_files.h"

// Outside any file: a statement executed on its own.
WorldFilePlace world_file_place = {"", 0};

FILE* (*world_file_opener)(const char* name, const char* mode) = open_for_reading;

void world_warning(const char* format, ...) {
  const WorldFilePlace& place = world_file_place;
  if (place.file_name != nullptr) {
    std::fprintf(stderr, "%s:%d: warning: ", place.file_name, place.line);
  } else if (place.line > 0) {
    std::fprintf(stderr, "line %d: warning: ", place.line);
  } else {
    std::fprintf(stderr, "warning: ");
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

FILE* open_named_file(const char* name, const char* raw, const char* mode, char* opened, size_t capacity) {
  const char* used = name;
  FILE* file = world_file_opener(name, mode);
  char beside[PATH_TEXT_SIZE];
  if (file == nullptr && name_beside(world_file_place.file_name, raw, beside, sizeof beside)) {
    file = world_file_opener(beside, mode);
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
  if (resolve_read_name(name, found, capacity)) return true;
  if (name_beside(world_file_place.file_name, raw, beside, sizeof beside) &&
      resolve_read_name(beside, found, capacity)) {
    return true;
  }
  world_warning("cannot open \"%s\"", raw);
  return false;
}
