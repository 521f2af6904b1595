// A growing renderer takes a Rep's vertices to view space in one pass and
// keeps most polygons on a short path of its own; a limited renderer takes
// every polygon through the general path. Both must draw the same: the same
// page, and the same records (source, depth, colour and screen points) in
// the same order, for scenes that reach every branch between the two. The
// pass is checked with its four-wide vertex transform (where the processor
// has it) and one vertex at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/clipping.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/rep_pass.h"
#include "render/vertex_run.h"
#include "render/video_driver.h"
#include "render_scene.h"
#include "spy_driver.h"

namespace {

struct Drawn {
  std::vector<uint8_t> page;
  std::vector<std::string> records;
  int ok = 0;
};

// Renders the list once, with the renderer initialised as given.
Drawn render_with(int kb, int polys, const View& v, ObjList* list) {
  init_renderer(kb, polys);
  clear_page(0, 0);
  load_view(&v);
  render_objlist(list);
  Drawn d;
  d.ok = render_ok;
  d.page.resize(PAGE_BYTES);
  read_page(0, d.page.data());
  int n = 0;
  const SortEntry* e = drawn_entries(&n);
  for (int i = 0; i < n; i++) {
    const PolyRecord* r = static_cast<const PolyRecord*>(e[i].item);
    std::string s = std::to_string(reinterpret_cast<uintptr_t>(r->source)) + " depth " + std::to_string(r->depth) +
                    " colour " + std::to_string(r->colour) + " :";
    for (int k = 0; k < r->count; k++) {
      const ProjVertex* p = poly_points(r)[k];
      s += " " + std::to_string(p->sx) + "," + std::to_string(p->sy) + "," + std::to_string(p->z4);
    }
    d.records.push_back(s);
  }
  return d;
}

// A grid of quads in the plane z = cz, w x h cells of side s, centred on
// (cx, cy), facing -Z (towards an eye before it), every fourth one split
// into triangles.
Object* make_grid(int32_t cx, int32_t cy, int32_t cz, int w, int h, int32_t s) {
  std::vector<std::array<int32_t, 3>> verts;
  for (int j = 0; j <= h; j++)
    for (int i = 0; i <= w; i++)
      verts.push_back({cx + (i - w / 2) * s, cy + (j - h / 2) * s + (i * j % 5) * 7, cz + ((i * 3 + j) % 4) * 40});
  std::vector<std::vector<int>> polys;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      int a = j * (w + 1) + i, b = a + 1, c = a + w + 1, d = c + 1;
      if ((i + j) % 4 == 0) {
        polys.push_back({a, b, d});
        polys.push_back({a, d, c});
      } else {
        polys.push_back({a, b, d, c});
      }
    }
  std::vector<uint16_t> colours;
  for (int k = 0; k < 15; k++) colours.push_back(static_cast<uint16_t>(0x1000 | ((k + 1) << 8) | 0xC0));
  return make_object(verts, polys, colours);
}

