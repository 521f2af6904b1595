// Tests of the rendering pipeline in exact integers: culling, projection,
// hither and screen clipping, the point limit, representation choice, the
// work buffer and sort array limits, depth rules, sorting and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "geometry/segment.h"
#include "render/clipping.h"
#include "render/depth_sort.h"
#include "render_scene.h"

namespace {

struct PipelineTest : ::testing::Test {
  std::vector<ObjList*> lists;
  void SetUp() override {
    ensure_renderer();
    clear_pick();
  }
  void TearDown() override {
    for (ObjList* l : lists) free_list(l);
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
  }
  ObjList* list(const std::vector<Object*>& objects) {
    lists.push_back(make_list(objects));
    return lists.back();
  }
  // Renders the list for the View and returns the drawn entries.
  std::vector<SortEntry> render(const View& v, ObjList* l) {
    load_view(&v);
    render_objlist(l);
    int n = 0;
    const SortEntry* e = drawn_entries(&n);
    return std::vector<SortEntry>(e, e + n);
  }
};

const PolyRecord* rec(const SortEntry& e) {
  return static_cast<const PolyRecord*>(e.item);
}

// Regular n-gon of radius 100 around the z axis, counter-clockwise seen
// from the eye at the origin, in the plane z = 1000 - slope * x.
Object* ngon(int n, int32_t slope) {
  std::vector<std::array<int32_t, 3>> v;
  std::vector<int> idx;
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * i / n;
    int32_t x = static_cast<int32_t>(std::lround(100 * std::cos(a)));
    int32_t y = static_cast<int32_t>(std::lround(100 * std::sin(a)));
    v.push_back({x, y, 1000 - slope * x});
    idx.push_back(i);
  }
  return make_object(v, {idx}, {1});
}

// A triangle facing the eye at the origin, well inside the window.
Object* small_triangle(int32_t z, uint16_t colour = 2) {
  return make_object({{0, 0, z}, {50, 0, z}, {0, 50, z}}, {{0, 1, 2}}, {colour});
}

TEST_F(PipelineTest, CullCodes) {
  struct Case {
    int32_t x, y, z;
    uint16_t flags, render_flags;
    int code;
  } cases[] = {
      {0, 0, 1000, 0, 0, 0},
      {0, 0, -100, 0, 0, 1},       // behind: z + r < hither
      {0, 0, 20, 0, 0, 0},         // straddling hither
      {0, 0, 10100, 0, 0, 2},      // z - r > yon
      {0, 0, 10040, 0, 0, 0},      // beyond yon by less than the radius
      {-1200, 0, 1000, 0, 0, 3},
      {-1060, 0, 1000, 0, 0, 0},   // 42 units past the left plane, radius 50
      {1200, 0, 1000, 0, 0, 4},
      {0, -900, 1000, 0, 0, 5},
      {0, 900, 1000, 0, 0, 6},
      {0, 0, 1000, OBJ_HIDDEN, 0, 7},
      {0, 0, 1000, OBJ_SELECTED, RENDER_HIDE_SELECTED, 8},
      {0, 0, 1000, 0, RENDER_HIDE_UNSELECTED, 9},
      {0, 0, 1000, OBJ_SELECTED, RENDER_HIDE_UNSELECTED, 0},
      {0, 0, 1000, 0, RENDER_HIDE_SELECTED, 0},
  };
  ViewSetup s;
  s.yon = 10000;
  View v = make_view(s);
  Object* o = small_triangle(1000);
  for (const Case& c : cases) {
    v.render_flags = c.render_flags;
    load_view(&v);
    o->world_centre[0] = c.x;
    o->world_centre[1] = c.y;
    o->world_centre[2] = c.z;
    o->radius = 50;
    o->flags = OBJECT_MARK | c.flags;
    int32_t z4 = 0;
    EXPECT_EQ(cull_object(o, &z4), c.code) << c.x << "," << c.y << "," << c.z;
    if (c.code == 0 && c.flags == 0) {
      EXPECT_EQ(z4, 4 * c.z);
    }
  }
  free_object(o);
}

