// The headless driver's polygon fill in each of its builds (the one this
// machine runs best, and the same driver held to the AVX2 build and to the
// build for any machine) against an exact scan of the pixel rule in
// 64-bit integers: tiny, thin, degenerate, clipped and far-off triangles,
// polygons with crossing sides, solid and patterned, one call at a time
// and in batches, on the page of mode 0x14 and on the larger page of a
// sharp mode (the polygons made as much larger, the pattern too). Every
// pixel of every page must match, ties included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/video_driver.h"

namespace {

constexpr uint8_t BACKGROUND = 3;
constexpr uint8_t FILL = 7;

// Ceiling of n / d for d > 0.
int64_t ceil_div(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

// Draws the polygon on page px by the rule: on row y every edge with one
// end above the row's centre y + 1/2 and one below crosses it, the first
// pixel whose centre lies at or right of the crossing being ceil(N / D)
// for N = (2 (y - ya) + 1)(xb - xa) + (2 xa - 1)(yb - ya), D = 2 (yb - ya)
// (ya < yb); the pixels from the first crossing up to the second, the third
// up to the fourth, ... are inside; even rows take mask1, odd ones mask2.
// On the page of a sharp mode of scale k the rows y / k and the bits of
// the columns x / k take the masks.
void reference_fill(std::vector<uint8_t>& px, const std::vector<int16_t>& xy, uint8_t colour, uint8_t mask1,
                    uint8_t mask2) {
  int n = (int)xy.size() / 2;
  if (n < 3) return;
  const int width = page_width(), height = page_height(), k = screen_scale();
  // Only rows between the highest and the lowest corner can be crossed.
  int top = xy[1], bottom = xy[1];
  for (int i = 1; i < n; ++i) top = std::min<int>(top, xy[2 * i + 1]), bottom = std::max<int>(bottom, xy[2 * i + 1]);
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
    std::vector<int64_t> cross;
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      int64_t xa = xy[2 * i], ya = xy[2 * i + 1], xb = xy[2 * j], yb = xy[2 * j + 1];
      if (ya == yb) continue;
      if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
      }
      if (y < ya || y >= yb) continue;
      cross.push_back(ceil_div((2 * (y - ya) + 1) * (xb - xa) + (2 * xa - 1) * (yb - ya), 2 * (yb - ya)));
    }
    std::sort(cross.begin(), cross.end());
    uint8_t mask = ((y / k) & 1) ? mask2 : mask1;
    for (size_t i = 0; i + 1 < cross.size(); i += 2) {
      int64_t a = std::max<int64_t>(cross[i], 0), b = std::min<int64_t>(cross[i + 1], width);
      for (int64_t x = a; x < b; ++x)
        if (mask & (0x80 >> ((x / k) & 7))) px[y * width + x] = colour;
    }
  }
}

struct Polygon {
  std::vector<int16_t> xy;
  uint8_t mask1 = 0xFF, mask2 = 0xFF;
};

int16_t clamp16(int v) { return (int16_t)std::max(-32768, std::min(32767, v)); }

// The table: hand-picked shapes and random ones of every size from one
// pixel to far past the page, many with corners on a small grid so that
// pixel centres fall exactly on edges. For a page k times as large each
// is made k times as large and moved by a few pixels, so that it meets
// that page's edges as it met the screen's.
std::vector<Polygon> screen_polygons();
std::vector<Polygon> polygons() {
  std::vector<Polygon> out = screen_polygons();
  const int k = screen_scale();
  if (k == 1) return out;
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = 0; j < out[i].xy.size(); ++j)
      out[i].xy[j] = clamp16(out[i].xy[j] * k + (int)((i + j) % (size_t)k) - (int)(i % 2));
  return out;
}

