// Benchmarks of the fixed-point routines, point transforms and object
// geometry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"

namespace {

// Pseudo-random 32-bit values, the same on every run.
std::vector<int32_t> values(size_t n, uint64_t seed) {
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    // The state is a 64-bit linear congruential generator modulo 2^64, whose low bits repeat after
    // short periods, so the result is taken from the high 32 bits. The cast makes about half of
    // the values negative.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<int32_t>(seed >> 32);
  }
  return v;
}

void BM_fixed_sin(benchmark::State& state) {
  // Built before the timed loop, so the cost of the tables stays out of the result.
  build_math_tables();
  std::vector<int32_t> angles = values(4096, 1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixed_sin(angles[i]));
    // The mask wraps 4095 + 1 back to 0. It works because 4096 is a power of two, and it must
    // change together with the vector's size.
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fixed_sin);

void BM_fract_mul(benchmark::State& state) {
  // Different seeds, so that the loop doesn't just multiply each number by itself.
  std::vector<int32_t> a = values(4096, 2), b = values(4096, 3);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fract_mul(a[i], b[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fract_mul);

void BM_normal_from_points(benchmark::State& state) {
  build_math_tables();
  std::vector<int32_t> p = values(9 * 1024, 4);
  // Leaves coordinates from -524288 to 524287.
  for (auto& x : p) x >>= 12;  // coordinates of a sensible world
  size_t i = 0;
  int32_t nx, ny, nz;
  for (auto _ : state) {
    // Nine values make one triangle. The last one, i = 1023, reads p[9207] to p[9215], the end of
    // the vector.
    const int32_t* q = &p[9 * i];
    benchmark::DoNotOptimize(normal_from_points(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], &nx, &ny, &nz));
    benchmark::DoNotOptimize(nx);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_normal_from_points);

// A grid of side x side vertices and, when asked, (side-1)^2
// quadrilaterals, geometry computed.
Object* grid_object(int side, bool polygons = true) {
  int nv = side * side, np = polygons ? (side - 1) * (side - 1) : 0;
  Object* o = new_object(nv, np);
  // Row by row, so that vertex (x, y) gets index y * side + x, which the polygon loop relies on.
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) add_vertex(o, x * 100, (x * y) % 37, y * 100);
  for (int y = 0; polygons && y + 1 < side; y++)
    for (int x = 0; x + 1 < side; x++) {
      Polygon* p = add_polygon(o, 0x11FF, 4);
      // With side 10, the cell at x = 2, y = 1 joins vertices 12, 22, 23 and 13.
      add_point(o, p, y * side + x);
      add_point(o, p, (y + 1) * side + x);
      add_point(o, p, (y + 1) * side + x + 1);
      add_point(o, p, y * side + x + 1);
    }
  compute_object_geometry(o);
  return o;
}

// Range 0: grid side; range 1: 1 with polygons (their normals are rotated
// too), 0 with vertices only.
void BM_transform_rep(benchmark::State& state) {
  build_math_tables();
  Object* o = grid_object(static_cast<int>(state.range(0)), state.range(1) != 0);
  Matrix m;
  standard_matrix(&m, 10 << 16, 20 << 16, 30 << 16, 1000, 2000, 3000);
  for (auto _ : state) {
    transform_rep(o->current, &m);
    // Makes the compiler assume the results in memory are read, so it can't drop the writes.
    benchmark::ClobberMemory();
  }
  // Items are vertices (each Rep also carries about as many polygon normals).
  state.SetItemsProcessed(state.iterations() * o->current->nverts);
  // The inverted rate is time per vertex: 100,000 vertices in 1 ms show as 10 ns.
  state.counters["ns_per_vertex"] = benchmark::Counter(
      static_cast<double>(state.iterations() * o->current->nverts),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  free_object(o);
}
// The two runs with side 100 differ only in the 9,801 polygons.
BENCHMARK(BM_transform_rep)->Args({10, 1})->Args({100, 1})->Args({100, 0});

void BM_compute_object_geometry(benchmark::State& state) {
  build_math_tables();
  Object* o = grid_object(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // grid_object has already computed this geometry once, so every timed pass is a recomputation
    // over the same data.
    compute_object_geometry(o);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * o->current->npolys);
  state.counters["ns_per_polygon"] = benchmark::Counter(
      static_cast<double>(state.iterations() * o->current->npolys),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  free_object(o);
}
BENCHMARK(BM_compute_object_geometry)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
