// Whole frames of the demo world on the headless display: background with
// sky and ground, the world through the split tree, the overlay, the
// compass and the frame rate text, as draw_frame composes them; and the
// mouse's costs: a pick under the cursor against a frame, and the main
// passes from a mouse event to the cursor at its new place.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_world.h"
#include "geometry/object.h"
#include "platform/pointer_state.h"
#include "render/colour.h"
#include "render/cursor.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/display.h"
#include "shell/manipulation.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

namespace {

bool open_demo_world() { return open_demo_display(); }

// One frame per iteration; the View turns a little each frame so that the
// horizon and the sorting change as they do while walking.
void turning_frames(benchmark::State& state) {
  View* v = shell_world.current_view;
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

void BM_DemoFrame(benchmark::State& state) {
  if (!open_demo_world()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  turning_frames(state);
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMicrosecond);

// The same frames in the sharp modes: 640 x 400 (0x114), 1280 x 800 (0x314)
// and 1920 x 1200 (0x514); mode 0x14 again afterwards.
void BM_DemoFrameSharp(benchmark::State& state) {
  if (!open_demo_world()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  screen_settings.video_mode = static_cast<int>(state.range(0));
  if (start_graphics() == 0) {
    state.SkipWithError("the sharp mode cannot be entered");
  } else {
    turning_frames(state);
    state.counters["pixels"] = page_width() * page_height();
  }
  screen_settings.video_mode = 0x14;
  start_graphics();
}
BENCHMARK(BM_DemoFrameSharp)->Arg(0x114)->Arg(0x314)->Arg(0x514)->Unit(benchmark::kMicrosecond);

// The same frame with the horizon alone (no world), the floor of the cost.
void BM_HorizonAndOverlaysOnly(benchmark::State& state) {
  if (!open_demo_world()) {
    state.SkipWithError("the headless driver is missing");
    return;
  }
  View v = *shell_world.current_view;
  compute_view(&v);
  set_view_angles(&v);
  Split* saved = world_split_root;
  world_split_root = nullptr;
  for (auto _ : state) draw_frame(&v, draw_info_overlay);
  world_split_root = saved;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HorizonAndOverlaysOnly)->Unit(benchmark::kMicrosecond);

// The mouse on the demo world: the window's pointer stands in the middle.
bool open_demo_world_with_mouse() {
  static const bool ok = [] {
    if (!open_demo_world()) return false;
    set_pointer_present(1);
    post_mouse(160, 100, 0);
    start_mouse();
    return mouse_pointer != nullptr;
  }();
  return ok;
}

// A frame of the start view as the main pass draws it, to set against the
// pick below.
void BM_StartViewFrame(benchmark::State& state) {
  if (!open_demo_world_with_mouse()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  for (auto _ : state) redraw_screen();
}
BENCHMARK(BM_StartViewFrame)->Unit(benchmark::kMicrosecond);

// A pick under the cursor at points across the picture: each draws one
// frame of the start view in pick mode and tests the polygons under the
// point.
void BM_PickUnderCursor(benchmark::State& state) {
  if (!open_demo_world_with_mouse()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  int step = 0, hits = 0;
  for (auto _ : state) {
    int16_t x = static_cast<int16_t>(40 + (step * 37) % 240), y = static_cast<int16_t>(60 + (step * 23) % 120);
    step++;
    int polygon = 0, vertex = 0;
    if (pick_polygon(&polygon, &vertex, x, y) != nullptr) hits++;
  }
  state.counters["hit %"] = 100.0 * hits / static_cast<double>(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_PickUnderCursor)->Unit(benchmark::kMicrosecond);

// The pick and the frame timed alternately in one loop, so that a changing
// machine load falls on both alike: "pick/frame" is the pick's cost in
// frames.
void BM_PickAgainstFrame(benchmark::State& state) {
  if (!open_demo_world_with_mouse()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration frames{}, picks{};
  int step = 0;
  for (auto _ : state) {
    int16_t x = static_cast<int16_t>(40 + (step * 37) % 240), y = static_cast<int16_t>(60 + (step * 23) % 120);
    step++;
    Clock::time_point t0 = Clock::now();
    redraw_screen();
    Clock::time_point t1 = Clock::now();
    int polygon = 0, vertex = 0;
    benchmark::DoNotOptimize(pick_polygon(&polygon, &vertex, x, y));
    Clock::time_point t2 = Clock::now();
    frames += t1 - t0;
    picks += t2 - t1;
  }
  state.counters["pick/frame"] = frames.count() ? static_cast<double>(picks.count()) / static_cast<double>(frames.count()) : 0.0;
}
BENCHMARK(BM_PickAgainstFrame)->Unit(benchmark::kMicrosecond);

// From a window pointer event to the cursor drawn at the new place: main
// passes (the mouse service and, when asked for, a frame) until the cursor
// stands on the new point.
void BM_MouseEventToCursor(benchmark::State& state) {
  if (!open_demo_world_with_mouse()) {
    state.SkipWithError("the headless driver or the demo world is missing");
    return;
  }
  int64_t passes = 0, events = 0, step = 0;
  for (auto _ : state) {
    int16_t x = static_cast<int16_t>(20 + (step * 53) % 280), y = static_cast<int16_t>(10 + (step * 31) % 180);
    step++;
    post_mouse(x, y, 0);
    events++;
    do {
      mouse_select(mouse_pointer);
      if (main_loop.redraw_requested) redraw_screen();
      passes++;
    } while (screen_cursor.x != x || screen_cursor.y != y || screen_cursor.depth < 0);
  }
  state.counters["passes/event"] = static_cast<double>(passes) / static_cast<double>(events ? events : 1);
}
BENCHMARK(BM_MouseEventToCursor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