// A closed sphere of rings x segments cells, quadrilaterals with triangles
// at the poles, corners counter-clockwise seen from outside: half of its
// faces turn away from any eye outside it.
Object* make_sphere(int32_t cz, int32_t r, int rings, int segments) {
  std::vector<std::array<int32_t, 3>> verts = {{0, r, cz}};
  for (int i = 1; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
      verts.push_back({static_cast<int32_t>(r * std::sin(t) * std::cos(p)), static_cast<int32_t>(r * std::cos(t)),
                       cz + static_cast<int32_t>(r * std::sin(t) * std::sin(p))});
    }
  const int south = static_cast<int>(verts.size());
  verts.push_back({0, -r, cz});
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
  std::vector<std::vector<int>> polys;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      if (i == 0) polys.push_back({0, ring(1, j), ring(1, j + 1)});
      else if (i == rings - 1) polys.push_back({ring(i, j + 1), ring(i, j), south});
      else polys.push_back({ring(i, j + 1), ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
    }
  std::vector<uint16_t> colours;
  for (int k = 0; k < 15; k++) colours.push_back(static_cast<uint16_t>(0x1000 | ((k + 1) << 8) | 0xF0));
  return make_object(verts, polys, colours);
}

struct Case {
  const char* name;
  std::function<std::vector<Object*>()> objects;
  ViewSetup view;
  uint16_t orientation;
  int light_type;
  int16_t max_colour;
};

std::vector<Case> cases() {
  const uint16_t lit[6] = {0x1F80, 0x1E90, 0x1DA0, 0x1CB0, 0x1BC0, 0x1AD0};
  ViewSetup front;
  front.z = -1000;
  return {
      {"cubes inside the window", [=] { return std::vector<Object*>{make_cube(0, 0, 0, 100, lit), make_cube(250, 80, 300, 60, lit)}; },
       front, 0, 1, 255},
      {"a grid larger than the window is clipped", [] { return std::vector<Object*>{make_grid(0, 0, 0, 30, 20, 90)}; },
       front, 0, 1, 255},
      {"a cube across hither takes the hither path for some faces",
       [=] { return std::vector<Object*>{make_cube(150, 20, -940, 100, lit), make_cube(0, 0, 400, 100, lit)}; }, front,
       0, 1, 255},
      {"a grid wholly beyond yon beside one before it",
       [] { return std::vector<Object*>{make_grid(0, 0, 0, 10, 8, 60), make_grid(0, -400, 3000, 12, 60, 60)}; },
       [] {
         ViewSetup v;
         v.z = -1000;
         v.yon = 2500;
         return v;
       }(),
       0, 1, 255},
      {"mirrored left to right, more polygons than a batch holds",
       [] { return std::vector<Object*>{make_grid(0, 0, 0, 36, 24, 40)}; }, front, 1, 1, 255},
      {"a point light in 16 colours", [=] { return std::vector<Object*>{make_cube(30, -20, 0, 150, lit), make_grid(0, 0, 500, 10, 8, 80)}; },
       front, 0, 0, 15},
      {"corners far to the sides just beyond hither, whose quotients outgrow 32 bits",
       [] {
         std::vector<std::array<int32_t, 3>> v = {{-900000, -40, -985}, {0, 200, -985}, {900000, -40, -985},
                                                  {-30, -30, 0},        {30, -30, 0},    {0, 40, 0}};
         return std::vector<Object*>{make_object(v, {{0, 1, 2}, {2, 1, 0}, {3, 5, 4}, {4, 5, 3}}, {0x1F90})};
       },
       front, 0, 1, 255},
      {"quadrilaterals wider and taller than the window, every corner outside it",
       [] {
         std::vector<std::array<int32_t, 3>> v = {{-5000, -60, 200}, {5000, -60, 200}, {5000, 60, 200}, {-5000, 60, 200},
                                                  {-40, -5000, 100}, {40, -5000, 100}, {40, 5000, 100}, {-40, 5000, 100}};
         return std::vector<Object*>{make_object(v, {{0, 1, 2, 3}, {4, 5, 6, 7}}, {0x1F90, 0x1E80})};
       },
       front, 0, 1, 255},
      {"closed spheres, half of each one's faces turned away",
       [] { return std::vector<Object*>{make_sphere(600, 400, 16, 24), make_sphere(1500, 300, 9, 12)}; }, front, 0,
       1, 255},
      {"small closed spheres of fewer than 64 faces all round the eye, one of them around it",
       [] {
         std::vector<Object*> spheres = {make_sphere(-1000, 500, 4, 9)};
         for (int k = 0; k < 7; k++) {
           Object* o = make_sphere(0, 70 + 10 * k, 3 + k % 3, 5 + k);
           Matrix m;
           standard_matrix(&m, deg(30.0 * k), deg(50.0 * k + 20), 0, -400 + 130 * k, 90 * (k % 3) - 90,
                           k % 2 ? -1300 : 150 * k - 500);
           transform_object(o, &m);
           spheres.push_back(o);
         }
         return spheres;
       },
       front, 0, 1, 255},
      {"cubes with faces in planes through the eye, seen exactly edge-on",
       [=] {
         return std::vector<Object*>{make_cube(60, 200, 0, 60, lit), make_cube(-60, -200, 300, 60, lit),
                                     make_cube(150, 60, 100, 60, lit), make_cube(-150, -40, 200, 40, lit)};
       },
       front, 0, 1, 255},
      {"cubes turned and moved after they were made, tested by the planes that follow them",
       [=] {
         std::vector<Object*> cubes;
         for (int k = 0; k < 6; k++) {
           Object* o = make_cube(0, 0, 0, 80, lit);
           Matrix m;
           standard_matrix(&m, deg(25.0 * k + 10), deg(40.0 * k + 5), deg(15.0 * k), -300 + 120 * k, 40 * k - 100,
                           200 + 90 * k);
           transform_object(o, &m);
           cubes.push_back(o);
         }
         return cubes;
       },
       front, 0, 1, 255},
      {"many small cubes of their own colours, shaded in runs across Objects that units sorted on their own and "
       "a cube across hither break up",
       [] {
         std::vector<Object*> cubes;
         for (int k = 0; k < 14; k++) {
           uint16_t colours[6];
           for (int f = 0; f < 6; f++) colours[f] = static_cast<uint16_t>(0x1080 + 0x100 * ((k + f) % 15) + 8 * k);
           Object* o = k == 9 ? make_cube(150, 20, -940, 100, colours)
                              : make_cube(-390 + 60 * k, (k % 3) * 70 - 70, 100 * (k % 5), 25, colours);
           if (k % 4 == 1) o->flags |= SORT_AS_UNIT;
           cubes.push_back(o);
         }
         return cubes;
       },
       front, 0, 1, 255},
      {"spheres and cubes sorted by their average depth, as background and both, beside ones by the farthest",
       [=] {
         const uint16_t rules[4] = {0, SORT_AVERAGE, SORT_BACKGROUND, SORT_AVERAGE | SORT_BACKGROUND};
         std::vector<Object*> objects;
         for (int k = 0; k < 8; k++) {
           Object* o = k % 2 ? make_cube(-300 + 90 * k, 60 * (k % 3) - 60, 150 * k, 70, lit)
                             : make_sphere(200 + 150 * k, 160, 10, 14);
           o->flags |= rules[(k / 2 + k) % 4];
           objects.push_back(o);
         }
         return objects;
       },
       front, 0, 1, 255},
      {"an eye and cubes beyond the planes' range take the corner test",
       [=] {
         return std::vector<Object*>{make_cube(1500000000, 0, 0, 100, lit), make_cube(1500000250, 80, 300, 60, lit)};
       },
       [] {
         ViewSetup v;
         v.x = 1500000000;
         v.z = -1000;
         return v;
       }(),
       0, 1, 255},
      {"a cube seen across the wrap of 32-bit coordinates, where no plane holds",
       [=] { return std::vector<Object*>{make_cube(2147483547, 0, 0, 100, lit)}; },
       [] {
         ViewSetup v;
         v.x = -2147483548;
         v.z = -1000;
         return v;
       }(),
       0, 1, 255},
      {"points, lines and a polygon of 24 corners",
       [] {
         std::vector<std::array<int32_t, 3>> v;
         std::vector<std::vector<int>> p;
         for (int i = 0; i < 24; i++) {
           double a = 2 * M_PI * i / 24;
           v.push_back({static_cast<int32_t>(300 * std::cos(a)), static_cast<int32_t>(300 * std::sin(a)), 0});
         }
         std::vector<int> ring;
         for (int i = 0; i < 24; i++) ring.push_back(i);
         p.push_back({0});
         p.push_back({3, 9});
         p.push_back({0, 8, 16});
         p.push_back(ring);
         return std::vector<Object*>{make_object(v, p, {0x1F90})};
       },
       front, 0, 1, 255},
  };
}

class RepPass : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_fill_spy()) << "vdmem.tvd not found in " TALUMEN_BIN_DIR;
    saved_max = max_colour_index;
    saved_vectors = vertex_run_vectors;
    saved_triangles = rep_pass_vectors;
    saved_wide = rep_pass_wide;
  }
  void TearDown() override {
    max_colour_index = saved_max;
    vertex_run_vectors = saved_vectors;
    rep_pass_vectors = saved_triangles;
    rep_pass_wide = saved_wide;
    // The other renderer tests of this program expect the designed capacity.
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
  }
  // Both of the pass's vertex transforms and both of its triangle steps
  // (the vector one with back faces found four and eight at a time), each
  // against the general path.
  void expect_same_as_general(const View& v, ObjList* list) {
    Drawn general = render_with(RENDERER_MAX_KB, 4000, v, list);
    EXPECT_GT(general.records.size(), 0u);
    // 2: triangles in vectors, back faces eight at a time; 1: the same,
    // four at a time; 0: triangles corner by corner.
    std::vector<int> steps;
    if (saved_triangles && saved_wide) steps.push_back(2);
    if (saved_triangles) steps.push_back(1);
    steps.push_back(0);
    for (bool vectors : {saved_vectors, false})
      for (int triangles : steps) {
        SCOPED_TRACE(vectors ? "four vertices at a time" : "one vertex at a time");
        SCOPED_TRACE(triangles == 2   ? "triangles in vectors, back faces eight at a time"
                     : triangles == 1 ? "triangles in vectors, back faces four at a time"
                                      : "triangles corner by corner");
        vertex_run_vectors = vectors;
        rep_pass_vectors = triangles > 0;
        rep_pass_wide = triangles == 2;
        Drawn pass = render_with(RENDERER_GROW, RENDERER_GROW, v, list);
        EXPECT_EQ(pass.ok, general.ok);
        ASSERT_EQ(pass.records.size(), general.records.size());
        for (size_t i = 0; i < pass.records.size(); i++)
          EXPECT_EQ(pass.records[i], general.records[i]) << "record " << i;
        EXPECT_TRUE(pass.page == general.page);
      }
  }
  int16_t saved_max = 255;
  bool saved_vectors = false;
  bool saved_triangles = false;
  bool saved_wide = false;
};

