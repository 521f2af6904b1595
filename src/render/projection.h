// The view transform and perspective projection of one point, inline for
// the renderer's per-polygon path; view_transform and project_point wrap
// them with allocation and the already-done checks.
#pragma once

#include <cstdint>

#include "geometry/object.h"
#include "render/proj_vertex.h"
#include "render/render_state.h"

// Round-half-up of s / 2^n for a 64-bit sum of products.
inline int32_t projection_round_shift(int64_t s, int n) {
  return static_cast<int32_t>((s >> n) + ((s >> (n - 1)) & 1));
}

// Difference of two 32-bit coordinates as the PC formed it (wrapping).
inline int32_t projection_diff32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The view depth of v in quarter world units, rounded.
inline int32_t view_depth4(const Vertex* v) {
  const RenderState& rs = render_state;
  int64_t dx = projection_diff32(v->wx, rs.eye[0]);
  int64_t dy = projection_diff32(v->wy, rs.eye[1]);
  int64_t dz = projection_diff32(v->wz, rs.eye[2]);
  return projection_round_shift(rs.r2[0] * dx + rs.r2[1] * dy + rs.r2[2] * dz, 27);
}

// The depth clip bits of a view depth: 1 nearer than hither, 2 beyond yon.
inline uint8_t depth_clip(int32_t z4) {
  const RenderState& rs = render_state;
  return static_cast<uint8_t>((z4 < rs.hither4 ? 1 : 0) | (z4 > rs.yon4 ? 2 : 0));
}

// Fills p with v in view space at view depth z4, not projected.
inline void transform_to_view(ProjVertex* p, const Vertex* v, int32_t z4) {
  const RenderState& rs = render_state;
  int64_t dx = projection_diff32(v->wx, rs.eye[0]);
  int64_t dy = projection_diff32(v->wy, rs.eye[1]);
  int64_t dz = projection_diff32(v->wz, rs.eye[2]);
  p->x4 = projection_round_shift(rs.xrow[0] * dx + rs.xrow[1] * dy + rs.xrow[2] * dz, 27);
  p->y4 = projection_round_shift(rs.yrow[0] * dx + rs.yrow[1] * dy + rs.yrow[2] * dz, 27);
  p->z4 = z4;
  p->sx = p->sy = 0;
  p->outcode = 0;
  p->projected = 0;
  p->zclip = 0;
}

// Outcode of a screen point against the loaded window (quarter units).
inline uint8_t window_outcode(int32_t sx, int32_t sy) {
  const RenderState& rs = render_state;
  uint8_t c = 0;
  if (sx < rs.left4) c |= OUT_LEFT;
  if (sx > rs.right4) c |= OUT_RIGHT;
  if (sy < rs.top4) c |= OUT_TOP;
  if (sy > rs.bottom4) c |= OUT_BOTTOM;
  return c;
}

// Perspective quotient (v * 2^shift) / z4, truncating. Points almost in the
// eye plane would give quotients beyond 32 bits; they are limited to
// +-2^29 quarter pixels, far outside any window, so that the clipper's
// products stay within 64 bits. A depth below 1 is taken as 1.
inline int32_t perspective(int32_t v, int shift, int32_t z4) {
  int64_t n = static_cast<int64_t>(v) * (int64_t{1} << shift);
  if (z4 < 1) z4 = 1;
  // The usual numerator fits 32 bits, where the division is cheaper and
  // gives the same quotient.
  if (n == static_cast<int32_t>(n)) return static_cast<int32_t>(n) / z4;
  int64_t q = n / z4;
  constexpr int64_t limit = int64_t{1} << 29;
  if (q > limit) q = limit;
  if (q < -limit) q = -limit;
  return static_cast<int32_t>(q);
}

// Projects p: sx, sy and the outcode, marked projected.
inline void project_to_screen(ProjVertex* p) {
  const RenderState& rs = render_state;
  p->sx = (perspective(p->x4, rs.x_shift, p->z4) + rs.centre_x4) & ~3;
  p->sy = (rs.centre_y4 - perspective(p->y4, rs.y_shift, p->z4)) & ~3;
  p->outcode = window_outcode(p->sx, p->sy);
  p->projected = 1;
}
