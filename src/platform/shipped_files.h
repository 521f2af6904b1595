// Data files the program ships with (the hand cursor figure, the pointer
// cursor and their parts), found wherever the program was started from.
#pragma once

#include <cstddef>
#include <string>

// The directory of the running program, with a trailing slash; "" when it
// cannot be told.
std::string program_directory();

// Finds a shipped file by a name relative to the shipped worlds folder
// ("handsm.fig", "hand/pointer.plg"): in the worlds folder of the data
// directory beside the running program (an install, or a build tree,
// which keeps a copy there), then in the data directory the install was
// configured for. Only names without a leading '/' are looked for. Writes
// the found path into out and returns true, or returns false.
bool find_shipped_file(const char* name, char* out, size_t capacity);
