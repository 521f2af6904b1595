// Objects and their Reps: construction, derived geometry (polygon normals and
// bounding sphere), representation choice, queries, edits and freeing.
#include "geometry/object.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"

// ORed into the flags of objects made by new_object from then on. Existing objects keep theirs,
// and copy_object takes the flags of its source instead.
uint16_t default_object_flags = 0;

// The renderer walks polygons in arrays: a Polygon of 48 bytes keeps a Rep of
// them in as few cache lines as the fields it reads allow.
static_assert(sizeof(void*) != 8 || sizeof(Polygon) == 48);

// Bytes of the plane table for each polygon it has room for: a plane and
// three normal components.
constexpr size_t PLANE_TABLE_BYTES = sizeof(int64_t) + 3 * sizeof(int32_t);

// Allocates a Rep with the given threshold and capacities and zero counts;
// null (nothing left allocated) if a capacity is out of range or memory runs
// out. Zero capacities allocate no array.
static Rep* alloc_rep(int32_t size, int vertex_capacity, int polygon_capacity) {
  // Checked before anything is allocated, because the capacities are later narrowed to int16_t.
  if (vertex_capacity < 0 || vertex_capacity > MAX_REP_COUNT || polygon_capacity < 0 ||
      polygon_capacity > MAX_REP_COUNT)
    return nullptr;
  // Zeroed memory gives zero counts and null pointers, which the failure path below and free_rep
  // both depend on.
  Rep* rep = static_cast<Rep*>(std::calloc(1, sizeof(Rep)));
  if (!rep) return nullptr;
  if (vertex_capacity > 0) rep->verts = static_cast<Vertex*>(std::calloc(static_cast<size_t>(vertex_capacity), sizeof(Vertex)));
  if (polygon_capacity > 0) {
    rep->polys = static_cast<Polygon*>(std::calloc(static_cast<size_t>(polygon_capacity), sizeof(Polygon)));
    rep->normals = static_cast<int32_t(*)[3]>(std::calloc(static_cast<size_t>(polygon_capacity), sizeof(*rep->normals)));
  }
  // Set before plane_table_stride is called with this Rep, which at that moment holds no other
  // size. Below PLANE_TABLE_MIN the planes pointer stays null.
  rep->maxpolys = static_cast<int16_t>(polygon_capacity);
  if (polygon_capacity >= PLANE_TABLE_MIN)
    rep->planes = static_cast<int64_t*>(std::calloc(static_cast<size_t>(plane_table_stride(rep)), PLANE_TABLE_BYTES));
  if ((vertex_capacity > 0 && !rep->verts) || (polygon_capacity > 0 && (!rep->polys || !rep->normals)) ||
      (polygon_capacity >= PLANE_TABLE_MIN && !rep->planes)) {
    // Freeing a null pointer does nothing, so this one path serves whichever of the allocations
    // failed.
    std::free(rep->verts);
    std::free(rep->polys);
    std::free(rep->normals);
    std::free(rep->planes);
    std::free(rep);
    return nullptr;
  }
  rep->size = size;
  rep->maxverts = static_cast<int16_t>(vertex_capacity);
  return rep;
}

// Frees a Rep with its arrays and every polygon's corner array.
static void free_rep(Rep* rep) {
  // Only the first npolys polygons are visited, so npolys must never count a polygon whose points
  // field is not yet set. The corners themselves point into verts and are not freed one by one.
  for (int i = 0; i < rep->npolys; i++) std::free(rep->polys[i].points);
  std::free(rep->verts);
  std::free(rep->polys);
  std::free(rep->normals);
  std::free(rep->planes);
  std::free(rep);
}

Object* new_object(int vertex_capacity, int polygon_capacity) {
  Object* object = static_cast<Object*>(std::calloc(1, sizeof(Object)));
  if (!object) return nullptr;
  // The first Rep gets threshold 0, so select_rep can fall back on it for any screen size that is
  // not negative.
  Rep* rep = alloc_rep(0, vertex_capacity, polygon_capacity);
  if (!rep) {
    std::free(object);
    return nullptr;
  }
  object->flags = default_object_flags | OBJECT_MARK;
  object->reps = object->current = rep;
  return object;
}

