// Mesh files of modelling programs (OBJ with its MTL, STL, PLY, glTF,
// 3DS, Collada, OFF and every other format the Assimp library reads),
// turned into Objects and, when asked, a Segment hierarchy.
//
// Frame: a mesh file is right-handed with +Y up; the world is left-handed,
// so z is negated and every face keeps its corner order (a face that is
// front-facing in the file is front-facing on the screen). One file unit is
// one world unit before the load scale; coordinates are cut toward zero to
// whole units after scaling, as PLG vertices are.
//
// Faces of up to MESH_MAX_CORNERS corners are kept as they are, larger ones
// are cut into triangles, and faces without area are dropped and counted.
// A mesh with more vertices or faces than one Rep holds is split into
// several Objects that look the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "world_files/mesh_names.h"

struct Object;
struct ObjectFileResult;
struct ObjectLoadOptions;
struct Segment;

// The most corners a face keeps: the renderer's projected list of one
// polygon holds 20 points, and clipping by hither and the four screen
// edges adds at most one point each.
constexpr int MESH_MAX_CORNERS = 15;

// Colour word of faces that have no colour of their own: cosine-lit grey at
// full brightness.
constexpr uint16_t MESH_DEFAULT_COLOUR = 0x10FF;

struct MeshLoadOptions {
  float scale_x = 1.0f, scale_y = 1.0f, scale_z = 1.0f;  // multiply coordinates
  int32_t shift_x = 0, shift_y = 0, shift_z = 0;         // added after scaling
  uint16_t sort = 0;                                     // sort type of each Object
  // The palette the colours are matched against: 256 triples of 6-bit
  // components; null for the drivers' built-in palette.
  const uint8_t* palette = nullptr;
  // True: a Segment for the file with one child Segment per node of the
  // file, each carrying its node's transform (the file's node hierarchy).
  // False: every node transform is baked into the vertices and no Segment
  // is made.
  bool segments = false;
  Segment* parent = nullptr;  // with segments: the parent of the file's Segment
};

// One Object read from the file.
struct MeshPart {
  Object* object = nullptr;
  Segment* segment = nullptr;  // the Segment carrying it (with segments), or null
  std::string name;            // its node's name, or "" for a further Object of a node
};

struct MeshLoad {
  std::vector<MeshPart> parts;  // in the order of the file's nodes
  // With segments: the file's Segment (under the parent, with an identity
  // joint, not updated), whose subtree holds the nodes; null when nothing
  // was read.
  Segment* root = nullptr;
  int faces = 0;         // polygons made
  int triangulated = 0;  // faces of more than MESH_MAX_CORNERS corners cut into triangles
  int degenerate = 0;    // faces (and points and lines) dropped for having no area
  std::string error;     // the library's reason when the file could not be read
};

// Reads the file (a path as the system names it) into *out, which must be
// empty. Returns true when the library read it (out->parts may still be
// empty when no face had an area); false with out->error set and nothing
// built when it could not.
bool load_mesh_file(const char* path, const MeshLoadOptions& options, MeshLoad* out);

// Frees what a load built: the Segments and every Object (which must be in
// no list). Leaves *load empty.
void free_mesh_load(MeshLoad* load);

// The cosine-lit colour word whose fully lit palette colour is nearest the
// RGB colour (components 0-255) in the palette (6-bit triples; null for the
// built-in palette).
uint16_t nearest_colour_word(uint8_t r, uint8_t g, uint8_t b, const uint8_t* palette);

// The mesh reader behind the object file reader (an ObjectReader, see
// object_file.h): reads the file the caller opened, by its path.
void read_mesh_objects(FILE* file, const char* name, const ObjectLoadOptions& options, ObjectFileResult* result);

// Registers the mesh reader with the object file reader (object_file.h):
// from then on every way in that reads object files reads mesh files too.
// Called at start by the programs that link the mesh library.
void use_mesh_files();