TEST_F(PipelineTest, AxisPointProjectsToTheCentre) {
  struct Case {
    int32_t x_offset, y_offset;
    uint16_t orientation;
    int32_t cx, cy;
  } cases[] = {{0, 0, 0, 159, 99}, {20, -7, 0, 179, 92}, {0, 0, 3, 159, 99}};
  for (const Case& c : cases) {
    ViewSetup s;
    s.x_offset = c.x_offset;
    s.y_offset = c.y_offset;
    s.orientation = c.orientation;
    View v = make_view(s);
    ObjList* l = list({make_object({{0, 0, 1000}}, {{0}}, {5})});
    auto e = render(v, l);
    ASSERT_EQ(e.size(), 1u);
    const ProjVertex* p = poly_points(rec(e[0]))[0];
    EXPECT_EQ(p->sx, 4 * c.cx);
    EXPECT_EQ(p->sy, 4 * c.cy);
    EXPECT_EQ(p->z4, 4000);
  }
}

TEST_F(PipelineTest, HitherSplitsATriangleIntoAQuadrilateral) {
  ViewSetup s;
  s.hither = 100;
  View v = make_view(s);
  // Corner 0 is 50 units in front of the eye, behind the hither plane.
  ObjList* l = list({make_object({{0, 0, 50}, {200, 0, 500}, {0, 200, 500}}, {{0, 1, 2}}, {7})});
  auto e = render(v, l);
  ASSERT_EQ(e.size(), 1u);
  const PolyRecord* r = rec(e[0]);
  ASSERT_EQ(r->count, 4);
  ProjVertex* const* p = poly_points(r);
  // Crossing of edge 0-1, corner 1, corner 2, crossing of edge 2-0.
  EXPECT_EQ(p[0]->z4, 400);
  EXPECT_EQ(p[1]->z4, 2000);
  EXPECT_EQ(p[2]->z4, 2000);
  EXPECT_EQ(p[3]->z4, 400);
  // The crossings: (200 * 50 / 450, 0) and (0, 200 * 50 / 450) at depth 100.
  double c = 200.0 * 50 / 450;
  EXPECT_NEAR(p[0]->sx / 4, 159 + c / 100 * 159, 1);
  EXPECT_EQ(p[0]->sy / 4, 99);
  EXPECT_EQ(p[3]->sx / 4, 159);
  EXPECT_NEAR(p[3]->sy / 4, 99 - c / 100 * 159, 1);
  EXPECT_EQ(p[1]->sx, 4 * (159 + 200 * 159 / 500));
  EXPECT_EQ(r->depth, 2000);  // the farthest point of the unclipped list
  EXPECT_EQ(render_ok, 1);
}