Rep* add_rep(Object* object, int32_t size, int vertex_capacity, int polygon_capacity) {
  Rep* rep = alloc_rep(size, vertex_capacity, polygon_capacity);
  if (!rep) return nullptr;
  // The list runs from the largest size to the smallest, as select_rep needs. The walk stops at
  // the first size that is not greater, so adding 50 to 100, 50, 10 puts the new Rep before the
  // old 50. Because link addresses the pointer to change, the head needs no special case.
  Rep** link = &object->reps;
  while (*link && (*link)->size > size) link = &(*link)->next;
  rep->next = *link;
  *link = rep;
  // The new Rep becomes current so that the add_vertex and add_polygon calls that follow fill it.
  object->current = rep;
  return rep;
}

void remove_rep(Object* object, Rep* rep) {
  Rep** link = &object->reps;
  while (*link && *link != rep) link = &(*link)->next;
  // A Rep that is not in this object's list is left alone and not freed.
  if (!*link) return;
  *link = rep->next;
  // The head, which has the largest size, takes over. Removing the last Rep leaves current null,
  // which is why the other functions test for it.
  if (object->current == rep) object->current = object->reps;
  free_rep(rep);
}

void set_rep_size(Object* object, int32_t size) {
  // The Rep keeps its place in the list, so the caller has to pick a size that fits the descending
  // order.
  if (object->current) object->current->size = size;
}

void add_vertex(Object* object, int32_t x, int32_t y, int32_t z) {
  Rep* rep = object->current;
  if (!rep || rep->nverts >= rep->maxverts) return;
  // The array is never moved or enlarged, so the corner pointers that polygons keep into it stay
  // valid. Vertices are numbered from 0 in the order they are added.
  Vertex* v = &rep->verts[rep->nverts++];
  // Until the first placement, world and model coordinates are the same. compute_sphere relies on
  // this.
  v->x = v->wx = x;
  v->y = v->wy = y;
  v->z = v->wz = z;
}

Polygon* add_polygon(Object* object, uint16_t colour, int point_capacity) {
  Rep* rep = object->current;
  if (!rep || rep->npolys >= rep->maxpolys || point_capacity < 0 || point_capacity > MAX_REP_COUNT)
    return nullptr;
  Vertex** points = nullptr;
  if (point_capacity > 0) {
    points = static_cast<Vertex**>(std::malloc(static_cast<size_t>(point_capacity) * sizeof(Vertex*)));
    // The corner array is obtained before npolys is raised, so a failure leaves the Rep as it was.
    if (!points) return nullptr;
  }
  Polygon* p = &rep->polys[rep->npolys++];
  p->colour = colour;
  p->npoints = 0;
  p->maxpoints = static_cast<int16_t>(point_capacity);
  p->points = points;
  int32_t* normal = polygon_normal(rep, p);
  // A unit normal along X stands in until compute_polygon_normal has corners to work with.
  normal[0] = p->world_normal[0] = FRACT_ONE;
  normal[1] = p->world_normal[1] = 0;
  normal[2] = p->world_normal[2] = 0;
  p->owner = object;
  update_polygon_plane(rep, p);
  return p;
}

int add_point(Object* object, Polygon* polygon, int index) {
  Rep* rep = object->current;
  if (!rep || index < 0 || index >= rep->nverts || polygon->npoints >= polygon->maxpoints) return -1;
  // The corner is a pointer into the current Rep's vertices, so the polygon must belong to that
  // same Rep.
  polygon->points[polygon->npoints++] = &rep->verts[index];
  // The plane follows the first corner, the plane table the first three.
  if (polygon->npoints <= 3) update_polygon_plane(rep, polygon);
  return 0;
}

// Stores a normal as a polygon's model normal and world normal.
static void store_normal(Rep* rep, Polygon* p, int32_t nx, int32_t ny, int32_t nz) {
  int32_t* normal = polygon_normal(rep, p);
  normal[0] = p->world_normal[0] = nx;
  normal[1] = p->world_normal[1] = ny;
  normal[2] = p->world_normal[2] = nz;
  update_polygon_plane(rep, p);
}

