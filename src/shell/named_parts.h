// Named things that move: the objects of object statements and the named
// parts of figures, found by name for statements, tasks and scripts.
#pragma once

#include "shell/names.h"

struct Object;
struct Segment;

// Figure parts that carry no Object (a joint such as a shoulder), by name;
// the parts that carry one are in object_names with their Object.
extern NameTable part_names;

// Registers every named Segment of the tree (a part named in a figure
// file, or a node of a mesh file): one that carries an Object goes into
// object_names under its name, one without into part_names.
void register_named_parts(Segment* root);
// Registers only the named Segments of the tree that carry no Object (the
// bare nodes of a mesh file, whose Objects are named as they are read).
void register_named_joints(Segment* root);

// Looks the name up in object_names, then in part_names. True when it
// names something; *segment becomes its Segment (null for an object fixed
// in place) and, when object is given, *object its Object (null for a bare
// joint).
bool find_named_segment(const char* name, Segment** segment, Object** object = nullptr);

// Drops every name of part_names that refers to the Segment, which is
// being deleted.
void forget_named_part(const Segment* segment);
