// Object culling by bounding sphere against the loaded View, and the
// choice of an Object's representation by its projected size; inline, as
// the renderer meets them once for every Object of a list.
#pragma once

#include <cstdint>

#include "geometry/object.h"
#include "render/projection.h"
#include "render/render_state.h"
#include "render/view.h"

// Culling code of an Object against the loaded View: 0 visible, 1 nearer
// than hither, 2 beyond yon, 3-6 outside the left, right, lower, upper
// plane, 7 hidden, 8 selected and hidden by the View, 9 unselected and
// hidden. The centre depth (quarter units) is stored in *z4 when given.
inline int cull_object(const Object* o, int32_t* z4);
// The Rep to draw for centre depth z4: the first one when the centre is
// nearer than hither, otherwise the first whose size fits the projected
// radius; null when none fits.
inline Rep* choose_rep(const Object* o, int32_t z4);

// floor(s / 2^n) for a 64-bit sum of products.
inline int64_t cull_floor_shift(int64_t s, int n) {
  return s >> n;
}

inline int cull_object(const Object* o, int32_t* z4_out) {
  const RenderState& rs = render_state;
  if (o->flags & OBJ_HIDDEN) return 7;
  if (o->flags & OBJ_SELECTED) {
    if (rs.render_flags & RENDER_HIDE_SELECTED) return 8;
  } else if (rs.render_flags & RENDER_HIDE_UNSELECTED) {
    return 9;
  }
  int64_t dx = projection_diff32(o->world_centre[0], rs.eye[0]);
  int64_t dy = projection_diff32(o->world_centre[1], rs.eye[1]);
  int64_t dz = projection_diff32(o->world_centre[2], rs.eye[2]);
  int32_t z4 = static_cast<int32_t>(cull_floor_shift(rs.r2[0] * dx + rs.r2[1] * dy + rs.r2[2] * dz, 27));
  if (z4_out) *z4_out = z4;
  int64_t z = z4 >> 2;
  int64_t r = o->radius;
  if (z + r < rs.hither) return 1;
  if (z - r > rs.yon) return 2;
  int64_t x = cull_floor_shift(rs.r0[0] * dx + rs.r0[1] * dy + rs.r0[2] * dz, 29);
  int64_t y = cull_floor_shift(rs.r1[0] * dx + rs.r1[1] * dy + rs.r1[2] * dz, 29);
  const int32_t (*sp)[2] = rs.side_planes;
  if (cull_floor_shift(-sp[SIDE_LEFT][0] * z, 29) - r > cull_floor_shift(sp[SIDE_LEFT][1] * x, 29)) return 3;
  if (cull_floor_shift(-sp[SIDE_RIGHT][0] * z, 29) - r > -cull_floor_shift(sp[SIDE_RIGHT][1] * x, 29)) return 4;
  if (cull_floor_shift(-sp[SIDE_LOWER][0] * z, 29) - r > cull_floor_shift(sp[SIDE_LOWER][1] * y, 29)) return 5;
  if (cull_floor_shift(-sp[SIDE_UPPER][0] * z, 29) - r > -cull_floor_shift(sp[SIDE_UPPER][1] * y, 29)) return 6;
  return 0;
}

inline Rep* choose_rep(const Object* o, int32_t z4) {
  Rep* rep = o->reps;
  if (z4 < render_state.hither || z4 <= 0) return rep;
  for (; rep; rep = rep->next) {
    if (rep->size == 0) return rep;
    int64_t p = ((static_cast<int64_t>(o->radius) * render_state.x_scale_full) >> 8) / z4 >> 6;
    if (p < 0 || rep->size <= p) return rep;
  }
  return nullptr;
}
