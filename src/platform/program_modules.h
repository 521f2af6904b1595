// Program modules: parts of the program built as shared objects of their
// own, loaded only when first needed (the mesh reader with its library),
// and the search for the files that ship beside the program (modules and
// driver files).
#pragma once

#include <string>

// The file of a bare name (no directory part) among the files the program
// ships with: beside the running program (a build tree), in the data
// directory relative to it (an install moved elsewhere), then in the data
// directory the install was configured for; never in the current
// directory, so that a folder of world files cannot bring code with it.
// "" when there is none.
std::string find_beside_program(const char* name);

// Loads the module of the bare name, found as above, and returns the
// address of its entry function. Null when the file is not found, cannot
// be loaded or has no such entry, with the reason in *error. *path is the
// file loaded, or the name when none was found. A loaded module stays
// loaded until the program ends.
void* load_program_module(const char* name, const char* entry, std::string* path, std::string* error);
