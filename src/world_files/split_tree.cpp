// Splits and areas: building the plane tree, filing Objects into Areas, the
// far-to-near order of its lists, walks, area data and the dump.
#include "world_files/split_tree.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"

Split* world_split_root = nullptr;
Split** split_root = nullptr;

Area* new_area() {
  Area* a = static_cast<Area*>(std::calloc(1, sizeof(Area)));
  if (a == nullptr) return nullptr;
  a->objects = new_objlist();
  if (a->objects == nullptr) {
    std::free(a);
    return nullptr;
  }
  a->floor_b = 1;
  a->ceiling_b = 1;
  return a;
}

void init_split_tree(Split** root) {
  split_root = root;
  if (root != nullptr && *root == nullptr) add_split(root, WORLD_SPLIT_X, 0, 0, 1, 0, 0, 0);
}

// Gives the new Area of a split the area data of the Area it was cut from:
// floor, ceiling, callback, flags and a copy of the visible-from list in the
// same order (as far as memory allows).
static void inherit_area_data(Area* to, const Area* from) {
  to->floor_a = from->floor_a;
  to->floor_b = from->floor_b;
  to->floor_c = from->floor_c;
  to->floor_d = from->floor_d;
  to->ceiling_a = from->ceiling_a;
  to->ceiling_b = from->ceiling_b;
  to->ceiling_c = from->ceiling_c;
  to->ceiling_d = from->ceiling_d;
  to->callback = from->callback;
  to->flags = from->flags;
  AreaLink** tail = &to->visible_from;
  for (const AreaLink* l = from->visible_from; l != nullptr; l = l->next) {
    AreaLink* copy = static_cast<AreaLink*>(std::malloc(sizeof(AreaLink)));
    if (copy == nullptr) break;
    copy->area = l->area;
    copy->next = nullptr;
    *tail = copy;
    tail = &copy->next;
  }
}

// Moves the Objects of from whose world centres lie on the non-negative side
// of the split into the list to.
static void move_positive_objects(const Split* s, ObjList* from, ObjList* to) {
  Object* o = first_object(from);
  while (o != nullptr) {
    Object* next = next_object(o);
    int32_t x, y, z;
    get_object_sphere(o, &x, &y, &z);
    if (plane_side(&s->plane, x, y, z) >= 0) {
      remove_from_objlist(o);
      add_to_objlist(to, o);
    }
    o = next;
  }
}

// The region of space below a Split: the sides of the planes on the way
// from the root to it, merged per normal into bounds on n . P, which is
// exact (the side of a plane is the sign of n . P - n . P0) and keeps
// the region of a chain of parallel planes to one bound pair.
struct NormalBound {
  int32_t nx, ny, nz;
  bool has_low, has_high;
  __int128 low, high;  // low <= n . P when has_low; n . P < high when has_high
};
using SplitRegion = std::vector<NormalBound>;

static __int128 dot(int32_t nx, int32_t ny, int32_t nz, int32_t x, int32_t y, int32_t z) {
  return static_cast<__int128>(nx) * x + static_cast<__int128>(ny) * y + static_cast<__int128>(nz) * z;
}

// Narrows the region to the given side of the plane.
static void narrow_region(SplitRegion* region, const Plane& p, bool negative) {
  __int128 q = dot(p.nx, p.ny, p.nz, p.x, p.y, p.z);
  NormalBound* b = nullptr;
  for (NormalBound& e : *region)
    if (e.nx == p.nx && e.ny == p.ny && e.nz == p.nz) b = &e;
  if (b == nullptr) {
    region->push_back(NormalBound{p.nx, p.ny, p.nz, false, false, 0, 0});
    b = &region->back();
  }
  if (negative) {
    b->high = b->has_high && b->high < q ? b->high : q;
    b->has_high = true;
  } else {
    b->low = b->has_low && b->low > q ? b->low : q;
    b->has_low = true;
  }
}

static bool in_region(const SplitRegion& region, int32_t x, int32_t y, int32_t z) {
  for (const NormalBound& b : region) {
    __int128 v = dot(b.nx, b.ny, b.nz, x, y, z);
    if ((b.has_low && v < b.low) || (b.has_high && !(v < b.high))) return false;
  }
  return true;
}

// The split inserted last, where it is held and its region. A world file's
// splits usually each cut an area the one before made; such a split is
// inserted from there instead of from the root, so a chain of splits takes
// time in proportion to its length, not to its square. Freeing a tree
// forgets it.
struct LastSplit {
  Split** root = nullptr;
  void** slot = nullptr;
  Split* split = nullptr;
  SplitRegion region;
};
// Never destroyed: the exit handler frees the world after static objects
// are gone.
static LastSplit& last_split() {
  static auto* last = new LastSplit;
  return *last;
}

