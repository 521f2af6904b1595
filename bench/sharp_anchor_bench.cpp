// Whole frames in the sharp modes beside Mesa's software rasterizer at the
// same size: the headless driver at 640 x 400 (mode 0x114) and 1280 x 800
// (0x314), and OSMesa (llvmpipe, one thread) rendering the same triangles
// with the same view into a picture of that size. Two meshes made by
// subdividing an icosahedron (about 1,300 and 5,100 triangles) and a field
// of 400 cubes that hide each other are timed alternately, Talumen with its
// flat Cosine-lit shading and Mesa with flat lighting; the table gives the
// best frame time of each and their ratio.
//
// The pictures are then compared: each triangle is drawn in a palette
// colour of its own by both (an Absolute colour in Talumen, an unlit colour
// in Mesa), and for every pixel it is asked whether both show the same
// triangle, or both the background. "agree" is the share of pixels where
// they do; "inner" the same share over the pixels whose eight neighbours
// show the same triangle in Mesa's picture (away from every edge, where the
// two ways of sampling cannot differ by much).
//
// Usage: sharp_anchor_bench [seconds per measurement, default 0.25]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_view.h"
#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/video_driver.h"
#include "render/view.h"

#ifdef TALUMEN_HAVE_OSMESA
#include <GL/osmesa.h>
#endif

namespace {

struct Point {
  double x, y, z;
};

// Triangles counter-clockwise seen from outside, in world units, grouped
// into objects.
struct Scene {
  std::string name;
  std::vector<Point> points;
  std::vector<int> corners;    // 3 point indices per triangle
  std::vector<int> object_of;  // object of each triangle
  int objects = 1;
};

// The icosahedron around c of radius r, each triangle cut into four
// `levels` times, the new corners pushed out onto the sphere.
Scene icosphere(const char* name, Point c, double r, int levels) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  std::vector<Point> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                          {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  // Faces of the icosahedron, counter-clockwise seen from outside in a
  // frame with Y up and Z forward (the left-handed frame of the world).
  std::vector<int> f = {0, 5, 11, 0, 1, 5, 0, 7, 1, 0, 10, 7, 0, 11, 10, 1, 9, 5, 5, 4, 11, 11, 2, 10, 10, 6, 7, 7, 8, 1,
                        3, 4, 9, 3, 2, 4, 3, 6, 2, 3, 8, 6, 3, 9, 8, 4, 5, 9, 2, 11, 4, 6, 10, 2, 8, 7, 6, 9, 1, 8};
  for (int level = 0; level < levels; level++) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      p.push_back({(p[a].x + p[b].x) / 2, (p[a].y + p[b].y) / 2, (p[a].z + p[b].z) / 2});
      return middle[key] = (int)p.size() - 1;
    };
    std::vector<int> g;
    for (size_t i = 0; i < f.size(); i += 3) {
      int a = f[i], b = f[i + 1], d = f[i + 2], ab = mid(a, b), bd = mid(b, d), da = mid(d, a);
      g.insert(g.end(), {a, ab, da, b, bd, ab, d, da, bd, ab, bd, da});
    }
    f = g;
  }
  Scene s{name, {}, f, std::vector<int>(f.size() / 3, 0), 1};
  for (const Point& q : p) {
    double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    s.points.push_back({c.x + q.x / l * r, c.y + q.y / l * r, c.z + q.z / l * r});
  }
  return s;
}

// n x n cubes of side `side` on a grid, each an object of its own, seen
// from above so that near ones hide parts of far ones.
Scene cube_field(const char* name, int n, double side, double gap) {
  Scene s{name, {}, {}, {}, n * n};
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int first = (int)s.points.size(), object = i * n + j;
      const double x = (i - n / 2.0) * gap, z = 1500 + j * gap, y = -400 + 120 * std::sin(i * 0.7 + j * 1.3);
      for (int k = 0; k < 8; k++)
        s.points.push_back({x + (k & 1 ? side : 0), y + (k & 2 ? side : 0), z + (k & 4 ? side : 0)});
      for (const auto& q : faces) {
        s.corners.insert(s.corners.end(), {first + q[0], first + q[1], first + q[2], first + q[0], first + q[2], first + q[3]});
        s.object_of.insert(s.object_of.end(), {object, object});
      }
    }
  return s;
}

// The palette colour that marks triangle t in the comparison: 1 to 255.
int mark_of(size_t t) { return (int)(t % 255) + 1; }

