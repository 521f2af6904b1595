// The mesh reader module's side: its entry, and the program's functions
// the reader calls, standing in under their own names for the program's,
// which they call through the host table. The reader is then the same code
// here as in the tools that link it directly.
#include "world_files/mesh_module.h"

#include <cstdarg>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "platform/log.h"
#include "world_files/mesh_file.h"

#ifndef MESH_MODULE_VERSION
#error "MESH_MODULE_VERSION names the program version the module is built for"
#endif

namespace {
// Apart from log_printf and the entry, each function below hands its arguments unchanged to the
// table behind this one pointer and returns what the program's function returns.
// talumen_mesh_module sets the pointer, so it has to accept the table before any forwarder runs.
// The table itself is not copied.
const MeshModuleHost* host = nullptr;
}

Object* new_object(int vertex_capacity, int polygon_capacity) {
  return host->new_object(vertex_capacity, polygon_capacity);
}
void add_vertex(Object* object, int32_t x, int32_t y, int32_t z) { host->add_vertex(object, x, y, z); }
Polygon* add_polygon(Object* object, uint16_t colour, int point_capacity) {
  return host->add_polygon(object, colour, point_capacity);
}
int add_point(Object* object, Polygon* polygon, int index) { return host->add_point(object, polygon, index); }
void compute_object_geometry(Object* object) { host->compute_object_geometry(object); }
void get_rep_counts(const Object* object, int16_t* nverts, int16_t* npolys) {
  host->get_rep_counts(object, nverts, npolys);
}
void set_sort_type(Object* object, uint16_t value) { host->set_sort_type(object, value); }
void set_object_owner(Object* object, Segment* owner) { host->set_object_owner(object, owner); }
void free_object(Object* object) { host->free_object(object); }
Segment* new_segment(Segment* parent) { return host->new_segment(parent); }
void attach_object(Segment* s, Object* object) { host->attach_object(s, object); }
int set_segment_name(Segment* s, const char* name) { return host->set_segment_name(s, name); }
void set_joint_matrix(Segment* s, const Matrix* m) { host->set_joint_matrix(s, m); }
void delete_segment(Segment* s, void (*fn)(Object* object)) { host->delete_segment(s, fn); }
bool resolve_read_name(const char* name, char* out, size_t capacity) {
  return host->resolve_read_name(name, out, capacity);
}
FILE* open_for_reading(const char* name, const char* mode) { return host->open_for_reading(name, mode); }
bool open_file_path(FILE* file, char* out, size_t capacity) { return host->open_file_path(file, out, capacity); }
bool name_beside(const char* naming_file, const char* name, char* out, size_t capacity) {
  return host->name_beside(naming_file, name, out, capacity);
}
void copy_field(char* field, int capacity, const char* text) { host->copy_field(field, capacity, text); }
// The table takes one finished text, not a variable argument list, so the message is formatted on
// this side. vsnprintf stops at the buffer's size: a message of more than 1023 characters loses
// its end.
void log_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  host->log_text(text);
}

// The C linkage keeps the name unmangled and the visibility exports it, so it can be looked up by
// the text in MESH_MODULE_ENTRY; the two must stay equal.
extern "C" __attribute__((visibility("default"))) const MeshModule* talumen_mesh_module(const MeshModuleHost* from) {
  // size is the table's first member, so it is compared before any function pointer is used. A
  // refused table leaves host as it was.
  if (from == nullptr || from->size != sizeof(MeshModuleHost)) return nullptr;
  host = from;
  // Static, so the pointer returned stays good after the call. The sizes are those compiled in
  // here, for the program to compare with its own.
  static const MeshModule module = {sizeof(MeshModule),       sizeof(MeshModuleHost), sizeof(ObjectLoadOptions),
                                    sizeof(ObjectFileResult), MESH_MODULE_VERSION,    read_mesh_objects};
  return &module;
}
