// Tests of Objects, Reps, polygon normals, bounding spheres, flags and object
// lists.
#include "geometry/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"

namespace {

// Builds a one-Rep Object from vertex and polygon lists and computes its
// geometry.
Object* make_object(const std::vector<std::array<int32_t, 3>>& verts,
                    const std::vector<std::vector<int>>& polys, uint16_t colour = 1) {
  // The tables are built here so that a caller such as the highlight test, which never builds them
  // itself, can still have its geometry computed.
  build_math_tables();
  // The capacities match the lists exactly. A smaller one would drop the surplus vertices silently
  // and make add_polygon return null.
  Object* o = new_object(static_cast<int>(verts.size()), static_cast<int>(polys.size()));
  // Vertices go in before any polygon, because add_point refuses an index whose vertex is not yet
  // in use.
  for (const auto& v : verts) add_vertex(o, v[0], v[1], v[2]);
  for (const auto& p : polys) {
    Polygon* poly = add_polygon(o, colour, static_cast<int>(p.size()));
    for (int i : p) add_point(o, poly, i);
  }
  // This comes last because normals and the bounding sphere depend on the finished vertices and
  // corners.
  compute_object_geometry(o);
  return o;
}

// A Segment link that find_object_at only compares with null.
Segment* some_segment() {
  // Being static, the dummy has one address for the whole run, so two calls return equal pointers,
  // which the owner test relies on.
  static int dummy;
  return reinterpret_cast<Segment*>(&dummy);
}

TEST(Object, NewObjectTakesDefaultFlags) {
  // The default flags are a global shared with the other tests, so the old value is kept and put
  // back below.
  uint16_t saved = default_object_flags;
  default_object_flags = SORT_AVERAGE | SORT_AS_UNIT;
  Object* o = new_object(4, 2);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->flags, OBJECT_MARK | SORT_AVERAGE | SORT_AS_UNIT);
  ASSERT_NE(o->current, nullptr);
  EXPECT_EQ(o->current, o->reps);
  EXPECT_EQ(o->current->size, 0);
  EXPECT_EQ(o->current->maxverts, 4);
  EXPECT_EQ(o->owner, nullptr);
  EXPECT_EQ(o->prev, nullptr);
  free_object(o);
  default_object_flags = saved;
  // A negative vertex count and a polygon count one above the limit are both refused with null,
  // while zero of each is a valid, empty Object.
  EXPECT_EQ(new_object(-1, 0), nullptr);
  EXPECT_EQ(new_object(0, MAX_REP_COUNT + 1), nullptr);
  Object* empty = new_object(0, 0);
  ASSERT_NE(empty, nullptr);
  compute_object_geometry(empty);
  EXPECT_EQ(empty->radius, 0);
  free_object(empty);
}

TEST(Object, RepChainOrderAndChoice) {
  Object* o = new_object(0, 0);
  // The Rep that new_object makes has size 0, so it stays at the end of a chain ordered from the
  // largest size to the smallest.
  Rep* r0 = o->reps;
  Rep* r500 = add_rep(o, 500, 0, 0);
  EXPECT_EQ(o->current, r500);
  Rep* r100 = add_rep(o, 100, 0, 0);
  std::vector<Rep*> want = {r500, r100, r0};
  std::vector<Rep*> got;
  for (Rep* r = o->reps; r; r = r->next) got.push_back(r);
  EXPECT_EQ(got, want);
  Rep* second100 = add_rep(o, 100, 0, 0);
  EXPECT_EQ(r500->next, second100) << "an equal size goes before the existing one";
  EXPECT_EQ(second100->next, r100);

  struct Case {
    int32_t screen;
    Rep* want;
  };
  // The choice is the first Rep in the chain whose size is not above the screen size. For 499 that
  // skips r500 and stops at second100, the first of the two equal ones. Even 0 finds r0, whose
  // size is 0.
  for (const Case& c : std::vector<Case>{{50, r0}, {100, second100}, {499, second100}, {500, r500},
                                         {100000, r500}, {0, r0}}) {
    select_rep(o, c.screen);
    EXPECT_EQ(o->current, c.want) << c.screen;
  }
  remove_rep(o, r0);  // now the smallest threshold is 100
  o->current = r500;
  select_rep(o, 50);
  EXPECT_EQ(o->current, r500) << "no Rep fits: current unchanged";

  // The chain is now r500, second100, r100, so r100 is the last one.
  o->current = r100;
  next_rep(o);
  EXPECT_EQ(o->current, r500) << "from the last back to the first";
  next_rep(o);
  EXPECT_EQ(o->current, second100);
  remove_rep(o, second100);
  EXPECT_EQ(o->current, r500) << "removing the current Rep makes the first current";
  free_object(o);
}

