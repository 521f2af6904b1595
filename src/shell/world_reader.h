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

// CONFIG_NAMED while the configuration file the user named (/C) is read,
// CONFIG_FOUND while the talumen.cfg of the current directory is, else 0.
// Only the named one may name a driver file with a directory part
// (videodev, mousedev, headdev, glovedev, ptrdev, switchdev); a world file
// or a talumen.cfg found in the current directory that does is refused with
// a message, so that a folder of world files cannot bring code with it.
constexpr int CONFIG_NAMED = 1, CONFIG_FOUND = 2;
extern int reading_configuration;

// Reads and executes every statement of the open text file until its end.
// `name` is the file's name, for warnings and for finding the files its
// statements name beside it; null when it has none.
void read_world_file(FILE* file, const char* name = nullptr);

// Executes one statement line (at most WORLD_LINE_MAX characters; it is
// changed in place by comment stripping) with the reader state of the file
// being read.
void execute_world_statement(char* line);
