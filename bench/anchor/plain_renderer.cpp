// The plain painter's renderer (see plain_renderer.h).
#include "plain_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void plain_prepare(PlainMesh* m) {
  const size_t n = m->tris.size() / 3;
  m->normals.resize(3 * n);
  for (size_t t = 0; t < n; t++) {
    const float* a = &m->xyz[3 * static_cast<size_t>(m->tris[3 * t])];
    const float* b = &m->xyz[3 * static_cast<size_t>(m->tris[3 * t + 1])];
    const float* c = &m->xyz[3 * static_cast<size_t>(m->tris[3 * t + 2])];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // Counter-clockwise seen from outside in this left-handed frame: u x v
    // points inwards.
    float nx = u[2] * v[1] - u[1] * v[2], ny = u[0] * v[2] - u[2] * v[0], nz = u[1] * v[0] - u[0] * v[1];
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0) {
      nx /= len;
      ny /= len;
      nz /= len;
    }
    m->normals[3 * t] = nx;
    m->normals[3 * t + 1] = ny;
    m->normals[3 * t + 2] = nz;
  }
}

uint8_t plain_shade(uint16_t colour, int g, int ambient) {
  const int hue = (colour >> 8) & 15, brightness = colour & 0xFF;
  if (g < 0) g = 0;
  const int lit = (((128 - ambient) * g) >> 7) + ambient;
  const int q = lit * (brightness >> 1) / 1088;
  if (q < 1) return 0;
  return static_cast<uint8_t>(hue * 16 + (q > 15 ? 15 : q));
}

// Fills the triangle (screen points, y down) with memset spans: the pixels
// whose centres lie inside it, rows and columns clipped to the page.
static void fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint8_t colour, uint8_t* page,
                          int width, int height) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (y2 < y0) {
    std::swap(x0, x2);
    std::swap(y0, y2);
  }
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y2 <= y0) return;
  const float long_step = (x2 - x0) / (y2 - y0);
  // Rows and columns are clipped before they become integers, so that a
  // point far off the page stays in range.
  const float rows = static_cast<float>(height), columns = static_cast<float>(width);
  const int top = static_cast<int>(std::ceil(std::clamp(y0 - 0.5f, 0.0f, rows)));
  const int bottom = static_cast<int>(std::ceil(std::clamp(y2 - 0.5f, 0.0f, rows)));
  for (int y = top; y < bottom; y++) {
    const float cy = static_cast<float>(y) + 0.5f;
    const float xa = x0 + (cy - y0) * long_step;
    float xb;
    if (cy < y1) xb = x0 + (cy - y0) * (x1 - x0) / (y1 - y0);
    else xb = y2 > y1 ? x1 + (cy - y1) * (x2 - x1) / (y2 - y1) : x1;
    float l = xa < xb ? xa : xb, r = xa < xb ? xb : xa;
    const int left = static_cast<int>(std::ceil(std::clamp(l - 0.5f, 0.0f, columns)));
    const int right = static_cast<int>(std::ceil(std::clamp(r - 0.5f, 0.0f, columns)));
    if (right > left) std::memset(page + static_cast<size_t>(y) * static_cast<size_t>(width) + left, colour,
                                  static_cast<size_t>(right - left));
  }
}

int plain_draw(const PlainMesh& m, const PlainCamera& cam, PlainScratch* s, uint8_t* page, int width, int height) {
  const size_t nv = m.xyz.size() / 3, nt = m.tris.size() / 3;
  s->sx.resize(nv);
  s->sy.resize(nv);
  s->z.resize(nv);
  // Every vertex to view space and onto the screen, once.
  for (size_t i = 0; i < nv; i++) {
    const float dx = m.xyz[3 * i] - cam.eye[0], dy = m.xyz[3 * i + 1] - cam.eye[1], dz = m.xyz[3 * i + 2] - cam.eye[2];
    const float x = cam.right[0] * dx + cam.right[1] * dy + cam.right[2] * dz;
    const float y = cam.up[0] * dx + cam.up[1] * dy + cam.up[2] * dz;
    const float z = cam.forward[0] * dx + cam.forward[1] * dy + cam.forward[2] * dz;
    const float w = z > cam.hither ? 1.0f / z : 0.0f;
    s->sx[i] = cam.centre_x + cam.x_scale * x * w;
    s->sy[i] = cam.centre_y - cam.y_scale * y * w;
    s->z[i] = z;
  }
  // The faces in front of the eye that turn towards it, lit, with their
  // farthest depth.
  float light_len = std::sqrt(cam.light[0] * cam.light[0] + cam.light[1] * cam.light[1] + cam.light[2] * cam.light[2]);
  const float lx = cam.light[0] / light_len, ly = cam.light[1] / light_len, lz = cam.light[2] / light_len;
  s->faces.clear();
  for (size_t t = 0; t < nt; t++) {
    const int32_t a = m.tris[3 * t], b = m.tris[3 * t + 1], c = m.tris[3 * t + 2];
    const float za = s->z[a], zb = s->z[b], zc = s->z[c];
    if (za <= cam.hither || zb <= cam.hither || zc <= cam.hither) continue;
    // Counter-clockwise with Y up is clockwise on the screen (y down).
    const float area = (s->sx[b] - s->sx[a]) * (s->sy[c] - s->sy[a]) - (s->sx[c] - s->sx[a]) * (s->sy[b] - s->sy[a]);
    if (area >= 0) continue;
    const float g = 128.0f * (m.normals[3 * t] * lx + m.normals[3 * t + 1] * ly + m.normals[3 * t + 2] * lz);
    // A unit normal and light give |g| <= 128.
    const float depth = std::max(za, std::max(zb, zc));
    s->faces.push_back({depth, static_cast<int32_t>(t), plain_shade(m.colours[t], static_cast<int>(g), cam.ambient)});
  }
  std::sort(s->faces.begin(), s->faces.end(), [](const PlainScratch::Face& p, const PlainScratch::Face& q) {
    return p.depth > q.depth;
  });
  for (const PlainScratch::Face& f : s->faces) {
    const size_t t = static_cast<size_t>(f.tri);
    const int32_t a = m.tris[3 * t], b = m.tris[3 * t + 1], c = m.tris[3 * t + 2];
    fill_triangle(s->sx[a], s->sy[a], s->sx[b], s->sy[b], s->sx[c], s->sy[c], f.colour, page, width, height);
  }
  return static_cast<int>(s->faces.size());
}
