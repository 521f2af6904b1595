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
