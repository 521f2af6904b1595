// The mesh reader module: the mesh reader (mesh_file.h) and the mesh
// library it is built on, in a shared object of their own that the program
// loads when it first reads a mesh file. A run that names no mesh file
// never maps the library and the many libraries it needs.
//
// The reader builds Objects and Segments, opens files and writes the log
// through the program's own functions: the program hands them over in a
// MeshModuleHost when it loads the module, so that there is one object
// store, one load path and one log however the reader is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "world_files/object_file.h"

struct Matrix;
struct Object;
struct Polygon;
struct Segment;

// The module's file, found where the driver files are (beside the program,
// or in its data directory), and its one exported function.
constexpr const char* MESH_MODULE_FILE = "mesh_reader.so";
#define MESH_MODULE_ENTRY "talumen_mesh_module"

// The program's functions the reader calls, under their own names.
struct MeshModuleHost {
  uint32_t size;  // sizeof(MeshModuleHost) of the program
  Object* (*new_object)(int vertex_capacity, int polygon_capacity);
  void (*add_vertex)(Object* object, int32_t x, int32_t y, int32_t z);
  Polygon* (*add_polygon)(Object* object, uint16_t colour, int point_capacity);
  int (*add_point)(Object* object, Polygon* polygon, int index);
  void (*compute_object_geometry)(Object* object);
  void (*get_rep_counts)(const Object* object, int16_t* nverts, int16_t* npolys);
  void (*set_sort_type)(Object* object, uint16_t value);
  void (*set_object_owner)(Object* object, Segment* owner);
  void (*free_object)(Object* object);
  Segment* (*new_segment)(Segment* parent);
  void (*attach_object)(Segment* s, Object* object);
  int (*set_segment_name)(Segment* s, const char* name);
  void (*set_joint_matrix)(Segment* s, const Matrix* m);
  void (*delete_segment)(Segment* s, void (*fn)(Object* object));
  bool (*resolve_read_name)(const char* name, char* out, size_t capacity);
  FILE* (*open_for_reading)(const char* name, const char* mode);
  bool (*open_file_path)(FILE* file, char* out, size_t capacity);
  bool (*name_beside)(const char* naming_file, const char* name, char* out, size_t capacity);
  void (*copy_field)(char* field, int capacity, const char* text);
  void (*log_text)(const char* text);  // one finished message for the log
};

// What the module gives back: the reader behind the object file reader,
// and the sizes of the records it was built with, which must be the
// program's (a module of another build is refused).
struct MeshModule {
  uint32_t size;  // sizeof(MeshModule)
  uint32_t host_size, options_size, result_size;
  const char* version;  // the program version it was built with
  ObjectReader read;
};

// The module's entry: keeps the host table (which must outlive the module)
// and returns its table, or null when the host table is not of its build.
using MeshModuleEntry = const MeshModule* (*)(const MeshModuleHost* host);

// Registers the mesh reader of the module with the object file reader
// (object_file.h): names are told mesh files by their extension alone
// (mesh_names.h), and the module is loaded on the first read of one. When
// it cannot be loaded, every mesh file read gives OBJECT_FILE_UNREADABLE
// with "cannot load the mesh reader FILE: REASON".
void use_mesh_reader_module();
