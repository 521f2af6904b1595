// Fill rate of the video driver's polygon fill (through the driver file),
// beside memset of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/video_driver.h"

namespace {

bool driver_ready() {
  static bool ready = load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd") != nullptr && enter_graphics(0x14);
  return ready;
}

// The pixels a polygon covers, counted on a cleared page.
int covered_pixels(int16_t count, const int16_t* xy) {
  clear_page(0, 0);
  set_draw_page(0);
  fill_polygon(count, xy, 1);
  std::vector<uint8_t> px(PAGE_BYTES);
  read_page(0, px.data());
  int n = 0;
  for (uint8_t v : px) n += v != 0;
  return n;
}

const int16_t FULL_PAGE[] = {0, 0, 320, 0, 320, 200, 0, 200};
const int16_t TRIANGLE_50[] = {100, 100, 110, 100, 100, 110};
const int16_t TRIANGLE_4[] = {100, 100, 103, 100, 100, 103};

void fill(benchmark::State& state, const int16_t* xy) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(xy == FULL_PAGE ? 4 : 3, xy);
  int16_t count = xy == FULL_PAGE ? 4 : 3;
  int16_t colour = 0;
  for (auto _ : state) {
    fill_polygon(count, xy, colour);
    colour = (int16_t)((colour + 1) & 0xFF);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = pixels;
  state.counters["pixels_per_second"] =
      benchmark::Counter((double)pixels * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void fill_memset(benchmark::State& state, const int16_t* xy) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(xy == FULL_PAGE ? 4 : 3, xy);
  static std::vector<uint8_t> buffer(PAGE_BYTES);
  uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.data());
    std::memset(buffer.data(), value++, (size_t)pixels);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = pixels;
  state.counters["pixels_per_second"] =
      benchmark::Counter((double)pixels * (double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(fill, full_page, FULL_PAGE);
BENCHMARK_CAPTURE(fill_memset, full_page, FULL_PAGE);
BENCHMARK_CAPTURE(fill, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill_memset, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill, triangle_4, TRIANGLE_4);
BENCHMARK_CAPTURE(fill_memset, triangle_4, TRIANGLE_4);

BENCHMARK_MAIN();
