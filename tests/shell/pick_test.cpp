// Picking through the real redraw: pick_polygon draws a whole frame of the
// world into the headless display and gives the frontmost object under a
// screen point, with the index of the polygon hit in its current Rep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../render/screen_test_display.h"
#include "render/depth_sort.h"
#include "render/screen.h"
#include "shell/display.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "world_files/split_tree.h"
#include "world_files/plg_file.h"
#include "world_test_support.h"

namespace {

// PLG text of a cube of side 2 * half centred at (cx, cy, cz), turned by
// pan degrees about Y and then tilt degrees about X before it is moved
// there. The faces run counter-clockwise seen from outside, with the
// colours given in the order -Z, +Z, -X, +X, +Y, -Y; the face list starts
// at face first (so that the -Z face has index (6 - first) % 6).
std::string cube_plg(const char* name, double half, double cx, double cy, double cz, double pan, double tilt,
                     const std::vector<const char*>& colours, int first = 0) {
  std::string s = std::string(name) + " 8 6\n";
  const double p = pan * M_PI / 180, t = tilt * M_PI / 180;
  const int corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (const auto& c : corner) {
    double x = c[0] * half, y = c[1] * half, z = c[2] * half;
    double x1 = x * std::cos(p) + z * std::sin(p), z1 = -x * std::sin(p) + z * std::cos(p);
    double y2 = y * std::cos(t) - z1 * std::sin(t), z2 = y * std::sin(t) + z1 * std::cos(t);
    char line[80];
    std::snprintf(line, sizeof line, "%ld %ld %ld\n", std::lround(x1 + cx), std::lround(y2 + cy),
                  std::lround(z2 + cz));
    s += line;
  }
  const char* faces[6] = {"4 0 1 2 3", "4 5 4 7 6", "4 4 0 3 7", "4 1 5 6 2", "4 3 2 6 7", "4 4 5 1 0"};
  for (int i = 0; i < 6; i++) {
    int f = (first + i) % 6;
    s += std::string(colours[f]) + " " + faces[f] + "\n";
  }
  return s;
}

// The headless display with a black screen and no overlays (no text, no
// compass, no frame rate), a View at
// (0, 0, -2000) looking along +Z as the current view; restores what it
// changes.
class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_test_display()) << "vdmem.tvd could not be opened";
    saved_view_ = shell_world.current_view;
    saved_ = {horizon_on, screen_clear, screen_clear_colour, compass_on, show_fps, position_display};
    position_display = 0;
    horizon_on = 0;
    screen_clear = 1;
    screen_clear_colour = 0;
    compass_on = 0;
    show_fps = 0;
    view_ = screen_view(0, 0, 0);
    view_.position[2] = -2000;
    shell_world.current_view = &view_;
  }
  void TearDown() override {
    shell_world.current_view = saved_view_;
    horizon_on = saved_.horizon;
    screen_clear = static_cast<int16_t>(saved_.clear);
    screen_clear_colour = static_cast<int16_t>(saved_.clear_colour);
    compass_on = saved_.compass;
    show_fps = saved_.fps;
    position_display = saved_.overlay;
    clear_pick();
  }
  // A new world holding every object of the PLG texts, in order.
  std::vector<Object*> world_of(const std::vector<std::string>& plgs) {
    fresh_split_tree();
    set_load_shift(0, 0, 0);
    set_load_scale(1, 1, 1);
    std::vector<Object*> objects;
    for (const std::string& text : plgs) {
      FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
      EXPECT_NE(f, nullptr);
      if (f == nullptr) continue;
      while (Object* o = load_plg(f)) {
        file_object(world_split_root, o);
        objects.push_back(o);
      }
      std::fclose(f);
    }
    return objects;
  }
  // The picture of the current world, drawn the way the explorer draws it.
  std::vector<uint8_t> picture() {
    set_frame_overlay(draw_info_overlay);
    redraw_screen();
    return page_pixels_of(current_page);
  }

  View view_{};
  View* saved_view_ = nullptr;
  struct Saved {
    int horizon, clear, clear_colour, compass, fps, overlay;
  } saved_{};
};