TEST_P(RepPass, DrawsWhatTheGeneralPathDraws) {
  const Case c = cases()[GetParam()];
  SCOPED_TRACE(c.name);
  ObjList* list = make_list(c.objects());
  ViewSetup vs = c.view;
  vs.orientation = c.orientation;
  View v = make_view(vs);
  v.light_type = static_cast<int16_t>(c.light_type);
  if (c.light_type == 0) {
    v.light_pos[0] = 400;
    v.light_pos[1] = 300;
    v.light_pos[2] = -900;
  }
  max_colour_index = c.max_colour;
  expect_same_as_general(v, list);
  free_list(list);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RepPass, ::testing::Range<size_t>(0, cases().size()));

// A corner taken from another Object's vertices (not made by add_point,
// but a link a caller may set) lies outside the Rep's vertex run: that
// polygon takes the general path, and is drawn all the same.
TEST_F(RepPass, CornerOutsideTheRepTakesTheGeneralPath) {
  const uint16_t lit[6] = {0x1F80, 0x1E90, 0x1DA0, 0x1CB0, 0x1BC0, 0x1AD0};
  Object* a = make_cube(-200, 0, 0, 100, lit);
  Object* b = make_cube(200, 0, 0, 100, lit);
  // a's -Z face (corners 0, 1, 3, 2) gets b's vertex 1 as its second corner.
  a->current->polys[5].points[1] = &b->current->verts[1];
  ObjList* list = make_list({a, b});
  ViewSetup vs;
  vs.z = -1000;
  View v = make_view(vs);
  expect_same_as_general(v, list);
  Drawn pass = render_with(RENDERER_GROW, RENDERER_GROW, v, list);
  bool found = false;
  for (const std::string& r : pass.records)
    found = found || r.rfind(std::to_string(reinterpret_cast<uintptr_t>(&a->current->polys[5])) + " ", 0) == 0;
  EXPECT_TRUE(found) << "the polygon with the outside corner is drawn";
  free_list(list);
}

}  // namespace

