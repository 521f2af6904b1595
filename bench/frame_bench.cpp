// Whole frames of the demo world on the headless display: background with
// sky and ground, the world through the split tree, the overlay, the
// compass and the frame rate text, as draw_frame composes them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/object.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/keyboard.h"
#include "shell/startup.h"
#include "shell/status.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

namespace {

// Opens the headless display and loads the demo world's PLG files once.
bool open_demo_world() {
  static const bool ok = [] {
    if (load_video_driver("vdmem.tvd") == nullptr) return false;
    video_mode = 0x14;
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
    init_split_tree();
    for (const char* name : {"plaza.plg", "shapes.plg", "pillars.plg"}) {
      std::string path = std::string(TALUMEN_SOURCE_DIR) + "/worlds/demo/" + name;
      FILE* f = std::fopen(path.c_str(), "r");
      if (f == nullptr) return false;
      set_load_shift(0, 0, 0);
      set_load_scale(1, 1, 1);
      while (Object* o = load_plg(f)) file_object(world_split_root, o);
      std::fclose(f);
    }
    if (start_graphics() == 0) return false;
    const ScreenInfo* si = screen_info();
    max_colour_index = static_cast<int16_t>(si->colour_count - 1);
    set_default_colours();
    set_start_view(current_view);
    current_view->left = si->left;
    current_view->top = si->top;
    current_view->right = si->right;
    current_view->bottom = si->bottom;
    current_view->aspect = si->aspect;
    return true;
  }();
  return ok;
}

// One frame per iteration; the View turns a little each frame so that the
// horizon and the sorting change as they do while walking.
void BM_DemoFrame(benchmark::State& state) {
  if (!open_demo_world()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  View* v = current_view;
  const int32_t start_pan = v->pan;
  int step = 0;
  for (auto _ : state) {
    v->pan = start_pan + (step % 64 - 32) * 16384;
    v->roll = (step % 16 - 8) * 8192;
    step++;
    compute_view(v);
    set_view_angles(v);
    draw_frame(v, draw_info_overlay);
  }
  v->pan = start_pan;
  v->roll = 0;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the horizon alone (no world), the floor of the cost.
void BM_HorizonAndOverlaysOnly(benchmark::State& state) {
  if (!open_demo_world()) {
    state.SkipWithError("the headless driver is missing");
    return;
  }
  View v = *current_view;
  compute_view(&v);
  set_view_angles(&v);
  Split* saved = world_split_root;
  world_split_root = nullptr;
  for (auto _ : state) draw_frame(&v, draw_info_overlay);
  world_split_root = saved;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HorizonAndOverlaysOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
