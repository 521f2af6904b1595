// Rendering tests that draw small scenes into the headless driver's page
// and check pixels, and an independent floating-point projection check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/clipping.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/screen_polygon.h"
#include "render/video_driver.h"
#include "render_scene.h"
#include "spy_driver.h"

namespace {

// Loads the headless driver once and puts a recorder in front of its
// polygon fill; each test starts on a cleared page 0.
struct PixelTest : ::testing::Test {
  std::vector<ObjList*> lists;
  std::vector<uint8_t> page = std::vector<uint8_t>(PAGE_BYTES);

  void SetUp() override {
    ASSERT_TRUE(install_fill_spy()) << "vdmem.tvd not found in " TALUMEN_BIN_DIR;
    clear_page(0, 0);
    fills.clear();
  }
  void TearDown() override {
    for (ObjList* l : lists) free_list(l);
    clear_pick();
  }
  ObjList* list(const std::vector<Object*>& objects) {
    lists.push_back(make_list(objects));
    return lists.back();
  }
  // Clears page 0, renders the list for the View and reads the page back.
  void draw(const View& v, ObjList* l) {
    clear_page(0, 0);
    fills.clear();
    load_view(&v);
    render_objlist(l);
    read_page(0, page.data());
  }
  uint8_t at(int x, int y) const { return page[y * PAGE_WIDTH + x]; }
  int count_colour(uint8_t c) const {
    int n = 0;
    for (uint8_t p : page) n += p == c;
    return n;
  }
};

// Twice the signed area of a screen outline (y down): positive when the
// points run clockwise on the screen, i.e. counter-clockwise seen with Y up.
long signed_area2(const std::vector<int16_t>& xy) {
  long a = 0;
  size_t n = xy.size() / 2;
  for (size_t i = 0; i < n; i++) {
    size_t j = (i + 1) % n;
    a += static_cast<long>(xy[2 * i]) * xy[2 * j + 1] - static_cast<long>(xy[2 * j]) * xy[2 * i + 1];
  }
  return a;
}

const uint16_t cube_colours[6] = {1, 2, 3, 4, 5, 6};  // +X, -X, +Y, -Y, +Z, -Z

TEST_F(PixelTest, CubeShowsExactlyItsFrontFaces) {
  struct Case {
    int sx, sy, sz;  // side the eye looks from
  } cases[] = {
      {1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1},
      {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
  };
  Object* cube = make_cube(0, 0, 0, 100, cube_colours);
  for (int f = 0; f < 6; f++) {
    // Every face's normal points out of the cube.
    const int32_t* n = cube->current->polys[f].world_normal;
    EXPECT_GT(n[f / 2] * (f % 2 ? -1 : 1), 0) << "face " << f;
  }
  ObjList* l = list({cube});
  for (const Case& c : cases) {
    double len = std::sqrt(double(c.sx * c.sx + c.sy * c.sy + c.sz * c.sz));
    ViewSetup s;
    s.x = static_cast<int32_t>(700 * c.sx / len);
    s.y = static_cast<int32_t>(700 * c.sy / len);
    s.z = static_cast<int32_t>(700 * c.sz / len);
    s.pan = std::atan2(-c.sx, -c.sz) * 180 / M_PI;
    s.tilt = std::asin(c.sy / len) * 180 / M_PI;
    if (c.sx == 0 && c.sz == 0) s.pan = 0;
    s.aspect = 54613;
    View v = make_view(s);
    draw(v, l);
    int facing[6] = {c.sx > 0, c.sx < 0, c.sy > 0, c.sy < 0, c.sz > 0, c.sz < 0};
    int faces = 0;
    for (int f = 0; f < 6; f++) {
      int n = count_colour(static_cast<uint8_t>(cube_colours[f]));
      if (facing[f]) {
        EXPECT_GT(n, 300) << "face " << f << " from " << c.sx << c.sy << c.sz;
        faces++;
      } else {
        EXPECT_EQ(n, 0) << "face " << f << " from " << c.sx << c.sy << c.sz;
      }
    }
    EXPECT_EQ(faces, std::abs(c.sx) + std::abs(c.sy) + std::abs(c.sz));
    EXPECT_EQ(count_colour(0) + [&] {
      int n = 0;
      for (int f = 0; f < 6; f++) n += count_colour(static_cast<uint8_t>(cube_colours[f]));
      return n;
    }(), PAGE_BYTES);
  }
}

TEST_F(PixelTest, ObjectStraddlingHitherIsClipped) {
  ViewSetup s;
  s.hither = 50;
  View v = make_view(s);
  // A narrow floor from behind the eye to far ahead, 5 units below it: its
  // cut at hither (row 99 + 5 * 159 / 50) lies inside the window.
  Object* floor = make_object({{-20, -5, -200}, {20, -5, -200}, {20, -5, 2000}, {-20, -5, 2000}},
                              {{0, 1, 2, 3}}, {7});
  ObjList* l = list({floor});
  int32_t z4 = 0;
  load_view(&v);
  ASSERT_EQ(cull_object(floor, &z4), 0);
  ASSERT_LT(z4 / 4 - floor->radius, s.hither);  // its sphere reaches behind the hither plane
  draw(v, l);
  int n = 0;
  const SortEntry* e = drawn_entries(&n);
  ASSERT_EQ(n, 1);
  const PolyRecord* r = static_cast<const PolyRecord*>(e[0].item);
  int at_hither = 0;
  for (int i = 0; i < r->count; i++) at_hither += poly_points(r)[i]->z4 == 4 * s.hither;
  EXPECT_EQ(at_hither, 2);  // the crossings of the two side edges
  // Drawn from just below the horizon down to the cut at hither, which is
  // 2 * 20 * 159 / 50 = 127 pixels wide; nothing nearer is drawn.
  EXPECT_EQ(at(159, 100), 7);
  EXPECT_EQ(at(159, 113), 7);
  EXPECT_EQ(at(159 - 50, 113), 7);
  EXPECT_EQ(at(159 + 50, 113), 7);
  EXPECT_EQ(at(159, 117), 0);
  EXPECT_EQ(at(159, 97), 0);
  EXPECT_EQ(count_colour(7) + count_colour(0), PAGE_BYTES);
}

TEST_F(PixelTest, PolygonsAreClippedToTheWindow) {
  ViewSetup s;
  s.left = 40;
  s.top = 30;
  s.right = 279;
  s.bottom = 169;
  View v = make_view(s);
  struct Case {
    std::vector<std::array<int32_t, 3>> verts;
    bool covers;  // the polygon covers the whole window
  } cases[] = {
      {{{-5000, -5000, 1000}, {5000, -5000, 1000}, {5000, 5000, 1000}, {-5000, 5000, 1000}}, true},
      // A diamond whose corners lie beyond each window edge and whose edges
      // cross all four: an octagon remains, the window's corners stay empty.
      {{{0, -700, 1000}, {1100, 0, 1000}, {0, 700, 1000}, {-1100, 0, 1000}}, false},
  };
  for (const Case& c : cases) {
    ObjList* l = list({make_object(c.verts, {{0, 1, 2, 3}}, {9})});
    draw(v, l);
    ASSERT_EQ(fills.size(), 1u);
    for (size_t i = 0; i < fills[0].xy.size(); i += 2) {
      EXPECT_GE(fills[0].xy[i], 40);
      EXPECT_LE(fills[0].xy[i], 279);
      EXPECT_GE(fills[0].xy[i + 1], 30);
      EXPECT_LE(fills[0].xy[i + 1], 169);
    }
    int stray = 0, holes = 0;
    for (int y = 0; y < PAGE_HEIGHT; y++)
      for (int x = 0; x < PAGE_WIDTH; x++) {
        bool in_window = x >= 40 && x <= 279 && y >= 30 && y <= 169;
        if (!in_window && at(x, y) != 0) stray++;
        // The driver fills pixels whose centres lie inside the outline,
        // so the window's last column and row are the outline's edge.
        if (c.covers && x >= 40 && x < 279 && y >= 30 && y < 169 && at(x, y) != 9) holes++;
      }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(holes, 0);
    if (c.covers) {
      EXPECT_EQ(fills[0].xy.size(), 8u);
    } else {
      EXPECT_EQ(fills[0].xy.size(), 16u);
      EXPECT_EQ(at(159, 31), 9);
      EXPECT_EQ(at(41, 99), 9);
      EXPECT_EQ(at(277, 99), 9);
      EXPECT_EQ(at(159, 167), 9);
      EXPECT_EQ(at(41, 31), 0);
      EXPECT_EQ(at(277, 167), 0);
    }
  }
}

TEST_F(PixelTest, UnitObjectsAreDrawnAsBlocks) {
  // Two stacks of squares round the axis. B's nearest square is nearer
  // than all of A, but B's centre is farther than A's.
  auto stack = [](std::vector<int32_t> zs, uint16_t colour) {
    std::vector<std::array<int32_t, 3>> v;
    std::vector<std::vector<int>> p;
    for (int32_t z : zs) {
      int b = static_cast<int>(v.size());
      int32_t h = z / 10;
      v.push_back({-h, -h, z});
      v.push_back({h, -h, z});
      v.push_back({h, h, z});
      v.push_back({-h, h, z});
      p.push_back({b, b + 1, b + 2, b + 3});
    }
    return make_object(v, p, {colour});
  };
  struct Case {
    uint16_t sort;
    uint8_t centre_colour;
  } cases[] = {{0, 2}, {SORT_AS_UNIT, 1}};
  for (const Case& c : cases) {
    Object* a = stack({1000, 1100, 1200}, 1);
    Object* b = stack({900, 1600, 1700}, 2);
    set_sort_type(a, c.sort);
    set_sort_type(b, c.sort);
    ViewSetup s;
    View v = make_view(s);
    draw(v, list({a, b}));
    EXPECT_EQ(at(159, 99), c.centre_colour) << "sort " << c.sort;
    int n = 0;
    const SortEntry* e = drawn_entries(&n);
    ASSERT_EQ(n, 6);
    int changes = 0;
    for (int i = 1; i < n; i++)
      changes += static_cast<const PolyRecord*>(e[i].item)->source->owner !=
                 static_cast<const PolyRecord*>(e[i - 1].item)->source->owner;
    if (c.sort) {
      EXPECT_EQ(changes, 1);
    }
  }
}

TEST_F(PixelTest, MirroredViewsKeepTheScreenWinding) {
  // An asymmetric triangle right of and above the centre.
  Object* t = make_object({{20, 10, 500}, {200, 10, 500}, {20, 150, 500}}, {{0, 1, 2}}, {11});
  ObjList* l = list({t});
  long base_area = 0;
  for (uint16_t o : {uint16_t{0}, MIRROR_LEFT_RIGHT, MIRROR_UP_DOWN, uint16_t{3}}) {
    ViewSetup s;
    s.orientation = o;
    View v = make_view(s);
    draw(v, l);
    ASSERT_EQ(fills.size(), 1u) << "orientation " << o;
    long area = signed_area2(fills[0].xy);
    if (o == 0) base_area = area;
    EXPECT_NE(area, 0);
    EXPECT_EQ(area > 0, base_area > 0) << "orientation " << o;
    EXPECT_NEAR(std::labs(area), std::labs(base_area), std::labs(base_area) / 20);
    // The picture is mirrored: the triangle moves to the other side.
    bool right = o & MIRROR_LEFT_RIGHT ? false : true;
    bool above = o & MIRROR_UP_DOWN ? false : true;
    int cx = 159 + (right ? 20 : -20), cy = 99 + (above ? -10 : 10);
    EXPECT_EQ(at(cx, cy), 11) << "orientation " << o;
    EXPECT_EQ(at(318 - cx, 198 - cy), 0) << "orientation " << o;
    EXPECT_GT(count_colour(11), 1000);
  }
}

TEST_F(PixelTest, HighlightAndWireframeOutlines) {
  highlight_colour = 15;
  outline_colour = 13;
  Object* sq = make_object({{-100, -100, 500}, {100, -100, 500}, {100, 100, 500}, {-100, 100, 500}},
                           {{0, 1, 2, 3}}, {4});
  ObjList* l = list({sq});
  ViewSetup s;
  View v = make_view(s);
  highlight_object(sq);
  draw(v, l);
  EXPECT_EQ(at(159, 99), 4);
  EXPECT_EQ(at(159, 67), 15);  // the top edge, at row 99 - 100 * 159 / 500 truncated
  unhighlight_object(sq);
  v.render_flags = RENDER_WIREFRAME;
  draw(v, l);
  EXPECT_EQ(fills.size(), 0u);
  EXPECT_EQ(at(159, 99), 0);
  EXPECT_EQ(at(159, 67), 13);
}

// A conventional floating-point camera, written from the conventions
// alone: camera rotation Ry(pan) Rx(tilt) Rz(roll), view = R^T (p - eye),
// screen = centre + (x/z, -y/z) * focal length in pixels.
struct FloatCamera {
  double r[3][3];
  double eye[3];
  double fx, fy, cx, cy;
  FloatCamera(const ViewSetup& s) {
    double a = s.tilt * M_PI / 180, b = s.pan * M_PI / 180, c = s.roll * M_PI / 180;
    double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    double rz[3][3] = {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double t[3][3];
    mul(ry, rx, t);
    mul(t, rz, r);
    eye[0] = s.x;
    eye[1] = s.y;
    eye[2] = s.z;
    double hw = (s.right - s.left) / 2, hh = (s.bottom - s.top) / 2;
    (void)hh;
    double zoom = s.zoom / 65536.0;
    fx = zoom * hw;
    fy = zoom * (s.aspect / 65536.0) * hw;
    cx = (s.left + s.right) / 2;
    cy = (s.top + s.bottom) / 2;
  }
  static void mul(const double a[3][3], const double b[3][3], double o[3][3]) {
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) o[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  void project(double x, double y, double z, double* sx, double* sy) const {
    double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    double v[3];
    for (int i = 0; i < 3; i++) v[i] = r[0][i] * d[0] + r[1][i] * d[1] + r[2][i] * d[2];
    *sx = cx + v[0] / v[2] * fx;
    *sy = cy - v[1] / v[2] * fy;
  }
};

TEST_F(PixelTest, CornersAgreeWithAFloatingPointProjection) {
  struct Case {
    ViewSetup view;
  } cases[4];
  cases[0].view.pan = 0;
  cases[1].view.pan = 17.5;
  cases[1].view.tilt = -8.25;
  cases[1].view.roll = 3;
  cases[1].view.aspect = 54613;
  cases[2].view.zoom = 0x28000;
  cases[2].view.tilt = 12;
  cases[2].view.pan = -25;
  cases[2].view.x = 300;
  cases[2].view.y = -120;
  cases[2].view.z = -400;
  cases[3].view.left = 20;
  cases[3].view.right = 299;
  cases[3].view.top = 10;
  cases[3].view.bottom = 160;
  cases[3].view.roll = -30;
  cases[3].view.aspect = 54613;
  for (const Case& c : cases) {
    // Cubes turned and placed in front of the camera.
    std::vector<Object*> objects;
    FloatCamera cam(c.view);
    for (int k = 0; k < 6; k++) {
      uint16_t colours[6];
      for (int f = 0; f < 6; f++) colours[f] = static_cast<uint16_t>(16 * (k + 1) + f);
      Object* o = make_cube(0, 0, 0, 40 + 7 * k, colours);
      // Place it along the camera's axis, spread sideways.
      double fwd[3] = {cam.r[0][2], cam.r[1][2], cam.r[2][2]};
      double side[3] = {cam.r[0][0], cam.r[1][0], cam.r[2][0]};
      double up[3] = {cam.r[0][1], cam.r[1][1], cam.r[2][1]};
      double spread = 65536.0 / c.view.zoom;
      double dist = 700 + 150 * k, sx = (k % 3 - 1) * 0.25 * spread * dist;
      double sy = (k % 2 ? 0.15 : -0.15) * spread * dist;
      int32_t p[3];
      for (int i = 0; i < 3; i++)
        p[i] = static_cast<int32_t>(cam.eye[i] + fwd[i] * dist + side[i] * sx + up[i] * sy);
      Matrix m;
      standard_matrix(&m, deg(11 * k + 5), deg(37 * k - 20), deg(23 * k), p[0], p[1], p[2]);
      transform_object(o, &m);
      objects.push_back(o);
    }
    View v = make_view(c.view);
    draw(v, list(objects));
    int n = 0;
    const SortEntry* e = drawn_entries(&n);
    ASSERT_GT(n, 12);
    ASSERT_EQ(static_cast<size_t>(n), fills.size());
    int compared = 0;
    for (int k = 0; k < n; k++) {
      const Polygon* src = static_cast<const PolyRecord*>(e[k].item)->source;
      ASSERT_EQ(fills[k].xy.size(), static_cast<size_t>(2 * src->npoints)) << "a polygon was clipped";
      for (int i = 0; i < src->npoints; i++) {
        const Vertex* vx = src->points[i];
        double fxp, fyp;
        cam.project(vx->wx, vx->wy, vx->wz, &fxp, &fyp);
        // The conventional whole-pixel position is the float one cut down.
        EXPECT_LE(std::abs(fills[k].xy[2 * i] - static_cast<int>(std::floor(fxp))), 1)
            << "polygon " << k << " corner " << i << " float column " << fxp;
        EXPECT_LE(std::abs(fills[k].xy[2 * i + 1] - static_cast<int>(std::floor(fyp))), 1)
            << "polygon " << k << " corner " << i << " float row " << fyp;
        compared++;
      }
    }
    EXPECT_EQ(compared, 4 * n);
  }
}

}  // namespace
