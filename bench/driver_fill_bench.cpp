// Fill rate of the video driver's polygon fill (through the driver file),
// beside memset of the same number of bytes in one run and beside memset
// of exactly the spans the polygon covers, one call a row (the same bytes
// the fill writes): the whole page, half of it as
// one triangle (a span per row, every span starting somewhere else), small
// and three-pixel triangles one call each, three- and ten-pixel triangles
// handed over in batches (the cost in the driver alone), and the triangles of a
// mesh seen from afar in batches: cells of a few pixels, each of another
// shape, the sizes the renderer hands over most.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/video_driver.h"

namespace {

bool driver_ready() {
  static bool ready = load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd") != nullptr && enter_graphics(0x14);
  return ready;
}

struct Shape {
  int16_t count;
  const int16_t* xy;
};

const int16_t FULL_PAGE_XY[] = {0, 0, 320, 0, 320, 200, 0, 200};
const int16_t HALF_PAGE_XY[] = {0, 0, 320, 0, 0, 200};
const int16_t TRIANGLE_50_XY[] = {100, 100, 110, 100, 100, 110};
const int16_t TRIANGLE_4_XY[] = {100, 100, 103, 100, 100, 103};
const int16_t TRIANGLE_10_XY[] = {100, 100, 104, 100, 100, 105};
const Shape FULL_PAGE = {4, FULL_PAGE_XY};
const Shape HALF_PAGE = {3, HALF_PAGE_XY};
const Shape TRIANGLE_50 = {3, TRIANGLE_50_XY};
const Shape TRIANGLE_4 = {3, TRIANGLE_4_XY};
const Shape TRIANGLE_10 = {3, TRIANGLE_10_XY};

// The pixels a polygon covers, counted on a cleared page.
int covered_pixels(const Shape& s) {
  clear_page(0, 0);
  set_draw_page(0);
  fill_polygon(s.count, s.xy, 1);
  std::vector<uint8_t> px(PAGE_BYTES);
  read_page(0, px.data());
  int n = 0;
  for (uint8_t v : px) n += v != 0;
  return n;
}

void report(benchmark::State& state, int pixels, int per_iteration) {
  state.counters["pixels"] = pixels;
  state.counters["pixels_per_second"] = benchmark::Counter(
      (double)pixels * (double)per_iteration * (double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["ns_per_polygon"] =
      benchmark::Counter((double)per_iteration * (double)state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fill(benchmark::State& state, Shape s) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(s);
  int16_t colour = 0;
  for (auto _ : state) {
    fill_polygon(s.count, s.xy, colour);
    colour = (int16_t)((colour + 1) & 0xFF);
    benchmark::ClobberMemory();
  }
  report(state, pixels, 1);
}

// 64 copies of the polygon per call of the batch entry.
void fill_batch(benchmark::State& state, Shape s) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(s);
  constexpr int BATCH = 64;
  TvdPolygon batch[BATCH];
  for (int i = 0; i < BATCH; ++i) batch[i] = {s.xy, s.count, (int16_t)i, 0xFF, 0xFF};
  for (auto _ : state) {
    fill_polygons(BATCH, batch);
    for (TvdPolygon& p : batch) p.colour = (int16_t)((p.colour + 1) & 0xFF);
    benchmark::ClobberMemory();
  }
  report(state, pixels, BATCH);
}

// A grid of cells of CELL pixels, 25 by 15 of them, each cell two
// triangles, the grid's points moved by up to 2 pixels each way: 750
// triangles in batches of 250, one colour a batch. Cells of 6 pixels give
// triangles of some 18 pixels; cells of 4 pixels the mix of a mesh of
// some 4,000 triangles filling a third of the page (triangles of 1 to 9
// rows and up to 8 columns, some 8 pixels each), whose rows vary from one
// triangle to the next.
void fill_batch_mesh(benchmark::State& state, int CELL) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  constexpr int COLUMNS = 25, ROWS = 15;
  int16_t points[ROWS + 1][COLUMNS + 1][2];
  uint32_t seed = 12345;
  for (int r = 0; r <= ROWS; ++r)
    for (int c = 0; c <= COLUMNS; ++c)
      for (int k = 0; k < 2; ++k) {
        seed = seed * 1103515245u + 12345u;
        int jitter = (int)((seed >> 16) % 5) - 2;
        points[r][c][k] = (int16_t)((k == 0 ? 80 + c * CELL : 50 + r * CELL) + jitter);
      }
  std::vector<int16_t> xy;
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLUMNS; ++c) {
      const int16_t* a = points[r][c];
      const int16_t* b = points[r][c + 1];
      const int16_t* d = points[r + 1][c];
      const int16_t* e = points[r + 1][c + 1];
      xy.insert(xy.end(), {a[0], a[1], b[0], b[1], e[0], e[1], a[0], a[1], e[0], e[1], d[0], d[1]});
    }
  int triangles = (int)xy.size() / 6;
  std::vector<TvdPolygon> polygons;
  for (int i = 0; i < triangles; ++i) polygons.push_back({&xy[6 * i], 3, 0, 0xFF, 0xFF});
  constexpr int BATCH = 250;
  int16_t colour = 0;
  for (auto _ : state) {
    for (int i = 0; i < triangles; i += BATCH) {
      for (int k = i; k < i + BATCH; ++k) polygons[k].colour = colour;
      fill_polygons(BATCH, &polygons[i]);
      colour = (int16_t)((colour + 1) & 0xFF);
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_polygon"] = benchmark::Counter(
      (double)triangles * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fill_memset(benchmark::State& state, Shape s) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(s);
  static std::vector<uint8_t> buffer(PAGE_BYTES);
  uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.data());
    std::memset(buffer.data(), value++, (size_t)pixels);
    benchmark::ClobberMemory();
  }
  report(state, pixels, 1);
}

// The runs of covered pixels of each row, as page offset and length, read
// off a cleared page the polygon was filled on.
struct Span {
  int offset, length;
};
std::vector<Span> covered_spans(const Shape& s) {
  clear_page(0, 0);
  set_draw_page(0);
  fill_polygon(s.count, s.xy, 1);
  std::vector<uint8_t> px(PAGE_BYTES);
  read_page(0, px.data());
  std::vector<Span> spans;
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    const uint8_t* row = &px[(size_t)y * PAGE_WIDTH];
    for (int x = 0; x < PAGE_WIDTH;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      int start = x;
      while (x < PAGE_WIDTH && row[x] != 0) ++x;
      spans.push_back({y * PAGE_WIDTH + start, x - start});
    }
  }
  return spans;
}

