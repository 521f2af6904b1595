// The names of mesh files: the extensions the mesh library reads, known
// without loading it, so that telling a file's kind never maps the library.
#pragma once

#include <cstddef>

// The extensions the mesh library reads, each with its "." and in lower
// case, sorted. A unit test holds the list to the library's own.
extern const char* const MESH_FILE_EXTENSIONS[];
extern const size_t MESH_FILE_EXTENSION_COUNT;

// True when the name's extension (compared ignoring case) is one the mesh
// library reads; ".plg", ".fig" and names without an extension are not.
bool is_mesh_file_name(const char* name);
