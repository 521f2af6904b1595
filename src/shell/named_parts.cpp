// Named things that move: objects and figure parts by name.
#include "shell/named_parts.h"

#include <cctype>
#include <string>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "shell/names.h"

NameTable part_names = nullptr;

// Registers the named Segments of the tree; those that carry an Object
// only when objects_too.
static void register_tree(Segment* root, bool objects_too) {
  if (root == nullptr) return;
  const char* text = get_segment_name(root);
  // "name = arm ;" names the part "arm": blanks before the end go.
  std::string name = text != nullptr ? text : "";
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (!name.empty()) {
    Object* object = get_segment_object(root);
    if (object == nullptr) add_name(&part_names, name.c_str(), root);
    else if (objects_too) add_name(&object_names, name.c_str(), object);
  }
  for (Segment* c = first_child(root); c != nullptr; c = next_sibling(c)) register_tree(c, objects_too);
}

void register_named_parts(Segment* root) { register_tree(root, true); }

void register_named_joints(Segment* root) { register_tree(root, false); }

bool find_named_segment(const char* name, Segment** segment, Object** object) {
  NameEntry* e = find_name_entry(object_names, name);
  Object* o = nullptr;
  Segment* s = nullptr;
  if (e != nullptr && e->value != nullptr) {
    o = static_cast<Object*>(e->value);
    s = get_object_owner(o);
  } else {
    // A name whose Object was deleted names nothing any more.
    NameEntry* part = find_name_entry(part_names, name);
    if (part == nullptr || part->value == nullptr) return false;
    s = static_cast<Segment*>(part->value);
  }
  *segment = s;
  if (object != nullptr) *object = o;
  return true;
}

void forget_named_part(const Segment* segment) {
  for (NameEntry* e = part_names; e != nullptr; e = e->next) {
    if (e->value == segment) e->value = nullptr;
  }
}
