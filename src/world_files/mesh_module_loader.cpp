// The program's side of the mesh reader module: the host table it hands
// over, and the reader that loads the module on the first mesh file.
#include <cstring>
#include <string>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "platform/log.h"
#include "platform/program_modules.h"
#include "world_files/mesh_module.h"
#include "world_files/mesh_names.h"

#ifndef MESH_MODULE_VERSION
#error "MESH_MODULE_VERSION names the program version the module must be built for"
#endif

namespace {

// Loads the mesh reader on the first mesh file read and passes that read and later ones on to it.
// Registration only stores read_through_module; its first call runs load_module, which gives HOST
// to the module's entry and has same_build check the answer. The outcome stays in tried,
// module_read and failure, which later reads share. The log text goes in as an argument of "%s",
// so a percent sign in it is printed as it is.
void log_text(const char* text) { log_printf("%s", text); }

// Filled by position, so the order must follow MeshModuleHost. Swapping two entries of one
// signature, such as compute_object_geometry and free_object, would still compile and pass the
// size test.
const MeshModuleHost HOST = {
    sizeof(MeshModuleHost),
    new_object,
    add_vertex,
    add_polygon,
    add_point,
    compute_object_geometry,
    get_rep_counts,
    set_sort_type,
    set_object_owner,
    free_object,
    new_segment,
    attach_object,
    set_segment_name,
    set_joint_matrix,
    delete_segment,
    static_cast<bool (*)(const char*, char*, size_t)>(resolve_read_name),
    open_for_reading,
    open_file_path,
    name_beside,
    copy_field,
    log_text,
};

bool tried = false;
ObjectReader module_read = nullptr;
// Why the module could not be loaded; the error text of every read after.
std::string failure;

// The sizes come first: && stops at a mismatch, so version and read are not used from a table laid
// out differently.
bool same_build(const MeshModule* m) {
  return m->size == sizeof(MeshModule) && m->host_size == sizeof(MeshModuleHost) &&
         m->options_size == sizeof(ObjectLoadOptions) && m->result_size == sizeof(ObjectFileResult) &&
         m->version != nullptr && std::strcmp(m->version, MESH_MODULE_VERSION) == 0 && m->read != nullptr;
}

void load_module() {
  // Set before the attempt, so a failed load is not tried again.
  tried = true;
  std::string path, error;
  auto entry = reinterpret_cast<MeshModuleEntry>(load_program_module(MESH_MODULE_FILE, MESH_MODULE_ENTRY, &path, &error));
  if (entry != nullptr) {
    const MeshModule* m = entry(&HOST);
    if (m != nullptr && same_build(m)) {
      module_read = m->read;
      return;
    }
    // Reached when the entry refused HOST as well as when same_build refused the module's table.
    error = "it was built for another version of the program";
  }
  failure = "cannot load the mesh reader " + path + ": " + error;
}

void read_through_module(FILE* file, const char* name, const ObjectLoadOptions& options, ObjectFileResult* result) {
  if (!tried) load_module();
  if (module_read == nullptr) {
    result->error.code = OBJECT_FILE_UNREADABLE;
    // The result holds only a pointer into failure, which stays good because failure is not
    // changed after the single load.
    result->error.text = failure.c_str();
    return;
  }
  module_read(file, name, options, result);
}

}  // namespace

void use_mesh_reader_module() { set_mesh_file_reader(is_mesh_file_name, read_through_module); }
