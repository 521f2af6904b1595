// Scene builders shared by the renderer tests: Views, cubes, quads and
// polygons built through the object construction interface.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "render/renderer.h"
#include "render/view.h"

// Degrees to angle units.
inline int32_t deg(double d) {
  return static_cast<int32_t>(d * 65536.0);
}

// Builds the renderer's tables once for every test program run.
inline void ensure_renderer() {
  static bool done = false;
  if (!done) {
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
    done = true;
  }
}

struct ViewSetup {
  int32_t left = 0, top = 0, right = 319, bottom = 199;
  int32_t zoom = 0x10000;
  int32_t aspect = 0x10000;
  int32_t x = 0, y = 0, z = 0;
  double pan = 0, tilt = 0, roll = 0;  // degrees
  int32_t hither = 10, yon = 100000;
  uint16_t orientation = 0;
  int32_t x_offset = 0, y_offset = 0;
};

// A View with the given primary fields and its derived values computed.
inline View make_view(const ViewSetup& s) {
  View v{};
  v.position[0] = s.x;
  v.position[1] = s.y;
  v.position[2] = s.z;
  v.pan = deg(s.pan);
  v.tilt = deg(s.tilt);
  v.roll = deg(s.roll);
  v.zoom = s.zoom;
  v.aspect = s.aspect;
  v.left = s.left;
  v.top = s.top;
  v.right = s.right;
  v.bottom = s.bottom;
  v.hither = s.hither;
  v.yon = s.yon;
  v.orientation = s.orientation;
  v.x_offset = s.x_offset;
  v.y_offset = s.y_offset;
  v.light_type = 1;
  v.light_pos[2] = -1000;
  set_view_angles(&v);
  compute_view(&v);
  return v;
}

// An Object with one Rep holding the given vertices and polygons (corner
// index lists), its geometry computed.
inline Object* make_object(const std::vector<std::array<int32_t, 3>>& verts,
                           const std::vector<std::vector<int>>& polys,
                           const std::vector<uint16_t>& colours) {
  Object* o = new_object(static_cast<int>(verts.size()), static_cast<int>(polys.size()));
  for (const auto& v : verts) add_vertex(o, v[0], v[1], v[2]);
  for (size_t i = 0; i < polys.size(); i++) {
    Polygon* p = add_polygon(o, colours[i % colours.size()], static_cast<int>(polys[i].size()));
    for (int k : polys[i]) add_point(o, p, k);
  }
  compute_object_geometry(o);
  return o;
}

// Axis-aligned cube around (cx, cy, cz) with half side h; face i has
// colour colours[i] in the order +X, -X, +Y, -Y, +Z, -Z, each face's
// corners counter-clockwise seen from outside.
inline Object* make_cube(int32_t cx, int32_t cy, int32_t cz, int32_t h, const uint16_t colours[6]) {
  std::vector<std::array<int32_t, 3>> v;
  for (int i = 0; i < 8; i++)
    v.push_back({cx + ((i & 1) ? h : -h), cy + ((i & 2) ? h : -h), cz + ((i & 4) ? h : -h)});
  // Vertex i has x bit 0, y bit 1, z bit 2.
  std::vector<std::vector<int>> f = {
      {1, 5, 7, 3},  // +X
      {0, 2, 6, 4},  // -X
      {2, 3, 7, 6},  // +Y
      {0, 4, 5, 1},  // -Y
      {4, 6, 7, 5},  // +Z
      {0, 1, 3, 2},  // -Z
  };
  return make_object(v, f, std::vector<uint16_t>(colours, colours + 6));
}

// A list holding the given Objects; the first given ends up first.
inline ObjList* make_list(const std::vector<Object*>& objects) {
  ObjList* l = new_objlist();
  for (size_t i = objects.size(); i-- > 0;) add_to_objlist(l, objects[i]);
  return l;
}

// Frees the list and every Object on it.
inline void free_list(ObjList* l) {
  while (Object* o = first_object(l)) {
    remove_from_objlist(o);
    free_object(o);
  }
  free_objlist(l);
}
