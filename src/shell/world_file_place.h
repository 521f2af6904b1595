// Where the world file reader stands: the file being read and the line
// being executed, for the warnings of its statements, and the files those
// statements name, looked for beside it.
#pragma once

#include <cstddef>
#include <cstdio>

// Longest statement line: a longer line continues as the next line.
constexpr int WORLD_LINE_MAX = 255;

struct WorldFilePlace {
  const char* file_name;  // the file being read (null: a text without a file)
  int line;               // number of the line being executed, from 1
};
// Set by the reader for each file it reads and put back after it.
extern WorldFilePlace world_file_place;

// Opens the files that statements name for reading (palette, object,
// figure, include, kexscript); by default the DOS-name resolving opener of
// the platform layer that opens regular files only (null with errno EINVAL
// for a device or a FIFO). A harness may put one that serves fixed files.
extern FILE* (*world_file_opener)(const char* name, const char* mode);

// Writes a warning on the error stream: "FILE:LINE: warning: " with the
// file and line of the statement being executed, then the formatted text.
void world_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a statement read earlier: its file (null when it had none)
// and line.
void world_warning_at(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Opens a file that the statement being executed names: under `name` (as
// given, or with the load path in front, as the statement looks it up),
// then as `raw` in the directory of the file being read. A file found by
// neither gives a warning naming `raw`, and null. The name it opened under
// goes into `opened` (capacity bytes) when that is given.
FILE* open_named_file(const char* name, const char* raw, const char* mode, char* opened = nullptr,
                      size_t capacity = 0);
// The same search without opening: the path found, into found.
bool find_named_file(const char* name, const char* raw, char* found, size_t capacity);