// Talumen's objects of a scene: Cosine-lit in hues of their own, or each
// triangle in the Absolute colour of its mark.
ObjList* talumen_scene(const Scene& s, bool marks, std::vector<Object*>* objects) {
  std::vector<std::vector<size_t>> tris_of((size_t)s.objects);
  for (size_t t = 0; t < s.corners.size() / 3; t++) tris_of[(size_t)s.object_of[t]].push_back(t);
  ObjList* list = new_objlist();
  for (int o = 0; o < s.objects; o++) {
    std::vector<int> index(s.points.size(), -1), used;
    for (size_t t : tris_of[(size_t)o])
      for (int k = 0; k < 3; k++) {
        int v = s.corners[3 * t + (size_t)k];
        if (index[(size_t)v] < 0) {
          index[(size_t)v] = (int)used.size();
          used.push_back(v);
        }
      }
    Object* obj = new_object((int)used.size(), (int)tris_of[(size_t)o].size());
    for (int v : used) {
      const Point& q = s.points[(size_t)v];
      add_vertex(obj, (int32_t)std::lround(q.x), (int32_t)std::lround(q.y), (int32_t)std::lround(q.z));
    }
    for (size_t t : tris_of[(size_t)o]) {
      uint16_t colour = marks ? (uint16_t)mark_of(t) : (uint16_t)(0x1000 | (((t + (size_t)o) % 15 + 1) << 8) | 0xFF);
      Polygon* poly = add_polygon(obj, colour, 3);
      for (int k = 0; k < 3; k++) add_point(obj, poly, index[(size_t)s.corners[3 * t + (size_t)k]]);
    }
    compute_object_geometry(obj);
    add_to_objlist(list, obj);
    objects->push_back(obj);
  }
  return list;
}

void free_scene(ObjList* list) {
  while (Object* o = first_object(list)) {
    remove_from_objlist(o);
    free_object(o);
  }
  free_objlist(list);
}

using Clock = std::chrono::steady_clock;

// Best time of one frame in microseconds over batches filling `seconds`.
double best_frame_us(const std::function<void()>& frame, double seconds) {
  double best = 1e30;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    auto t0 = Clock::now();
    for (int i = 0; i < 10; i++) frame();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 10);
  } while (Clock::now() < end);
  return best;
}

constexpr int BACKGROUND = 0;

#ifdef TALUMEN_HAVE_OSMESA
// The View of the page as an OpenGL frustum and modelview: pixel columns 0
// to width around centre_x, rows 0 to height around centre_y, Z turned
// round (OpenGL looks along -Z; the screen winding stays the same).
void gl_view(const View& v, int width, int height) {
  double xs = v.x_scale_full / 65536.0, ys = v.y_scale_full / 65536.0, n = v.hither;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-v.centre_x / xs * n, (width - v.centre_x) / xs * n, -(height - v.centre_y) / ys * n, v.centre_y / ys * n,
            n, v.yon);
  glMatrixMode(GL_MODELVIEW);
  float mv[16] = {0};
  const double f = 1.0 / FRACT_ONE;
  for (int r = 0; r < 3; r++) {
    double sign = r == 2 ? -1 : 1, t = 0;
    for (int c = 0; c < 3; c++) {
      mv[c * 4 + r] = (float)(sign * v.view_matrix.r[r][c] * f);
      t -= v.view_matrix.r[r][c] * f * v.view_matrix.t[c];
    }
    mv[12 + r] = (float)(sign * t);
  }
  mv[15] = 1;
  glLoadMatrixf(mv);
  float light[4] = {(float)v.light_pos[0], (float)v.light_pos[1], (float)v.light_pos[2], 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
}

// The scene's triangles for glDrawArrays: corners, flat normals and the
// colour of each triangle's mark in the red channel.
struct GlArrays {
  std::vector<float> pos, normal;
  std::vector<unsigned char> mark;
};

GlArrays gl_arrays(const Scene& s) {
  GlArrays a;
  for (size_t t = 0; t < s.corners.size() / 3; t++) {
    Point p[3];
    for (int k = 0; k < 3; k++) p[k] = s.points[(size_t)s.corners[3 * t + (size_t)k]];
    Point u{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z}, w{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    Point n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (const Point& q : p) {
      a.pos.insert(a.pos.end(), {(float)q.x, (float)q.y, (float)q.z});
      a.normal.insert(a.normal.end(), {(float)(-n.x / l), (float)(-n.y / l), (float)(-n.z / l)});
      a.mark.insert(a.mark.end(), {(unsigned char)mark_of(t), 0, 0, 255});
    }
  }
  return a;
}
#endif

struct Agreement {
  double all, inner;
};

// How far the two pictures of marks agree (see the top of the file); gl is
// RGBA with row 0 at the bottom.
Agreement compare(const std::vector<uint8_t>& page, const std::vector<unsigned char>& gl, int width, int height) {
  auto gl_at = [&](int x, int y) { return (int)gl[((size_t)(height - 1 - y) * (size_t)width + (size_t)x) * 4]; };
  long shown = 0, same = 0, inner = 0, inner_same = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const int want = gl_at(x, y), got = page[(size_t)y * (size_t)width + (size_t)x];
      if (want == BACKGROUND && got == BACKGROUND) continue;
      shown++;
      same += want == got;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) continue;
      bool plain = true;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) plain = plain && gl_at(x + dx, y + dy) == want;
      if (!plain) continue;
      inner++;
      inner_same += want == got;
    }
  return {shown ? 100.0 * (double)same / (double)shown : 100.0,
          inner ? 100.0 * (double)inner_same / (double)inner : 100.0};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.25;
  init_renderer(RENDERER_GROW, RENDERER_GROW);
  if (!load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd")) {
    std::fprintf(stderr, "vdmem.tvd cannot be loaded from %s\n", TALUMEN_BIN_DIR);
    return 1;
  }
  max_colour_index = 255;