namespace {

// The records as drawn, without the source polygon that starts each.
std::vector<std::string> without_sources(const std::vector<std::string>& records) {
  std::vector<std::string> out;
  for (const std::string& r : records) out.push_back(r.substr(r.find(' ')));
  return out;
}

// Every corner of an Object linked to another Object's vertices: a pass
// meets hundreds of corners outside the Rep it draws, far more than the
// table that holds them starts with. Each path draws that Object just as
// it draws the Object whose vertices they are, and in the limited
// renderer a corner shared by several polygons keeps one projected vertex
// for the pass.
TEST_F(RepPass, ManyCornersOutsideTheRepAreDrawnAsTheirOwnRep) {
  Object* owner = make_grid(0, 0, 6000, 24, 12, 60);
  Object* linked = make_grid(0, 0, 6000, 24, 12, 60);
  Rep* from = owner->current;
  Rep* to = linked->current;
  for (int k = 0; k < to->npolys; k++)
    for (int i = 0; i < to->polys[k].npoints; i++)
      to->polys[k].points[i] = &from->verts[from->polys[k].points[i] - from->verts];
  ViewSetup vs;
  View v = make_view(vs);
  ObjList* own_list = make_list({owner});
  ObjList* linked_list = make_list({linked});
  for (int kb : {RENDERER_MAX_KB, RENDERER_GROW}) {
    SCOPED_TRACE(kb == RENDERER_GROW ? "growing renderer" : "limited renderer");
    int polys = kb == RENDERER_GROW ? RENDERER_GROW : 4000;
    Drawn own = render_with(kb, polys, v, own_list);
    Drawn other = render_with(kb, polys, v, linked_list);
    EXPECT_GT(own.records.size(), 200u);
    EXPECT_EQ(without_sources(other.records), without_sources(own.records));
    EXPECT_TRUE(other.page == own.page);
    if (kb != RENDERER_GROW) {
      // The grid lies inside the window, so each record holds its
      // polygon's corners in order: a vertex met by several polygons has
      // one projected vertex.
      std::map<const Vertex*, const ProjVertex*> projected;
      int shared = 0;
      int n = 0;
      const SortEntry* e = drawn_entries(&n);
      for (int i = 0; i < n; i++) {
        const PolyRecord* r = static_cast<const PolyRecord*>(e[i].item);
        ASSERT_EQ(r->count, r->source->npoints) << "record " << i << " was clipped";
        for (int k = 0; k < r->count; k++) {
          auto [at, added] = projected.emplace(r->source->points[k], poly_points(r)[k]);
          if (!added) {
            shared++;
            EXPECT_EQ(at->second, poly_points(r)[k]) << "record " << i << " corner " << k;
          }
        }
      }
      EXPECT_GT(shared, 200);
    }
  }
  free_list(own_list);
  free_list(linked_list);
}

}  // namespace
