// The drawing of a sorted list hands the driver the same polygons in the
// same batches whether its plain fills are made four at a time from the
// sorted entries or one at a time: the same points, colours, fill masks
// and batch lengths, the same lone fills between them, and the same page,
// for lists with highlights, patterned fills, points and lines among the
// plain fills and more polygons than one batch holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/colour_word.h"
#include "render/depth_sort.h"
#include "render/draw_loop.h"
#include "render/processor.h"
#include "render/video_driver.h"
#include "render_scene.h"
#include "spy_driver.h"

namespace {

// What reached the driver, call by call: a batch gives its length and
// then each polygon's count, colour, masks and points; a lone fill gives
// its points and colour.
std::vector<std::string> driver_calls;

void log_batch(int32_t count, const TvdPolygon* polygons) {
  driver_calls.push_back("batch of " + std::to_string(count));
  for (int32_t i = 0; i < count; i++) {
    const TvdPolygon& p = polygons[i];
    std::string s = std::to_string(p.count) + " colour " + std::to_string(p.colour) + " masks " +
                    std::to_string(p.mask1) + "," + std::to_string(p.mask2) + ":";
    for (int k = 0; k < 2 * p.count; k++) s += " " + std::to_string(p.xy[k]);
    driver_calls.push_back(s);
  }
  real_fill_table->fill_polygons(count, polygons);
}

void log_fill(int16_t count, const int16_t* xy, int16_t colour) {
  std::string s = "lone " + std::to_string(count) + " colour " + std::to_string(colour) + ":";
  for (int k = 0; k < 2 * count; k++) s += " " + std::to_string(xy[k]);
  driver_calls.push_back(s);
  real_fill_table->fill_polygon(count, xy, colour);
}

// A grid of w x h cells of side s in the plane z = cz, facing the eye,
// every third cell split into two triangles, the cells' colours taken in
// turn from `colours`.
Object* make_grid(int w, int h, int32_t s, int32_t cz, const std::vector<uint16_t>& colours) {
  std::vector<std::array<int32_t, 3>> verts;
  for (int j = 0; j <= h; j++)
    for (int i = 0; i <= w; i++) verts.push_back({(i - w / 2) * s, (j - h / 2) * s, cz + ((i + 2 * j) % 5) * 30});
  std::vector<std::vector<int>> polys;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const int a = j * (w + 1) + i, b = a + 1, c = a + w + 1, d = c + 1;
      if ((i + j) % 3 == 0) {
        polys.push_back({a, b, d});
        polys.push_back({a, d, c});
      } else {
        polys.push_back({a, b, d, c});
      }
    }
  return make_object(verts, polys, colours);
}

struct Case {
  const char* name;
  std::function<std::vector<Object*>()> objects;
};

// Cosine-lit colour words of every hue.
std::vector<uint16_t> lit_colours() {
  std::vector<uint16_t> c;
  for (int k = 0; k < 15; k++) c.push_back(static_cast<uint16_t>(SURFACE_COSINE | (k + 1) << 8 | 0xC0));
  return c;
}

std::vector<Case> cases() {
  return {
      {"plain fills only, more than a batch holds",
       [] { return std::vector<Object*>{make_grid(34, 22, 9, 400, lit_colours())}; }},
      {"highlighted polygons among plain fills",
       [] {
         std::vector<uint16_t> c = lit_colours();
         c[4] |= HIGHLIGHT;
         c[11] |= HIGHLIGHT;
         return std::vector<Object*>{make_grid(30, 20, 10, 400, c)};
       }},
      {"patterned fills of metal and glass among plain fills",
       [] {
         std::vector<uint16_t> c = lit_colours();
         c[2] = static_cast<uint16_t>(SURFACE_METAL | 0x580);
         c[7] = static_cast<uint16_t>(SURFACE_GLASS | 0x9A0);
         return std::vector<Object*>{make_grid(28, 18, 11, 400, c)};
       }},
      {"points, lines and a polygon of 18 corners before a grid",
       [] {
         std::vector<std::array<int32_t, 3>> v;
         std::vector<int> ring;
         for (int i = 0; i < 18; i++) {
           const double a = 2 * M_PI * i / 18;
           v.push_back({static_cast<int32_t>(90 * std::cos(a)), static_cast<int32_t>(90 * std::sin(a)), 0});
           ring.push_back(i);
         }
         Object* shapes = make_object(v, {{0}, {3, 9}, ring, {5}, {12, 20}, {1, 7, 15}}, {0x1F90, 0x1E80, 0x1D70});
         return std::vector<Object*>{shapes, make_grid(20, 14, 14, 600, lit_colours())};
       }},
  };
}

class DrawLoop : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_fill_spy()) << "vdmem.tvd not found in " TALUMEN_BIN_DIR;
    fill_spy_table.fill_polygons = log_batch;
    fill_spy_table.fill_polygon = log_fill;
    saved_vectors = draw_loop_vectors;
    init_renderer(RENDERER_GROW, RENDERER_GROW);
  }
  void TearDown() override {
    draw_loop_vectors = saved_vectors;
    fill_spy_table.fill_polygons = record_batch;
    fill_spy_table.fill_polygon = record_fill;
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
  }
  bool saved_vectors = false;
};

TEST_P(DrawLoop, FourAtATimeHandsTheDriverWhatOneAtATimeDoes) {
  if (!processor_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const Case c = cases()[GetParam()];
  SCOPED_TRACE(c.name);
  ObjList* list = make_list(c.objects());
  ViewSetup vs;
  vs.z = -1000;
  const View v = make_view(vs);
  std::vector<std::string> calls[2];
  std::vector<uint8_t> pages[2];
  for (int vectors = 0; vectors < 2; vectors++) {
    draw_loop_vectors = vectors == 1;
    driver_calls.clear();
    clear_page(0, 0);
    load_view(&v);
    render_objlist(list);
    calls[vectors] = driver_calls;
    pages[vectors].resize(PAGE_BYTES);
    read_page(0, pages[vectors].data());
  }
  int drawn = 0;
  drawn_entries(&drawn);
  EXPECT_GT(drawn, BATCH_POLYGONS);
  ASSERT_EQ(calls[1].size(), calls[0].size());
  for (size_t i = 0; i < calls[0].size(); i++) EXPECT_EQ(calls[1][i], calls[0][i]) << "driver call " << i;
  EXPECT_TRUE(pages[1] == pages[0]);
  free_list(list);
}

INSTANTIATE_TEST_SUITE_P(Lists, DrawLoop, ::testing::Range<size_t>(0, cases().size()));

}  // namespace
