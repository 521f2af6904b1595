// Whole frames of generated meshes at 320 x 200 (anchor/anchor_meshes.h)
// through Talumen's renderer on the headless driver, through the plain
// painter's renderer of anchor/plain_renderer.h (built -O3 -march=native)
// and, when the build found OSMesa, through Mesa's software rasterizer
// (llvmpipe, one thread), all with the same view, the same triangles and
// flat lighting. They are timed alternately in one run, five rounds of
// median frame times; the table gives each one's median and the median of
// the rounds' ratios to Talumen, and how many faces Talumen and the plain
// renderer drew against how many face the eye, counted in floating point
// (every one of them must be drawn; faces seen almost edge-on may count
// either way, so a frame is marked as missing faces when Talumen draws 1%
// fewer).
//
// Usage: mesh_anchor_bench [seconds per measurement, default 0.25]
//                          [scene name prefix, default all] [talumen]
// The third argument "talumen" times Talumen alone (for profiling it).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/renderer.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "anchor/anchor_meshes.h"
#include "anchor/plain_renderer.h"

#ifdef TALUMEN_HAVE_OSMESA
#include "anchor/osmesa_scene.h"
#endif

namespace {

using namespace anchor;

using Clock = std::chrono::steady_clock;

// The median time of one frame in microseconds over batches of 20 frames
// filling `seconds`.
double time_frames(const std::function<void()>& frame, double seconds) {
  std::vector<double> batches;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    auto t0 = Clock::now();
    for (int i = 0; i < 20; i++) frame();
    batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 20);
  } while (Clock::now() < end);
  std::sort(batches.begin(), batches.end());
  return batches[batches.size() / 2];
}

// The median of a few values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}


}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 0.25;
  std::string only = argc > 2 ? argv[2] : "";
  bool talumen_only = argc > 3 && std::string(argv[3]) == "talumen";
  init_renderer(RENDERER_GROW, RENDERER_GROW);
  if (!load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd") || !enter_graphics(0x14)) {
    std::fprintf(stderr, "vdmem.tvd cannot be loaded from %s\n", TALUMEN_BIN_DIR);
    return 1;
  }
  max_colour_index = 255;
  set_draw_page(1);

#ifdef TALUMEN_HAVE_OSMESA
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  std::vector<unsigned char> gl_pixels(320 * 200 * 4);
  OSMesaContext gl = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  bool have_gl = gl && OSMesaMakeCurrent(gl, gl_pixels.data(), GL_UNSIGNED_BYTE, 320, 200);
  if (have_gl) {
    glViewport(0, 0, 320, 200);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glClearColor(0.1f, 0.2f, 0.5f, 1);
  }
#else
  bool have_gl = false;
#endif

  std::vector<Mesh> meshes = anchor_meshes();
  std::vector<uint8_t> plain_page(320 * 200);
  PlainScratch plain_scratch;

  std::printf("%-14s %9s %7s %7s %7s %11s %11s %11s %8s %8s\n", "scene", "triangles", "facing", "drawn", "plain",
              "talumen_us", "plain_us", "osmesa_us", "plain/t", "osmesa/t");
  for (const Mesh& m : meshes) {
    if (m.name.rfind(only, 0) != 0) continue;
    View v = mesh_view(m);
    std::vector<Object*> objects;
    ObjList* list = talumen_scene(m, &objects);
    auto talumen_frame = [&] {
      clear_page(1, 3);
      load_view(&v);
      render_objlist(list);
    };
    talumen_frame();
    int drawn = 0;
    drawn_entries(&drawn);
    int facing = front_faces(m, v);
    PlainMesh pm = plain_mesh(m);
    PlainCamera pc = plain_camera(v);
    int plain_drawn = 0;
    auto plain_frame = [&] {
      std::memset(plain_page.data(), 3, plain_page.size());
      plain_drawn = plain_draw(pm, pc, &plain_scratch, plain_page.data(), 320, 200);
    };
    plain_frame();
    std::function<void()> gl_frame;
#ifdef TALUMEN_HAVE_OSMESA
    GlScene gs = gl_scene(m);
    if (have_gl && !talumen_only) {
      gl_frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_view(v, 320, 200);
        glVertexPointer(3, GL_FLOAT, 0, gs.pos.data());
        glNormalPointer(GL_FLOAT, 0, gs.normal.data());
        for (size_t o = 0; o < gs.first.size(); o++) {
          glColor3f(0.3f + 0.05f * (float)(o % 10), 0.6f, 0.8f);
          glDrawArrays(GL_TRIANGLES, gs.first[o], gs.count[o]);
        }
        glFinish();
      };
      gl_frame();
    }
#endif
    // The three alternate, so that each sees the same state of the
    // machine; each ratio is the median of the rounds' ratios.
    std::vector<double> times_t, times_p, times_g, plain_ratio, gl_ratio;
    for (int round = 0; round < 5; round++) {
      double t = time_frames(talumen_frame, seconds);
      double p = talumen_only ? 0 : time_frames(plain_frame, seconds);
      times_t.push_back(t);
      times_p.push_back(p);
      plain_ratio.push_back(p / t);
      if (gl_frame) {
        double g = time_frames(gl_frame, seconds);
        times_g.push_back(g);
        gl_ratio.push_back(g / t);
      }
    }
    const char* missing = drawn < facing - facing / 100 ? "  (faces missing)" : "";
    if (gl_frame)
      std::printf("%-14s %9zu %7d %7d %7d %11.1f %11.1f %11.1f %8.2f %8.2f%s\n", m.name.c_str(), m.tris.size() / 3,
                  facing, drawn, plain_drawn, median(times_t), median(times_p), median(times_g), median(plain_ratio),
                  median(gl_ratio), missing);
    else
      std::printf("%-14s %9zu %7d %7d %7d %11.1f %11.1f %11s %8.2f %8s%s\n", m.name.c_str(), m.tris.size() / 3,
                  facing, drawn, plain_drawn, median(times_t), median(times_p), "-", median(plain_ratio), "-",
                  missing);
    while (Object* o = first_object(list)) {
      remove_from_objlist(o);
      free_object(o);
    }
    free_objlist(list);
  }
  if (!have_gl) std::printf("OSMesa not available: built without it or it cannot make a context\n");
  return 0;
}