std::vector<Polygon> screen_polygons() {
  std::vector<Polygon> out;
  const std::vector<std::vector<int16_t>> fixed = {
      {100, 100, 103, 100, 100, 103},                   // three pixels
      {100, 100, 110, 100, 100, 110},                   // fifty pixels
      {0, 0, 320, 0, 0, 200},                           // half the page
      {0, 0, 320, 0, 320, 200, 0, 200},                 // the whole page
      {-32768, -32768, 32767, -32768, 0, 32767},        // beyond every edge
      {30, 30, 35, 35, 40, 40},                         // no area
      {50, 50, 50, 50, 58, 53},                         // two corners the same
      {7, 7, 7, 7, 7, 7},                               // one point
      {10, 10, 20, 10, 15, 10},                         // along a row
      {60, 10, 60, 30, 60, 20},                         // along a column
      {312, 10, 320, 10, 320, 18},                      // the last eight columns
      {304, 30, 320, 30, 304, 46},                      // the last sixteen columns
      {305, 30, 321, 30, 305, 46},                      // sixteen columns past the edge
      {-8, 60, 8, 60, -8, 76},                          // half off the left edge
      {150, -10, 160, -10, 150, 3},                     // off the top
      {150, 195, 160, 195, 150, 207},                   // off the bottom, odd rows
      {150, 196, 160, 196, 150, 207},                   // off the bottom, even rows
      {150, 199, 152, 199, 150, 201},                   // one row on the page
      {150, -3, 160, -3, 150, 3},                       // off the top, odd rows
      {150, 0, 160, 0, 150, 5},                         // from the top row, odd rows
      {20, 0, 28, 0, 20, 1},                            // one row at the top
      {305, 136, 320, 136, 305, 200},                   // 15 columns, 64 rows, to the last pixel
      {311, 193, 320, 199, 313, 200},                   // 16 columns from here pass the page's end
      {0, 195, 16, 200, 0, 200},                        // 16 columns at the bottom left, odd rows
      {318, 197, 320, 200, 317, 199},                   // a 3 x 3 box at the last pixel
      {320, 10, 320, 15, 320, 12},                      // no width, on the page's right edge
      {100, 200, 105, 200, 103, 200},                   // no height, on the page's bottom edge
      {320, 200, 320, 200, 320, 200},                   // one point at the page's far corner
      {313, 196, 315, 197, 319, 199},                   // no area, a box of 6 x 3 at the last pixel
      {0, 193, 0, 200, 0, 196},                         // no width, on the left edge at the bottom
      {150, 195, 156, 195, 150, 200},                   // a 6 x 5 box on the last rows
      {100, 193, 107, 200, 101, 196},                   // a 7 x 7 box to the last row
      {288, 80, 320, 80, 288, 90},                      // the last 32 columns
      {287, 80, 320, 81, 290, 90},                      // 33 columns
      {-16, 100, 16, 100, -16, 110},                    // 32 columns across the left edge
      {20, 120, 52, 184, 30, 130},                      // 32 columns, 64 rows
      {200, 10, 201, 74, 200, 75},                      // 65 rows, one column
      {200, 10, 216, 74, 200, 74},                      // 64 rows, 16 columns
      {210, 10, 227, 74, 210, 74},                      // 64 rows, 17 columns
      {10, 50, 40, 50, 10, 80, 40, 80},                 // sides crossing
      {100, 20, 180, 100, 100, 180, 130, 100},          // concave
      {10, 10, 20, 10, 30, 10, 35, 20, 25, 30, 15, 30, 5, 20},
      {-9000, -20, 330, 100, 12000, 9000},
      {10, -8000, 300, 100, 20, 8000},                  // on the columns, far above and below
      {0, -8191, 320, 8191, 160, 0},
      {-8193, 10, 8192, 12, 0, 14},
  };
  for (const auto& xy : fixed) out.push_back({xy});
  std::mt19937 rng(20270101);
  auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
  const int sizes[] = {1, 2, 3, 4, 6, 8, 9, 12, 16, 17, 24, 40, 70, 200, 400, 40000};
  for (int k = 0; k < 3000; ++k) {
    int corners = k % 5 == 4 ? pick(4, 7) : 3;
    int w = sizes[rng() % 16], h = sizes[rng() % 16];
    if (k % 3 == 0) h = std::min(h, 70);
    int cx = pick(-20, 340), cy = pick(-20, 220);
    if (k % 37 == 0) cx = pick(-32000, 32000), cy = pick(-32000, 32000);
    Polygon p;
    for (int i = 0; i < corners; ++i) {
      p.xy.push_back(clamp16(cx + pick(0, w)));
      p.xy.push_back(clamp16(cy + pick(0, h)));
    }
    if (k % 11 == 0) p.xy[2] = p.xy[0];  // a corner below another
    if (k % 13 == 0) p.xy[5] = p.xy[3];  // a flat edge
    if (k % 7 == 1) p.mask1 = 0xFF, p.mask2 = 0x00;
    if (k % 7 == 2) p.mask1 = 0xAA, p.mask2 = 0xFF;
    if (k % 7 == 3) p.mask1 = (uint8_t)rng(), p.mask2 = (uint8_t)rng();
    out.push_back(p);
  }
  return out;
}

