// Whole frames in the sharp modes beside Mesa's software rasterizer at the
// same size: the meshes of mesh_anchor_bench (anchor/anchor_meshes.h) with
// the same views, drawn by Talumen on the headless driver at 640 x 400
// (mode 0x114) and 1280 x 800 (0x314), and by OSMesa (llvmpipe, one thread)
// into a picture of that size. The two are timed alternately, Talumen with
// its flat Cosine-lit shading and Mesa with flat lighting; the table gives
// the best frame time of each and their ratio.
//
// The pictures are then compared: each triangle is drawn in a palette
// colour of its own by both (an Absolute colour in Talumen, an unlit colour
// in Mesa), and for every pixel that shows a triangle in either picture it
// is asked whether both show the same one. "agree" is the share of those
// pixels where they do; "inner" the same share over the pixels whose eight
// neighbours show what they show in Mesa's picture (away from every edge,
// where the two ways of sampling cannot differ).
//
// Usage: sharp_anchor_bench [seconds per measurement, default 0.25]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "anchor/anchor_meshes.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/video_driver.h"
#include "render/view.h"

#ifdef TALUMEN_HAVE_OSMESA
#include "anchor/osmesa_scene.h"
#endif

namespace {

using namespace anchor;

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

void free_scene(ObjList* list) {
  while (Object* o = first_object(list)) {
    remove_from_objlist(o);
    free_object(o);
  }
  free_objlist(list);
}

#ifdef TALUMEN_HAVE_OSMESA
// Gives every polygon of the mesh's Talumen objects the Absolute colour of
// its triangle's mark; talumen_scene made them object by object, each
// object's triangles in order.
void mark_triangles(const Mesh& m, const std::vector<Object*>& objects) {
  std::vector<int> next(objects.size(), 0);
  for (size_t t = 0; t < m.tris.size() / 3; t++) {
    const size_t o = m.object_of.empty() ? 0 : static_cast<size_t>(m.object_of[t]);
    set_polygon_colour(objects[o], next[o]++, static_cast<uint16_t>(triangle_mark(t)));
  }
}

struct Agreement {
  double all, inner;
};

// How far the two pictures of marks agree (see the top of the file); gl is
// RGBA with row 0 at the bottom, the background 0 in both.
Agreement compare(const std::vector<uint8_t>& page, const std::vector<unsigned char>& gl, int width, int height) {
  auto gl_at = [&](int x, int y) { return (int)gl[((size_t)(height - 1 - y) * (size_t)width + (size_t)x) * 4]; };
  long shown = 0, same = 0, inner = 0, inner_same = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const int want = gl_at(x, y), got = page[(size_t)y * (size_t)width + (size_t)x];
      if (want == 0 && got == 0) continue;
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

// Flat lighting as mesh_anchor_bench draws with, or unlit marks.
void gl_state(bool marks) {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glShadeModel(GL_FLAT);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (marks) {
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glClearColor(0, 0, 0, 1);
  } else {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glClearColor(0.1f, 0.2f, 0.5f, 1);
  }
}
#endif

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

  std::printf("%-14s %9s %9s %12s %12s %8s %8s %8s\n", "scene", "size", "triangles", "talumen_us", "osmesa_us",
              "ratio", "agree%", "inner%");
  bool have_gl = false;
  for (int mode : {0x114, 0x314}) {
    if (!enter_graphics(static_cast<int16_t>(mode))) {
      std::fprintf(stderr, "mode %X cannot be entered\n", static_cast<unsigned>(mode));
      return 1;
    }
    set_draw_page(1);
    const int width = page_width(), height = page_height();
#ifdef TALUMEN_HAVE_OSMESA
    std::vector<unsigned char> gl_pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    have_gl = gl && OSMesaMakeCurrent(gl, gl_pixels.data(), GL_UNSIGNED_BYTE, width, height);
    if (have_gl) glViewport(0, 0, width, height);
#endif
    for (const Mesh& m : anchor_meshes()) {
      // The mesh's View on the screen, made for the page as a frame makes it.
      const View screen = mesh_view(m);
      View v;
      scale_view(&screen, screen_scale(), &v);
      std::vector<Object*> objects;
      ObjList* list = talumen_scene(m, &objects);
      auto talumen_frame = [&] {
        clear_page(1, 0);
        load_view(&v);
        render_objlist(list);
      };
      std::function<void()> gl_frame;
#ifdef TALUMEN_HAVE_OSMESA
      GlScene gs = gl_scene(m);
      if (have_gl) {
        gl_state(false);
        gl_frame = [&] {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          gl_view(v, width, height);
          glVertexPointer(3, GL_FLOAT, 0, gs.pos.data());
          glNormalPointer(GL_FLOAT, 0, gs.normal.data());
          for (size_t o = 0; o < gs.first.size(); o++) {
            glColor3f(0.3f + 0.05f * (float)(o % 10), 0.6f, 0.8f);
            glDrawArrays(GL_TRIANGLES, gs.first[o], gs.count[o]);
          }
          glFinish();
        };
      }
#endif
      talumen_frame();
      if (gl_frame) gl_frame();
      double best_t = 1e30, best_g = 1e30;
      for (int round = 0; round < 3; round++) {
        best_t = std::min(best_t, best_frame_us(talumen_frame, seconds));
        if (gl_frame) best_g = std::min(best_g, best_frame_us(gl_frame, seconds));
      }
      char size[16];
      std::snprintf(size, sizeof size, "%dx%d", width, height);
#ifdef TALUMEN_HAVE_OSMESA
      if (have_gl) {
        // The pictures of marks, from both.
        mark_triangles(m, objects);
        talumen_frame();
        std::vector<uint8_t> page(static_cast<size_t>(width) * static_cast<size_t>(height));
        read_whole_page(1, page.data());
        gl_state(true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_view(v, width, height);
        glVertexPointer(3, GL_FLOAT, 0, gs.pos.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, gs.mark.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(gs.pos.size() / 3));
        glFinish();
        const Agreement a = compare(page, gl_pixels, width, height);
        std::printf("%-14s %9s %9zu %12.1f %12.1f %8.2f %8.2f %8.2f\n", m.name.c_str(), size, m.tris.size() / 3, best_t,
                    best_g, best_g / best_t, a.all, a.inner);
      }
#endif
      if (!have_gl)
        std::printf("%-14s %9s %9zu %12.1f %12s %8s %8s %8s\n", m.name.c_str(), size, m.tris.size() / 3, best_t, "-",
                    "-", "-", "-");
      free_scene(list);
    }
  }
  if (!have_gl) std::printf("OSMesa not available: built without it or it cannot make a context\n");
  return 0;
}