TEST_F(PipelineTest, SharedEdgeIntersectionIsTheSameBothWays) {
  ViewSetup s;
  s.top = 40;
  View v = make_view(s);
  load_view(&v);
  // Interpolating from either end would truncate differently.
  ProjVertex a{0, 0, 4001, 4 * 17, 4 * 3, 0, 1, 0};
  ProjVertex b{0, 0, 9000, 4 * 250, 4 * 191, 0, 1, 0};
  ProjVertex* ab = edge_intersect(&a, &b, 4 * 40, CLIP_ROW);
  ProjVertex* ba = edge_intersect(&b, &a, 4 * 40, CLIP_ROW);
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(ab->sy, 160);
  EXPECT_EQ(ab->sx, ba->sx);
  EXPECT_EQ(ab->z4, ba->z4);
  EXPECT_EQ(ab->sx, (68 + (160 - 12) * (1000 - 68) / (764 - 12)) & ~3);
  ProjVertex* col1 = edge_intersect(&a, &b, 4 * 100, CLIP_COLUMN);
  ProjVertex* col2 = edge_intersect(&b, &a, 4 * 100, CLIP_COLUMN);
  EXPECT_EQ(col1->sx, 400);
  EXPECT_EQ(col1->sy, col2->sy);
  EXPECT_EQ(col1->z4, col2->z4);

  // Two quads sharing an edge that crosses the window's top edge: both
  // clipped outlines meet the top edge at the same point.
  s.top = 90;
  View w = make_view(s);
  ObjList* l = list({make_object({{-300, -50, 1000}, {10, -40, 1000}, {37, 1000, 1000}, {-300, 1000, 1000},
                                  {300, -50, 1000}, {300, 1000, 1000}},
                                 {{0, 1, 2, 3}, {1, 4, 5, 2}}, {1, 2})});
  auto e = render(w, l);
  ASSERT_EQ(e.size(), 2u);
  std::vector<int32_t> top_points[2];
  for (int k = 0; k < 2; k++) {
    const PolyRecord* r = rec(e[k]);
    for (int i = 0; i < r->count; i++) {
      const ProjVertex* p = poly_points(r)[i];
      EXPECT_GE(p->sy, 4 * 90);
      if (p->sy == 4 * 90) top_points[k].push_back(p->sx);
    }
  }
  std::vector<int32_t> common;
  std::sort(top_points[0].begin(), top_points[0].end());
  std::sort(top_points[1].begin(), top_points[1].end());
  std::set_intersection(top_points[0].begin(), top_points[0].end(), top_points[1].begin(),
                        top_points[1].end(), std::back_inserter(common));
  EXPECT_EQ(common.size(), 1u);
}

TEST_F(PipelineTest, CornerRegionIsCutAlongBothEdges) {
  ViewSetup s;
  s.left = 40;
  s.top = 30;
  View v = make_view(s);
  // A square whose top-left corner pokes out beyond the window's left
  // and top edges.
  ObjList* l = list({make_object({{-200, 0, 200}, {0, 0, 200}, {0, 200, 200}, {-200, 200, 200}},
                                 {{0, 1, 2, 3}}, {3})});
  auto e = render(v, l);
  ASSERT_EQ(e.size(), 1u);
  const PolyRecord* r = rec(e[0]);
  int on_left = 0, on_top = 0, corner = 0;
  for (int i = 0; i < r->count; i++) {
    const ProjVertex* p = poly_points(r)[i];
    EXPECT_GE(p->sx, 160);
    EXPECT_GE(p->sy, 120);
    on_left += p->sx == 160;
    on_top += p->sy == 120;
    corner += p->sx == 160 && p->sy == 120;
  }
  EXPECT_EQ(r->count, 4);
  EXPECT_EQ(on_left, 2);
  EXPECT_EQ(on_top, 2);
  EXPECT_EQ(corner, 1);
}

TEST_F(PipelineTest, ProjectedListHoldsTwentyPoints) {
  struct Case {
    int corners;
    int32_t slope;  // 10: corner 0 lies behind hither
    int ok;
  } cases[] = {
      {20, 0, 1},
      {21, 0, 0},
      {19, 10, 1},  // 18 kept corners + 2 crossings = 20
      {20, 10, 0},  // 19 + 2 = 21
  };
  for (const Case& c : cases) {
    ViewSetup s;
    View v = make_view(s);
    ObjList* l = list({ngon(c.corners, c.slope), small_triangle(2000)});
    auto e = render(v, l);
    EXPECT_EQ(render_ok, c.ok) << c.corners << " corners, slope " << c.slope;
    // Over the limit the polygon is dropped and the rest of the list skipped.
    EXPECT_EQ(e.size(), c.ok ? 2u : 0u) << c.corners << " corners, slope " << c.slope;
  }
}

