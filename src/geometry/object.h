// Objects with their representations (Reps), vertices and polygons, and the
// intrusive object lists that hold them.
//
// Placement of Objects without an owner Segment: the placement matrix is not
// kept. transform_object transforms every Rep of the Object (not only the
// current one) and gives each the Object's update count, so a Rep the
// renderer chooses later is never stale and is drawn at the placement.
#pragma once

#include <cstdint>

#include "geometry/colour_word.h"

struct Segment;
struct Object;

// Object flags word: bit 15 marks an Object, bits 10-14 are flag bits, bits
// 0-9 the sort type.
constexpr uint16_t OBJECT_MARK = 0x8000;
constexpr uint16_t OBJLIST_MARK = 0x4000;    // the word of a list header
constexpr uint16_t OBJ_FLAG_BITS = 0x7C00;   // settable by set_object_flags
constexpr uint16_t OBJ_SELECTED = 0x2000;    // set by highlight_object
constexpr uint16_t OBJ_HIDDEN = 0x1000;      // never drawn, never found
constexpr uint16_t OBJ_NOT_PICKABLE = 0x0800;  // drawn, never found
constexpr uint16_t SORT_TYPE_BITS = 0x03FF;
constexpr uint16_t SORT_BACKGROUND = 0x001;  // behind all ordinary polygons
constexpr uint16_t SORT_AVERAGE = 0x002;     // depth = average, else farthest
constexpr uint16_t SORT_AS_UNIT = 0x100;     // sorted as one unit, then inside

// Largest vertex, polygon or corner count a Rep or polygon can hold.
constexpr int MAX_REP_COUNT = 32767;

// Default flags word OR-ed with OBJECT_MARK into every new Object; the
// command-line switches set SORT_AVERAGE (/A) or SORT_AS_UNIT (/J), or clear
// SORT_BACKGROUND, SORT_AVERAGE and SORT_AS_UNIT (/P). Initially 0.
extern uint16_t default_object_flags;

struct Vertex {
  int32_t x, y, z;     // model coordinates
  int32_t wx, wy, wz;  // world coordinates
};

struct Polygon {
  uint16_t colour;          // colour word; HIGHLIGHT marks a highlighted polygon
  int16_t npoints;          // corners in use; 1 or 2 make a point or a line
  int16_t maxpoints;        // capacity of points, fixed when added
  Vertex** points;          // corners in order, links into the Rep's verts
  int32_t world_normal[3];  // unit normal in world coordinates, 2.29
  // world_normal . the first corner's world position, exact in 64 bits:
  // the polygon's plane, kept whenever either changes, so that a back-face
  // test against an eye needs no corner.
  int64_t plane;
  Object* owner;            // the Object the polygon belongs to
};
// The unit normal in model coordinates, read only when the polygon's world
// normal is computed, is kept in its Rep's normals array, so that a Polygon
// stays 48 bytes and the renderer's walk over them fetches no more lines.

struct Rep {
  int32_t size;          // screen-size threshold in pixels; 0: always usable
  int16_t nverts;        // vertices in use
  int16_t npolys;        // polygons in use
  int16_t maxverts;      // capacity of verts, fixed at creation
  int16_t maxpolys;      // capacity of polys, fixed at creation
  Vertex* verts;
  Polygon* polys;
  int32_t (*normals)[3];  // model-coordinate unit normal of each polygon, 2.29
  Rep* next;             // next Rep, of smaller or equal threshold
  int32_t update_count;  // Object update_count its world coordinates match
  // The plane table of a Rep made for PLANE_TABLE_MIN polygons or more,
  // else null: see plane_table_normal.
  int64_t* planes;
};

// The plane table: for each polygon of a Rep by its place, its plane and the
// components of its world normal in arrays of their own, so that the back
// faces of many polygons are found a vector at a time. A polygon of fewer
// than three corners has the normal 0 and the plane -1 there, which face
// every eye. The block holds plane_table_stride planes, then as many x,
// y and z components.
constexpr int PLANE_TABLE_MIN = 64;
inline int plane_table_stride(const Rep* rep) { return (rep->maxpolys + 15) & ~15; }
// Component k (0-2) of the world normals in the table.
inline int32_t* plane_table_normal(const Rep* rep, int k) {
  const int stride = plane_table_stride(rep);
  return reinterpret_cast<int32_t*>(rep->planes + stride) + k * stride;
}

// Sets the polygon's plane from its world normal and first corner (0 for a
// polygon without corners), and its entry in the Rep's plane table.
inline void update_polygon_plane(const Rep* rep, Polygon* p) {
  if (p->npoints < 1) {
    p->plane = 0;
  } else {
    const Vertex* c = p->points[0];
    p->plane = p->world_normal[0] * int64_t{c->wx} + p->world_normal[1] * int64_t{c->wy} +
               p->world_normal[2] * int64_t{c->wz};
  }
  if (!rep->planes) return;
  const int i = static_cast<int>(p - rep->polys);
  const bool any_eye = p->npoints < 3;
  rep->planes[i] = any_eye ? -1 : p->plane;
  for (int k = 0; k < 3; k++) plane_table_normal(rep, k)[i] = any_eye ? 0 : p->world_normal[k];
}

