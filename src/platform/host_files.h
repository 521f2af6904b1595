// Files as DOS names them: name resolution for reading and writing, text
// lines with either line end, and the diagnostic log's stream.
#pragma once

#include <cstddef>
#include <cstdio>

// Finds the file to read for a DOS-style name: the name as given, then
// with '\' read as '/', then each path component matched ignoring letter
// case. Writes the found path into out (capacity bytes) and returns true,
// or returns false if no such file exists.
bool resolve_read_name(const char* name, char* out, size_t capacity);
// Opens a DOS-style name for reading (mode "r" or "rb") after resolution;
// null if there is no such file.
FILE* open_for_reading(const char* name, const char* mode);
// Creates or opens a file for writing (mode "w", "wb", "a"...) under the
// name as given with '\' read as '/'.
FILE* open_for_writing(const char* name, const char* mode);

// Reads one text line like fgets, with a CRLF line end given as "\n".
char* read_text_line(char* buffer, int size, FILE* file);

// The stream of the diagnostic log: TALUMEN_LOG names the file ("-" is
// the error stream); null when the variable is not set or the file cannot
// be created.
FILE* open_log_stream();

// Text capacities of names and paths.
constexpr int NAME_FIELD_SIZE = 40;   // device and file names: 39 characters
constexpr int PATH_FIELD_SIZE = 100;  // load path and resolved names

// Directory prefixed to bare file names (the TALUMEN environment variable).
extern char load_path[PATH_FIELD_SIZE];

// The load path prefixed to a bare name; the result lives in one buffer of
// PATH_FIELD_SIZE bytes that the next call overwrites.
const char* apply_load_path(const char* name);

// Copies text into a fixed field, cutting it to the field's capacity.
void copy_field(char* field, int capacity, const char* text);