int page_bytes() { return page_width() * page_height(); }

std::vector<uint8_t> page(int p) {
  std::vector<uint8_t> px((size_t)page_bytes());
  read_whole_page((int16_t)p, px.data());
  return px;
}

// The first pixel where the pages differ, as "x,y", or "".
std::string first_difference(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
  for (int i = 0; i < page_bytes(); ++i)
    if (want[i] != got[i]) return std::to_string(i % page_width()) + "," + std::to_string(i / page_width());
  return "";
}

std::string describe(const Polygon& p) {
  std::string s;
  for (int16_t v : p.xy) s += std::to_string(v) + " ";
  return s + "masks " + std::to_string(p.mask1) + "," + std::to_string(p.mask2);
}

// A driver file and the mode it is tried in.
struct Build {
  const char* driver;
  int mode;
};

class FillBuilds : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    ASSERT_NE(load_video_driver((std::string(TALUMEN_BIN_DIR "/") + GetParam().driver).c_str()), nullptr);
    ASSERT_TRUE(enter_graphics((int16_t)GetParam().mode));
    select_output(1);
  }
  // Later tests of this program expect the plain driver.
  void TearDown() override { load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd"); }
};

TEST_P(FillBuilds, EachPolygonFillsThePixelsOfTheRuleAndNothingElse) {
  // Drawn on page 1 between pages 0 and 2, so that a write past either
  // end of the page shows on a neighbour.
  for (int p = 0; p < 4; ++p) clear_page((int16_t)p, 5);
  set_draw_page(1);
  for (const Polygon& p : polygons()) {
    clear_page(1, BACKGROUND);
    std::vector<uint8_t> want((size_t)page_bytes(), BACKGROUND);
    reference_fill(want, p.xy, FILL, p.mask1, p.mask2);
    if (p.mask1 == 0xFF && p.mask2 == 0xFF)
      page_fill_polygon((int16_t)(p.xy.size() / 2), p.xy.data(), FILL);
    else
      page_fill_pattern_polygon((int16_t)(p.xy.size() / 2), p.xy.data(), FILL, p.mask1, p.mask2);
    ASSERT_EQ(first_difference(want, page(1)), "") << describe(p);
  }
  std::vector<uint8_t> untouched((size_t)page_bytes(), 5);
  for (int p : {0, 2, 3}) EXPECT_EQ(first_difference(untouched, page(p)), "") << "page " << p;
  select_output(2);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(first_difference(std::vector<uint8_t>((size_t)page_bytes(), 0), page(p)), "");
  select_output(1);
}

TEST_P(FillBuilds, EveryTriangleOfABoxOfThreeByThreePixelsFillsThePixelsOfTheRule) {
  // Every order of corners on a 4 x 4 grid of points, at places where the
  // box lies well inside the page, just fits at its right or bottom edge,
  // just does not fit, or crosses the left or top edge.
  const int w = page_width(), h = page_height();
  const int places[][2] = {{100, 100}, {w - 4, h - 3}, {w - 3, 50}, {50, h - 2}, {-1, 10}, {10, -1}, {w - 1, h - 1}};
  set_draw_page(0);
  std::vector<uint8_t> want((size_t)page_bytes()), got((size_t)page_bytes());
  for (const auto& at : places)
    for (int key = 0; key < 4096; ++key) {
      std::vector<int16_t> xy;
      for (int i = 0; i < 3; ++i) {
        xy.push_back((int16_t)(at[0] + ((key >> (4 * i)) & 3)));
        xy.push_back((int16_t)(at[1] + ((key >> (4 * i + 2)) & 3)));
      }
      clear_page(0, BACKGROUND);
      page_fill_polygon(3, xy.data(), FILL);
      read_whole_page(0, got.data());
      std::fill(want.begin(), want.end(), BACKGROUND);
      reference_fill(want, xy, FILL, 0xFF, 0xFF);
      if (want != got) FAIL() << describe({xy}) << " differs at " << first_difference(want, got);
    }
}

