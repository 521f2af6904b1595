// Lighting and shading of polygon colour words, and the default colours.
#include "render/colour.h"

#include <cstdlib>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "render/renderer.h"
#include "render/video_driver.h"

int16_t screen_clear_colour = -1;
int16_t sky_colour = -1;
int16_t ground_colour = -1;
int16_t outline_colour = -1;
int16_t highlight_colour = -1;
int16_t max_colour_index = 255;
int horizon_on = 0;

// Magnitude of a 32-bit difference as an unsigned value (|INT32_MIN| fits).
static uint32_t magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The quotient of light_level's scaled dot product by the table root S is
// one multiplication: with m = floor((2^64 - 1) / S) + 1, floor(u / S) is
// (u * m) >> 64 for every u below 2^32, since m exceeds 2^64 / S by less
// than 1 / S. S is always a sqrt_table entry, so there is one reciprocal
// per entry, made with the table.
// An entry of 0 (no reciprocal yet, or a root of 0 or 1) means: divide.
static uint64_t root_reciprocals[SQRT_TABLE_SIZE];

void prepare_shading() {
  for (int i = 0; i < SQRT_TABLE_SIZE; i++)
    root_reciprocals[i] = sqrt_table[i] > 1 ? UINT64_MAX / sqrt_table[i] + 1 : 0;
}

// A directional light's vector is the same for every polygon: its scale
// (the shift, the table root and its reciprocal) is worked out once when
// the View is loaded.
struct FixedLight {
  bool valid;
  int32_t l[3];
  int shift;
  int32_t root;
  uint64_t recip;
};
static FixedLight fixed_light = {false, {0, 0, 0}, 0, 0, 0};

// The scale of a light vector: the shift that brings its largest magnitude
// to bit 7 (negative: a left shift), and the table index of the root of the
// scaled vector's low bytes. The vector is not zero.
struct LightScale {
  int shift;
  uint32_t index;
};
static inline LightScale light_scale(int32_t l0, int32_t l1, int32_t l2) {
  uint32_t m0 = magnitude(l0), m1 = magnitude(l1), m2 = magnitude(l2);
  int shift = 31 - __builtin_clz(m0 | m1 | m2) - 7;
  if (shift >= 0) {
    m0 >>= shift;
    m1 >>= shift;
    m2 >>= shift;
  } else {
    m0 <<= -shift;
    m1 <<= -shift;
    m2 <<= -shift;
  }
  m0 &= 0xFF;
  m1 &= 0xFF;
  m2 &= 0xFF;
  return {shift, (m0 * m0 + m1 * m1 + m2 * m2) >> 8};
}

// The scaled dot product brought to the light vector's scale.
static inline int64_t scaled_product(int64_t d, int shift) {
  if (shift >= 0) return d >> shift;
  return d * (int64_t{1} << -shift);
}

void prepare_light() {
  const RenderState& rs = render_state;
  fixed_light.valid = false;
  if (rs.light_type == 0) return;
  int32_t l0 = rs.light_pos[0], l1 = rs.light_pos[1], l2 = rs.light_pos[2];
  if ((l0 | l1 | l2) == 0) return;
  LightScale scale = light_scale(l0, l1, l2);
  fixed_light = {true, {l0, l1, l2}, scale.shift, sqrt_table[scale.index], root_reciprocals[scale.index]};
}

// The scaled dot product d divided by the root, truncating: one
// multiplication by the reciprocal while d fits 32 bits.
static inline int16_t level_quotient(int64_t d, int32_t root, uint64_t recip) {
  if (d == static_cast<int32_t>(d) && recip != 0) {
    int32_t d32 = static_cast<int32_t>(d);
    // The truncating quotient: the magnitude's quotient with the sign.
    uint32_t u = d32 < 0 ? 0u - static_cast<uint32_t>(d32) : static_cast<uint32_t>(d32);
    uint32_t q = static_cast<uint32_t>((static_cast<unsigned __int128>(u) * recip) >> 64);
    return static_cast<int16_t>(d32 < 0 ? 0u - q : q);
  }
  return static_cast<int16_t>(d / root);
}

