// The batch of filled polygons handed to the driver: gathered, they draw
// the same page as drawn one by one, across batches that fill by their
// polygon count and by their point count, with highlighted and patterned
// colours and points kept by the caller mixed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/screen_polygon.h"
#include "render/video_driver.h"
#include "spy_driver.h"

namespace {

// A polygon of n corners around (x, y), overlapping its neighbours.
std::vector<int16_t> outline(int k, int n) {
  std::vector<int16_t> xy;
  int cx = (k * 37) % 300 + 10, cy = (k * 23) % 180 + 10;
  for (int i = 0; i < n; i++) {
    static const int dx[6] = {0, 9, 12, 7, -3, -6}, dy[6] = {-8, -5, 3, 9, 8, 1};
    xy.push_back(static_cast<int16_t>(cx + dx[i % 6] * (1 + k % 3)));
    xy.push_back(static_cast<int16_t>(cy + dy[i % 6] * (1 + k % 3)));
  }
  return xy;
}

uint16_t colour_of(int k) {
  uint16_t c = static_cast<uint16_t>(k % 200 + 20);
  if (k % 17 == 0) c |= 0x2000;  // patterned
  if (k % 29 == 0) c |= 0x3000;  // patterned the other way
  if (k % 401 == 0) c |= HIGHLIGHT;  // drawn after what was gathered before it
  return c;
}

std::vector<uint8_t> page_now() {
  std::vector<uint8_t> page(PAGE_BYTES);
  read_page(0, page.data());
  return page;
}

TEST(PolygonBatch, GatheredPolygonsDrawAsOneByOne) {
  ASSERT_TRUE(install_fill_spy()) << "vdmem.tvd not found in " TALUMEN_BIN_DIR;
  set_draw_page(0);
  // 1,500 polygons: the first half of 20 to 30 corners, whose batches
  // fill by their 4,096 points, the second of 3 to 6, whose batches fill
  // by their 256 polygons; every fifth keeps its own points
  // (batch_polygon_ref, the batch's count held here meanwhile).
  const int count = 1500;
  std::vector<std::vector<int16_t>> polys;
  for (int k = 0; k < count; k++) polys.push_back(outline(k, k < count / 2 ? 20 + k % 11 : 3 + k % 4));
  int most_points = 0, most_polygons = 0;

  clear_page(0, 0);
  for (int k = 0; k < count; k++) {
    const std::vector<int16_t>& xy = polys[k];
    draw_screen_polygon(static_cast<int>(xy.size() / 2), xy.data(), colour_of(k), 0);
  }
  std::vector<uint8_t> one_by_one = page_now();

  clear_page(0, 0);
  begin_polygon_batch();
  ASSERT_TRUE(plain_batch_open());
  for (int k = 0; k < count; k++) {
    const std::vector<int16_t>& xy = polys[k];
    int n = static_cast<int>(xy.size() / 2);
    if (k % 5 == 0) {
      int batched = polygon_batch.count;
      bool taken = batch_polygon_ref(batched, n, colour_of(k), xy.data());
      polygon_batch.count = batched;
      if (taken) continue;
    }
    draw_screen_polygon(n, xy.data(), colour_of(k), 0);
    most_points = std::max(most_points, polygon_batch.points);
    most_polygons = std::max(most_polygons, polygon_batch.count);
  }
  end_polygon_batch();
  // Both limits were reached.
  EXPECT_GT(most_points, BATCH_POINTS - 31);
  EXPECT_EQ(most_polygons, BATCH_POLYGONS);
  std::vector<uint8_t> batched = page_now();

  int differing = 0;
  for (size_t i = 0; i < batched.size(); i++) differing += batched[i] != one_by_one[i];
  EXPECT_EQ(differing, 0);
  EXPECT_GT(std::count_if(batched.begin(), batched.end(), [](uint8_t p) { return p != 0; }), 10000);
}

}  // namespace