#ifdef TALUMEN_HAVE_OSMESA
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  OSMesaContext gl = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
#endif

  std::vector<Scene> scenes;
  scenes.push_back(icosphere("sphere 1.3k", {0, 0, 2600}, 1000, 3));
  scenes.push_back(icosphere("sphere 5k", {0, 0, 2600}, 1000, 4));
  scenes.push_back(cube_field("400 cubes", 20, 90, 150));

  std::printf("%-12s %11s %9s %12s %12s %8s %8s %8s\n", "scene", "size", "triangles", "talumen_us", "osmesa_us", "ratio",
              "agree%", "inner%");
  for (int mode : {0x114, 0x314}) {
    if (!enter_graphics((int16_t)mode)) {
      std::fprintf(stderr, "mode %X cannot be entered\n", (unsigned)mode);
      return 1;
    }
    set_draw_page(1);
    const int width = page_width(), height = page_height();
#ifdef TALUMEN_HAVE_OSMESA
    std::vector<unsigned char> gl_pixels((size_t)width * (size_t)height * 4);
    const bool have_gl = gl && OSMesaMakeCurrent(gl, gl_pixels.data(), GL_UNSIGNED_BYTE, width, height);
#else
    const bool have_gl = false;
#endif
    for (const Scene& s : scenes) {
      // The bench View on the screen, made for the page as a frame makes
      // it; the field of cubes is seen from above.
      View screen = bench_view(3000, 5000, -10000);
      if (s.objects > 1) {
        screen.position[1] = 900;
        screen.tilt = 30 * 65536;
        set_view_angles(&screen);
        compute_view(&screen);
      }
      View v;
      scale_view(&screen, screen_scale(), &v);
      std::vector<Object*> objects;
      ObjList* shaded = talumen_scene(s, false, &objects);
      auto talumen_frame = [&] {
        clear_page(1, BACKGROUND);
        load_view(&v);
        render_objlist(shaded);
      };
      std::function<void()> gl_frame;
#ifdef TALUMEN_HAVE_OSMESA
      GlArrays arrays = gl_arrays(s);
      if (have_gl) {
        gl_frame = [&] {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          gl_view(v, width, height);
          glVertexPointer(3, GL_FLOAT, 0, arrays.pos.data());
          glNormalPointer(GL_FLOAT, 0, arrays.normal.data());
          glColor3f(0.5f, 0.6f, 0.8f);
          glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(arrays.pos.size() / 3));
          glFinish();
        };
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glShadeModel(GL_FLAT);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glClearColor(0.1f, 0.2f, 0.5f, 1);
      }
#endif
      talumen_frame();
      if (gl_frame) gl_frame();
      double best_t = 1e30, best_g = 1e30;
      for (int round = 0; round < 3; round++) {
        best_t = std::min(best_t, best_frame_us(talumen_frame, seconds));
        if (gl_frame) best_g = std::min(best_g, best_frame_us(gl_frame, seconds));
      }
      free_scene(shaded);

      // The pictures of marks.
      Agreement a{0, 0};
      std::vector<Object*> marked_objects;
      ObjList* marked = talumen_scene(s, true, &marked_objects);
      clear_page(1, BACKGROUND);
      load_view(&v);
      render_objlist(marked);
      std::vector<uint8_t> page((size_t)width * (size_t)height);
      read_whole_page(1, page.data());
      free_scene(marked);
#ifdef TALUMEN_HAVE_OSMESA
      if (have_gl) {
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_view(v, width, height);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, arrays.mark.data());
        glVertexPointer(3, GL_FLOAT, 0, arrays.pos.data());
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(arrays.pos.size() / 3));
        glFinish();
        a = compare(page, gl_pixels, width, height);
      }
#endif
      char size[16];
      std::snprintf(size, sizeof size, "%dx%d", width, height);
      if (have_gl)
        std::printf("%-12s %11s %9zu %12.1f %12.1f %8.2f %8.2f %8.2f\n", s.name.c_str(), size, s.corners.size() / 3,
                    best_t, best_g, best_g / best_t, a.all, a.inner);
      else
        std::printf("%-12s %11s %9zu %12.1f %12s %8s %8s %8s\n", s.name.c_str(), size, s.corners.size() / 3, best_t,
                    "-", "-", "-", "-");
    }
  }
  return 0;
}