void compute_polygon_normal(Rep* rep, Polygon* p) {
  // Stored first, so that a polygon with fewer than three corners, or with all corners at one
  // place, still has a unit normal. The world normal is set equal to the model one, so a Rep
  // already placed has to be transformed again afterwards.
  store_normal(rep, p, FRACT_ONE, 0, 0);
  int n = p->npoints;
  if (n < 3) return;
  int32_t nx, ny, nz;
  Vertex** v = p->points;
  if (n == 3) {
    normal_from_points(v[0]->x, v[0]->y, v[0]->z, v[1]->x, v[1]->y, v[1]->z, v[2]->x, v[2]->y, v[2]->z,
                       &nx, &ny, &nz);
    store_normal(rep, p, nx, ny, nz);
    return;
  }
  // The longest edge (closing edge included; the first of equal length wins)
  // is paired with each other corner, keeping the best-conditioned triple.
  int longest = -1, start = 0;
  for (int i = 0; i < n; i++) {
    const Vertex* a = v[i];
    // After the last corner the index returns to 0, which brings in the closing edge.
    const Vertex* b = v[i + 1 < n ? i + 1 : 0];
    int32_t d = manhattan_distance(a->x, a->y, a->z, b->x, b->y, b->z);
    if (d > longest) {
      longest = d;
      start = i;
    }
  }
  if (longest == 0) return;
  const Vertex* a = v[start];
  const Vertex* b = v[start + 1 < n ? start + 1 : 0];
  int best = -1;
  // The search ends once a triple scores above 16. On a 10 by 10 square the raw cross product is
  // 100, whose highest bit is 6, so both remaining corners are tried and the first is kept, as the
  // second only equals it.
  for (int i = 0; i < n && best <= 16; i++) {
    const Vertex* c = v[i];
    // A corner that is one end of the edge would give a zero cross product. The others follow a
    // and b in cyclic order, so in a convex polygon every triple yields a normal on the same side.
    if (c == a || c == b) continue;
    int e = normal_from_points(a->x, a->y, a->z, b->x, b->y, b->z, c->x, c->y, c->z, &nx, &ny, &nz);
    // Since best starts at -1, the first triple tried is stored even if it scores 0.
    if (e > best) {
      store_normal(rep, p, nx, ny, nz);
      best = e;
    }
  }
}

// Bounding sphere of the current Rep from its world coordinates, in single
// precision: the centre of the box around the vertices, and the largest
// vertex distance from it. The centre goes into both centre fields.
static void compute_sphere(Object* object) {
  Rep* rep = object->current;
  if (rep->nverts == 0) {
    for (int k = 0; k < 3; k++) object->centre[k] = object->world_centre[k] = 0;
    object->radius = 0;
    return;
  }
  int32_t lo[3], hi[3];
  const Vertex* v = rep->verts;
  lo[0] = hi[0] = v[0].wx;
  lo[1] = hi[1] = v[0].wy;
  lo[2] = hi[2] = v[0].wz;
  for (int i = 1; i < rep->nverts; i++) {
    int32_t w[3] = {v[i].wx, v[i].wy, v[i].wz};
    for (int k = 0; k < 3; k++) {
      if (w[k] < lo[k]) lo[k] = w[k];
      if (w[k] > hi[k]) hi[k] = w[k];
    }
  }
  for (int k = 0; k < 3; k++) {
    // Converted to float before subtracting, because the extent of a very wide Rep can exceed 32
    // bits: from -2000000000 to 2000000000 it is 4000000000.
    float fl = static_cast<float>(lo[k]), fh = static_cast<float>(hi[k]);
    float c = fl + (fh - fl) / 2.0f;
    // Beyond 2^31 (only from absurd coordinates) the float saturates.
    int32_t centre = trunc_to_int32(c);
    // The model centre is taken from world coordinates, so this has to run before the object is
    // placed, while the two still agree.
    object->centre[k] = object->world_centre[k] = centre;
  }
  double largest = 0.0;
  for (int i = 0; i < rep->nverts; i++) {
    // The difference is formed in 64 bits before it becomes a float, so that far-apart values
    // cannot overflow.
    float dx = static_cast<float>(static_cast<int64_t>(v[i].wx) - object->centre[0]);
    float dy = static_cast<float>(static_cast<int64_t>(v[i].wy) - object->centre[1]);
    float dz = static_cast<float>(static_cast<int64_t>(v[i].wz) - object->centre[2]);
    float sum = dx * dx + dy * dy + dz * dz;
    double d = std::sqrt(static_cast<double>(sum));
    if (d > largest) largest = d;
  }
  // The fraction is dropped: a cube from 0 to 10 has its centre at 5, a corner distance of about
  // 8.66 and a radius of 8.
  object->radius = trunc_to_int32(largest);
}