const std::vector<const char*> kRed(6, "0x0CFF");
const std::vector<const char*> kBlue(6, "0x09FF");

// Along an outline the fill and the pick test may put a crossing in
// different columns: the pick test truncates the crossing column toward
// zero and counts points on an edge as inside, so it can reach up to two
// pixels past what the fill drew. Only points farther from every outline
// have one answer.
constexpr int kEdgeMargin = 2;

// True if any pixel within kEdgeMargin of (x, y) is not black.
bool near_drawn(const std::vector<uint8_t>& p, int x, int y) {
  for (int dy = -kEdgeMargin; dy <= kEdgeMargin; dy++)
    for (int dx = -kEdgeMargin; dx <= kEdgeMargin; dx++) {
      int u = x + dx, v = y + dy;
      if (u >= 0 && u < 320 && v >= 0 && v < 200 && pixel_at(p, u, v) != 0) return true;
    }
  return false;
}

// True if (x, y) and every pixel within kEdgeMargin of it have one colour
// that is not black.
bool inside_drawn(const std::vector<uint8_t>& p, int x, int y) {
  if (x < kEdgeMargin || x >= 320 - kEdgeMargin || y < kEdgeMargin || y >= 200 - kEdgeMargin) return false;
  uint8_t c = pixel_at(p, x, y);
  if (c == 0) return false;
  for (int dy = -kEdgeMargin; dy <= kEdgeMargin; dy++)
    for (int dx = -kEdgeMargin; dx <= kEdgeMargin; dx++)
      if (pixel_at(p, x + dx, y + dy) != c) return false;
  return true;
}

TEST_F(PickTest, FrontmostObjectUnderEveryPointOfThePicture) {
  // A small cube in front of a large one that reaches out to its right;
  // the large one lists its faces from the fourth, so its -Z face is
  // polygon 3.
  const std::string near_text = cube_plg("near", 100, 0, 0, 0, 0, 0, kRed);
  const std::string far_text = cube_plg("far", 200, 150, 0, 800, 0, 0, kBlue, 3);
  world_of({near_text});
  const std::vector<uint8_t> near_alone = picture();
  world_of({far_text});
  const std::vector<uint8_t> far_alone = picture();
  std::vector<Object*> both = world_of({near_text, far_text});
  ASSERT_EQ(both.size(), 2u);

  int hits[4] = {0, 0, 0, 0};  // near, far, nothing, near over far
  for (int y = 1; y < 200; y += 3) {
    for (int x = 1; x < 320; x += 3) {
      int polygon = -1, vertex = -1;
      Object* o = pick_polygon(&polygon, &vertex, static_cast<int16_t>(x), static_cast<int16_t>(y));
      EXPECT_EQ(pick_on, 0);
      if (inside_drawn(near_alone, x, y)) {
        // The near cube hides whatever is behind it.
        ASSERT_EQ(o, both[0]) << x << "," << y;
        EXPECT_EQ(polygon, 0) << x << "," << y;
        EXPECT_EQ(vertex, 0);
        hits[0]++;
        hits[3] += inside_drawn(far_alone, x, y);
      } else if (inside_drawn(far_alone, x, y) && !near_drawn(near_alone, x, y)) {
        ASSERT_EQ(o, both[1]) << x << "," << y;
        EXPECT_EQ(polygon, 3) << x << "," << y;
        EXPECT_EQ(vertex, 0);
        hits[1]++;
      } else if (!near_drawn(near_alone, x, y) && !near_drawn(far_alone, x, y)) {
        // Off both outlines (the outline's own edge may count either way).
        EXPECT_EQ(o, nullptr) << x << "," << y;
        hits[2]++;
      }
    }
  }
  // Every kind of point was met (the scene is what it is meant to be).
  EXPECT_GT(hits[0], 0);
  EXPECT_GT(hits[1], 0);
  EXPECT_GT(hits[2], 0);
  EXPECT_GT(hits[3], 0);
  // The picture left behind is the world's ordinary frame.
  EXPECT_EQ(page_pixels_of(current_page), picture());
}

