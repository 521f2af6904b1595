// Shading runs of records four at a time gives every record the colour
// that shading it alone gives, whatever the light, the ambient level, the
// surface and the normal.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "geometry/colour_word.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/shade_run.h"
#include "render_scene.h"

namespace {

struct Light {
  int32_t x, y, z;
};

// Polygons with normals of every size and sign (unit normals, tiny ones,
// the extremes of 2.29 and of 32 bits) and colour words of every surface, hue and shade;
// runs of Cosine-lit polygons let whole groups of four take the vector
// steps, the others break groups up.
std::vector<Polygon> test_polygons(std::mt19937& rng, int n) {
  std::uniform_int_distribution<int32_t> unit(-(1 << 29), 1 << 29);
  std::uniform_int_distribution<int32_t> tiny(-300, 300);
  std::uniform_int_distribution<int> byte(0, 255), hue(0, 15), surface(0, 3), kind(0, 9);
  std::vector<Polygon> polys(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    Polygon& p = polys[static_cast<size_t>(i)];
    p = Polygon{};
    int k = kind(rng);
    for (int c = 0; c < 3; c++) {
      if (k == 0) p.world_normal[c] = tiny(rng);
      else if (k == 1) p.world_normal[c] = c == i % 3 ? ((i & 4) ? -(1 << 29) : (1 << 29)) : 0;
      else if (k == 2) p.world_normal[c] = ((i + c) & 1) ? INT32_MAX : INT32_MIN;
      else p.world_normal[c] = unit(rng);
    }
    // Mostly Cosine-lit, in runs, so groups of four are common.
    int s = (i / 5) % 4 == 3 ? surface(rng) : 1;
    p.colour = static_cast<uint16_t>((byte(rng) & 0xC0) << 8 | s << 12 | hue(rng) << 8 | byte(rng));
  }
  return polys;
}

TEST(ShadeRun, FourAtATimeGivesWhatEachAloneGives) {
  ensure_renderer();
  if (!shade_run_vectors) GTEST_SKIP() << "no AVX2 here";
  const int16_t saved_max = max_colour_index;
  const RenderState saved = render_state;
  max_colour_index = 255;
  std::mt19937 rng(14);
  std::vector<Polygon> polys = test_polygons(rng, 4003);
  std::vector<PolyRecord> records(polys.size());
  std::vector<SortEntry> entries(polys.size());
  for (size_t i = 0; i < polys.size(); i++) {
    records[i] = PolyRecord{3, 0, 0, &polys[i]};
    entries[i] = SortEntry{&records[i], 0};
  }
  const Light lights[] = {
      {0, 0, -1000},                  // along an axis
      {1, 0, 0},                      // a tiny vector: its scale shifts left
      {3, -2, 1},                     //
      {300, 400, -500},               //
      {-70000, 12345, 99999},         //
      {1 << 30, -(1 << 30), 1 << 29},  // near the 32-bit limits
      {INT32_MIN, 0, 5},              //
      {2147483647, 2147483647, 2147483647},
  };
  const int16_t ambients[] = {0, 32, 64, 127, 128, -20};
  for (const Light& l : lights) {
    for (int16_t ambient : ambients) {
      render_state.light_type = 1;
      render_state.light_pos[0] = l.x;
      render_state.light_pos[1] = l.y;
      render_state.light_pos[2] = l.z;
      render_state.ambient = ambient;
      prepare_light();
      const ShadeParams s = shade_params();
      ASSERT_TRUE(s.fixed);
      for (PolyRecord& r : records) r.colour = 0xBEEF;
      shade_fixed_records(s, entries.data(), static_cast<int>(entries.size()));
      for (size_t i = 0; i < polys.size(); i++) {
        uint16_t alone = shade_with(s, &polys[i], polys[i].colour);
        ASSERT_EQ(records[i].colour, alone) << "polygon " << i << " word " << std::hex << polys[i].colour
                                            << " light " << std::dec << l.x << "," << l.y << "," << l.z
                                            << " ambient " << ambient;
      }
    }
  }
  render_state = saved;
  prepare_light();
  max_colour_index = saved_max;
}

}  // namespace
