// The meshes that Talumen's frames are measured on beside the anchors, and
// their scenes for Talumen and for the plain renderer: a subdivided
// sphere, a torus knot and a noisy terrain of about 1,000 and 4,000
// triangles, and a scene of 1,000 small objects, all seen from one View.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench_view.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "plain_renderer.h"
#include "render/view.h"

namespace anchor {

struct Vec {
  double x, y, z;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The colour word of triangle t of object o in both renderers: Cosine-lit,
// full brightness, a hue of its own.
inline uint16_t mesh_colour(size_t t, int o) { return static_cast<uint16_t>(0x1000 | (((t + o) % 15 + 1) << 8) | 0xFF); }

// Triangles counter-clockwise seen from outside, in world units (X right,
// Y up, Z forward), grouped into objects.
struct Mesh {
  std::string name;
  std::vector<Vec> verts;
  std::vector<int> tris;       // 3 vertex indices each
  std::vector<int> object_of;  // object index of each triangle
  int objects = 1;
};

// A sphere of rings x segments: two triangles per quad, one per pole cell.
inline Mesh sphere(const char* name, Vec c, double r, int rings, int segments) {
  Mesh m{name, {}, {}, {}, 1};
  m.verts.push_back({c.x, c.y + r, c.z});
  for (int i = 1; i < rings; i++) {
    double t = M_PI * i / rings;
    for (int j = 0; j < segments; j++) {
      double p = 2 * M_PI * j / segments;
      m.verts.push_back({c.x + r * std::sin(t) * std::cos(p), c.y + r * std::cos(t), c.z + r * std::sin(t) * std::sin(p)});
    }
  }
  int south = (int)m.verts.size();
  m.verts.push_back({c.x, c.y - r, c.z});
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; j++) {
    m.tris.insert(m.tris.end(), {0, ring(1, j), ring(1, j + 1)});
    m.tris.insert(m.tris.end(), {ring(rings - 1, j + 1), ring(rings - 1, j), south});
  }
  for (int i = 1; i < rings - 1; i++)
    for (int j = 0; j < segments; j++) {
      m.tris.insert(m.tris.end(), {ring(i, j + 1), ring(i, j), ring(i + 1, j)});
      m.tris.insert(m.tris.end(), {ring(i, j + 1), ring(i + 1, j), ring(i + 1, j + 1)});
    }
  return m;
}

// A (2, 3) torus knot: a tube of `around` sides swept along `along` steps.
inline Mesh torus_knot(const char* name, Vec c, double scale, int along, int around) {
  Mesh m{name, {}, {}, {}, 1};
  auto curve = [&](double t) {
    double r = 2 + std::cos(3 * t);
    return Vec{r * std::cos(2 * t), r * std::sin(2 * t), -std::sin(3 * t)};
  };
  double tube = 0.45;
  for (int i = 0; i < along; i++) {
    double t = 2 * M_PI * i / along;
    Vec p = curve(t), q = curve(t + 1e-3);
    Vec tan = q - p;
    Vec n = cross(tan, Vec{0, 0, 1});
    double nl = std::sqrt(dot(n, n));
    n = {n.x / nl, n.y / nl, n.z / nl};
    Vec b = cross(tan, n);
    double bl = std::sqrt(dot(b, b));
    b = {b.x / bl, b.y / bl, b.z / bl};
    for (int j = 0; j < around; j++) {
      double a = 2 * M_PI * j / around;
      Vec v{p.x + tube * (std::cos(a) * n.x + std::sin(a) * b.x), p.y + tube * (std::cos(a) * n.y + std::sin(a) * b.y),
            p.z + tube * (std::cos(a) * n.z + std::sin(a) * b.z)};
      m.verts.push_back({c.x + scale * v.x, c.y + scale * v.y, c.z + scale * v.z});
    }
  }
  auto at = [&](int i, int j) { return (i % along) * around + (j % around); };
  for (int i = 0; i < along; i++)
    for (int j = 0; j < around; j++) {
      int a = at(i, j), b = at(i + 1, j), cc = at(i + 1, j + 1), d = at(i, j + 1);
      m.tris.insert(m.tris.end(), {a, b, cc});
      m.tris.insert(m.tris.end(), {a, cc, d});
    }
  // The winding that faces outwards: test the first triangle against the
  // direction from the curve to it and flip every triangle if needed.
  Vec t0 = curve(0);
  Vec p0 = m.verts[m.tris[0]], n0 = cross(m.verts[m.tris[1]] - p0, m.verts[m.tris[2]] - p0);
  Vec out = p0 - Vec{c.x + scale * t0.x, c.y + scale * t0.y, c.z + scale * t0.z};
  if (dot(n0, out) > 0)  // counter-clockwise from outside means the normal points in (left-handed)
    for (size_t k = 0; k < m.tris.size(); k += 3) std::swap(m.tris[k + 1], m.tris[k + 2]);
  return m;
}

// Value noise on a grid, smoothed, for the terrain's heights.
inline double noise(int i, int j) {
  uint32_t h = (uint32_t)i * 374761393u + (uint32_t)j * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// A grid of cols x rows cells, two triangles each, heights from noise.
inline Mesh terrain(const char* name, Vec c, double size, int cols, int rows) {
  Mesh m{name, {}, {}, {}, 1};
  for (int i = 0; i <= rows; i++)
    for (int j = 0; j <= cols; j++) {
      double h = 0;
      for (int o = 1; o <= 4; o *= 2) h += noise(j * o / 4 + 17 * o, i * o / 4 + 31 * o) / o;
      m.verts.push_back({c.x + size * (j / (double)cols - 0.5), c.y + size * 0.12 * h, c.z + size * (i / (double)rows - 0.5)});
    }
  auto at = [&](int i, int j) { return i * (cols + 1) + j; };
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      // Counter-clockwise seen from above.
      m.tris.insert(m.tris.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
      m.tris.insert(m.tris.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  return m;
}

// n small cubes of 12 triangles on a jittered grid, each turned its own way.
inline Mesh small_objects(const char* name, int n) {
  Mesh m{name, {}, {}, {}, n};
  uint32_t seed = 99;
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (int k = 0; k < n; k++) {
    Vec centre{(k % 10 - 4.5) * 400 + rnd() * 100, (k / 10 % 10 - 4.5) * 260 + rnd() * 100, 2500 + (k / 100) * 300.0};
    double a = rnd() * 6.28, b = rnd() * 6.28, s = 40;
    int base = (int)m.verts.size();
    for (int v = 0; v < 8; v++) {
      Vec p{(v & 1 ? s : -s), (v & 2 ? s : -s), (v & 4 ? s : -s)};
      Vec q{p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)};
      Vec r{q.x, q.y * std::cos(b) - q.z * std::sin(b), q.y * std::sin(b) + q.z * std::cos(b)};
      m.verts.push_back({centre.x + r.x, centre.y + r.y, centre.z + r.z});
    }
    for (const auto& f : faces) {
      // The corner order above runs counter-clockwise seen from inside in
      // this left-handed frame for some faces; orient each by its centre.
      int q[4] = {base + f[0], base + f[1], base + f[2], base + f[3]};
      Vec n0 = cross(m.verts[q[1]] - m.verts[q[0]], m.verts[q[2]] - m.verts[q[0]]);
      if (dot(n0, m.verts[q[0]] - centre) > 0) std::swap(q[1], q[3]);
      m.tris.insert(m.tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
      m.object_of.insert(m.object_of.end(), {k, k});
    }
  }
  return m;
}

// The view of every measurement: at (0, 0, 0) looking along +Z, or raised
// and looking down for the terrain, zoom 1, the whole 320 x 200 screen.
inline View make_view(bool look_down) {
  View v = bench_view(3000, 5000, -10000);
  if (look_down) {
    v.position[1] = 1300;
    v.position[2] = -400;
    v.tilt = 35 * 65536;
    set_view_angles(&v);
    compute_view(&v);
  }
  return v;
}

// Faces turned towards the eye and in front of it, counted in floating
// point: what a correct frame draws.
inline int front_faces(const Mesh& m, const View& v) {
  Vec eye{(double)v.position[0], (double)v.position[1], (double)v.position[2]};
  int n = 0;
  for (size_t k = 0; k < m.tris.size(); k += 3) {
    Vec a = m.verts[m.tris[k]], b = m.verts[m.tris[k + 1]], c = m.verts[m.tris[k + 2]];
    // Counter-clockwise seen from the eye in a left-handed frame: the
    // normal (b - a) x (c - a) points away from the eye.
    if (dot(cross(b - a, c - a), a - eye) > 0) n++;
  }
  return n;
}

// Talumen's objects of a mesh, Cosine-lit, each hue of its own.
inline ObjList* talumen_scene(const Mesh& m, std::vector<Object*>* objects) {
  std::vector<std::vector<int>> tris_of(m.objects);
  for (size_t t = 0; t < m.tris.size() / 3; t++) tris_of[m.object_of.empty() ? 0 : m.object_of[t]].push_back((int)t);
  ObjList* list = new_objlist();
  for (int o = 0; o < m.objects; o++) {
    std::vector<int> index(m.verts.size(), -1), used;
    for (int t : tris_of[o])
      for (int k = 0; k < 3; k++) {
        int v = m.tris[3 * t + k];
        if (index[v] < 0) {
          index[v] = (int)used.size();
          used.push_back(v);
        }
      }
    Object* obj = new_object((int)used.size(), (int)tris_of[o].size());
    for (int v : used)
      add_vertex(obj, (int32_t)std::lround(m.verts[v].x), (int32_t)std::lround(m.verts[v].y), (int32_t)std::lround(m.verts[v].z));
    for (int t : tris_of[o]) {
      Polygon* p = add_polygon(obj, mesh_colour(static_cast<size_t>(t), o), 3);
      for (int k = 0; k < 3; k++) add_point(obj, p, index[m.tris[3 * t + k]]);
    }
    compute_object_geometry(obj);
    add_to_objlist(list, obj);
    objects->push_back(obj);
  }
  return list;
}

// The plain renderer's mesh: the same triangles on the same vertices,
// rounded to world units as Talumen's are.
inline PlainMesh plain_mesh(const Mesh& m) {
  PlainMesh p;
  for (const Vec& v : m.verts)
    p.xyz.insert(p.xyz.end(), {static_cast<float>(std::lround(v.x)), static_cast<float>(std::lround(v.y)),
                               static_cast<float>(std::lround(v.z))});
  p.tris = m.tris;
  for (size_t t = 0; t < m.tris.size() / 3; t++) p.colours.push_back(mesh_colour(t, m.object_of.empty() ? 0 : m.object_of[t]));
  plain_prepare(&p);
  return p;
}

// The plain renderer's camera for a View of Talumen's.
inline PlainCamera plain_camera(const View& v) {
  PlainCamera c{};
  const float f = 1.0f / static_cast<float>(FRACT_ONE);
  for (int i = 0; i < 3; i++) {
    c.eye[i] = static_cast<float>(v.view_matrix.t[i]);
    c.right[i] = static_cast<float>(v.view_matrix.r[0][i]) * f;
    c.up[i] = static_cast<float>(v.view_matrix.r[1][i]) * f;
    c.forward[i] = static_cast<float>(v.view_matrix.r[2][i]) * f;
    c.light[i] = static_cast<float>(v.light_pos[i]);
  }
  c.x_scale = static_cast<float>(v.x_scale_full) / 65536.0f;
  c.y_scale = static_cast<float>(v.y_scale_full) / 65536.0f;
  c.centre_x = static_cast<float>(v.centre_x);
  c.centre_y = static_cast<float>(v.centre_y);
  c.hither = static_cast<float>(v.hither);
  c.ambient = v.ambient;
  return c;
}

// Every measured mesh, in the order of the table.
inline std::vector<Mesh> anchor_meshes() {
  std::vector<Mesh> meshes;
  meshes.push_back(sphere("sphere 1k", {0, 0, 2600}, 1000, 21, 25));
  meshes.push_back(sphere("sphere 4k", {0, 0, 2600}, 1000, 41, 50));
  meshes.push_back(torus_knot("torus knot 1k", {0, 0, 2600}, 330, 50, 10));
  meshes.push_back(torus_knot("torus knot 4k", {0, 0, 2600}, 330, 100, 20));
  meshes.push_back(terrain("terrain 1k", {0, 0, 1800}, 2400, 25, 20));
  meshes.push_back(terrain("terrain 4k", {0, 0, 1800}, 2400, 50, 40));
  meshes.push_back(small_objects("1,000 objects", 1000));
  return meshes;
}

// The View of a mesh: terrains are seen from above.
inline View mesh_view(const Mesh& m) { return make_view(m.name.rfind("terrain", 0) == 0); }

}  // namespace anchor