TEST_P(FillBuilds, ABatchFillsThePixelsOfTheRuleInOrder) {
  // All the polygons over each other in one batch, each in a colour of its
  // own: the later ones must cover the earlier ones exactly as the rule
  // drawn in order does.
  std::vector<Polygon> table = polygons();
  std::vector<TvdPolygon> batch;
  std::vector<uint8_t> want((size_t)page_bytes(), BACKGROUND);
  for (size_t k = 0; k < table.size(); ++k) {
    const Polygon& p = table[k];
    uint8_t colour = (uint8_t)(1 + k % 250);
    batch.push_back({p.xy.data(), (int16_t)(p.xy.size() / 2), colour, p.mask1, p.mask2});
    reference_fill(want, p.xy, colour, p.mask1, p.mask2);
  }
  set_draw_page(2);
  clear_page(2, BACKGROUND);
  fill_polygons((int32_t)batch.size(), batch.data());
  EXPECT_EQ(first_difference(want, page(2)), "");
}

// The fills of the small polygons a mesh hands over, in every build and on
// the page of every mode: each round lays polygons of up to 36 pixels
// each way side by side in cells of 40 x 40 pixels over the whole page,
// one colour a cell, those of the cells at the page's sides pushed out
// across its edges, solid and patterned, triangles and polygons of 4 to 7
// corners. Filled one call at a time on one page and in one batch on
// another, both must match the rule everywhere: a pixel written outside
// its polygon lands in a neighbour's cell or on the next page.
class SmallPolygonBuilds : public FillBuilds {};

struct CellPolygon {
  Polygon shape;
  uint8_t colour;
};

std::vector<CellPolygon> cell_round(std::mt19937& rng) {
  constexpr int CELL = 40;
  const int columns = page_width() / CELL, rows = page_height() / CELL;
  auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
  const int sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 36};
  std::vector<CellPolygon> out;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      int w = sizes[rng() % 17], h = sizes[rng() % 17];
      int x0 = c * CELL + 2 + pick(0, 36 - w), y0 = r * CELL + 2 + pick(0, 36 - h);
      // At the page's sides pushed across the edge, or up to it.
      if (c == 0) x0 -= pick(0, w + 4);
      if (c == columns - 1) x0 = rng() % 2 ? x0 + pick(0, w + 4) : page_width() - w - pick(0, 4);
      if (r == 0) y0 -= pick(0, h + 4);
      if (r == rows - 1) y0 = rng() % 2 ? y0 + pick(0, h + 4) : page_height() - h - pick(0, 4);
      int roll = pick(0, 9);
      int corners = roll < 7 ? 3 : pick(4, 7);
      CellPolygon p;
      for (int i = 0; i < corners; ++i) {
        p.shape.xy.push_back((int16_t)(x0 + pick(0, w)));
        p.shape.xy.push_back((int16_t)(y0 + pick(0, h)));
      }
      if (roll == 6) p.shape.mask1 = (uint8_t)rng(), p.shape.mask2 = (uint8_t)rng();
      p.colour = (uint8_t)(10 + (r * columns + c) % 240);
      out.push_back(p);
    }
  return out;
}

