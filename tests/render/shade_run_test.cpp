// Shading runs of records four or eight at a time gives every record the
// colour that shading it alone gives, whatever the light, the ambient
// level, the surface and the normal, and for cosine levels at and beside
// whole numbers for every root a light's scale may have.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/colour_word.h"
#include "render/colour.h"
#include "render/processor.h"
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

// The vector passes this processor has: four at a time, eight at a time.
std::vector<bool> wide_passes() {
  std::vector<bool> passes;
  if (processor_has_avx2()) passes.push_back(false);
  if (processor_has_avx512()) passes.push_back(true);
  return passes;
}

// Shades the records of polys with each vector pass under the loaded light
// and compares every colour with shading the polygon alone.
void expect_each_alone(std::vector<Polygon>& polys, const std::string& what) {
  const bool saved_wide = shade_run_wide;
  std::vector<PolyRecord> records(polys.size());
  std::vector<SortEntry> entries(polys.size());
  for (size_t i = 0; i < polys.size(); i++) {
    records[i] = PolyRecord{3, 0, 0, &polys[i]};
    entries[i] = SortEntry{&records[i], 0};
  }
  const ShadeParams s = shade_params();
  ASSERT_TRUE(s.fixed);
  // Runs of every length to 17 (every last group), and the whole array.
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 17 && n < polys.size(); n++) lengths.push_back(n);
  lengths.push_back(polys.size());
  for (bool wide : wide_passes()) {
    for (size_t n : lengths) {
      shade_run_wide = wide;
      for (PolyRecord& r : records) r.colour = 0xBEEF;
      for (SortEntry& e : entries) e.colour = 0xBEEF;
      shade_fixed_records(s, entries.data(), static_cast<int>(n));
      for (size_t i = n; i < polys.size(); i++) {
        ASSERT_EQ(records[i].colour, 0xBEEF) << "record " << i << " past a run of " << n << ", " << what;
        ASSERT_EQ(entries[i].colour, 0xBEEF) << "entry " << i << " past a run of " << n << ", " << what;
      }
      for (size_t i = 0; i < n; i++) {
        uint16_t alone = shade_with(s, &polys[i], polys[i].colour);
        ASSERT_EQ(records[i].colour, alone)
            << (wide ? "eight" : "four") << " at a time, run of " << n << ", polygon " << i << " word " << std::hex
            << polys[i].colour << std::dec << " normal " << polys[i].world_normal[0] << ","
            << polys[i].world_normal[1] << "," << polys[i].world_normal[2] << " root " << s.f.root << ", " << what;
        // The entry keeps the colour for drawing the sorted list.
        ASSERT_EQ(entries[i].colour, alone) << "entry " << i << " of a run of " << n << ", " << what;
      }
    }
  }
  shade_run_wide = saved_wide;
}

void load_light(int32_t x, int32_t y, int32_t z, int16_t ambient) {
  render_state.light_type = 1;
  render_state.light_pos[0] = x;
  render_state.light_pos[1] = y;
  render_state.light_pos[2] = z;
  render_state.ambient = ambient;
  prepare_light();
}

class ShadeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_renderer();
    if (!shade_run_vectors) GTEST_SKIP() << "no AVX2 here";
    saved_max = max_colour_index;
    saved = render_state;
    max_colour_index = 255;
  }
  void TearDown() override {
    render_state = saved;
    prepare_light();
    max_colour_index = saved_max;
  }
  int16_t saved_max = 255;
  RenderState saved{};
};

TEST_F(ShadeRun, ManyAtATimeGiveWhatEachAloneGives) {
  std::mt19937 rng(14);
  std::vector<Polygon> polys = test_polygons(rng, 4003);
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
  for (const Light& l : lights)
    for (int16_t ambient : ambients) {
      load_light(l.x, l.y, l.z, ambient);
      expect_each_alone(polys, "light " + std::to_string(l.x) + "," + std::to_string(l.y) + "," +
                                   std::to_string(l.z) + " ambient " + std::to_string(ambient));
      if (HasFatalFailure()) return;
    }
}

// Lights whose scaled vectors reach every root from the least to the
// greatest, each with normals whose scaled dot products are whole multiples
// of the root and one either side of them, of both signs: the quotient by
// the root must not fall short at a whole number.
TEST_F(ShadeRun, LevelsAtAndBesideWholeMultiplesOfEveryRoot) {
  std::vector<Light> lights;
  for (int32_t a = 128; a < 256; a++) lights.push_back({a, 0, 0});
  for (int32_t b = 1; b < 256; b++) lights.push_back({255, b, 0});
  for (int32_t c = 1; c < 256; c++) lights.push_back({255, 255, c});
  lights.push_back({200 << 8, 0, 0});  // a scale that shifts right
  // Without ambient light and at full shade, every level from 1 to 160
  // (one more shade at each ninth or so) shows in the colour.
  const uint16_t words[] = {0x1FFF, 0x13FF, 0xDAFF, 0x1F80};
  for (const Light& l : lights) {
    load_light(l.x, l.y, l.z, 0);
    const ShadeParams s = shade_params();
    const int64_t root = s.f.root;
    // The light's x at its scale (the others are zero).
    ASSERT_GE(s.f.shift, 0);
    const int64_t lx = s.f.l[0] >> s.f.shift;
    ASSERT_EQ(lx << s.f.shift, s.f.l[0]);
    std::vector<Polygon> polys;
    for (int64_t k = 1; k <= 160; k++)
      for (int64_t e : {-1, 0, 1})
        for (int64_t sign : {1, -1}) {
          // The normal (n, 0, 0) whose scaled dot product is `target`:
          // the least n with n * lx >= target * 2^16.
          int64_t target = sign * (k * root + e);
          int64_t scaled = target * 65536;
          int64_t n = scaled >= 0 ? (scaled + lx - 1) / lx : -((-scaled) / lx);
          Polygon p{};
          p.world_normal[0] = static_cast<int32_t>(n);
          p.colour = words[polys.size() % 4];
          polys.push_back(p);
        }
    expect_each_alone(polys, "light " + std::to_string(l.x) + "," + std::to_string(l.y) + "," + std::to_string(l.z));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
