// Segments: articulated hierarchies with joint and world matrices, the
// attached Objects they carry, re-parenting and the tree update.
#include "geometry/segment.h"

#include <cstdlib>
#include <cstring>

#include "geometry/object.h"

uint16_t renorm_seed = RENORM_SEED_START;
MoveHook move_hook = nullptr;

// An owned copy of text, or null for null text; *ok is cleared when memory
// runs out.
static char* copy_text(const char* text, bool* ok) {
  *ok = true;
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy == nullptr) {
    *ok = false;
    return nullptr;
  }
  std::memcpy(copy, text, n);
  return copy;
}

// The countdown value for a new segment: the seed, which then advances.
static uint16_t take_renorm_seed() {
  uint16_t value = renorm_seed;
  renorm_seed = static_cast<uint16_t>((renorm_seed + 7) & 0x7F);
  return value;
}

Segment* new_segment(Segment* parent) {
  Segment* s = static_cast<Segment*>(std::calloc(1, sizeof(Segment)));
  if (s == nullptr) return nullptr;
  s->parent = parent;
  identity_matrix(&s->joint);
  if (parent != nullptr) {
    s->sibling = parent->child;
    parent->child = s;
    copy_matrix(&parent->world, &s->world);
  } else {
    identity_matrix(&s->world);
  }
  s->seg_flags = SEG_DIRTY;
  s->renorm_count = take_renorm_seed();
  return s;
}

void attach_object(Segment* s, Object* object) {
  s->object = object;
  std::free(s->plg_source);
  s->plg_source = nullptr;
  s->seg_flags |= SEG_DIRTY;
}

Object* get_segment_object(const Segment* s) { return s->object; }

int set_segment_name(Segment* s, const char* name) {
  bool ok;
  char* copy = copy_text(name, &ok);
  if (!ok) return -1;
  std::free(s->name);
  s->name = copy;
  return 0;
}

const char* get_segment_name(const Segment* s) { return s->name; }

int set_segment_plg_source(Segment* s, const char* text) {
  bool ok;
  char* copy = copy_text(text, &ok);
  if (!ok) return -1;
  std::free(s->plg_source);
  s->plg_source = copy;
  return 0;
}