TEST_P(SmallPolygonBuilds, SmallPolygonsSideBySideFillThePixelsOfTheRule) {
  std::mt19937 rng(20270104u + (unsigned)GetParam().mode);
  const int cells = (page_width() / 40) * (page_height() / 40);
  const int rounds = std::max(2, 4000 / cells);
  std::vector<uint8_t> untouched((size_t)page_bytes(), 5);
  for (int round = 0; round < rounds; ++round) {
    std::vector<CellPolygon> table = cell_round(rng);
    std::vector<uint8_t> want((size_t)page_bytes(), BACKGROUND);
    std::vector<TvdPolygon> batch;
    for (const CellPolygon& p : table) {
      reference_fill(want, p.shape.xy, p.colour, p.shape.mask1, p.shape.mask2);
      batch.push_back({p.shape.xy.data(), (int16_t)(p.shape.xy.size() / 2), p.colour, p.shape.mask1, p.shape.mask2});
    }
    for (int q = 0; q < 4; ++q) clear_page((int16_t)q, 5);
    clear_page(1, BACKGROUND);
    set_draw_page(1);
    for (const CellPolygon& p : table) {
      int16_t n = (int16_t)(p.shape.xy.size() / 2);
      if (p.shape.mask1 == 0xFF && p.shape.mask2 == 0xFF)
        page_fill_polygon(n, p.shape.xy.data(), p.colour);
      else
        page_fill_pattern_polygon(n, p.shape.xy.data(), p.colour, p.shape.mask1, p.shape.mask2);
    }
    std::string at = first_difference(want, page(1));
    if (!at.empty()) {
      // Name the polygon of the cell the first wrong pixel lies in.
      int x = std::stoi(at), y = std::stoi(at.substr(at.find(',') + 1));
      int c = std::min(x / 40, page_width() / 40 - 1), r = std::min(y / 40, page_height() / 40 - 1);
      FAIL() << "one at a time, round " << round << ", at " << at << ": "
             << describe(table[(size_t)(r * (page_width() / 40) + c)].shape);
    }
    EXPECT_EQ(first_difference(untouched, page(0)), "");
    EXPECT_EQ(first_difference(untouched, page(2)), "");
    clear_page(2, BACKGROUND);
    set_draw_page(2);
    fill_polygons((int32_t)batch.size(), batch.data());
    ASSERT_EQ(first_difference(want, page(2)), "") << "in a batch, round " << round;
    EXPECT_EQ(first_difference(want, page(1)), "");
    EXPECT_EQ(first_difference(untouched, page(3)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, SmallPolygonBuilds,
                         ::testing::Values(Build{"vdmem.tvd", 0x14}, Build{"vdmem_fill1.tvd", 0x14},
                                           Build{"vdmem_fill0.tvd", 0x14}, Build{"vdmem.tvd", 0x114},
                                           Build{"vdmem_fill1.tvd", 0x114}, Build{"vdmem_fill0.tvd", 0x114},
                                           Build{"vdmem.tvd", 0x214}, Build{"vdmem_fill1.tvd", 0x214},
                                           Build{"vdmem_fill0.tvd", 0x214}, Build{"vdmem.tvd", 0x314},
                                           Build{"vdmem_fill1.tvd", 0x314}, Build{"vdmem_fill0.tvd", 0x314},
                                           Build{"vdmem.tvd", 0x414}, Build{"vdmem_fill1.tvd", 0x414},
                                           Build{"vdmem_fill0.tvd", 0x414}, Build{"vdmem.tvd", 0x514},
                                           Build{"vdmem_fill1.tvd", 0x514}, Build{"vdmem_fill0.tvd", 0x514}),
                         [](const ::testing::TestParamInfo<Build>& param) {
                           std::string name = param.param.driver;
                           name = name.substr(0, name.find('.'));
                           return name + "_scale" + std::to_string((param.param.mode >> 8) + 1);
                         });

INSTANTIATE_TEST_SUITE_P(Builds, FillBuilds,
                         ::testing::Values(Build{"vdmem.tvd", 0x14}, Build{"vdmem_fill1.tvd", 0x14},
                                           Build{"vdmem_fill0.tvd", 0x14}, Build{"vdmem.tvd", 0x114},
                                           Build{"vdmem_fill1.tvd", 0x114}, Build{"vdmem_fill0.tvd", 0x114}),
                         [](const ::testing::TestParamInfo<Build>& param) {
                           std::string name = param.param.driver;
                           name = name.substr(0, name.find('.'));
                           return param.param.mode == 0x14 ? name : name + "_sharp2";
                         });

}  // namespace