TEST(Object, CapacitiesAreNeverExceeded) {
  Object* o = new_object(2, 1);
  add_vertex(o, 1, 2, 3);
  add_vertex(o, 4, 5, 6);
  add_vertex(o, 7, 8, 9);  // beyond the capacity: ignored
  EXPECT_EQ(o->current->nverts, 2);
  Polygon* p = add_polygon(o, 5, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(add_polygon(o, 5, 2), nullptr) << "the Rep's polygons are full";
  EXPECT_EQ(o->current->npolys, 1);
  // Two vertices are in use, so the valid indices are 0 and 1; a refused corner does not use up
  // one of the polygon's two places.
  EXPECT_EQ(add_point(o, p, 2), -1) << "vertex 2 is not in use";
  EXPECT_EQ(add_point(o, p, -1), -1);
  EXPECT_EQ(add_point(o, p, 1), 0);
  EXPECT_EQ(add_point(o, p, 0), 0);
  EXPECT_EQ(add_point(o, p, 0), -1) << "the polygon's corners are full";
  EXPECT_EQ(p->npoints, 2);
  EXPECT_EQ(p->owner, o);
  // The value -7 can't be a vertex index, so a slot that get_polygon leaves alone is recognisable.
  int16_t idx[4] = {-7, -7, -7, -7};
  uint16_t colour = 0;
  int16_t n = 0;
  // With max 1 the reported count is still the polygon's full 2; only the copying of indices is
  // cut short.
  EXPECT_EQ(get_polygon(o, 0, &colour, &n, idx, 1), 0);
  EXPECT_EQ(colour, 5);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], -7) << "at most max indices are written";
  EXPECT_EQ(get_polygon(o, 1, &colour, &n, idx, 4), -1);
  int32_t x = 0;
  // Null output pointers are accepted for coordinates the caller doesn't want. Nothing has moved
  // the object, so the world x is still the 4 given to add_vertex.
  EXPECT_EQ(get_vertex_world(o, 1, &x, nullptr, nullptr), 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(get_vertex_world(o, 2, &x, nullptr, nullptr), -1);
  int16_t nv, np;
  get_rep_counts(o, &nv, &np);
  EXPECT_EQ(nv, 2);
  EXPECT_EQ(np, 1);
  free_object(o);
}

TEST(Object, PolygonNormals) {
  build_math_tables();
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 3>> verts;
    std::vector<int> corners;
    std::array<int32_t, 3> want;
    int32_t tolerance;
  };
  const int32_t one = FRACT_ONE;
  // Expected normals point opposite to the right-handed product (B-A)x(C-A). For the first
  // triangle that product is (1,0,0)x(1,1,0) = (0,0,1), and the wanted normal is -Z. Points, lines
  // and coincident corners fall back to +X, but a collinear triangle gives (-1,-1,-1) in raw
  // fixed-point units, which is practically zero and not a unit vector.
  const std::vector<Case> cases = {
      {"point", {{0, 0, 0}}, {0}, {one, 0, 0}, 0},
      {"line", {{0, 0, 0}, {10, 0, 0}}, {0, 1}, {one, 0, 0}, 0},
      {"triangle facing -Z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2}, {0, 0, -one}, 0},
      // Square whose first three corners are collinear: the longest-edge rule
      // still finds the plane.
      {"collinear start", {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}},
       {0, 1, 2, 3, 4}, {0, 0, -one}, one / 100},
      {"square facing -Y", {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}}, {0, 1, 2, 3}, {0, -one, 0},
       one / 100},
      {"all corners equal", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 1, 2, 3}, {one, 0, 0}, 0},
      {"collinear triangle", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2}, {-1, -1, -1}, 0},
  };
  for (const Case& c : cases) {
    Object* o = make_object(c.verts, {c.corners});
    const Polygon& p = o->current->polys[0];
    const int32_t* normal = o->current->normals[0];
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(normal[k], c.want[k], c.tolerance) << c.what << " component " << k;
      // No transform has been applied, so the polygon's world normal must still equal the Rep's
      // own normal exactly.
      EXPECT_EQ(p.world_normal[k], normal[k]) << c.what;
    }
    free_object(o);
  }
}