TEST_F(PickTest, EachVisibleFaceGivesItsOwnPolygonIndex) {
  // A turned cube shows three faces, each in a colour of its own.
  std::vector<Object*> objects =
      world_of({cube_plg("turned", 300, 0, 0, 0, 35, 25,
                         {"0x01FF", "0x02FF", "0x03FF", "0x04FF", "0x05FF", "0x06FF"})});
  ASSERT_EQ(objects.size(), 1u);
  const std::vector<uint8_t> p = picture();
  std::map<int, std::set<int>> index_of_colour;  // pixel colour -> polygon indices picked there
  for (int y = 2; y < 200; y += 4) {
    for (int x = 2; x < 320; x += 4) {
      int polygon = -1, vertex = -1;
      Object* o = pick_polygon(&polygon, &vertex, static_cast<int16_t>(x), static_cast<int16_t>(y));
      if (!inside_drawn(p, x, y)) continue;
      uint8_t c = pixel_at(p, x, y);
      ASSERT_EQ(o, objects[0]) << x << "," << y;
      ASSERT_GE(polygon, 0);
      ASSERT_LT(polygon, 6);
      index_of_colour[c].insert(polygon);
    }
  }
  ASSERT_EQ(index_of_colour.size(), 3u) << "three faces are seen";
  std::set<int> all;
  for (const auto& [colour, indices] : index_of_colour) {
    EXPECT_EQ(indices.size(), 1u) << "colour " << colour << " is one face";
    all.insert(indices.begin(), indices.end());
  }
  EXPECT_EQ(all.size(), 3u) << "the faces have different indices";
}

TEST_F(PickTest, ObjectOfANearerAreaDrawnOverAFartherOneIsPicked) {
  // A plane across Z at 500 divides the world; the far area holds a small
  // cube at z 850..950, the near one a wall leaning away from the eye from
  // z -200 to 1000 (both windings, so one side always faces the eye). At
  // the middle of the screen the wall, at z 400, hides the cube, though
  // its far edge lies behind the cube: the far area is drawn first, the
  // wall over it.
  const std::string cube_text = cube_plg("cube", 50, 0, 0, 900, 0, 0, kBlue);
  const std::string wall_text =
      "wall 4 2\n-500 -500 -200\n500 -500 -200\n500 500 1000\n-500 500 1000\n"
      "0x0CFF 4 0 1 2 3\n0x0CFF 4 3 2 1 0\n";
  auto split_world = [&](const std::vector<std::string>& plgs) {
    std::vector<Object*> objects = world_of({});
    EXPECT_NE(add_split(&world_split_root, 0, 0, 500, 0, 0, 536870912, 1), nullptr);
    set_load_shift(0, 0, 0);
    set_load_scale(1, 1, 1);
    for (const std::string& text : plgs) {
      FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
      while (Object* o = load_plg(f)) {
        file_object(world_split_root, o);
        objects.push_back(o);
      }
      std::fclose(f);
    }
    return objects;
  };
  split_world({wall_text});
  const std::vector<uint8_t> wall_alone = picture();
  split_world({cube_text});
  const std::vector<uint8_t> cube_alone = picture();
  std::vector<Object*> both = split_world({cube_text, wall_text});
  ASSERT_EQ(both.size(), 2u);
  const std::vector<uint8_t> both_drawn = picture();
  ASSERT_TRUE(inside_drawn(cube_alone, 160, 100));
  ASSERT_TRUE(inside_drawn(wall_alone, 160, 100));
  ASSERT_EQ(pixel_at(both_drawn, 160, 100), pixel_at(wall_alone, 160, 100)) << "the wall is seen there";
  int polygon = -1, vertex = -1;
  EXPECT_EQ(pick_polygon(&polygon, &vertex, 160, 100), both[1]);
}

TEST_F(PickTest, NothingPickedInAnEmptyWorld) {
  world_of({});
  int polygon = 0, vertex = 0;
  EXPECT_EQ(pick_polygon(&polygon, &vertex, 160, 100), nullptr);
  EXPECT_EQ(pick_on, 0);
}

}  // namespace