struct Object {
  uint16_t flags;           // OBJECT_MARK | flag bits | sort type
  Object* prev;             // previous node: an Object or the list's header
  Object* next;             // next Object of the list, or null
  Segment* owner;           // Segment the Object is attached to, or null
  Rep* reps;                // first Rep, chain ordered by decreasing size
  Rep* current;             // Rep addressed by edits and drawn
  int32_t centre[3];        // bounding-sphere centre, model coordinates
  int32_t world_centre[3];  // bounding-sphere centre, world coordinates
  int32_t radius;           // bounding-sphere radius
  int32_t update_count;     // incremented whenever the placement changes
};

// A list header. Its node has the word OBJLIST_MARK, a prev link that is
// always null and a next link to the first Object; it stands as the node
// before the first Object, so unlinking never needs to know the list.
struct ObjList {
  Object head;
};

// Construction. new_object gives an Object with one Rep of size 0 and the
// given capacities (0..MAX_REP_COUNT), made current; null when memory runs
// out (nothing left allocated).
Object* new_object(int vertex_capacity, int polygon_capacity);
// Adds a Rep keeping the chain ordered by decreasing size (a new Rep goes
// before the first whose size is <= its own) and makes it current; null on
// memory exhaustion.
Rep* add_rep(Object* object, int32_t size, int vertex_capacity, int polygon_capacity);
// Unlinks a Rep from the Object's chain and frees it; when it was current,
// the first remaining Rep (or none) becomes current. A Rep not in the chain
// is left alone.
void remove_rep(Object* object, Rep* rep);
// Sets the size threshold of the current Rep.
void set_rep_size(Object* object, int32_t size);
// Appends a vertex with model and world coordinates (x, y, z) to the current
// Rep; ignored once the Rep's vertex capacity is full.
void add_vertex(Object* object, int32_t x, int32_t y, int32_t z);
// Appends a polygon with no corners and room for point_capacity corners to
// the current Rep; null (npolys unchanged) if the points array cannot be
// allocated, the capacity is outside 0..MAX_REP_COUNT or the Rep is full.
Polygon* add_polygon(Object* object, uint16_t colour, int point_capacity);
// Appends a link to vertex `index` of the current Rep to the polygon's
// corners. Returns 0, or -1 (nothing added) when the index is not a vertex in
// use or the polygon's corners are full.
int add_point(Object* object, Polygon* polygon, int index);
// Normals of every polygon of the current Rep (longest-edge rule), then the
// bounding sphere from the current Rep's world coordinates.
void compute_object_geometry(Object* object);
// The normal of one polygon of the Rep by the longest-edge rule, into its
// model normal and its world normal.
void compute_polygon_normal(Rep* rep, Polygon* polygon);
// The model normal of a polygon of the Rep.
inline int32_t* polygon_normal(const Rep* rep, const Polygon* polygon) {
  return rep->normals[polygon - rep->polys];
}

// Representation choice.
// The first Rep whose size <= screen_size becomes current; none: unchanged.
void select_rep(Object* object, int32_t screen_size);
// The Rep after current becomes current, or the first after the last.
void next_rep(Object* object);

// Queries and edits. Outputs given as null are skipped.
int32_t get_object_sphere(const Object* object, int32_t* x, int32_t* y, int32_t* z);
void get_rep_counts(const Object* object, int16_t* nverts, int16_t* npolys);
// Returns 0, or -1 when there is no such vertex (outputs untouched).
int get_vertex_world(const Object* object, int index, int32_t* x, int32_t* y, int32_t* z);
// Colour, corner count and up to max corner vertex indices of a polygon of
// the current Rep. Returns 0, or -1 when there is no such polygon.
int get_polygon(const Object* object, int index, uint16_t* colour, int16_t* npoints,
                int16_t* indices, int max);
void set_polygon_colour(Object* object, int index, uint16_t colour);
// flags <- (bits & 0x7C00) | (flags & 0x83FF) | 0x8000.
void set_object_flags(Object* object, uint16_t bits);
uint16_t get_object_flags(const Object* object);  // flags & 0x7C00
uint16_t get_sort_type(const Object* object);     // flags & 0x3FF
void set_sort_type(Object* object, uint16_t value);
// Sets / clears HIGHLIGHT on every polygon of every Rep, then OBJ_SELECTED.
void highlight_object(Object* object);
void unhighlight_object(Object* object);
Segment* get_object_owner(const Object* object);
void set_object_owner(Object* object, Segment* owner);
// Frees every Rep and the Object; the caller unlinks it from its list first.
// A null Object is ignored.
void free_object(Object* object);
// A copy of the Object standing alone: the same flags, bounding sphere and
// update count, and every Rep in the same order with its threshold,
// capacities, vertices (model and world coordinates) and polygons (colour,
// corners, normals, plane), the same Rep current. It belongs to no list and
// no Segment. Null when memory runs out (nothing left allocated).
Object* copy_object(const Object* object);

// Lists.
ObjList* new_objlist();
// Frees a list header (not the Objects on it).
void free_objlist(ObjList* list);
// Inserts the Object at the head of the list.
void add_to_objlist(ObjList* list, Object* object);
// Unlinks the Object from whatever list holds it; an Object in no list is
// left unchanged.
void remove_from_objlist(Object* object);
Object* first_object(const ObjList* list);
Object* next_object(const Object* object);
// Calls fn with every Object in list order; each next link is read before the
// call, so fn may remove or move the Object.
void walk_objlist(ObjList* list, void (*fn)(Object* object));

// Point query: among the Objects of the list with an owner Segment and
// neither OBJ_HIDDEN nor OBJ_NOT_PICKABLE, the one with the smallest
// sphere_distance to the point (ties keep the earlier); null if none holds it.
Object* find_object_at(ObjList* list, int32_t x, int32_t y, int32_t z);
