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
#include "shell/hand_cursor.h"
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

void forget_segment(Segment* s) {
  for (Task* t = task_list; t != nullptr; t = t->next) {
    if (t->data == nullptr) continue;
    if (t->function == sculspin) {
      SculspinState* st = static_cast<SculspinState*>(t->data);
      if (st->segment == s) st->segment = nullptr;
    } else if (t->function == script_task_function) {
      ScriptTaskRecord* r = static_cast<ScriptTaskRecord*>(t->data);
      if (r->segment == s) r->segment = nullptr;
    }
  }
  if (current_segment == s) current_segment = nullptr;
  forget_named_part(s);
  forget_manipulated_segment(s);
}

void forget_segment_tree(Segment* s) {
  forget_segment(s);
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) forget_segment_tree(c);
}

void free_world_object(Object* o) {
  forget_manipulated_object(o);
  for (Task* t = task_list; t != nullptr; t = t->next) {
    if (t->function == spinner && t->data != nullptr) {
      SpinnerState* st = static_cast<SpinnerState*>(t->data);
      if (st->object == o) st->object = nullptr;
    }
  }
  for (NameEntry* e = object_names; e != nullptr; e = e->next) {
    if (e->value == o) e->value = nullptr;
  }
  forget_object_source(o);
  remove_from_objlist(o);
  free_object(o);
}

void delete_world_object(Object* o) {
  if (o == nullptr) return;
  Segment* s = get_object_owner(o);
  if (s != nullptr && get_segment_object(s) == o) attach_object(s, nullptr);
  free_world_object(o);
  if (s != nullptr && parent_segment(s) == nullptr && first_child(s) == nullptr && get_segment_object(s) == nullptr) {
    forget_segment(s);
    delete_segment(s, nullptr);
  }
}

// The list's header is the node before its first Object.
ObjList* list_holding(Object* o) {
  Object* n = o;
  while (n->prev != nullptr) n = n->prev;
  return n != o && n->flags == OBJLIST_MARK ? reinterpret_cast<ObjList*>(n) : nullptr;
}

void take_out_object(Object* o, ObjList** list) {
  forget_manipulated_object(o);
  Segment* s = get_object_owner(o);
  *list = nullptr;
  if (s != nullptr && get_segment_object(s) == o) {
    attach_object(s, nullptr);
  } else {
    *list = list_holding(o);
  }
  remove_from_objlist(o);
}

void bring_back_object(Object* o, ObjList* list) {
  Segment* s = get_object_owner(o);
  if (list == nullptr && s != nullptr) {
    attach_object(s, o);
    set_object_owner(o, s);
    update_tree(s);
  } else if (list != nullptr) {
    add_to_objlist(list, o);
  }
}

static void gather_lists(uint8_t kind, void* node, std::vector<ObjList*>* lists) {
  if (node == nullptr) return;
  if (kind == NODE_AREA) lists->push_back(static_cast<Area*>(node)->objects);
  if (kind == NODE_OBJLIST) lists->push_back(static_cast<ObjList*>(node));
  if (kind == NODE_SPLIT) {
    Split* sp = static_cast<Split*>(node);
    lists->push_back(sp->objects);
    gather_lists(sp->neg_kind, sp->neg_child, lists);
    gather_lists(sp->pos_kind, sp->pos_child, lists);
  }
}

std::vector<ObjList*> world_lists() {
  std::vector<ObjList*> lists;
  gather_lists(NODE_SPLIT, world_split_root, &lists);
  return lists;
}