static void forget_last_split() {
  last_split().split = nullptr;
  last_split().region.clear();
}

Split* add_split(Split** location, int32_t x, int32_t y, int32_t z,
                 int32_t nx, int32_t ny, int32_t nz, uint16_t id) {
  if (location == nullptr) return nullptr;
  void** slot = reinterpret_cast<void**>(location);
  SplitRegion region;
  LastSplit& last = last_split();
  if (last.split != nullptr && last.root == location && *last.slot == last.split && in_region(last.region, x, y, z)) {
    slot = last.slot;
    region = last.region;
  }
  uint8_t* slot_kind = nullptr;  // the root location always holds a Split
  void* replaced = nullptr;      // the leaf the new plane cuts
  uint8_t replaced_kind = NODE_SPLIT;
  while (*slot != nullptr) {
    Split* s = static_cast<Split*>(*slot);
    bool negative = plane_side(&s->plane, x, y, z) < 0;
    narrow_region(&region, s->plane, negative);
    uint8_t* kind = negative ? &s->neg_kind : &s->pos_kind;
    void** child = negative ? &s->neg_child : &s->pos_child;
    if (*kind != NODE_SPLIT) {
      replaced = *child;
      replaced_kind = *kind;
      *child = nullptr;
      *kind = NODE_SPLIT;
    }
    slot = child;
    slot_kind = kind;
  }

  Split* s = static_cast<Split*>(std::calloc(1, sizeof(Split)));
  ObjList* own = s != nullptr ? new_objlist() : nullptr;
  if (own == nullptr) {
    // Nothing changes: the cut leaf goes back where it was.
    std::free(s);
    *slot = replaced;
    if (slot_kind != nullptr) *slot_kind = replaced_kind;
    return nullptr;
  }
  s->plane = Plane{x, y, z, nx, ny, nz};
  s->id = id;
  s->objects = own;
  *slot = s;
  last.root = location;
  last.slot = slot;
  last.split = s;
  last.region = std::move(region);

  bool complete = true;
  if (replaced != nullptr) {
    // The cut leaf stays the negative side, so every reference to it holds.
    s->neg_kind = replaced_kind;
    s->neg_child = replaced;
  } else {
    s->neg_kind = NODE_AREA;
    s->neg_child = new_area();
    if (s->neg_child == nullptr) complete = false;
  }
  Area* positive = new_area();
  s->pos_kind = NODE_AREA;
  s->pos_child = positive;
  if (positive == nullptr) {
    complete = false;
  } else if (replaced != nullptr) {
    if (replaced_kind == NODE_AREA) {
      Area* old = static_cast<Area*>(replaced);
      inherit_area_data(positive, old);
      move_positive_objects(s, old->objects, positive->objects);
    } else {
      move_positive_objects(s, static_cast<ObjList*>(replaced), positive->objects);
    }
  }
  return complete ? s : nullptr;
}

// Takes every Object off the list, then frees the header.
static void free_list_unlinking(ObjList* list) {
  if (list == nullptr) return;
  while (Object* o = first_object(list)) remove_from_objlist(o);
  free_objlist(list);
}

void free_area(Area* area) {
  if (area == nullptr) return;
  AreaLink* l = area->visible_from;
  while (l != nullptr) {
    AreaLink* next = l->next;
    std::free(l);
    l = next;
  }
  free_list_unlinking(area->objects);
  std::free(area);
}

// Frees one child of a split by its kind.
static void free_node(void* node, uint8_t kind) {
  if (node == nullptr) return;
  if (kind == NODE_SPLIT) {
    Split* s = static_cast<Split*>(node);
    free_node(s->neg_child, s->neg_kind);
    free_node(s->pos_child, s->pos_kind);
    free_list_unlinking(s->objects);
    std::free(s);
  } else if (kind == NODE_AREA) {
    free_area(static_cast<Area*>(node));
  } else if (kind == NODE_OBJLIST) {
    free_list_unlinking(static_cast<ObjList*>(node));
  }
}

void free_split_tree(Split** root) {
  if (root == nullptr) return;
  forget_last_split();
  free_node(*root, NODE_SPLIT);
  *root = nullptr;
}

void* split_descent(const Split* root, int32_t x, int32_t y, int32_t z, uint8_t* kind) {
  const Split* s = root;
  while (s != nullptr) {
    uint8_t k;
    void* link;
    if (plane_side(&s->plane, x, y, z) < 0) {
      k = s->neg_kind;
      link = s->neg_child;
    } else {
      k = s->pos_kind;
      link = s->pos_child;
    }
    if (k != NODE_SPLIT) {
      if (kind != nullptr) *kind = k;
      return link;
    }
    s = static_cast<const Split*>(link);
  }
  if (kind != nullptr) *kind = NODE_SPLIT;
  return nullptr;
}

