// Benchmark of PLG reading speed on a generated file of a large grid mesh.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "world_files/plg_file.h"

namespace {

// Writes `objects` grids of side x side vertices and (side-1)^2
// quadrilaterals each (an object holds at most 32767 of either), with
// coordinates carrying fractions as a modeller writes them. Returns the file
// at its start.
FILE* grid_file(int objects, int side, long* vertex_lines, long* polygon_lines) {
  FILE* f = std::tmpfile();
  int np = (side - 1) * (side - 1);
  for (int k = 0; k < objects; k++) {
    std::fprintf(f, "# generated grid %d\ngrid%d %d %d\n", k, k, side * side, np);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++)
        std::fprintf(f, "%d.5 %d %d.25\n", x * 10, (x * 7 + y * 3 + k) % 100 - 50, y * 10);
    for (int y = 0; y + 1 < side; y++)
      for (int x = 0; x + 1 < side; x++)
        std::fprintf(f, "0x%04X 4 %d %d %d %d\n", 0x1100 + (x + y) % 16 * 0x10 + 0x0F, y * side + x,
                     (y + 1) * side + x, (y + 1) * side + x + 1, y * side + x + 1);
  }
  *vertex_lines = static_cast<long>(objects) * side * side;
  *polygon_lines = static_cast<long>(objects) * np;
  std::rewind(f);
  return f;
}

void BM_load_plg(benchmark::State& state) {
  build_math_tables();
  long vertex_lines, polygon_lines;
  const int objects = 4;
  FILE* f = grid_file(objects, static_cast<int>(state.range(0)), &vertex_lines, &polygon_lines);
  for (auto _ : state) {
    std::rewind(f);
    int loaded = 0;
    while (Object* o = load_plg(f)) {
      free_object(o);
      loaded++;
    }
    if (loaded != objects) state.SkipWithError("load failed");
  }
  long lines = vertex_lines + polygon_lines + 2 * objects;
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
  state.counters["polygons"] = static_cast<double>(polygon_lines);
  std::fclose(f);
}
BENCHMARK(BM_load_plg)->Arg(160)->Unit(benchmark::kMillisecond);

// Loads the PLG file f of `lines` lines again and again, counting lines per
// second; closes f at the end.
void load_repeatedly(benchmark::State& state, FILE* f, int lines) {
  for (auto _ : state) {
    std::rewind(f);
    Object* o = load_plg(f);
    if (!o) state.SkipWithError("load failed");
    free_object(o);
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
  std::fclose(f);
}

// The vertex lines alone and the polygon lines alone, by files holding only
// one kind of content line in bulk.
void BM_vertex_lines(benchmark::State& state) {
  build_math_tables();
  const int n = 32000;
  FILE* f = std::tmpfile();
  std::fprintf(f, "points %d 0\n", n);
  for (int i = 0; i < n; i++) std::fprintf(f, "%d.5 %d -%d.75\n", i % 1000, i % 77, i % 313);
  load_repeatedly(state, f, n + 1);
}
BENCHMARK(BM_vertex_lines)->Unit(benchmark::kMillisecond);

void BM_polygon_lines(benchmark::State& state) {
  build_math_tables();
  const int n = 32000;
  FILE* f = std::tmpfile();
  std::fprintf(f, "tris 3 %d\n0 0 0\n100 0 0\n0 100 0\n", n);
  for (int i = 0; i < n; i++) std::fprintf(f, "0x%04X 3 0 1 2\n", 0x1100 + i % 256);
  load_repeatedly(state, f, n + 4);
}
BENCHMARK(BM_polygon_lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
