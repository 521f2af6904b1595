// The View the renderer benchmarks draw with: at the origin looking along
// +Z (unless moved afterwards) over the whole 320 x 200 screen, zoom 1,
// with a directional light from (lx, ly, lz) and ambient light 40.
#pragma once

#include "render/view.h"

inline View bench_view(int32_t lx, int32_t ly, int32_t lz) {
  View v{};
  v.zoom = 0x10000;
  v.aspect = 54613;
  v.left = 0;
  v.top = 0;
  v.right = 319;
  v.bottom = 199;
  v.hither = 10;
  v.yon = 1000000;
  v.light_type = 1;
  v.light_pos[0] = lx;
  v.light_pos[1] = ly;
  v.light_pos[2] = lz;
  v.ambient = 40;
  set_view_angles(&v);
  compute_view(&v);
  return v;
}