TEST_F(PipelineTest, NoClippingAtYon) {
  ViewSetup s;
  s.yon = 10000;
  View v = make_view(s);
  // A floor polygon from 9,000 to 11,000: drawn whole, reaching past yon.
  Object* past = make_object({{-500, -300, 9000}, {500, -300, 9000}, {500, -300, 11000}, {-500, -300, 11000}},
                             {{0, 1, 2, 3}}, {1});
  // Wholly beyond yon, though its sphere reaches in front of it.
  Object* beyond = make_object({{-500, -300, 10100}, {500, -300, 10100}, {500, -300, 11000}, {-500, -300, 11000}},
                               {{0, 1, 2, 3}}, {2});
  beyond->world_centre[2] = 10040;
  beyond->radius = 100;
  auto e = render(v, list({past, beyond}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(rec(e[0])->source->owner, past);
  EXPECT_EQ(rec(e[0])->count, 4);
  EXPECT_EQ(rec(e[0])->depth, 4 * 11000);
}

TEST_F(PipelineTest, LinesAreNeverCulledOrClosed) {
  ViewSetup s;
  s.hither = 100;
  View v = make_view(s);
  // A line running from behind hither to far away: one crossing only.
  ObjList* l = list({make_object({{0, 0, 50}, {100, 0, 1000}}, {{0, 1}}, {4}),
                     make_object({{100, 0, 1000}, {0, 0, 50}}, {{0, 1}}, {4})});
  auto e = render(v, l);
  ASSERT_EQ(e.size(), 2u);
  for (const SortEntry& en : e) EXPECT_EQ(rec(en)->count, 2);
}

TEST_F(PipelineTest, RepresentationByProjectedRadius) {
  // Rep sizes 1000 and 50; projected radius = 100 * 159 / z pixels.
  struct Case {
    int32_t z;
    int expect_colour;  // 0: not drawn
  } cases[] = {
      {150, 2},   // 106 pixels: too small for 1000, fine for 50
      {318, 2},   // exactly 50
      {320, 0},   // 49: no Rep is small enough
      {2, 1},     // centre depth 8 quarter units < hither 10: first Rep
  };
  for (const Case& c : cases) {
    Object* o = new_object(4, 1);
    set_rep_size(o, 1000);
    int32_t pz = c.z + 60;
    add_vertex(o, -30, -30, pz);
    add_vertex(o, 30, -30, pz);
    add_vertex(o, 30, 30, pz);
    add_vertex(o, -30, 30, pz);
    Polygon* p = add_polygon(o, 1, 4);
    for (int i = 0; i < 4; i++) add_point(o, p, i);
    compute_object_geometry(o);
    add_rep(o, 50, 3, 1);
    add_vertex(o, -30, -30, pz);
    add_vertex(o, 30, -30, pz);
    add_vertex(o, 0, 30, pz);
    p = add_polygon(o, 2, 3);
    for (int i = 0; i < 3; i++) add_point(o, p, i);
    compute_object_geometry(o);
    o->world_centre[0] = o->world_centre[1] = 0;
    o->world_centre[2] = c.z;
    o->radius = 100;
    ViewSetup s;
    View v = make_view(s);
    auto e = render(v, list({o}));
    if (c.expect_colour == 0) {
      EXPECT_TRUE(e.empty()) << "z " << c.z;
    } else {
      ASSERT_EQ(e.size(), 1u) << "z " << c.z;
      EXPECT_EQ(rec(e[0])->source->colour, c.expect_colour) << "z " << c.z;
      EXPECT_EQ(o->current, rec(e[0])->source == &o->reps->polys[0] ? o->reps : o->reps->next);
    }
  }
}

TEST_F(PipelineTest, StaleRepIsBroughtToItsSegment) {
  Object* o = small_triangle(1000);
  Segment* seg = new_segment(nullptr);
  attach_object(seg, o);
  set_joint_position(seg, 0, 0, 500);  // moves the triangle to z = 1500
  update_tree(seg);
  ViewSetup s;
  View v = make_view(s);
  auto e = render(v, list({o}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(poly_points(rec(e[0]))[0]->z4, 4 * 1500);
  EXPECT_EQ(o->current->update_count, o->update_count);
  set_object_owner(o, nullptr);
  delete_segment(seg, nullptr);
}

TEST_F(PipelineTest, WorkBufferIsCountedAsOnThePC) {
  // One kilobyte: the top stack starts at 974; each single-point polygon
  // takes a 22-byte projected vertex, a 12-byte record and a 4-byte link.
  // After 20 polygons 214 bytes are left; the 21st polygon's vertex leaves
  // 192 < 200, which raises the flag, and that polygon is still finished.
  init_renderer(1, RENDERER_MAX_POLYS);
  std::vector<std::array<int32_t, 3>> v;
  std::vector<std::vector<int>> polys;
  for (int i = 0; i < 40; i++) {
    v.push_back({(i % 8) * 20 - 80, (i / 8) * 20 - 40, 1000});
    polys.push_back({i});
  }
  ViewSetup s;
  View view = make_view(s);
  auto e = render(view, list({make_object(v, polys, {9}), small_triangle(900)}));
  EXPECT_EQ(render_ok, 0);
  EXPECT_EQ(e.size(), 21u);
  // The next list starts afresh.
  auto again = render(view, list({small_triangle(900)}));
  EXPECT_EQ(render_ok, 1);
  EXPECT_EQ(again.size(), 1u);
}

// A floor of 15 x 30 squares, two triangles each, below the eye.
Object* floor_900() {
  std::vector<std::array<int32_t, 3>> v;
  std::vector<std::vector<int>> polys;
  for (int j = 0; j < 16; j++)
    for (int i = 0; i < 31; i++) v.push_back({(i - 15) * 20, -100, 500 + j * 20});
  for (int j = 0; j < 15; j++)
    for (int i = 0; i < 30; i++) {
      int a = j * 31 + i;
      polys.push_back({a, a + 1, a + 32});
      polys.push_back({a, a + 32, a + 31});
    }
  return make_object(v, polys, {0x1234});
}

TEST_F(PipelineTest, NineHundredPolygonsIntoEightHundredEntries) {
  Object* floor = floor_900();
  ASSERT_EQ(floor->current->npolys, 900);
  ViewSetup s;
  View view = make_view(s);
  auto e = render(view, list({floor}));
  EXPECT_EQ(render_ok, 0);
  ASSERT_EQ(e.size(), 800u);
  std::set<const Polygon*> sources;
  for (size_t i = 0; i < e.size(); i++) {
    if (i) {
      EXPECT_GE(e[i - 1].depth, e[i].depth);
    }
    sources.insert(rec(e[i])->source);
  }
  // The 800 collected first: polygons 0 to 799 in array order.
  ASSERT_EQ(sources.size(), 800u);
  EXPECT_EQ(*sources.begin(), &floor->current->polys[0]);
  EXPECT_EQ(*sources.rbegin(), &floor->current->polys[799]);
}

TEST_F(PipelineTest, AGrowingRendererDrawsEveryPolygonAndKeepsItsMemory) {
  init_renderer(RENDERER_GROW, RENDERER_GROW);
  // 900 triangles in one list and 6,000 small ones in 1,000 objects, far
  // past the designed capacity: all drawn, sorted, with render_ok kept.
  Object* floor = floor_900();
  ViewSetup s;
  View view = make_view(s);
  auto e = render(view, list({floor}));
  EXPECT_EQ(render_ok, 1);
  ASSERT_EQ(e.size(), 900u);
  std::set<const Polygon*> sources;
  for (size_t i = 0; i < e.size(); i++) {
    if (i) {
      EXPECT_GE(e[i - 1].depth, e[i].depth);
    }
    sources.insert(rec(e[i])->source);
  }
  EXPECT_EQ(sources.size(), 900u);

  std::vector<Object*> many;
  for (int k = 0; k < 1000; k++) {
    uint16_t colours[6] = {1, 2, 3, 4, 5, 6};
    many.push_back(make_cube((k % 40 - 20) * 40, (k / 40 - 12) * 30, 3000 + 7 * k, 10, colours));
  }
  ObjList* l = list(many);
  auto cubes = render(view, l);
  EXPECT_EQ(render_ok, 1);
  EXPECT_GE(cubes.size(), 2000u);
  for (size_t i = 1; i < cubes.size(); i++) ASSERT_GE(cubes[i - 1].depth, cubes[i].depth);
  // The memory a frame needed is kept: the same frame again takes nothing.
  size_t bytes = renderer_memory_bytes();
  auto again = render(view, l);
  EXPECT_EQ(renderer_memory_bytes(), bytes);
  ASSERT_EQ(again.size(), cubes.size());
  for (size_t i = 0; i < again.size(); i++) EXPECT_EQ(rec(again[i])->source, rec(cubes[i])->source);
  // The designed capacity still drops what does not fit.
  init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
  size_t limited = render(view, l).size();
  EXPECT_LE(limited, 800u);
  EXPECT_LT(limited, cubes.size());
  EXPECT_EQ(render_ok, 0);
}

TEST(DepthSort, AnyOrderOfDistinctDepthsComesOutDeepestFirst) {
  // Increasing, decreasing, organ-pipe, sawtooth and shuffled inputs: the
  // result is the one order of decreasing depth, whatever the input.
  const int n = 5000;
  std::vector<std::vector<int32_t>> inputs(5);
  for (int i = 0; i < n; i++) {
    inputs[0].push_back(i);
    inputs[1].push_back(n - i);
    inputs[2].push_back(i < n / 2 ? i : n - i + n);
    inputs[3].push_back((i % 100) * 1000 + i / 100);
    inputs[4].push_back(static_cast<int32_t>((i * 7919u) % 10007u));
  }
  for (size_t k = 0; k < inputs.size(); k++) {
    std::vector<int> items(n);
    std::vector<SortEntry> e;
    for (int i = 0; i < n; i++) e.push_back({&items[i], inputs[k][i]});
    std::vector<SortEntry> want = e;
    std::sort(want.begin(), want.end(), [](const SortEntry& a, const SortEntry& b) { return a.depth > b.depth; });
    std::vector<SortEntry> radix = e, scratch(n);
    sort_entries(e.data(), n);
    sort_entries_using(radix.data(), n, scratch.data());
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(e[i].depth, want[i].depth) << "input " << k << " at " << i;
      ASSERT_EQ(e[i].item, want[i].item) << "input " << k << " at " << i;
      ASSERT_EQ(radix[i].item, want[i].item) << "radix, input " << k << " at " << i;
    }
  }
  // Negative depths, the background bit and equal depths through the radix
  // sort: decreasing depth, equal depths in their order before the sort.
  {
    std::vector<int> items(n);
    std::vector<SortEntry> e, scratch(n);
    for (int i = 0; i < n; i++) {
      int32_t d = (i * 37) % 11 - 5;
      if (i % 9 == 0) d |= 0x40000000;
      if (i % 13 == 0) d = static_cast<int32_t>(0x80000001u);
      e.push_back({&items[i], d});
    }
    std::vector<SortEntry> want = e;
    std::stable_sort(want.begin(), want.end(), [](const SortEntry& a, const SortEntry& b) { return a.depth > b.depth; });
    sort_entries_using(e.data(), n, scratch.data());
    for (int i = 0; i < n; i++) ASSERT_EQ(e[i].item, want[i].item) << "at " << i;
  }
  // Many equal depths: still in decreasing order, every entry kept once.
  std::vector<int> items(n);
  std::vector<SortEntry> e;
  for (int i = 0; i < n; i++) e.push_back({&items[i], (i * 31) % 7});
  sort_entries(e.data(), n);
  std::set<void*> seen;
  for (int i = 0; i < n; i++) {
    if (i) {
      ASSERT_GE(e[i - 1].depth, e[i].depth);
    }
    seen.insert(e[i].item);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(n));
}

TEST_F(PipelineTest, FullArrayStopsObjectsSortedAsUnits) {
  init_renderer(RENDERER_KB, 2);
  std::vector<Object*> objects;
  for (int32_t z : {1000, 2000, 3000}) {
    objects.push_back(small_triangle(z));
    set_sort_type(objects.back(), SORT_AS_UNIT);
  }
  ViewSetup s;
  View v = make_view(s);
  auto e = render(v, list(objects));
  EXPECT_EQ(render_ok, 0);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(rec(e[0])->source->owner, objects[1]);  // the first two, far to near
  EXPECT_EQ(rec(e[1])->source->owner, objects[0]);
}

TEST(RendererMemory, TooLargeABufferAborts) {
  EXPECT_EXIT(init_renderer(64, 800), ::testing::ExitedWithCode(3), "Abnormal program termination");
}

TEST_F(PipelineTest, DepthRules) {
  ViewSetup s;
  View v = make_view(s);
  // A floor polygon from z = 200 to z = 1800 and a small triangle at 1200.
  auto floor = [] {
    return make_object({{-100, -100, 200}, {100, -100, 200}, {100, -100, 1800}, {-100, -100, 1800}},
                       {{0, 1, 2, 3}}, {1});
  };
  struct Case {
    uint16_t floor_sort;
    int32_t floor_depth;
    bool floor_first;
  } cases[] = {
      {0, 4 * 1800, true},                          // the far end
      {SORT_AVERAGE, 4 * 1000, false},              // the middle
      {SORT_BACKGROUND | SORT_AVERAGE, 4 * 1000 | 0x40000000, true},
  };
  for (const Case& c : cases) {
    Object* f = floor();
    set_sort_type(f, c.floor_sort);
    Object* t = small_triangle(1200, 2);
    auto e = render(v, list({t, f}));
    ASSERT_EQ(e.size(), 2u);
    const PolyRecord* fr = rec(e[0])->source->owner == f ? rec(e[0]) : rec(e[1]);
    EXPECT_EQ(fr->depth, c.floor_depth);
    EXPECT_EQ(rec(e[0])->source->owner == f, c.floor_first);
  }
  // A background polygon is drawn first however near it is.
  Object* near_bg = small_triangle(300, 3);
  set_sort_type(near_bg, SORT_BACKGROUND);
  auto e = render(v, list({small_triangle(1000), small_triangle(4000), near_bg}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(rec(e[0])->source->owner, near_bg);
  EXPECT_EQ(rec(e[1])->depth, 4 * 4000);
}

TEST(SortEntries, DecreasingDepth) {
  std::vector<std::vector<int32_t>> inputs = {
      {},
      {5},
      {100, 400},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
      {3, 3, 3, 3, 3, 3},
      {-5, 0x40000010, 7, -2000000000, 7, 0x7FFFFFFF, 12, 0, 7},
  };
  std::vector<int32_t> big;
  uint32_t seed = 1;
  for (int i = 0; i < 800; i++) {
    seed = seed * 1103515245 + 12345;
    big.push_back(static_cast<int32_t>(seed >> 8) % 1000);
  }
  inputs.push_back(big);
  for (const auto& in : inputs) {
    std::vector<SortEntry> e;
    for (size_t i = 0; i < in.size(); i++) e.push_back({reinterpret_cast<void*>(i + 1), in[i]});
    sort_entries(e.data(), static_cast<int>(e.size()));
    std::vector<int32_t> got, want = in;
    std::set<void*> items;
    for (const SortEntry& x : e) {
      got.push_back(x.depth);
      items.insert(x.item);
    }
    std::sort(want.rbegin(), want.rend());
    EXPECT_EQ(got, want);
    EXPECT_EQ(items.size(), in.size());
  }
}

TEST_F(PipelineTest, UnitsAreNeverInterleaved) {
  // Two objects of three squares each at interleaved depths, side by side.
  auto stack = [](int32_t x, int32_t z0, uint16_t colour) {
    std::vector<std::array<int32_t, 3>> v;
    std::vector<std::vector<int>> p;
    for (int k = 0; k < 3; k++) {
      int32_t z = z0 + 200 * k;
      int b = static_cast<int>(v.size());
      v.push_back({x - 50, -50, z});
      v.push_back({x + 50, -50, z});
      v.push_back({x + 50, 50, z});
      v.push_back({x - 50, 50, z});
      p.push_back({b, b + 1, b + 2, b + 3});
    }
    return make_object(v, p, {colour});
  };
  for (uint16_t sort : {uint16_t{0}, SORT_AS_UNIT}) {
    Object* a = stack(-30, 1000, 1);
    Object* b = stack(30, 1100, 2);
    set_sort_type(a, sort);
    set_sort_type(b, sort);
    ViewSetup s;
    View v = make_view(s);
    auto e = render(v, list({a, b}));
    ASSERT_EQ(e.size(), 6u);
    int changes = 0;
    for (size_t i = 1; i < e.size(); i++) {
      changes += rec(e[i])->source->owner != rec(e[i - 1])->source->owner;
      EXPECT_GE(e[i - 1].depth, e[i].depth - (sort ? 0x7FFFFFFF : 0)) << i;
    }
    if (sort) {
      // b's centre is farther: all of b, sorted, then all of a, sorted.
      EXPECT_EQ(changes, 1);
      EXPECT_EQ(rec(e[0])->source->owner, b);
      for (int i : {1, 2, 4, 5}) EXPECT_GE(e[i - 1].depth, e[i].depth);
    } else {
      EXPECT_EQ(changes, 5);
    }
  }
}

TEST(PointInOutline, EdgesAndCornersAreInside) {
  const int16_t square[] = {10, 10, 20, 10, 20, 20, 10, 20};
  const int16_t tri[] = {0, 0, 300, 0, 0, 199};
  struct Case {
    const int16_t* xy;
    int n;
    int16_t x, y;
    int inside;
  } cases[] = {
      {square, 4, 15, 15, 1}, {square, 4, 10, 10, 1}, {square, 4, 20, 20, 1},
      {square, 4, 15, 10, 1}, {square, 4, 20, 15, 1}, {square, 4, 21, 15, 0},
      {square, 4, 9, 15, 0},  {square, 4, 15, 21, 0}, {square, 4, 15, 9, 0},
      // Products beyond 16 bits: (199 - 0) * (300 - 0) along the long edge.
      {tri, 3, 149, 99, 1},   {tri, 3, 152, 99, 0},   {tri, 3, 2, 197, 1},
      // On the slanted edge, where the crossing equals the column.
      {tri, 3, 0, 199, 1},    {tri, 3, 300, 0, 1},    {tri, 3, 150, 199, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_outline(c.x, c.y, c.n, c.xy), c.inside) << c.x << "," << c.y;
}

TEST_F(PipelineTest, PickFindsTheNearerPolygon) {
  ViewSetup s;
  View v = make_view(s);
  // Two overlapping squares facing the eye: the near one (half side 100
  // at 1000, 15 pixels) inside the far one (half side 1000 at 3000, 53
  // pixels).
  auto square = [](int32_t z, int32_t h, uint16_t colour) {
    return make_object({{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}}, {{0, 1, 2, 3}}, {colour});
  };
  Object* near_sq = square(1000, 100, 1);
  Object* far_sq = square(3000, 1000, 2);
  ObjList* l = list({near_sq, far_sq});
  struct Case {
    int16_t x, y;
    Object* expect;
  } cases[] = {
      {159, 99, near_sq},
      {159 + 15, 99, near_sq},   // on the near square's right edge
      {159, 99 + 15, near_sq},   // on its bottom edge
      {159 + 15, 99 - 15, near_sq},  // at its corner
      {159 + 30, 99, far_sq},    // beside it, on the far one
      {159 + 50, 99 + 50, far_sq},
      {159 + 60, 99, nullptr},   // outside both
      {5, 5, nullptr},
  };
  for (const Case& c : cases) {
    set_pick_point(c.x, c.y);
    render(v, l);
    Polygon* p = picked_polygon();
    EXPECT_EQ(p ? p->owner : nullptr, c.expect) << c.x << "," << c.y;
  }
  // Pick mode off: nothing is recorded.
  set_pick_point(0, 0);
  clear_pick();
  render(v, l);
  EXPECT_EQ(picked_polygon(), nullptr);
}

}  // namespace