TEST(Object, LongestEdgeChoosesTheBestTriple) {
  build_math_tables();
  // A long thin quadrilateral: the longest edge is 2-3 (the first of equal
  // length wins over 0-1). The normal comes from that edge and a far corner.
  Object* o = make_object({{0, 0, 0}, {1000, 0, 0}, {1000, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
  const int32_t* normal = o->current->normals[0];
  int32_t nx, ny, nz;
  // The expected value is computed by normal_from_points from v0, v1 and v2, which allows an exact
  // comparison instead of a tolerance.
  normal_from_points(0, 0, 0, 1000, 0, 0, 1000, 1, 0, &nx, &ny, &nz);
  // Corners of edge 0-1 are A=v0, B=v1; the first other corner is v2.
  EXPECT_EQ(normal[0], nx);
  EXPECT_EQ(normal[1], ny);
  EXPECT_EQ(normal[2], nz);
  free_object(o);
}

TEST(Object, BoundingSphere) {
  build_math_tables();
  Object* o = make_object({{-10, 0, 0}, {30, 0, 0}, {0, 20, 0}, {0, -20, 50}}, {});
  // The centre is the middle of the extents, not the mean of the vertices: x runs from -10 to 30,
  // giving 10, where the mean would be 5. Likewise z runs from 0 to 50, giving 25.
  EXPECT_EQ(o->centre[0], 10);
  EXPECT_EQ(o->centre[1], 0);
  EXPECT_EQ(o->centre[2], 25);
  EXPECT_EQ(o->world_centre[2], 25);
  // Farthest vertex: (0, -20, 50) at sqrt(100 + 400 + 625) = 33.54.
  EXPECT_EQ(o->radius, 33);
  int32_t x, y, z;
  // The call returns the radius, with the fraction of 33.54 dropped, and writes the centre through
  // the pointers; each of them may be null.
  EXPECT_EQ(get_object_sphere(o, &x, &y, &z), 33);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(get_object_sphere(o, nullptr, nullptr, nullptr), 33);
  free_object(o);
  // Odd span: the centre truncates toward zero.
  o = make_object({{-3, -3, -3}, {0, 0, 0}}, {});
  // The middle of -3 and 0 is -1.5, which becomes -1. The farthest vertex is then (-3, -3, -3), at
  // sqrt(4 + 4 + 4) = 3.46, so the radius is 3.
  EXPECT_EQ(o->centre[0], -1);
  EXPECT_EQ(o->radius, 3);
  free_object(o);
}

TEST(Object, FlagsAndSortType) {
  Object* o = new_object(0, 0);
  // The sort type occupies the low ten bits, so the excess bits of 0xFFFF are masked off and must
  // not leak into the object flags checked next.
  set_sort_type(o, 0xFFFF);
  EXPECT_EQ(get_sort_type(o), 0x3FF);
  EXPECT_EQ(get_object_flags(o), 0);
  set_object_flags(o, 0xFFFF);
  EXPECT_EQ(get_object_flags(o), 0x7C00);
  // The sort type 0x3FF and the flags 0x7C00 together make 0x7FFF. The remaining top bit is set as
  // well, though neither getter reports it.
  EXPECT_EQ(o->flags, 0xFFFF);
  // Setting flags replaces the previous ones instead of adding to them, and leaves the mark and
  // the sort type alone.
  set_object_flags(o, OBJ_HIDDEN);
  EXPECT_EQ(o->flags, OBJECT_MARK | OBJ_HIDDEN | 0x3FF);
  set_sort_type(o, SORT_BACKGROUND);
  EXPECT_EQ(o->flags, OBJECT_MARK | OBJ_HIDDEN | SORT_BACKGROUND);
  set_object_owner(o, some_segment());
  EXPECT_EQ(get_object_owner(o), some_segment());
  free_object(o);
}

TEST(Object, HighlightRestoresEveryColour) {
  Object* o = make_object({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
  set_polygon_colour(o, 0, 0x1234);
  set_polygon_colour(o, 5, 0x7777);  // no such polygon: ignored
  // The new Rep becomes the current one, so the vertex and polygon added next go into it and not
  // into the Rep that make_object filled.
  add_rep(o, 10, 1, 1);
  add_vertex(o, 0, 0, 0);
  add_polygon(o, 0x0F0F, 1);
  highlight_object(o);
  EXPECT_TRUE(o->flags & OBJ_SELECTED);
  // Highlighting has to reach the polygons of every Rep in the chain, not just those of the
  // current one.
  for (Rep* r = o->reps; r; r = r->next)
    for (int i = 0; i < r->npolys; i++) EXPECT_TRUE(r->polys[i].colour & HIGHLIGHT);
  unhighlight_object(o);
  EXPECT_FALSE(o->flags & OBJ_SELECTED);
  // The Rep of size 10 sorts ahead of the original one of size 0, so reps is the new Rep and
  // reps->next the one with two polygons. The three colours differ, so a value restored to the
  // wrong polygon would show.
  EXPECT_EQ(o->reps->polys[0].colour, 0x0F0F);
  EXPECT_EQ(o->reps->next->polys[0].colour, 0x1234);
  EXPECT_EQ(o->reps->next->polys[1].colour, 1);
  free_object(o);
}

// Objects visited by the walk below.
std::vector<Object*> visited;

TEST(ObjList, InsertRemoveAndWalk) {
  ObjList* list = new_objlist();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->head.flags, OBJLIST_MARK);
  EXPECT_EQ(first_object(list), nullptr);
  Object* a = new_object(0, 0);
  Object* b = new_object(0, 0);
  Object* c = new_object(0, 0);
  add_to_objlist(list, a);
  add_to_objlist(list, b);
  add_to_objlist(list, c);  // list: c b a
  EXPECT_EQ(first_object(list), c);
  EXPECT_EQ(next_object(c), b);
  EXPECT_EQ(next_object(b), a);
  EXPECT_EQ(next_object(a), nullptr);
  // The first object links back to the head embedded in the list, which lets remove_from_objlist
  // work without being given the list.
  EXPECT_EQ(c->prev, &list->head);
  EXPECT_EQ(b->prev, c);

  remove_from_objlist(c);  // the first: its successor becomes first
  EXPECT_EQ(first_object(list), b);
  EXPECT_EQ(b->prev, &list->head);
  // Removal clears both links; the repeated removal below relies on that state having no effect on
  // the list.
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(c->next, nullptr);
  remove_from_objlist(c);  // in no list: unchanged
  EXPECT_EQ(first_object(list), b);

  remove_from_objlist(a);  // the last
  EXPECT_EQ(b->next, nullptr);
  remove_from_objlist(b);  // the only one
  EXPECT_EQ(first_object(list), nullptr);

  for (Object* o : {a, b, c}) add_to_objlist(list, o);
  visited.clear();
  // The callback removes the object it is given, which clears that object's next link. The walk
  // must therefore have fetched the successor beforehand, or it would end after c.
  walk_objlist(list, [](Object* o) {
    visited.push_back(o);
    remove_from_objlist(o);
  });
  EXPECT_EQ(visited, (std::vector<Object*>{c, b, a}));
  EXPECT_EQ(first_object(list), nullptr);
  // The walk has emptied the list, so the objects are freed one by one here, separately from the
  // list.
  for (Object* o : {a, b, c}) free_object(o);
  free_objlist(list);
}

TEST(ObjList, FindObjectAt) {
  ObjList* list = new_objlist();
  // Centre and radius are written directly, so each sphere is exact without any vertices or
  // geometry computation.
  auto place = [list](int32_t x, int32_t r, bool owned, uint16_t flags) {
    Object* o = new_object(0, 0);
    o->world_centre[0] = x;
    o->radius = r;
    if (owned) o->owner = some_segment();
    set_object_flags(o, flags);
    add_to_objlist(list, o);
    return o;
  };
  // List order will be the reverse of creation.
  Object* unowned = place(0, 1000, false, 0);
  // The three spheres of radius 1000 around 0 contain all the queried points, and each lacks one
  // requirement: an owner, being visible, or being pickable. Any of them that counted would be
  // returned for -150.
  Object* hidden = place(0, 1000, true, OBJ_HIDDEN);
  Object* unpickable = place(0, 1000, true, OBJ_NOT_PICKABLE);
  Object* far = place(100, 200, true, 0);
  Object* tie_late = place(60, 100, true, 0);
  Object* tie_early = place(40, 100, true, 0);
  struct Case {
    int32_t x;
    Object* want;
  };
  // Among the spheres that hold the point, the nearest centre wins. At 58 the distances are 2 to
  // tie_late, 18 to tie_early and 42 to far. At 250 far is 150 away, within its 200, while the
  // other two are out of reach; at 301 it is 201 away and just misses.
  const std::vector<Case> cases = {
      {50, tie_early},  // distance 10 from both 40 and 60: the earlier wins
      {58, tie_late},   // nearer the centre at 60
      {250, far},       // only the big sphere holds it
      {301, nullptr},   // outside every pickable sphere, inside none at all
      {-150, nullptr},  // only in spheres that do not count
  };
  for (const Case& c : cases) EXPECT_EQ(find_object_at(list, c.x, 0, 0), c.want) << c.x;
  // The object is freed inside its own callback, so the walk must not touch it afterwards.
  walk_objlist(list, [](Object* o) {
    remove_from_objlist(o);
    free_object(o);
  });
  (void)unowned, (void)hidden, (void)unpickable;
  free_objlist(list);
}


// Every polygon's entry in its Rep's plane table: its plane and world
// normal, or the entry that faces every eye for fewer than three corners.
void expect_plane_table_matches(const Rep* rep, const char* when) {
  // A failed ASSERT returns from this helper only, before the null table is read; the calling test
  // carries on.
  ASSERT_NE(rep->planes, nullptr) << when;
  for (int i = 0; i < rep->npolys; i++) {
    const Polygon& p = rep->polys[i];
    const bool any_eye = p.npoints < 3;
    // A plane value of -1 with a zero normal makes the entry face every eye, so points and lines
    // are never rejected as facing away.
    EXPECT_EQ(rep->planes[i], any_eye ? -1 : p.plane) << when << " polygon " << i;
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(plane_table_normal(rep, k)[i], any_eye ? 0 : p.world_normal[k]) << when << " polygon " << i;
  }
}

TEST(Object, PlaneTableFollowsThePolygons) {
  build_math_tables();
  // A Rep of PLANE_TABLE_MIN + 6 polygons: triangles round a ring, lines
  // and points among them, one polygon left without corners.
  const int n = PLANE_TABLE_MIN + 6;
  Object* o = new_object(n + 1, n);
  // The apex takes index 0, so ring vertex i has index 1 + i, and the Rep needs n + 1 vertices.
  add_vertex(o, 0, 0, 500);
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * i / n;
    add_vertex(o, static_cast<int32_t>(1000 * std::cos(a)), static_cast<int32_t>(1000 * std::sin(a)), 0);
  }
  for (int i = 0; i < n - 1; i++) {
    // Lines fall at i = 4, 13, 22 and so on, points at 6, 19, 32 and so on, which scatters the
    // entries for every eye among the ordinary ones.
    const int corners = i % 9 == 4 ? 2 : i % 13 == 6 ? 1 : 3;
    Polygon* p = add_polygon(o, 1, corners);
    add_point(o, p, 0);
    if (corners > 1) add_point(o, p, 1 + i);
    if (corners > 2) add_point(o, p, 1 + (i + 1) % n);
  }
  add_polygon(o, 1, 0);
  Rep* rep = o->current;
  ASSERT_EQ(rep->npolys, n);
  // The table must already agree while polygons and corners are being added, before any normals
  // have been computed.
  expect_plane_table_matches(rep, "as built");
  compute_object_geometry(o);
  expect_plane_table_matches(rep, "with normals");
  Matrix m;
  standard_matrix(&m, 30 * 65536, 45 * 65536, 10 * 65536, 7000, -3000, 12000);
  // Moving the Rep changes its world normals, so the table entries have to be brought up to date
  // with them.
  transform_rep(rep, &m);
  expect_plane_table_matches(rep, "moved");
  Object* copy = copy_object(o);
  ASSERT_NE(copy, nullptr);
  // The copy needs a table of its own, since it is freed while the original is still in use.
  ASSERT_NE(copy->current->planes, rep->planes);
  expect_plane_table_matches(copy->current, "copied");
  free_object(copy);
  // A Rep made for fewer polygons keeps no table.
  Object* small = new_object(3, PLANE_TABLE_MIN - 1);
  // One polygon below PLANE_TABLE_MIN is the largest capacity without a table, so code that reads
  // planes must allow for null.
  EXPECT_EQ(small->current->planes, nullptr);
  free_object(small);
  free_object(o);
}

}  // namespace
