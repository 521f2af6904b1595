// Lighting and shading of polygon colour words, and the default colours.
#include "render/colour.h"

#include <cstdlib>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "render/render_state.h"
#include "render/shading.h"
#include "render/video_driver.h"

// Holds the screen's colour settings and prepares the root reciprocals and the fixed light for
// shading. prepare_shading must run before prepare_light, which copies one reciprocal out of the
// table it fills.
int16_t screen_clear_colour = -1;
int16_t sky_colour = -1;
int16_t ground_colour = -1;
int16_t outline_colour = -1;
int16_t highlight_colour = -1;
int16_t max_colour_index = 255;
int horizon_on = 0;

uint64_t root_reciprocals[SQRT_TABLE_SIZE];
FixedLight fixed_light = {false, {0, 0, 0}, 0, 0, 0};

void prepare_shading() {
  // Each entry is 2^64 / root rounded up, so root 2 gives exactly 2^63. Roots 0 and 1 store 0: the
  // one would divide by zero, the other would wrap to 0 anyway.
  for (int i = 0; i < SQRT_TABLE_SIZE; i++)
    root_reciprocals[i] = sqrt_table[i] > 1 ? UINT64_MAX / sqrt_table[i] + 1 : 0;
}

void prepare_light() {
  const RenderState& rs = render_state;
  // Cleared first, so that both early returns leave no light of an earlier call marked valid.
  fixed_light.valid = false;
  if (rs.light_type == 0) return;
  int32_t l0 = rs.light_pos[0], l1 = rs.light_pos[1], l2 = rs.light_pos[2];
  if ((l0 | l1 | l2) == 0) return;
  LightScale scale = light_scale(l0, l1, l2);
  fixed_light = {true, {l0, l1, l2}, scale.shift, sqrt_table[scale.index], root_reciprocals[scale.index]};
}

int16_t light_level(const Polygon* p) {
  return level_with(shade_params(), p);
}

uint16_t shade(const Polygon* p, uint16_t a) {
  return shade_with(shade_params(), p, a);
}

// Sets a colour setting to its default unless the configuration set it.
static void default_colour(int16_t* setting, int16_t value) {
  if (*setting == -1) *setting = value;
}

void set_default_colours() {
  if (max_colour_index <= 254) {
    default_colour(&screen_clear_colour, 10);
    default_colour(&sky_colour, 10);
    default_colour(&ground_colour, 5);
    default_colour(&outline_colour, 12);
    default_colour(&highlight_colour, 15);
  } else {
    default_colour(&screen_clear_colour, 3);
    default_colour(&sky_colour, 3);
    default_colour(&ground_colour, 136);
    default_colour(&outline_colour, 13);
    default_colour(&highlight_colour, 15);
  }
  // Compared after the defaults are filled in, so configured and default colours both count: 3 and
  // 136 give 1.
  horizon_on = sky_colour != ground_colour ? 1 : 0;
}

void load_default_palette(int option) {
  load_palette(nullptr, static_cast<int16_t>(max_colour_index + 1), static_cast<int16_t>(option));
}
