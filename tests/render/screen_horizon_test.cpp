// Sky and ground: corner codes of tilted and rolled views, and the split
// of the window at the horizon that draw_horizon paints for each code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "screen_test_display.h"

namespace {

struct HorizonCase {
  double tilt, roll;
  int code;
};

// Views whose horizon leaves each corner combination in the sky.
const HorizonCase kHorizonCases[] = {
    {0, 0, 3},        {0, 180, 12},    {30, 0, 0},      {-30, 0, 15},   {0, -90, 5},
    {0, 90, 10},      {14, -45, 1},    {14, 45, 2},     {14, -135, 4},  {14, 135, 8},
    {-14, 45, 11},    {-14, -45, 7},   {-14, 135, 14},  {-14, -135, 13}, {-3, 10, 3},
    {3, 80, 10},
};

// True if some pixel within two pixels of (x, y) lies on the other side of
// the horizon.
bool near_horizon(const View& v, int x, int y) {
  int here = sky_at(x, y, &v);
  for (int dy = -2; dy <= 2; dy++) {
    for (int dx = -2; dx <= 2; dx++) {
      if (sky_at(x + dx, y + dy, &v) != here) return true;
    }
  }
  return false;
}

TEST(ScreenHorizon, CornerCodesAndPaintedSides) {
  REQUIRE_TEST_DISPLAY();
  const int sky = 3, ground = 136;
  sky_colour = sky;
  ground_colour = ground;
  for (const HorizonCase& c : kHorizonCases) {
    SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << " roll " << c.roll);
    View v = screen_view(0, c.tilt, c.roll);
    EXPECT_EQ(horizon_corner_code(&v), c.code);
    clear_page(1, 77);
    draw_horizon(&v, 1);
    std::vector<uint8_t> p = page_pixels_of(1);
    int wrong = 0;
    // The window ends one row above its bottom edge.
    for (int y = 0; y <= 198; y++) {
      for (int x = 0; x <= 319; x++) {
        uint8_t want = sky_at(x, y, &v) ? sky : ground;
        if (pixel_at(p, x, y) != want && !near_horizon(v, x, y)) wrong++;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The bottom row is outside the painted window.
    EXPECT_EQ(pixel_at(p, 160, 199), 77);
  }
}

TEST(ScreenHorizon, LevelHorizonSplitsAtOneRow) {
  REQUIRE_TEST_DISPLAY();
  sky_colour = 3;
  ground_colour = 136;
  for (double tilt : {0.0, 5.0, -5.0}) {
    SCOPED_TRACE(tilt);
    View v = screen_view(0, tilt, 0);
    int32_t row = horizon_y(0, &v);
    ASSERT_EQ(row, horizon_y(319, &v));
    clear_page(1, 77);
    draw_horizon(&v, 1);
    std::vector<uint8_t> p = page_pixels_of(1);
    for (int x : {0, 100, 319}) {
      EXPECT_EQ(pixel_at(p, x, row - 1), 3);
      EXPECT_EQ(pixel_at(p, x, row), 136);
      EXPECT_EQ(pixel_at(p, x, 0), 3);
      EXPECT_EQ(pixel_at(p, x, 198), 136);
    }
  }
}

TEST(ScreenHorizon, PaintsOnlyTheViewWindow) {
  REQUIRE_TEST_DISPLAY();
  sky_colour = 3;
  ground_colour = 136;
  View v = screen_view(0, 0, 30);
  v.left = 40;
  v.right = 200;
  v.top = 20;
  v.bottom = 120;
  compute_view(&v);
  clear_page(1, 77);
  draw_horizon(&v, 1);
  std::vector<uint8_t> p = page_pixels_of(1);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      bool inside = x >= 40 && x <= 200 && y >= 20 && y <= 119;
      if (!inside) {
        ASSERT_EQ(pixel_at(p, x, y), 77) << x << "," << y;
      } else {
        ASSERT_TRUE(pixel_at(p, x, y) == 3 || pixel_at(p, x, y) == 136) << x << "," << y;
      }
    }
  }
}

}  // namespace
