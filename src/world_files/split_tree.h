// Splits and areas: the plane tree that partitions the world, its leaf
// Areas with their object lists, floors, ceilings and visible-from lists,
// filing Objects by position, the order of the lists from far to near for
// an eye point, and walks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/plane.h"

struct Object;
struct ObjList;

// Kinds of a split's children.
constexpr uint8_t NODE_SPLIT = 0;    // another Split (or an empty link)
constexpr uint8_t NODE_AREA = 1;     // an Area
constexpr uint8_t NODE_OBJLIST = 2;  // a bare ObjList

// The point of the initial split: every point with x below it lies in the
// negative Area, which is the whole usable world.
constexpr int32_t WORLD_SPLIT_X = 0x3FFFFFFF;

struct Area;

// A link of a visible-from list; lists grow at the front.
struct AreaLink {
  Area* area;
  AreaLink* next;
};

typedef void (*AreaCallback)(Area* area);

// A leaf of the tree: a region of the world and the Objects filed in it.
// Floor and ceiling heights at (x, z) are (a*x + c*z + d) / b.
struct Area {
  int32_t floor_a, floor_b, floor_c, floor_d;          // 0, 1, 0, 0
  int32_t ceiling_a, ceiling_b, ceiling_c, ceiling_d;  // 0, 1, 0, 0
  AreaCallback callback;                               // none
  AreaLink* visible_from;                              // empty
  uint8_t flags;                                       // bit 0 clear
  ObjList* objects;                                    // Objects filed here
};

// An inner node: a plane and the two sides it divides.
struct Split {
  Plane plane;
  ObjList* objects;     // Objects attached to the split itself
  uint16_t id;          // number given by the world file
  uint8_t neg_kind;     // kind of the negative child
  uint8_t pos_kind;     // kind of the non-negative child
  void* neg_child;
  void* pos_child;
};

// The world's root location, and the registered location (set by
// init_split_tree) that refile_object files into.
extern Split* world_split_root;
extern Split** split_root;

// A new Area with the defaults and an empty ObjList; null without memory.
Area* new_area();
// Registers the location as split_root and, when it holds no tree yet, adds
// the initial split: point (WORLD_SPLIT_X, 0, 0), normal (1, 0, 0), id 0.
// Registering a location that already holds a tree leaves the tree alone.
void init_split_tree(Split** root = &world_split_root);
// Adds a split whose plane subdivides the Area holding its point; returns
// the new Split, or null without memory. The subdivided Area record is kept
// as the new split's negative child, so names, visible-from lists and other
// references to it stay valid; the new non-negative Area takes over its
// floor, ceiling, callback, flags and visible-from list, and the Objects
// whose centres lie on the non-negative side move there.
Split* add_split(Split** location, int32_t x, int32_t y, int32_t z,
                 int32_t nx, int32_t ny, int32_t nz, uint16_t id);

// Frees every Split, Area, visible-from link and list header of the tree
// and empties the location. The Objects are not freed: each is taken off
// its list first.
void free_split_tree(Split** root);
// Takes every Object of the tree off its list and hands it to release
// (null: the Objects are only unlinked), then frees the tree as
// free_split_tree does.
void release_split_tree(Split** root, void (*release)(Object* object));
// Frees one Area with its visible-from links and list header, taking its
// Objects off the list.
void free_area(Area* area);

// From the root split down to the leaf that holds the point: a negative side
// follows the negative link, zero or positive the non-negative one. Returns
// the leaf link and stores its kind (NODE_AREA or NODE_OBJLIST) in *kind.
// A null root, or an empty link met on the way, gives null with kind
// NODE_SPLIT.
void* split_descent(const Split* root, int32_t x, int32_t y, int32_t z, uint8_t* kind);
// The Area holding the point; null for an empty tree or when the leaf there
// is a bare ObjList.
Area* find_area(Split* root, int32_t x, int32_t y, int32_t z);
// The ObjList of the leaf holding the point when that leaf is an Area, else
// null (a null root gives null).
ObjList* area_objlist_at(Split* root, int32_t x, int32_t y, int32_t z);

// Add the Object to that node's list; a null node does nothing.
void add_to_area(Area* area, Object* object);
void add_to_split(Split* split, Object* object);
// Files the Object into the Area holding its world centre.
void file_object(Split* root, Object* object);
// If split_root is registered: unlinks the Object from its list and files
// it again at its world centre. The move hook of segment updates.
void refile_object(Object* object);

// A function given each object list of a visit, with the caller's context.
typedef void (*ObjListVisitor)(ObjList* list, void* context);
// Gives visit every list of the tree in painter's order for the eye point
// (x, y, z): at each split the lists of the far side first, then the
// split's own list, then the near side (an eye on the plane takes the
// negative side first). Leaves give their Area's list or the bare list;
// empty links give nothing. A null root visits nothing.
void visit_far_to_near(Split* root, int32_t x, int32_t y, int32_t z, ObjListVisitor visit, void* context);
// Gives visit the list of each Area of the visible-from list in list order,
// then the Area's own list. A null Area visits nothing.
void visit_area_lists(Area* area, ObjListVisitor visit, void* context);

// Calls fn for every Object of the tree: under the negative child, under the
// non-negative child, then the split's own list. Each Object's successor is
// read before the call.
void walk_split_tree(Split* root, void (*fn)(Object* object));

// Puts other at the front of area's visible-from list: 0; -2 if either is
// null; -1 without memory (list unchanged).
int add_visible_area(Area* area, Area* other);
// Store the coefficients (b = 0 is stored as 1); a null Area does nothing.
void set_area_floor(Area* area, int32_t a, int32_t b, int32_t c, int32_t d);
void set_area_ceiling(Area* area, int32_t a, int32_t b, int32_t c, int32_t d);
// (a*x + c*z + d) / b, 64-bit numerator, 32-bit quotient; null Area: 0.
int32_t floor_height(const Area* area, int32_t x, int32_t z);
int32_t ceiling_height(const Area* area, int32_t x, int32_t z);
void set_area_callback(Area* area, AreaCallback callback);
// Calls the stored function with the Area, if there is one.
void call_area_callback(Area* area);

// Number of Objects on a list (0 for null).
int count_objlist(const ObjList* list);
// The tree as text on standard output, two blanks of indentation per depth
// level: "Split %u: x,y,z nx,ny,nz", then the negative and the non-negative
// child; an Area as "Area %c (%d objects)", where the letter is the Area's
// order in the dump (A-Z, then a-z, then again), and a bare list as
// "Objlist with %d objects in it".
void dump_split_tree(Split* split, int depth);
// The same on the given stream.
void dump_split_tree_to(FILE* out, Split* split, int depth);