// memset of exactly the polygon's spans into a page of its own.
void fill_memset_spans(benchmark::State& state, Shape s) {
  if (!driver_ready()) {
    state.SkipWithError("vdmem.tvd cannot be loaded");
    return;
  }
  int pixels = covered_pixels(s);
  std::vector<Span> spans = covered_spans(s);
  static std::vector<uint8_t> buffer(PAGE_BYTES);
  uint8_t value = 0;
  for (auto _ : state) {
    uint8_t* page = buffer.data();
    benchmark::DoNotOptimize(page);
    for (const Span& span : spans) std::memset(page + span.offset, value, (size_t)span.length);
    ++value;
    benchmark::ClobberMemory();
  }
  state.counters["spans"] = (double)spans.size();
  report(state, pixels, 1);
}

}  // namespace

BENCHMARK_CAPTURE(fill, full_page, FULL_PAGE);
BENCHMARK_CAPTURE(fill_memset, full_page, FULL_PAGE);
BENCHMARK_CAPTURE(fill, half_page, HALF_PAGE);
BENCHMARK_CAPTURE(fill_memset, half_page, HALF_PAGE);
BENCHMARK_CAPTURE(fill, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill_memset, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill_memset_spans, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill, triangle_4, TRIANGLE_4);
BENCHMARK_CAPTURE(fill_batch, triangle_4, TRIANGLE_4);
BENCHMARK_CAPTURE(fill_batch, triangle_10, TRIANGLE_10);
BENCHMARK_CAPTURE(fill_batch, triangle_50, TRIANGLE_50);
BENCHMARK_CAPTURE(fill_batch_mesh, cells_6, 6);
BENCHMARK_CAPTURE(fill_batch_mesh, cells_4, 4);
BENCHMARK_CAPTURE(fill_memset, triangle_4, TRIANGLE_4);
BENCHMARK_CAPTURE(fill_memset_spans, triangle_4, TRIANGLE_4);

BENCHMARK_MAIN();
