// The world as a whole: releasing everything world files, object files and
// figure files built, so that a program or a test leaves nothing behind.
#pragma once

// Frees the world completely: every Object of the split tree and of
// world_objlist with the Segment trees that carry them, the split tree with
// its Areas, the name tables with their surface maps, the key and control
// bindings, and the tasks that world files started (the functions of the
// named function table) with the state of the built-in tasks.
// world_split_root and world_objlist become null; init_split_tree and
// new_objlist start a new world. Tasks of other subsystems (script tasks)
// stay on the list for that subsystem to release.
void free_world();
