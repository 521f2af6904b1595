// Releasing the world: Objects with their Segment trees, the split tree,
// name tables, bindings and the tasks of world files and scripts on the
// main list.
#include "shell/world.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "shell/bindings.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/script_bindings.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world_sources.h"
#include "world_files/split_tree.h"

// The root Segments that carry Objects of the world, gathered before any is
// freed.
static std::vector<Segment*>* carrying_roots = nullptr;

static void note_root(Object* object) {
  Segment* s = get_object_owner(object);
  if (s != nullptr) carrying_roots->push_back(root_segment(s));
}

// Frees the Segment trees that carry the world's Objects; the Objects stay.
static void free_carrying_segments() {
  std::vector<Segment*> roots;
  carrying_roots = &roots;
  walk_split_tree(world_split_root, note_root);
  if (shell_world.world_objlist != nullptr)
    for (Object* o = first_object(shell_world.world_objlist); o != nullptr; o = next_object(o)) note_root(o);
  carrying_roots = nullptr;
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  for (Segment* r : roots) delete_segment(r, nullptr);
}

// True for the functions of the named function table: the tasks world
// files start.
static bool is_named_function(TaskFunction function) {
  for (const NamedFunction& f : named_functions)
    if (f.function == function) return true;
  return false;
}

// Unlinks and frees the tasks of world files on the main list, with the
// state the built-in tasks keep; tasks of other subsystems stay.
static void free_world_file_tasks() {
  Task* t = task_list;
  while (t != nullptr) {
    Task* next = t->next;
    if (is_named_function(t->function)) {
      if (t->function == spinner || t->function == sculspin) std::free(t->data);
      delete_task(&task_list, t);
    }
    t = next;
  }
}

void free_world() {
  forget_world_sources();
  free_carrying_segments();
  release_split_tree(&world_split_root, free_object);
  if (shell_world.world_objlist != nullptr) {
    while (Object* o = first_object(shell_world.world_objlist)) {
      remove_from_objlist(o);
      free_object(o);
    }
    free_objlist(shell_world.world_objlist);
    shell_world.world_objlist = nullptr;
  }
  free_name_table(&object_names);
  free_name_table(&area_names);
  free_name_table(&surface_maps);
  free_name_table(&surface_defs);
  free_name_table(&part_names);
  free_bindings();
  free_world_file_tasks();
  // Script tasks act on the world's Segments: they go with it.
  delete_script_tasks();
}
