// Drawing through the split tree into the headless driver: the far side of
// each plane first, and picking the front-most polygon through the tree.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/renderer.h"
#include "render/screen_polygon.h"
#include "render/split_render.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "world_files/split_tree.h"
#include "render_scene.h"
#include "spy_driver.h"

namespace {

class SplitRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_fill_spy()) << "vdmem.tvd not found in " TALUMEN_BIN_DIR;
    saved_root = split_root;
    init_split_tree(&root);
  }
  void TearDown() override {
    free_split_tree(&root);
    split_root = saved_root;
    for (Object* o : objects) free_object(o);
    clear_pick();
  }
  // A View at (x, 0, 0) looking along +Z.
  View view_at(int32_t x) { return make_view({.x = x}); }
  // An Object of square polygons facing -Z, one per centre, each of side
  // 2 * half and an absolute colour.
  Object* squares(const std::vector<std::array<int32_t, 3>>& centres, int32_t half,
                  const std::vector<uint16_t>& colours) {
    int n = static_cast<int>(centres.size());
    Object* o = new_object(4 * n, n);
    for (const auto& c : centres) {
      add_vertex(o, c[0] - half, c[1] - half, c[2]);
      add_vertex(o, c[0] + half, c[1] - half, c[2]);
      add_vertex(o, c[0] + half, c[1] + half, c[2]);
      add_vertex(o, c[0] - half, c[1] + half, c[2]);
    }
    for (int i = 0; i < n; i++) {
      Polygon* p = add_polygon(o, colours[i], 4);
      for (int k = 0; k < 4; k++) add_point(o, p, 4 * i + k);
    }
    compute_object_geometry(o);
    objects.push_back(o);
    return o;
  }

  Split* root = nullptr;
  Split** saved_root = nullptr;
  std::vector<Object*> objects;
};

TEST_F(SplitRenderTest, FarSideIsDrawnFirst) {
  Split* s = add_split(&root, 0, 0, 0, 1, 0, 0, 1);
  ASSERT_NE(nullptr, s);
  file_object(root, squares({{-100, 0, 500}}, 20, {SURFACE_ABSOLUTE | 1}));
  file_object(root, squares({{100, 0, 500}}, 20, {SURFACE_ABSOLUTE | 2}));
  add_to_split(s, squares({{0, 40, 800}}, 20, {SURFACE_ABSOLUTE | 3}));
  struct Case {
    int32_t eye_x;
    std::vector<int16_t> order;
  };
  const Case cases[] = {
      {-100, {2, 3, 1}},  // on the negative side: the non-negative side is far
      {100, {1, 3, 2}},
      {0, {1, 3, 2}},     // on the plane: the negative side first
  };
  for (const Case& c : cases) {
    View v = view_at(c.eye_x);
    load_view(&v);
    fills.clear();
    render_split_tree(root, &v);
    EXPECT_EQ(c.order, fill_colours()) << c.eye_x;
  }
  fills.clear();
  render_split_tree(nullptr, nullptr);
  EXPECT_TRUE(fills.empty());
}

TEST_F(SplitRenderTest, VisibleFromAreasAreDrawnBeforeTheArea) {
  ASSERT_NE(nullptr, add_split(&root, 0, 0, 0, 1, 0, 0, 1));
  file_object(root, squares({{-100, 0, 500}}, 20, {SURFACE_ABSOLUTE | 1}));
  file_object(root, squares({{100, 0, 500}}, 20, {SURFACE_ABSOLUTE | 2}));
  file_object(root, squares({{200, 0, 600}}, 20, {SURFACE_ABSOLUTE | 4}));
  Area* west = find_area(root, -100, 0, 0);
  Area* east = find_area(root, 100, 0, 0);
  Area* beyond = find_area(root, INT32_MAX, 0, 0);
  add_to_area(beyond, squares({{0, -50, 700}}, 20, {SURFACE_ABSOLUTE | 5}));
  ASSERT_EQ(0, add_visible_area(west, beyond));
  ASSERT_EQ(0, add_visible_area(west, east));
  View v = view_at(0);
  load_view(&v);
  fills.clear();
  render_area(west);
  // east (two squares, sorted far to near), then beyond, then west itself.
  EXPECT_EQ((std::vector<int16_t>{4, 2, 5, 1}), fill_colours());
}

TEST_F(SplitRenderTest, PickFindsTheFrontmostPolygonThroughTheTree) {
  ASSERT_NE(nullptr, add_split(&root, 0, 0, 0, 1, 0, 0, 1));
  // Far: one large square in the non-negative area. Near: two small
  // squares in the negative area, the second one straight ahead.
  Object* far = squares({{50, 0, 1000}}, 400, {SURFACE_ABSOLUTE | 1});
  Object* near = squares({{-100, 60, 300}, {-100, 0, 300}}, 20,
                         {SURFACE_ABSOLUTE | 2, SURFACE_ABSOLUTE | 3});
  file_object(root, far);
  file_object(root, near);
  View v = view_at(-100);
  struct Case {
    int16_t x, y;
    Object* expected;
    int index;
  };
  const Case cases[] = {
      {160, 100, near, 1},
      {200, 100, far, 0},
      {5, 5, nullptr, -1},
  };
  for (const Case& c : cases) {
    begin_pick(c.x, c.y);
    load_view(&v);
    render_split_tree(root, &v);
    int index = -1, second = -1;
    EXPECT_EQ(c.expected, end_pick(&index, &second)) << c.x << "," << c.y;
    EXPECT_EQ(c.index, index) << c.x << "," << c.y;
    EXPECT_EQ(c.expected != nullptr ? 0 : -1, second);
    EXPECT_EQ(0, pick_flag);
  }
}

TEST_F(SplitRenderTest, EndPickWithoutAHitLeavesTheOutputsAlone) {
  begin_pick(10, 20);
  EXPECT_EQ(1, pick_flag);
  int index = 77, second = 88;
  EXPECT_EQ(nullptr, end_pick(&index, &second));
  EXPECT_EQ(77, index);
  EXPECT_EQ(88, second);
  EXPECT_EQ(0, pick_flag);
}

}  // namespace