void compute_object_geometry(Object* object) {
  Rep* rep = object->current;
  if (!rep) return;
  for (int i = 0; i < rep->npolys; i++) compute_polygon_normal(rep, &rep->polys[i]);
  compute_sphere(object);
}

void select_rep(Object* object, int32_t screen_size) {
  // As the list is in descending order, the first Rep that fits has the largest threshold not
  // above screen_size. With thresholds 100, 50 and 0, a size of 60 picks 50. If none fits, current
  // does not change.
  for (Rep* rep = object->reps; rep; rep = rep->next)
    if (rep->size <= screen_size) {
      object->current = rep;
      return;
    }
}

void next_rep(Object* object) {
  if (!object->current) return;
  // After the last Rep the choice returns to the head, so repeated calls cycle through the list.
  object->current = object->current->next ? object->current->next : object->reps;
}

int32_t get_object_sphere(const Object* object, int32_t* x, int32_t* y, int32_t* z) {
  if (x) *x = object->world_centre[0];
  if (y) *y = object->world_centre[1];
  if (z) *z = object->world_centre[2];
  return object->radius;
}

void get_rep_counts(const Object* object, int16_t* nverts, int16_t* npolys) {
  const Rep* rep = object->current;
  if (nverts) *nverts = rep ? rep->nverts : 0;
  if (npolys) *npolys = rep ? rep->npolys : 0;
}

int get_vertex_world(const Object* object, int index, int32_t* x, int32_t* y, int32_t* z) {
  const Rep* rep = object->current;
  // On failure the outputs are left untouched.
  if (!rep || index < 0 || index >= rep->nverts) return -1;
  const Vertex* v = &rep->verts[index];
  if (x) *x = v->wx;
  if (y) *y = v->wy;
  if (z) *z = v->wz;
  return 0;
}

int get_polygon(const Object* object, int index, uint16_t* colour, int16_t* npoints,
                int16_t* indices, int max) {
  const Rep* rep = object->current;
  if (!rep || index < 0 || index >= rep->npolys) return -1;
  const Polygon* p = &rep->polys[index];
  if (colour) *colour = p->colour;
  if (npoints) *npoints = p->npoints;
  // Corner pointers are turned back into indices by subtracting the start of the vertex array. At
  // most max entries are written while npoints reports the full number: five corners with max 4
  // give npoints 5 and four indices.
  if (indices)
    for (int i = 0; i < p->npoints && i < max; i++)
      indices[i] = static_cast<int16_t>(p->points[i] - rep->verts);
  return 0;
}

void set_polygon_colour(Object* object, int index, uint16_t colour) {
  Rep* rep = object->current;
  if (rep && index >= 0 && index < rep->npolys) rep->polys[index].colour = colour;
}

void set_object_flags(Object* object, uint16_t bits) {
  // The mask 0x83FF keeps bit 15 and the low ten bits of the old flags, so bits 10 to 14 are the
  // ones replaced. Bits of the argument outside OBJ_FLAG_BITS are ignored.
  object->flags = (bits & OBJ_FLAG_BITS) | (object->flags & 0x83FF) | OBJECT_MARK;
}

uint16_t get_object_flags(const Object* object) {
  return object->flags & OBJ_FLAG_BITS;
}

uint16_t get_sort_type(const Object* object) {
  return object->flags & SORT_TYPE_BITS;
}

void set_sort_type(Object* object, uint16_t value) {
  // The reverse of set_object_flags: 0xFC00 keeps the upper six bits and the low ten are replaced.
  object->flags = (value & SORT_TYPE_BITS) | (object->flags & 0xFC00) | OBJECT_MARK;
}