Area* find_area(Split* root, int32_t x, int32_t y, int32_t z) {
  uint8_t kind;
  void* leaf = split_descent(root, x, y, z, &kind);
  return kind == NODE_AREA ? static_cast<Area*>(leaf) : nullptr;
}

ObjList* area_objlist_at(Split* root, int32_t x, int32_t y, int32_t z) {
  Area* a = find_area(root, x, y, z);
  return a != nullptr ? a->objects : nullptr;
}

void add_to_area(Area* area, Object* object) {
  if (area != nullptr) add_to_objlist(area->objects, object);
}

void add_to_split(Split* split, Object* object) {
  if (split != nullptr) add_to_objlist(split->objects, object);
}

// The list of the leaf holding the Object's world centre, or null.
static ObjList* leaf_list_for(Split* root, const Object* object) {
  int32_t x, y, z;
  get_object_sphere(object, &x, &y, &z);
  uint8_t kind;
  void* leaf = split_descent(root, x, y, z, &kind);
  if (leaf == nullptr) return nullptr;
  if (kind == NODE_AREA) return static_cast<Area*>(leaf)->objects;
  if (kind == NODE_OBJLIST) return static_cast<ObjList*>(leaf);
  return nullptr;
}

void file_object(Split* root, Object* object) {
  if (object == nullptr) return;
  ObjList* list = leaf_list_for(root, object);
  if (list != nullptr) add_to_objlist(list, object);
}

// An Object is only taken off its list when there is a leaf to put it in,
// so an empty tree never loses it.
void refile_object(Object* object) {
  if (split_root == nullptr || object == nullptr) return;
  ObjList* list = leaf_list_for(*split_root, object);
  if (list == nullptr) return;
  remove_from_objlist(object);
  add_to_objlist(list, object);
}

// One visit in painter's order: the eye point and the visitor.
struct FarToNear {
  int32_t x, y, z;
  ObjListVisitor visit;
  void* context;
};

static void visit_list(const FarToNear* w, ObjList* list) {
  if (list != nullptr) w->visit(list, w->context);
}

// Visits one child of a split by its kind.
static void visit_node(const FarToNear* w, void* node, uint8_t kind);

static void visit_split(const FarToNear* w, const Split* s) {
  if (plane_side(&s->plane, w->x, w->y, w->z) < 0) {
    visit_node(w, s->pos_child, s->pos_kind);
    visit_list(w, s->objects);
    visit_node(w, s->neg_child, s->neg_kind);
  } else {
    visit_node(w, s->neg_child, s->neg_kind);
    visit_list(w, s->objects);
    visit_node(w, s->pos_child, s->pos_kind);
  }
}

static void visit_node(const FarToNear* w, void* node, uint8_t kind) {
  if (node == nullptr) return;
  switch (kind) {
    case NODE_SPLIT: visit_split(w, static_cast<const Split*>(node)); break;
    case NODE_AREA: visit_list(w, static_cast<Area*>(node)->objects); break;
    case NODE_OBJLIST: visit_list(w, static_cast<ObjList*>(node)); break;
    default: break;
  }
}

void visit_far_to_near(Split* root, int32_t x, int32_t y, int32_t z, ObjListVisitor visit, void* context) {
  if (root == nullptr || visit == nullptr) return;
  const FarToNear w = {x, y, z, visit, context};
  visit_split(&w, root);
}

void visit_area_lists(Area* area, ObjListVisitor visit, void* context) {
  if (area == nullptr || visit == nullptr) return;
  for (AreaLink* l = area->visible_from; l != nullptr; l = l->next) {
    if (l->area != nullptr && l->area->objects != nullptr) visit(l->area->objects, context);
  }
  if (area->objects != nullptr) visit(area->objects, context);
}

// Walks one child of a split by its kind.
static void walk_node(void* node, uint8_t kind, void (*fn)(Object*));

static void walk_split(Split* s, void (*fn)(Object*)) {
  if (s == nullptr) return;
  walk_node(s->neg_child, s->neg_kind, fn);
  walk_node(s->pos_child, s->pos_kind, fn);
  walk_objlist(s->objects, fn);
}

