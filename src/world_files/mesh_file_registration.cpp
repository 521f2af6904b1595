// The mesh reader registered with the object file reader by the programs
// that link it directly. Kept apart from the reader, which the mesh reader
// module holds too: the module registers nothing itself.
#include "world_files/mesh_file.h"
#include "world_files/object_file.h"

void use_mesh_files() { set_mesh_file_reader(is_mesh_file_name, read_mesh_objects); }
