// The configuration and world file reader: the statement language, one
// statement per line, into the settings records, the name tables and the
// bindings.
#pragma once

#include <cstdint>
#include <cstdio>

// Deepest nesting of include statements. A deeper include (a file that
// includes itself, directly or through others) is refused with a message
// instead of exhausting the stack, and the files of that chain stop being
// read; the outermost file goes on after its include.
constexpr int INCLUDE_DEPTH_MAX = 16;

// Set while the configuration file is read: only it may name a driver file
// with a directory part (videodev, mousedev, headdev, glovedev, ptrdev,
// switchdev); a world file that does is refused with a message, so that a
// folder of world files cannot bring code with it.
extern int reading_configuration;

// Reads and executes every statement of the open text file until its end.
// `name` is the file's name, for warnings and for finding the files its
// statements name beside it; null when it has none.
void read_world_file(FILE* file, const char* name = nullptr);

// Executes one statement line (at most WORLD_LINE_MAX characters; it is
// changed in place by comment stripping) with the reader state of the file
// being read.
void execute_world_statement(char* line);
