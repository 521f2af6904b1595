// The extensions of mesh files, as the mesh library reports them.
#include "world_files/mesh_names.h"

#include <cctype>
#include <cstring>

// Tells a mesh file by its name alone, without opening it: extension_of finds the ending, and
// is_mesh_file_name compares a lower-case copy of it with these entries in turn. The match is
// exact, so an entry with a capital or without its dot would never be found.
const char* const MESH_FILE_EXTENSIONS[] = {
    ".3d", ".3ds", ".3mf", ".ac", ".ac3d", ".acc", ".amf", ".ase", ".ask", ".assbin", ".b3d",
    ".blend", ".bsp", ".bvh", ".cob", ".csm", ".dae", ".dxf", ".enff", ".fbx", ".glb", ".gltf",
    ".hmp", ".ifc", ".ifczip", ".iqm", ".irr", ".irrmesh", ".lwo", ".lws", ".lxo", ".md2", ".md3",
    ".md5anim", ".md5camera", ".md5mesh", ".mdc", ".mdl", ".mesh", ".mot", ".ms3d", ".ndo", ".nff",
    ".obj", ".off", ".ogex", ".pk3", ".ply", ".pmx", ".prj", ".q3o", ".q3s", ".raw", ".scn", ".sib",
    ".smd", ".step", ".stl", ".stp", ".ter", ".uc", ".vta", ".x", ".x3d", ".x3db", ".xgl", ".xml",
    ".zae", ".zgl",
};
const size_t MESH_FILE_EXTENSION_COUNT = sizeof MESH_FILE_EXTENSIONS / sizeof MESH_FILE_EXTENSIONS[0];

// The extension of a name (from its last '.' after its last '/' or '\'),
// or null.
static const char* extension_of(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // A name ending in its dot, such as "mesh.", counts as having no extension.
  if (!dot || dot[1] == '\0') return nullptr;
  // A separator after the last dot puts that dot in a folder's name: "v1.2/mesh" gives null.
  if (std::strchr(dot, '/') || std::strchr(dot, '\\')) return nullptr;
  return dot;
}

bool is_mesh_file_name(const char* name) {
  const char* ext = extension_of(name);
  if (!ext) return false;
  char lower[16];
  size_t n = std::strlen(ext);
  // An entry of more than 15 characters would need a larger buffer; the longest now, ".md5camera",
  // has 10.
  if (n >= sizeof lower) return false;
  // Running to i == n copies the terminating null as well, which strcmp needs.
  for (size_t i = 0; i <= n; i++) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
  for (size_t i = 0; i < MESH_FILE_EXTENSION_COUNT; i++)
    if (std::strcmp(lower, MESH_FILE_EXTENSIONS[i]) == 0) return true;
  return false;
}