void highlight_object(Object* object) {
  // Every Rep is marked, not just the current one, so the highlight remains when select_rep
  // changes the choice.
  for (Rep* rep = object->reps; rep; rep = rep->next)
    for (int i = 0; i < rep->npolys; i++) rep->polys[i].colour |= HIGHLIGHT;
  object->flags |= OBJ_SELECTED;
}

void unhighlight_object(Object* object) {
  for (Rep* rep = object->reps; rep; rep = rep->next)
    for (int i = 0; i < rep->npolys; i++) rep->polys[i].colour &= static_cast<uint16_t>(~HIGHLIGHT);
  object->flags &= static_cast<uint16_t>(~OBJ_SELECTED);
}

Segment* get_object_owner(const Object* object) {
  return object->owner;
}

void set_object_owner(Object* object, Segment* owner) {
  // Only the pointer is stored. free_object does not free the Segment.
  object->owner = owner;
}

void free_object(Object* object) {
  if (!object) return;
  Rep* rep = object->reps;
  while (rep) {
    // Read before free_rep releases the memory that holds it.
    Rep* next = rep->next;
    free_rep(rep);
    rep = next;
  }
  std::free(object);
}

// A copy of one Rep for the Object `owner`: polygon corners link into the
// copy's own vertices at the same places. Null without memory.
static Rep* copy_rep(const Rep* source, Object* owner) {
  // Sized by the source's capacities, not its counts, so the copy has the same room for later
  // additions.
  Rep* rep = alloc_rep(source->size, source->maxverts, source->maxpolys);
  if (!rep) return nullptr;
  rep->nverts = source->nverts;
  rep->update_count = source->update_count;
  if (source->nverts > 0) std::memcpy(rep->verts, source->verts, static_cast<size_t>(source->nverts) * sizeof(Vertex));
  if (source->npolys > 0)
    std::memcpy(rep->normals, source->normals, static_cast<size_t>(source->npolys) * sizeof(*rep->normals));
  // Both Reps have the same polygon capacity, so either both have a plane table of equal size or
  // neither has one.
  if (rep->planes) std::memcpy(rep->planes, source->planes, static_cast<size_t>(plane_table_stride(rep)) * PLANE_TABLE_BYTES);
  for (int i = 0; i < source->npolys; i++) {
    const Polygon& from = source->polys[i];
    Polygon* to = &rep->polys[i];
    *to = from;
    to->owner = owner;
    // The assignment above copied the source's corner pointer. It is cleared at once so that the
    // two Reps never share an array.
    to->points = nullptr;
    if (from.maxpoints > 0) {
      to->points = static_cast<Vertex**>(std::malloc(static_cast<size_t>(from.maxpoints) * sizeof(Vertex*)));
      if (!to->points) {
        // npolys has been 0 until now. Setting it to i makes free_rep release the corner arrays of
        // the i finished polygons and no others.
        rep->npolys = static_cast<int16_t>(i);
        free_rep(rep);
        return nullptr;
      }
    }
    // The offset within the source's vertices is applied to the copy's: a corner at source->verts
    // + 3 becomes rep->verts + 3.
    for (int k = 0; k < from.npoints; k++) to->points[k] = rep->verts + (from.points[k] - source->verts);
  }
  rep->npolys = source->npolys;
  return rep;
}

Object* copy_object(const Object* object) {
  Object* copy = static_cast<Object*>(std::calloc(1, sizeof(Object)));
  if (!copy) return nullptr;
  // The owner is not copied, so the new object starts without one.
  copy->flags = object->flags;
  for (int i = 0; i < 3; i++) {
    copy->centre[i] = object->centre[i];
    copy->world_centre[i] = object->world_centre[i];
  }
  copy->radius = object->radius;
  copy->update_count = object->update_count;
  Rep** link = &copy->reps;
  for (const Rep* rep = object->reps; rep; rep = rep->next) {
    Rep* r = copy_rep(rep, copy);
    if (!r) {
      // The partial list already ends in null, because a new Rep's next is zero, so free_object
      // can release it as it stands.
      free_object(copy);
      return nullptr;
    }
    *link = r;
    // Each copy is appended at the tail, which keeps the descending order of sizes.
    link = &r->next;
    if (rep == object->current) copy->current = r;
  }
  return copy;
}