static void walk_node(void* node, uint8_t kind, void (*fn)(Object*)) {
  if (node == nullptr) return;
  switch (kind) {
    case NODE_SPLIT: walk_split(static_cast<Split*>(node), fn); break;
    case NODE_AREA: walk_objlist(static_cast<Area*>(node)->objects, fn); break;
    case NODE_OBJLIST: walk_objlist(static_cast<ObjList*>(node), fn); break;
    default: break;
  }
}

void walk_split_tree(Split* root, void (*fn)(Object* object)) {
  if (fn == nullptr) return;
  walk_split(root, fn);
}

int add_visible_area(Area* area, Area* other) {
  if (area == nullptr || other == nullptr) return -2;
  AreaLink* l = static_cast<AreaLink*>(std::malloc(sizeof(AreaLink)));
  if (l == nullptr) return -1;
  l->area = other;
  l->next = area->visible_from;
  area->visible_from = l;
  return 0;
}

void set_area_floor(Area* area, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (area == nullptr) return;
  area->floor_a = a;
  area->floor_b = b == 0 ? 1 : b;
  area->floor_c = c;
  area->floor_d = d;
}

void set_area_ceiling(Area* area, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (area == nullptr) return;
  area->ceiling_a = a;
  area->ceiling_b = b == 0 ? 1 : b;
  area->ceiling_c = c;
  area->ceiling_d = d;
}

int32_t floor_height(const Area* area, int32_t x, int32_t z) {
  if (area == nullptr) return 0;
  return sum2_div(area->floor_a, area->floor_b, area->floor_c, area->floor_d, x, z);
}

int32_t ceiling_height(const Area* area, int32_t x, int32_t z) {
  if (area == nullptr) return 0;
  return sum2_div(area->ceiling_a, area->ceiling_b, area->ceiling_c, area->ceiling_d, x, z);
}

void set_area_callback(Area* area, AreaCallback callback) {
  if (area != nullptr) area->callback = callback;
}

void call_area_callback(Area* area) {
  if (area != nullptr && area->callback != nullptr) area->callback(area);
}

int count_objlist(const ObjList* list) {
  if (list == nullptr) return 0;
  int n = 0;
  for (const Object* o = first_object(list); o != nullptr; o = next_object(o)) n++;
  return n;
}

// Two blanks per depth level.
static void indent(FILE* out, int depth) {
  for (int i = 0; i < depth; i++) std::fputs("  ", out);
}

// The letter of the n-th Area of a dump: A-Z, then a-z, then again.
static char area_letter(int n) {
  n %= 52;
  return static_cast<char>(n < 26 ? 'A' + n : 'a' + (n - 26));
}

static void dump_node(FILE* out, void* node, uint8_t kind, int depth, int* areas);

static void dump_split(FILE* out, const Split* s, int depth, int* areas) {
  if (s == nullptr) return;
  indent(out, depth);
  std::fprintf(out, "Split %u: %ld,%ld,%ld %ld,%ld,%ld\n", static_cast<unsigned>(s->id),
               static_cast<long>(s->plane.x), static_cast<long>(s->plane.y), static_cast<long>(s->plane.z),
               static_cast<long>(s->plane.nx), static_cast<long>(s->plane.ny), static_cast<long>(s->plane.nz));
  dump_node(out, s->neg_child, s->neg_kind, depth + 1, areas);
  dump_node(out, s->pos_child, s->pos_kind, depth + 1, areas);
}

static void dump_node(FILE* out, void* node, uint8_t kind, int depth, int* areas) {
  if (node == nullptr) return;
  switch (kind) {
    case NODE_SPLIT: dump_split(out, static_cast<const Split*>(node), depth, areas); break;
    case NODE_AREA:
      indent(out, depth);
      std::fprintf(out, "Area %c (%d objects)\n", area_letter((*areas)++),
                   count_objlist(static_cast<Area*>(node)->objects));
      break;
    case NODE_OBJLIST:
      indent(out, depth);
      std::fprintf(out, "Objlist with %d objects in it\n", count_objlist(static_cast<ObjList*>(node)));
      break;
    default: break;
  }
}

void dump_split_tree_to(FILE* out, Split* split, int depth) {
  int areas = 0;
  dump_split(out, split, depth, &areas);
}

void dump_split_tree(Split* split, int depth) { dump_split_tree_to(stdout, split, depth); }

// The release function of the walk in progress.
static void (*releasing)(Object* object) = nullptr;

// Takes one filed Object off its list and hands it over.
static void release_filed(Object* object) {
  remove_from_objlist(object);
  releasing(object);
}

void release_split_tree(Split** root, void (*release)(Object* object)) {
  if (root == nullptr) return;
  if (release != nullptr) {
    releasing = release;
    walk_split_tree(*root, release_filed);
    releasing = nullptr;
  }
  free_split_tree(root);
}
