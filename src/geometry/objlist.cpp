// Object lists: intrusive doubly linked lists of Objects behind a header node,
// and the point query that finds the Object nearest a point.
#include <cstdlib>

#include "geometry/fixed_point.h"
#include "geometry/object.h"

// Objects are linked through their own next and prev fields, so adding and removing allocate
// nothing. Additions go to the front, so walks and the point query meet the newest first. The
// zeroed header is already a valid empty list.
ObjList* new_objlist() {
  ObjList* list = static_cast<ObjList*>(std::calloc(1, sizeof(ObjList)));
  if (list) list->head.flags = OBJLIST_MARK;
  return list;
}

void free_objlist(ObjList* list) {
  std::free(list);
}

void add_to_objlist(ObjList* list, Object* object) {
  object->next = list->head.next;
  if (object->next) object->next->prev = object;
  list->head.next = object;
  object->prev = &list->head;
}

void remove_from_objlist(Object* object) {
  if (object->next) object->next->prev = object->prev;
  // For the first Object prev is the header, so this also moves the list's start without needing
  // the list.
  if (object->prev) object->prev->next = object->next;
  object->prev = object->next = nullptr;
}

Object* first_object(const ObjList* list) {
  return list->head.next;
}

Object* next_object(const Object* object) {
  return object->next;
}

void walk_objlist(ObjList* list, void (*fn)(Object* object)) {
  Object* object = list->head.next;
  while (object) {
    // Read before the call, because fn may unlink or free its Object.
    Object* next = object->next;
    fn(object);
    object = next;
  }
}

Object* find_object_at(ObjList* list, int32_t x, int32_t y, int32_t z) {
  Object* best = nullptr;
  int32_t best_distance = OUTSIDE_DISTANCE;
  for (Object* o = list->head.next; o; o = o->next) {
    if ((o->flags & (OBJ_HIDDEN | OBJ_NOT_PICKABLE)) || !o->owner) continue;
    int32_t d = sphere_distance(o, x, y, z);
    // Strictly less: on a tie the Object added last wins, and distances of OUTSIDE_DISTANCE or
    // more never match.
    if (d < best_distance) {
      best_distance = d;
      best = o;
    }
  }
  return best;
}
