// A mesh and a View of Talumen's for Mesa through OSMesa: the triangles as
// arrays for glDrawArrays, one draw call per object, and the View's
// projection and camera for a picture of any size. Included only where the
// build found OSMesa.
#pragma once

#include <GL/osmesa.h>

#include <cmath>
#include <vector>

#include "anchor_meshes.h"
#include "geometry/fixed_point.h"
#include "render/view.h"

namespace anchor {

// The palette colour that marks triangle t when pictures are compared
// triangle by triangle: 1 to 255 (0 is the background).
inline int triangle_mark(size_t t) { return static_cast<int>(t % 255) + 1; }

struct GlScene {
  std::vector<float> pos, normal;   // three vertices per triangle
  std::vector<unsigned char> mark;  // RGBA per vertex: the triangle's mark in red
  std::vector<int> first, count;    // one draw call per object
};

// The triangles object by object, in the order talumen_scene gives each
// object its polygons.
inline GlScene gl_scene(const Mesh& m) {
  GlScene s;
  std::vector<std::vector<int>> tris_of(m.objects);
  for (size_t t = 0; t < m.tris.size() / 3; t++) tris_of[m.object_of.empty() ? 0 : m.object_of[t]].push_back((int)t);
  for (int o = 0; o < m.objects; o++) {
    s.first.push_back((int)(s.pos.size() / 3));
    for (int t : tris_of[o]) {
      Vec a = m.verts[m.tris[3 * t]], b = m.verts[m.tris[3 * t + 1]], c = m.verts[m.tris[3 * t + 2]];
      Vec n = cross(b - a, c - a);  // points inwards in the left-handed frame
      double l = std::sqrt(dot(n, n));
      for (Vec p : {a, b, c}) {
        s.pos.insert(s.pos.end(), {(float)p.x, (float)p.y, (float)p.z});
        s.normal.insert(s.normal.end(), {(float)(-n.x / l), (float)(-n.y / l), (float)(-n.z / l)});
        s.mark.insert(s.mark.end(), {(unsigned char)triangle_mark((size_t)t), 0, 0, 255});
      }
    }
    s.count.push_back((int)(s.pos.size() / 3) - s.first.back());
  }
  return s;
}

// The same view for OpenGL in a picture of width x height pixels: the
// View's projection as a frustum (pixel columns 0..width around centre_x,
// rows 0..height around centre_y) and its rotation and eye as the
// modelview, with Z turned round (Talumen looks along +Z, OpenGL along -Z;
// the screen winding stays the same).
inline void gl_view(const View& v, int width, int height) {
  double xs = v.x_scale_full / 65536.0, ys = v.y_scale_full / 65536.0, n = v.hither;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-v.centre_x / xs * n, (width - v.centre_x) / xs * n, -(height - v.centre_y) / ys * n, v.centre_y / ys * n,
            n, v.yon);
  glMatrixMode(GL_MODELVIEW);
  float mv[16] = {0};
  const double f = 1.0 / FRACT_ONE;
  for (int r = 0; r < 3; r++) {
    double s = r == 2 ? -1 : 1;
    double t = 0;
    for (int c = 0; c < 3; c++) {
      mv[c * 4 + r] = (float)(s * v.view_matrix.r[r][c] * f);
      t -= v.view_matrix.r[r][c] * f * v.view_matrix.t[c];
    }
    mv[12 + r] = (float)(s * t);
  }
  mv[15] = 1;
  glLoadMatrixf(mv);
  float light[4] = {(float)v.light_pos[0], (float)v.light_pos[1], (float)v.light_pos[2], 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
}

}  // namespace anchor