// Equality of two texts ignoring ASCII letter case only.
static bool same_name(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The next segment of a pre-order walk of the subtree under top: the first
// child, else the next sibling of the nearest ancestor (up to top) that has
// one; null when the walk is done. With skip_children the children of s are
// passed over.
static Segment* next_in_subtree(Segment* s, Segment* top, bool skip_children) {
  if (!skip_children && s->child != nullptr) return s->child;
  while (s != top) {
    if (s->sibling != nullptr) return s->sibling;
    s = s->parent;
  }
  return nullptr;
}

Segment* find_segment(Segment* s, const char* name) {
  if (s == nullptr || name == nullptr) return nullptr;
  for (Segment* p = s; p != nullptr; p = next_in_subtree(p, s, false)) {
    if (p->name != nullptr && same_name(p->name, name)) return p;
  }
  return nullptr;
}

Segment* parent_segment(const Segment* s) { return s->parent; }
Segment* first_child(const Segment* s) { return s->child; }
Segment* next_sibling(const Segment* s) { return s->sibling; }

Segment* root_segment(Segment* s) {
  while (s->parent != nullptr) s = s->parent;
  return s;
}

Matrix* joint_matrix(Segment* s) { return &s->joint; }
Matrix* world_matrix(Segment* s) { return &s->world; }
int segment_dirty(const Segment* s) { return (s->seg_flags & SEG_DIRTY) != 0; }

void get_world_position(const Segment* s, int32_t* x, int32_t* y, int32_t* z) {
  if (x != nullptr) *x = s->world.t[0];
  if (y != nullptr) *y = s->world.t[1];
  if (z != nullptr) *z = s->world.t[2];
}

void get_world_angles(const Segment* s, int32_t* a, int32_t* b, int32_t* c) {
  int32_t ta, tb, tc;
  matrix_to_angles(&s->world, &ta, &tb, &tc);
  if (a != nullptr) *a = ta;
  if (b != nullptr) *b = tb;
  if (c != nullptr) *c = tc;
}

void set_joint_position(Segment* s, int32_t x, int32_t y, int32_t z) {
  s->joint.t[0] = x;
  s->joint.t[1] = y;
  s->joint.t[2] = z;
  s->seg_flags |= SEG_DIRTY;
}

// Joint translations wrap like the 32-bit sums they are.
void move_joint(Segment* s, int32_t dx, int32_t dy, int32_t dz) {
  s->joint.t[0] = static_cast<int32_t>(static_cast<uint32_t>(s->joint.t[0]) + static_cast<uint32_t>(dx));
  s->joint.t[1] = static_cast<int32_t>(static_cast<uint32_t>(s->joint.t[1]) + static_cast<uint32_t>(dy));
  s->joint.t[2] = static_cast<int32_t>(static_cast<uint32_t>(s->joint.t[2]) + static_cast<uint32_t>(dz));
  s->seg_flags |= SEG_DIRTY;
}

void set_joint_matrix(Segment* s, const Matrix* m) {
  copy_matrix(m, &s->joint);
  s->seg_flags |= SEG_DIRTY;
}

void set_joint_rotation(Segment* s, const Matrix* m) {
  std::memcpy(s->joint.r, m->r, sizeof(s->joint.r));
  s->seg_flags |= SEG_DIRTY;
}

void rotate_joint(Segment* s, const Matrix* m) {
  rotation_product(&s->joint, m, &s->joint);
  s->seg_flags |= SEG_DIRTY;
  uint16_t taken = s->renorm_count;
  s->renorm_count = static_cast<uint16_t>(taken - 1);
  if (taken == 1) {
    s->renorm_count = take_renorm_seed();
    renormalise_matrix(&s->joint);
  }
}

void set_joint_angles(Segment* s, int32_t a, int32_t b, int32_t c, ROTATION_ORDER order) {
  Matrix m;
  rotation_matrix(&m, a, b, c, 0, 0, 0, order);
  set_joint_rotation(s, &m);
}

void rotate_joint_angles(Segment* s, int32_t a, int32_t b, int32_t c, ROTATION_ORDER order) {
  Matrix m;
  rotation_matrix(&m, a, b, c, 0, 0, 0, order);
  rotate_joint(s, &m);
}

// Recomputes one segment from its parent's world matrix (already current)
// and its joint, and carries its Object along.
static void recompute_one(Segment* s) {
  s->seg_flags &= static_cast<uint16_t>(~SEG_DIRTY);
  if (s->parent != nullptr) {
    matrix_product(&s->parent->world, &s->joint, &s->world);
  } else {
    copy_matrix(&s->joint, &s->world);
  }
  if (s->object != nullptr) {
    transform_sphere_centre(s->object, &s->world);
    set_object_owner(s->object, s);
    if (move_hook != nullptr) move_hook(s->object);
  }
}

// The tree is walked through its own links (pre-order, children in list
// order), so figures of any depth are updated without deep recursion.
void update_segment(Segment* s) {
  for (Segment* p = s; p != nullptr; p = next_in_subtree(p, s, false)) recompute_one(p);
}

void update_tree(Segment* s) {
  Segment* p = s;
  while (p != nullptr) {
    if (p->seg_flags & SEG_DIRTY) {
      update_segment(p);
      p = next_in_subtree(p, s, true);
    } else {
      p = next_in_subtree(p, s, false);
    }
  }
}

void detach_segment(Segment* s) {
  Segment* parent = s->parent;
  if (parent == nullptr) return;
  s->parent = nullptr;
  copy_matrix(&s->world, &s->joint);
  s->seg_flags |= SEG_DIRTY;
  Segment** link = &parent->child;
  while (*link != nullptr && *link != s) link = &(*link)->sibling;
  if (*link == s) *link = s->sibling;
  s->sibling = nullptr;
}

void attach_segment(Segment* s, Segment* p) {
  if (s == nullptr || p == nullptr) return;
  for (Segment* a = p; a != nullptr; a = a->parent) {
    if (a == s) return;  // would make a cycle
  }
  if (s->parent != nullptr) detach_segment(s);
  s->parent = p;
  s->sibling = p->child;
  p->child = s;
  Matrix inverse;
  inverse_matrix(&p->world, &inverse);
  matrix_product(&inverse, &s->world, &s->joint);
  s->seg_flags &= static_cast<uint16_t>(~SEG_DIRTY);
  p->seg_flags |= SEG_DIRTY;
  update_tree(p);
}

// Frees one segment record with its owned texts.
static void free_segment(Segment* s) {
  std::free(s->name);
  std::free(s->plg_source);
  std::free(s);
}

// Children are deleted before their parent and in list order, each one's
// sibling read before it is freed; the walk follows the tree's own links.
void delete_segment(Segment* s, void (*fn)(Object* object)) {
  if (s == nullptr) return;
  detach_segment(s);
  Segment* p = s;
  while (p->child != nullptr) p = p->child;
  for (;;) {
    Segment* sibling = p->sibling;
    Segment* parent = p->parent;
    if (p->object != nullptr && fn != nullptr) fn(p->object);
    bool last = (p == s);
    free_segment(p);
    if (last) return;
    if (sibling != nullptr) {
      p = sibling;
      while (p->child != nullptr) p = p->child;
    } else {
      p = parent;
      p->child = nullptr;
    }
  }
}

void set_move_hook(MoveHook hook) { move_hook = hook; }

// The Rep's count then names the Object count it matches, so a Rep that
// missed several moves is not transformed again on every later frame.
void refresh_object_rep(Object* object) {
  if (object == nullptr || object->owner == nullptr || object->current == nullptr) return;
  transform_rep(object->current, &object->owner->world);
  object->current->update_count = object->update_count;
}
