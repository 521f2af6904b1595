// The lighting and shading arithmetic of shade and light_level, inline so
// that the renderer's shading pass keeps everything in registers: the
// values of the View and the palette that shading reads are gathered once
// into ShadeParams, and each polygon is then a few multiplications.
#pragma once

#include <cstdint>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/render_state.h"

// The quotient of the scaled dot product by the table root S is one
// multiplication: with m = floor((2^64 - 1) / S) + 1, floor(u / S) is
// (u * m) >> 64 for every u below 2^32, since m exceeds 2^64 / S by less
// than 1 / S. S is always a sqrt_table entry, so there is one reciprocal
// per entry, made with the table by prepare_shading.
// An entry of 0 (no reciprocal yet, or a root of 0 or 1) means: divide.
extern uint64_t root_reciprocals[SQRT_TABLE_SIZE];

// A directional light's vector is the same for every polygon: its scale
// (the shift, the table root and its reciprocal) is worked out once when
// the View is loaded, by prepare_light.
struct FixedLight {
  bool valid;
  int32_t l[3];
  int shift;
  int32_t root;
  uint64_t recip;
};
extern FixedLight fixed_light;

// Magnitude of a 32-bit difference as an unsigned value (|INT32_MIN| fits).
inline uint32_t shade_magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The scale of a light vector: the shift that brings its largest magnitude
// to bit 7 (negative: a left shift), and the table index of the root of the
// scaled vector's low bytes. The vector is not zero.
struct LightScale {
  int shift;
  uint32_t index;
};
inline LightScale light_scale(int32_t l0, int32_t l1, int32_t l2) {
  uint32_t m0 = shade_magnitude(l0), m1 = shade_magnitude(l1), m2 = shade_magnitude(l2);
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
inline int64_t scaled_product(int64_t d, int shift) {
  if (shift >= 0) return d >> shift;
  return d * (int64_t{1} << -shift);
}

// The scaled dot product d divided by the root, truncating: one
// multiplication by the reciprocal while d fits 32 bits.
inline int16_t level_quotient(int64_t d, int32_t root, uint64_t recip) {
  if (d == static_cast<int32_t>(d) && recip != 0) {
    int32_t d32 = static_cast<int32_t>(d);
    // The truncating quotient: the magnitude's quotient with the sign.
    uint32_t u = shade_magnitude(d32);
    uint32_t q = static_cast<uint32_t>((static_cast<unsigned __int128>(u) * recip) >> 64);
    return static_cast<int16_t>(d32 < 0 ? 0u - q : q);
  }
  return static_cast<int16_t>(d / root);
}

// What shading reads of the loaded View and the palette.
struct ShadeParams {
  int16_t max_colour;  // max_colour_index
  int16_t ambient;
  int16_t light_type;
  bool fixed;          // a directional light with its scale worked out
  int32_t light[3];    // the light's position or direction
  FixedLight f;
};

inline ShadeParams shade_params() {
  const RenderState& rs = render_state;
  ShadeParams s;
  s.max_colour = max_colour_index;
  s.ambient = rs.ambient;
  s.light_type = rs.light_type;
  s.light[0] = rs.light_pos[0];
  s.light[1] = rs.light_pos[1];
  s.light[2] = rs.light_pos[2];
  s.fixed = rs.light_type != 0 && fixed_light.valid && fixed_light.l[0] == s.light[0] &&
            fixed_light.l[1] == s.light[1] && fixed_light.l[2] == s.light[2];
  s.f = fixed_light;
  return s;
}

// 128 x cosine of the angle between p's world normal and the light; 127
// when the light vector is zero. FIXED 1 asks for a loop over many
// polygons known to have s.fixed set (-1: read it).
template <int FIXED = -1>
inline int16_t level_with(const ShadeParams& s, const Polygon* p) {
  const int32_t* n = p->world_normal;
  if (FIXED == 1 || (FIXED == -1 && s.fixed)) {
    int64_t d = (static_cast<int64_t>(n[0]) * s.f.l[0] + static_cast<int64_t>(n[1]) * s.f.l[1] +
                 static_cast<int64_t>(n[2]) * s.f.l[2]) >> 16;
    return level_quotient(scaled_product(d, s.f.shift), s.f.root, s.f.recip);
  }
  int32_t l0, l1, l2;
  if (s.light_type == 0 && p->npoints > 0) {
    const Vertex* v = p->points[0];
    l0 = static_cast<int32_t>(static_cast<uint32_t>(s.light[0]) - static_cast<uint32_t>(v->wx));
    l1 = static_cast<int32_t>(static_cast<uint32_t>(s.light[1]) - static_cast<uint32_t>(v->wy));
    l2 = static_cast<int32_t>(static_cast<uint32_t>(s.light[2]) - static_cast<uint32_t>(v->wz));
  } else {
    l0 = s.light[0];
    l1 = s.light[1];
    l2 = s.light[2];
  }
  if ((l0 | l1 | l2) == 0) return 127;

  int64_t d = (static_cast<int64_t>(n[0]) * l0 + static_cast<int64_t>(n[1]) * l1 +
               static_cast<int64_t>(n[2]) * l2) >> 16;
  LightScale scale = light_scale(l0, l1, l2);
  return level_quotient(scaled_product(d, scale.shift), sqrt_table[scale.index], root_reciprocals[scale.index]);
}

// The light falling on a lit surface: ambient plus the rest scaled by the
// cosine level (negative levels give ambient only), 16-bit arithmetic.
inline int16_t light_intensity(int16_t g, int16_t amb) {
  if (g < 0) g = 0;
  int16_t lit = static_cast<int16_t>(static_cast<int16_t>(128 - amb) * g);
  return static_cast<int16_t>((lit >> 7) + amb);
}

// The driver colour word for polygon p with colour word a (see shade).
// MAX and FIXED, when given, are what a loop over many polygons knows of
// s.max_colour and s.fixed, so that it tests them once.
template <int MAX = 0, int FIXED = -1>
inline uint16_t shade_with(const ShadeParams& s, const Polygon* p, uint16_t a) {
  const int16_t max_colour = MAX ? static_cast<int16_t>(MAX) : s.max_colour;
  int16_t h = static_cast<int16_t>((a >> 8) & 15);
  int16_t c = static_cast<int16_t>(h * 16);
  int16_t d = static_cast<int16_t>(a & 0xFF);
  uint16_t e = a & 0xF000;
  uint16_t surface = a & SURFACE_MASK;
  int16_t amb = s.ambient;

  if (max_colour == 15) {
    if (h == 0) return e | static_cast<uint16_t>(d & 15);
    if (surface == SURFACE_ABSOLUTE) return e | static_cast<uint16_t>(d < 15 ? d : 15);
    int16_t g = level_with<FIXED>(s, p);
    if (surface == SURFACE_METAL || surface == SURFACE_GLASS) {
      int16_t k = static_cast<int16_t>((d >> 6) - (g >> 5) + ((c + 320) >> 6));
      if (k < 0) k = 0;
      if (k > 15) k = 15;
      return e | static_cast<uint16_t>(k);
    }
    int16_t i = light_intensity(g, amb);
    int16_t v = static_cast<int16_t>(i * (d >> 1));
    int16_t w = static_cast<int16_t>((v >> 5) * (h + 48));
    int16_t q = static_cast<int16_t>(w / 2300);
    if (q < 0) return e;
    if (q > 15) return e | 15;
    return e | static_cast<uint16_t>(q);
  }

  if (max_colour == 255) {
    if (surface == SURFACE_ABSOLUTE) {
      if (h != 0) return e | static_cast<uint16_t>(c) | static_cast<uint16_t>((d >> 4) & 15);
      return e | static_cast<uint16_t>(d);
    }
    int16_t g = level_with<FIXED>(s, p);
    if (surface == SURFACE_METAL || surface == SURFACE_GLASS) {
      int16_t k = static_cast<int16_t>((d - (g >> 1)) >> 3);
      uint16_t r = e | static_cast<uint16_t>(c) | static_cast<uint16_t>(k & 15);
      if (k & 16) r |= 0x100;
      return r;
    }
    int16_t i = light_intensity(g, amb);
    int16_t v = static_cast<int16_t>(i * (d >> 1));
    int16_t q = static_cast<int16_t>(v / 1088);
    if (q < 1) return e;
    if (q > 15) return e | static_cast<uint16_t>(c) | 15;
    return e | static_cast<uint16_t>(c) | static_cast<uint16_t>(q);
  }
  return a;
}
