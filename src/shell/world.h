// The world as a whole: releasing everything world files, object files and
// figure files built, so that a program or a test leaves nothing behind.
#pragma once

#include <vector>

struct Object;
struct ObjList;
struct Segment;

// Frees the world completely: every Object of the split tree and of
// world_objlist with the Segment trees that carry them, the split tree with
// its Areas, the name tables with their surface maps, the key and control
// bindings, and the tasks that world files started (the functions of the
// named function table) with the state of the built-in tasks.
// world_split_root and world_objlist become null; init_split_tree and
// new_objlist start a new world. Tasks of other subsystems (script tasks)
// stay on the list for that subsystem to release.
void free_world();

// Nothing may reach the Segment any more, for it is about to be freed: the
// tasks and script tasks that move it, the script's current segment, the
// part names and the glove's grab drop it. forget_segment_tree does so for
// the Segment and every Segment below it.
void forget_segment(Segment* s);
void forget_segment_tree(Segment* s);
// Frees an Object: the tasks, names and the glove's selection that reach
// it drop it, it leaves its list and is freed.
void free_world_object(Object* o);
// Deletes an Object from the world: out of its Segment, freed; a root
// Segment left with nothing to carry goes too (a Segment inside a figure
// stays as the joint it is).
void delete_world_object(Object* o);

// Takes an Object out of the world without freeing it: out of its Segment
// (which stays, and stays its owner) or, without one, off its list, which
// goes into *list; the glove lets go of it. bring_back_object puts it back:
// onto its Segment, which files it again, or onto the list.
void take_out_object(Object* o, ObjList** list);
void bring_back_object(Object* o, ObjList* list);

// Every object list of the world's split tree: each split's own list and
// each leaf's, splits before what lies under them.
std::vector<ObjList*> world_lists();
// The list holding the Object, or null.
ObjList* list_holding(Object* o);
