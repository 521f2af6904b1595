// Tests of lighting and shading of colour words and of the default colours.
#include <gtest/gtest.h>

#include "render/colour.h"
#include "render_scene.h"

namespace {

// A one-polygon Object whose polygon faces -Z (towards an eye in front of
// it), with its first corner at (0, 0, 1000).
struct ShadeTest : ::testing::Test {
  Object* o = nullptr;
  Polygon* p = nullptr;
  int16_t saved_max = 0;
  void SetUp() override {
    ensure_renderer();
    o = make_object({{0, 0, 1000}, {100, 0, 1000}, {100, 100, 1000}}, {{0, 1, 2}}, {0});
    p = &o->current->polys[0];
    saved_max = max_colour_index;
    render_state.ambient = 0;
  }
  void TearDown() override {
    free_object(o);
    max_colour_index = saved_max;
  }
  // A directional light shining from direction (x, y, z).
  void light_from(int32_t x, int32_t y, int32_t z) {
    render_state.light_type = 1;
    render_state.light_pos[0] = x;
    render_state.light_pos[1] = y;
    render_state.light_pos[2] = z;
  }
};

TEST_F(ShadeTest, LightLevelIsAboutCosine) {
  ASSERT_NEAR(p->world_normal[2], -FRACT_ONE, FRACT_ONE / 256);  // slightly above unit length
  struct Case {
    int32_t x, y, z;
    int16_t level;
  } cases[] = {
      {0, 0, -1000, 128},    // straight on
      {0, 0, 1000, -128},    // from behind
      {1000, 0, 0, 0},       // grazing
      {0, 0, -3, 128},       // tiny vector scaled up
      {0, 0, -2000000000, 128},
  };
  for (const Case& c : cases) {
    light_from(c.x, c.y, c.z);
    EXPECT_EQ(light_level(p), c.level) << c.x << "," << c.y << "," << c.z;
  }
  light_from(0, 1000, -1000);  // 45 degrees
  EXPECT_NEAR(light_level(p), 90, 1);
  light_from(0, 0, 0);
  EXPECT_EQ(light_level(p), 127);
  // A point light exactly at the first corner.
  render_state.light_type = 0;
  render_state.light_pos[0] = 0;
  render_state.light_pos[1] = 0;
  render_state.light_pos[2] = 1000;
  EXPECT_EQ(light_level(p), 127);
  // A point light in front of the polygon.
  render_state.light_pos[2] = 0;
  EXPECT_EQ(light_level(p), 128);
}

TEST_F(ShadeTest, TwoHundredFiftySixColours) {
  max_colour_index = 255;
  struct Case {
    uint16_t word;
    int32_t light_z;
    int16_t ambient;
    uint16_t expect;
  } cases[] = {
      {0x00C8, -1000, 0, 200},                     // Absolute, hue 0: the index itself
      {0x03F0, -1000, 0, 63},                      // Absolute, hue 3: shade 15 of the hue
      {0x12FF, -1000, 0, 0x1000 | 46},             // Cosine-lit, straight on: q = 16256 / 1088 = 14
      {0x12FF, 1000, 0, 0x1000},                   // facing away, no ambient: black
      {0x12FF, 1000, 64, 0x1000 | 0x20 | 7},       // ambient only: I = 64, v = 8128, q = 7
      {0x92FF, -1000, 0, 0x9000 | 46},             // highlight kept
      {0x5210, -1000, 128, 0x5000},                // q = 128*8/1088 = 0: black, bits 12-15 kept
      {0x2280, -1000, 0, 0x2000 | 0x20 | 8},       // Metal: k = (128 - 64) >> 3 = 8
      {0x32FF, -1000, 0, 0x3000 | 0x20 | 7 | 0x100},  // Glass: k = (255 - 64) >> 3 = 23
      {0x32FF, 1000, 0, 0x3000 | 0x20 | 7},          // k = (255 + 64) >> 3 = 39, bit 4 clear
  };
  for (const Case& c : cases) {
    light_from(0, 0, c.light_z);
    render_state.ambient = c.ambient;
    EXPECT_EQ(shade(p, c.word), c.expect) << std::hex << c.word;
  }
}

TEST_F(ShadeTest, SixteenColours) {
  max_colour_index = 15;
  struct Case {
    uint16_t word;
    int32_t light_z;
    uint16_t expect;
  } cases[] = {
      {0x00A7, -1000, 7},        // hue 0: low nibble of the brightness
      {0x10A7, 1000, 0x1000 | 7},  // whatever the surface type
      {0x30AC, -1000, 0x3000 | 12},
      {0x0507, -1000, 7},        // Absolute: min(d, 15)
      {0x05FF, -1000, 15},
      {0x12FF, -1000, 0x1000 | 11},  // (16256 >> 5) * 50 / 2300 = 11
      {0x12FF, 1000, 0x1000},
      {0x9F50, -1000, 0x9000 | 4},   // (5120 >> 5) * 63 / 2300 = 4, highlight kept
      {0x2200, -1000, 0x2000 | 1},   // Metal: 0 - 4 + 5 = 1
      {0x2200, 1000, 0x2000 | 9},  // 0 + 4 + 5
      {0x2FC0, 1000, 0x2000 | 15},   // 3 + 4 + 8
  };
  for (const Case& c : cases) {
    light_from(0, 0, c.light_z);
    EXPECT_EQ(shade(p, c.word), c.expect) << std::hex << c.word;
  }
  // Other palette sizes leave the word alone.
  max_colour_index = 63;
  EXPECT_EQ(shade(p, 0x12FF), 0x12FF);
}

TEST(DefaultColours, FollowThePaletteSize) {
  struct Case {
    int16_t max;
    int16_t preset_sky;
    int16_t clear, sky, ground, outline, highlight;
    int horizon;
  } cases[] = {
      {15, -1, 10, 10, 5, 12, 15, 1},
      {255, -1, 3, 3, 136, 13, 15, 1},
      {254, -1, 10, 10, 5, 12, 15, 1},
      {255, 136, 3, 136, 136, 13, 15, 0},   // sky set to the ground colour
      {15, 7, 10, 7, 5, 12, 15, 1},
  };
  int16_t saved_max = max_colour_index;
  for (const Case& c : cases) {
    screen_clear_colour = -1;
    sky_colour = c.preset_sky;
    ground_colour = outline_colour = highlight_colour = -1;
    max_colour_index = c.max;
    set_default_colours();
    EXPECT_EQ(screen_clear_colour, c.clear);
    EXPECT_EQ(sky_colour, c.sky);
    EXPECT_EQ(ground_colour, c.ground);
    EXPECT_EQ(outline_colour, c.outline);
    EXPECT_EQ(highlight_colour, c.highlight);
    EXPECT_EQ(horizon_on, c.horizon);
  }
  max_colour_index = saved_max;
}

}  // namespace
