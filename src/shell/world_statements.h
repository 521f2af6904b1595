// World-building statements: figure and object loading and placement,
// position and rotate, splitting planes, floors and ceilings from points,
// single-polygon objects, and plane normalisation.
#pragma once

#include <cstdint>

struct Split;
struct Segment;
struct ObjectFileResult;

// 1 if a Segment of the subtree carries an Object. Nothing refers to a
// figure that carries none, so its loaders free it rather than lose it.
int tree_has_object(Segment* s);

// Scales the components so that their absolute values add up to about 2^29:
// out[i] = in[i] / (s / 536870912.0), truncated, with s the sum of the
// absolute values; count is 3 or 4. Returns 1, or 0 with the outputs
// untouched when s is 0.0001 or less.
int normalise_plane(const double* in, int count, int32_t* out);

// Each statement takes the whole line (keyword included) and reads its
// values with the statement's format. Statements that file objects put them
// on *current_split's own list when a split is current.
void figure_world_statement(const char* line);
void object_world_statement(const char* line, Split* current_split);
void position_world_statement(const char* line);
void rotate_world_statement(const char* line);
// matrix NAME r00,r01,r02,r10,r11,r12,r20,r21,r22: the named object's
// Segment's joint rotation as its nine 2.29 entries, row by row (a pose no
// three angles make exactly, as saved worlds write it); the translation
// stays. All nine must be given.
void matrix_world_statement(const char* line);
// split and splitpt: the new Split becomes *current_split; a line with too
// few values, or a normal that cannot be normalised, is ignored.
void split_world_statement(const char* line, Split** current_split);
void splitpt_world_statement(const char* line, Split** current_split);
// floorpts (ceiling 0) and ceilingpts (ceiling 1).
void floorpts_world_statement(const char* line, int ceiling);
void polyobj_world_statement(const char* line, Split* current_split);

// The palette the colours of mesh files are matched against: the built-in
// one with the entries a palette statement loaded over it.
const uint8_t* mesh_palette();
// Registers every Object of a load that has a name of its own (a mesh
// file's node names) in object_names under that name.
void name_loaded_objects(const ObjectFileResult& loaded);
