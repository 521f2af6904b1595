// The headless driver's polygon fill on the shapes the renderer hands it
// most: tiny triangles, fans of them, polygons that run down once and up
// once (flat runs and crossing sides included) and coordinates far off
// the page, each checked pixel by pixel against centre sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/video_driver.h"
#include "centre_sampling.h"

namespace {

class SmallFill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!current_video_driver) {
      ASSERT_NE(load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd"), nullptr);
    }
    ASSERT_TRUE(enter_graphics(0x14));
    select_output(1);
    set_draw_page(0);
  }
  static std::vector<uint8_t> filled(const std::vector<int16_t>& xy) {
    clear_page(0, 0);
    fill_polygon((int16_t)(xy.size() / 2), xy.data(), 7);
    std::vector<uint8_t> px(PAGE_BYTES);
    read_page(0, px.data());
    return px;
  }
};

TEST_F(SmallFill, ShapesCoverExactlyTheCentresInside) {
  const struct {
    const char* name;
    std::vector<int16_t> xy;
  } cases[] = {
      {"three-pixel triangle", {100, 100, 103, 100, 100, 103}},
      {"flat-bottomed sliver", {50, 40, 49, 43, 52, 43}},
      {"one row high", {10, 5, 17, 5, 12, 6}},
      {"steep and thin", {200, 10, 201, 60, 200, 61}},
      {"no area", {30, 30, 35, 35, 40, 40}},
      {"clockwise tiny", {160, 100, 163, 104, 166, 101}},
      {"on the page corners", {0, 0, 3, 0, 0, 2}},
      {"crossing the bottom right", {316, 196, 323, 199, 318, 204}},
      {"flat runs top and bottom", {10, 10, 20, 10, 30, 10, 35, 20, 25, 30, 15, 30, 5, 20}},
      {"sides crossing", {10, 50, 40, 50, 10, 80, 40, 80}},
      {"corners far off the page", {-9000, -20, 330, 100, 12000, 9000}},
      {"big coordinates, small visible part", {-8193, 10, 8192, 12, 0, 14}},
      {"seventeen columns", {100, 100, 117, 100, 117, 110}},
      {"sixteen columns at the right edge", {304, 50, 320, 50, 320, 66}},
      {"nine columns at the left edge", {0, 20, 9, 21, 0, 29}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_difference(c.xy, filled(c.xy)), "") << c.name;
}

TEST_F(SmallFill, RandomTinyTrianglesAndQuadsMatchCentreSampling) {
  std::mt19937 rng(20261222);
  for (int k = 0; k < 300; ++k) {
    int n = 3 + (int)(rng() % 2);
    int cx = (int)(rng() % 340) - 10, cy = (int)(rng() % 220) - 10, r = 1 + (int)(rng() % 7);
    std::vector<int16_t> xy;
    for (int i = 0; i < n; ++i) {
      xy.push_back((int16_t)(cx + (int)(rng() % (2 * r + 1)) - r));
      xy.push_back((int16_t)(cy + (int)(rng() % (2 * r + 1)) - r));
    }
    ASSERT_EQ(first_difference(xy, filled(xy)), "") << "polygon " << k;
  }
}

// Centre sampling under the row masks of a patterned fill: the pixel is
// drawn when the polygon owns it and its mask bit is set.
std::string first_pattern_difference(const std::vector<int16_t>& xy, uint8_t m1, uint8_t m2,
                                     const std::vector<uint8_t>& px) {
  for (int y = 0; y < PAGE_HEIGHT; ++y)
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      int inside = centre_inside(xy, x, y);
      uint8_t mask = (y & 1) ? m2 : m1;
      bool bit = (mask & (0x80 >> (x & 7))) != 0;
      if (inside >= 0 && (px[y * PAGE_WIDTH + x] == 7) != (inside == 1 && bit))
        return std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

TEST_F(SmallFill, TinyTrianglesAtThePageEdgesAndUnderPatternsMatchCentreSampling) {
  // Triangles up to 20 pixels across, placed so that their boxes cross or
  // touch every edge of the page, filled solid and with both patterns.
  std::mt19937 rng(20261225);
  const int places[][2] = {{-8, 100}, {312, 100}, {160, -8}, {160, 196}, {-6, -6}, {314, 194}, {150, 90}};
  const uint8_t masks[][2] = {{0xFF, 0xFF}, {0xFF, 0x00}, {0xAA, 0xFF}};
  for (const auto& at : places)
    for (const auto& m : masks)
      for (int k = 0; k < 40; ++k) {
        int size = 2 + (int)(rng() % 19);
        std::vector<int16_t> xy;
        for (int i = 0; i < 3; ++i) {
          xy.push_back((int16_t)(at[0] + (int)(rng() % (unsigned)size)));
          xy.push_back((int16_t)(at[1] + (int)(rng() % (unsigned)size)));
        }
        clear_page(0, 0);
        fill_pattern_polygon(3, xy.data(), 7, m[0], m[1]);
        std::vector<uint8_t> px(PAGE_BYTES);
        read_page(0, px.data());
        ASSERT_EQ(first_pattern_difference(xy, m[0], m[1], px), "")
            << "triangle " << k << " near " << at[0] << "," << at[1] << " masks " << (int)m[0] << "," << (int)m[1];
      }
}

TEST_F(SmallFill, ABatchDrawsWhatTheSameCallsOneByOneDraw) {
  // Overlapping polygons of every size in order, some patterned: the batch
  // entry must give the page the calls one at a time give, later polygons
  // over earlier ones.
  std::mt19937 rng(7);
  std::vector<std::vector<int16_t>> shapes;
  std::vector<TvdPolygon> batch;
  for (int k = 0; k < 200; ++k) {
    int n = 3 + (int)(rng() % 3), r = 1 << (rng() % 8);
    int cx = (int)(rng() % 320), cy = (int)(rng() % 200);
    std::vector<int16_t> xy;
    for (int i = 0; i < n; ++i) {
      xy.push_back((int16_t)(cx + (int)(rng() % (unsigned)(2 * r + 1)) - r));
      xy.push_back((int16_t)(cy + (int)(rng() % (unsigned)(2 * r + 1)) - r));
    }
    shapes.push_back(xy);
  }
  for (size_t k = 0; k < shapes.size(); ++k) {
    uint16_t m1 = k % 5 == 1 ? 0xFF : k % 5 == 2 ? 0xAA : 0xFF, m2 = k % 5 == 1 ? 0x00 : 0xFF;
    batch.push_back({shapes[k].data(), (int16_t)(shapes[k].size() / 2), (int16_t)(k & 0xFF), m1, m2});
  }
  clear_page(0, 0);
  for (const TvdPolygon& p : batch) fill_pattern_polygon(p.count, p.xy, p.colour, p.mask1, p.mask2);
  std::vector<uint8_t> one_by_one(PAGE_BYTES), batched(PAGE_BYTES);
  read_page(0, one_by_one.data());
  clear_page(0, 0);
  fill_polygons((int32_t)batch.size(), batch.data());
  read_page(0, batched.data());
  EXPECT_TRUE(one_by_one == batched);
  // A driver table of the first size, without the batch entry, gets the
  // same polygons one call at a time.
  const TvdVideoDriver* real = current_video_driver->table;
  TvdVideoDriver old = *real;
  old.header.size = (uint32_t)TVD_VIDEO_BASE_SIZE;
  current_video_driver->table = &old;
  clear_page(0, 0);
  fill_polygons((int32_t)batch.size(), batch.data());
  read_page(0, batched.data());
  current_video_driver->table = real;
  EXPECT_TRUE(one_by_one == batched);
}

TEST_F(SmallFill, FanOfTinyTrianglesTilesItsOutline) {
  // Eight triangles around a centre, as the renderer draws a small disc.
  const int16_t ring[8][2] = {{104, 100}, {103, 103}, {100, 104}, {97, 103}, {96, 100}, {97, 97}, {100, 96}, {103, 97}};
  std::vector<int> hits(PAGE_BYTES, 0);
  for (int i = 0; i < 8; ++i) {
    const int16_t* a = ring[i];
    const int16_t* b = ring[(i + 1) % 8];
    std::vector<uint8_t> px = filled({100, 100, a[0], a[1], b[0], b[1]});
    for (int p = 0; p < PAGE_BYTES; ++p) hits[p] += px[p] == 7;
  }
  std::vector<int16_t> outline;
  for (const auto& v : ring) outline.insert(outline.end(), {v[0], v[1]});
  std::vector<uint8_t> whole = filled(outline);
  for (int p = 0; p < PAGE_BYTES; ++p) {
    ASSERT_LE(hits[p], 1) << "overlap at " << p % PAGE_WIDTH << "," << p / PAGE_WIDTH;
    ASSERT_EQ(hits[p] == 1, whole[p] == 7) << "gap at " << p % PAGE_WIDTH << "," << p / PAGE_WIDTH;
  }
}

}  // namespace