// The light level of light_level, inlined into shade: everything in
// registers, and no division while the scaled product fits 32 bits (it
// nearly always does).
static inline int16_t level_of(const Polygon* p) {
  const RenderState& rs = render_state;
  const int32_t* n = p->world_normal;
  if (rs.light_type != 0 && fixed_light.valid && fixed_light.l[0] == rs.light_pos[0] &&
      fixed_light.l[1] == rs.light_pos[1] && fixed_light.l[2] == rs.light_pos[2]) {
    const FixedLight& f = fixed_light;
    int64_t d = (static_cast<int64_t>(n[0]) * f.l[0] + static_cast<int64_t>(n[1]) * f.l[1] +
                 static_cast<int64_t>(n[2]) * f.l[2]) >> 16;
    return level_quotient(scaled_product(d, f.shift), f.root, f.recip);
  }
  int32_t l0, l1, l2;
  if (rs.light_type == 0 && p->npoints > 0) {
    const Vertex* v = p->points[0];
    l0 = static_cast<int32_t>(static_cast<uint32_t>(rs.light_pos[0]) - static_cast<uint32_t>(v->wx));
    l1 = static_cast<int32_t>(static_cast<uint32_t>(rs.light_pos[1]) - static_cast<uint32_t>(v->wy));
    l2 = static_cast<int32_t>(static_cast<uint32_t>(rs.light_pos[2]) - static_cast<uint32_t>(v->wz));
  } else {
    l0 = rs.light_pos[0];
    l1 = rs.light_pos[1];
    l2 = rs.light_pos[2];
  }
  if ((l0 | l1 | l2) == 0) return 127;

  int64_t d = (static_cast<int64_t>(n[0]) * l0 + static_cast<int64_t>(n[1]) * l1 +
               static_cast<int64_t>(n[2]) * l2) >> 16;
  LightScale scale = light_scale(l0, l1, l2);
  return level_quotient(scaled_product(d, scale.shift), sqrt_table[scale.index], root_reciprocals[scale.index]);
}

int16_t light_level(const Polygon* p) {
  return level_of(p);
}

// The light falling on a lit surface: ambient plus the rest scaled by the
// cosine level (negative levels give ambient only), 16-bit arithmetic.
static int16_t intensity(int16_t g, int16_t amb) {
  if (g < 0) g = 0;
  int16_t lit = static_cast<int16_t>(static_cast<int16_t>(128 - amb) * g);
  return static_cast<int16_t>((lit >> 7) + amb);
}

uint16_t shade(const Polygon* p, uint16_t a) {
  int16_t h = static_cast<int16_t>((a >> 8) & 15);
  int16_t c = static_cast<int16_t>(h * 16);
  int16_t d = static_cast<int16_t>(a & 0xFF);
  uint16_t e = a & 0xF000;
  uint16_t surface = a & SURFACE_MASK;
  int16_t amb = render_state.ambient;

  if (max_colour_index == 15) {
    if (h == 0) return e | static_cast<uint16_t>(d & 15);
    if (surface == SURFACE_ABSOLUTE) return e | static_cast<uint16_t>(d < 15 ? d : 15);
    int16_t g = level_of(p);
    if (surface == SURFACE_METAL || surface == SURFACE_GLASS) {
      int16_t k = static_cast<int16_t>((d >> 6) - (g >> 5) + ((c + 320) >> 6));
      if (k < 0) k = 0;
      if (k > 15) k = 15;
      return e | static_cast<uint16_t>(k);
    }
    int16_t i = intensity(g, amb);
    int16_t v = static_cast<int16_t>(i * (d >> 1));
    int16_t w = static_cast<int16_t>((v >> 5) * (h + 48));
    int16_t q = static_cast<int16_t>(w / 2300);
    if (q < 0) return e;
    if (q > 15) return e | 15;
    return e | static_cast<uint16_t>(q);
  }

  if (max_colour_index == 255) {
    if (surface == SURFACE_ABSOLUTE) {
      if (h != 0) return e | static_cast<uint16_t>(c) | static_cast<uint16_t>((d >> 4) & 15);
      return e | static_cast<uint16_t>(d);
    }
    int16_t g = level_of(p);
    if (surface == SURFACE_METAL || surface == SURFACE_GLASS) {
      int16_t k = static_cast<int16_t>((d - (g >> 1)) >> 3);
      uint16_t r = e | static_cast<uint16_t>(c) | static_cast<uint16_t>(k & 15);
      if (k & 16) r |= 0x100;
      return r;
    }
    int16_t i = intensity(g, amb);
    int16_t v = static_cast<int16_t>(i * (d >> 1));
    int16_t q = static_cast<int16_t>(v / 1088);
    if (q < 1) return e;
    if (q > 15) return e | static_cast<uint16_t>(c) | 15;
    return e | static_cast<uint16_t>(c) | static_cast<uint16_t>(q);
  }
  return a;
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
  horizon_on = sky_colour != ground_colour ? 1 : 0;
}

void load_default_palette(int option) {
  load_palette(nullptr, static_cast<int16_t>(max_colour_index + 1), static_cast<int16_t>(option));
}
