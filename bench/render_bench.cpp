// Renderer benchmark: load_view + render_objlist into a headless page for
// many small objects, one closed mesh and a list of culled objects; reports
// frames per second, time per polygon or object, the renderer's fixed
// memory and the allocations made during frames; 1,000 objects in
// increasing, decreasing and random depth order; frames of 1,000 to
// 100,000 visible polygons (the cost per polygon should stay flat), beside
// the time to read the same scenes' geometry alone; and the depth sort of
// lists of n entries alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/renderer.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "bench_view.h"

// Allocation counting: every operator new, and (outside the sanitizers,
// which own the allocator) every malloc family call, while counting is on.
static std::atomic<long> allocations{0};
static bool counting = false;

// The replacement operators pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (counting) allocations++;
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  if (counting) allocations++;
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

#if !defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
  if (counting) allocations++;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  if (counting) allocations++;
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  if (counting) allocations++;
  return __libc_realloc(p, n);
}
#endif

namespace {


// Renderer, tables and the headless driver, once.
bool setup() {
  static bool ok = [] {
    init_renderer(RENDERER_GROW, RENDERER_GROW);
    if (!load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd")) return false;
    if (!enter_graphics(0x14)) return false;
    max_colour_index = 255;
    set_draw_page(1);
    return true;
  }();
  return ok;
}

// An octagonal fan of 8 triangles (9 vertices) facing the eye, centred at
// (x, y, z), radius r, Cosine-lit.
Object* fan(int32_t x, int32_t y, int32_t z, int32_t r, uint16_t hue) {
  Object* o = new_object(9, 8);
  add_vertex(o, x, y, z);
  for (int i = 0; i < 8; i++) {
    double a = 2 * M_PI * i / 8;
    add_vertex(o, x + static_cast<int32_t>(r * std::cos(a)), y + static_cast<int32_t>(r * std::sin(a)), z);
  }
  for (int i = 0; i < 8; i++) {
    Polygon* p = add_polygon(o, static_cast<uint16_t>(0x1000 | (hue << 8) | 0xC0), 3);
    add_point(o, p, 0);
    add_point(o, p, 1 + i);
    add_point(o, p, 1 + (i + 1) % 8);
  }
  compute_object_geometry(o);
  return o;
}

// A closed sphere of rings x segments quads (the poles as triangles),
// corners counter-clockwise seen from outside.
Object* sphere(int32_t cz, int32_t r, int rings, int segments) {
  int nv = (rings - 1) * segments + 2;
  Object* o = new_object(nv, rings * segments);
  add_vertex(o, 0, r, cz);
  for (int i = 1; i < rings; i++) {
    double t = M_PI * i / rings;
    for (int j = 0; j < segments; j++) {
      double p = 2 * M_PI * j / segments;
      add_vertex(o, static_cast<int32_t>(r * std::sin(t) * std::cos(p)), static_cast<int32_t>(r * std::cos(t)),
                 cz + static_cast<int32_t>(r * std::sin(t) * std::sin(p)));
    }
  }
  add_vertex(o, 0, -r, cz);
  auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      std::vector<int> c;
      if (i == 0) c = {0, ring(1, j), ring(1, j + 1)};
      else if (i == rings - 1) c = {ring(i, j + 1), ring(i, j), nv - 1};
      else c = {ring(i, j + 1), ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)};
      Polygon* p = add_polygon(o, static_cast<uint16_t>(0x1000 | (((i + j) % 15 + 1) << 8) | 0xFF),
                               static_cast<int>(c.size()));
      for (int k : c) add_point(o, p, k);
    }
  compute_object_geometry(o);
  return o;
}

ObjList* list_of(const std::vector<Object*>& objects) {
  ObjList* l = new_objlist();
  for (Object* o : objects) add_to_objlist(l, o);
  return l;
}

// Runs frames of the list and reports the figures.
void run_frames(benchmark::State& state, ObjList* l, int64_t items_per_frame, const char* item_name) {
  View v = bench_view(300, 500, -1000);
  load_view(&v);
  render_objlist(l);  // warm up; also the drawn count below
  int drawn = 0;
  drawn_entries(&drawn);
  int ok = render_ok;
  allocations = 0;
  counting = true;
  for (auto _ : state) {
    load_view(&v);
    render_objlist(l);
  }
  counting = false;
  state.SetItemsProcessed(state.iterations() * items_per_frame);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  state.counters["ns_per_" + std::string(item_name)] =
      benchmark::Counter(static_cast<double>(state.iterations() * items_per_frame),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["drawn_polygons"] = drawn;
  state.counters["render_ok"] = ok;
  state.counters["allocations_in_frames"] = static_cast<double>(allocations.load());
  state.counters["renderer_bytes"] = static_cast<double>(renderer_memory_bytes());
}

void free_all(ObjList* l) {
  while (Object* o = first_object(l)) {
    remove_from_objlist(o);
    free_object(o);
  }
  free_objlist(l);
}

// 100 fans of 8 triangles in a 10 x 10 grid at depths 1,000 to 1,180. With
// `shuffled` the list holds them in a scrambled order, as a world usually
// does; otherwise in order of decreasing depth, which is the slowest input
// for the quicksort's first-entry pivot.
void small_objects(benchmark::State& state, bool shuffled) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  std::vector<Object*> objects;
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++)
      objects.push_back(fan((i - 5) * 120 + 60, (j - 5) * 80 + 40, 1000 + 10 * (i + j), 25,
                            static_cast<uint16_t>((i + j) % 15 + 1)));
  if (shuffled) {
    uint32_t seed = 12345;
    for (size_t k = objects.size() - 1; k > 0; k--) {
      seed = seed * 1103515245 + 12345;
      std::swap(objects[k], objects[(seed >> 8) % (k + 1)]);
    }
  }
  ObjList* l = list_of(objects);
  run_frames(state, l, 800, "visible_polygon");
  free_all(l);
}

void BM_SmallObjects800Polygons(benchmark::State& state) {
  small_objects(state, true);
}
BENCHMARK(BM_SmallObjects800Polygons);

// The same frames with no video driver behind the drawing calls: the
// renderer's own share of the time.
void BM_SmallObjects800PolygonsWithoutFill(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  VideoDriver* d = current_video_driver;
  current_video_driver = nullptr;
  small_objects(state, true);
  current_video_driver = d;
}
BENCHMARK(BM_SmallObjects800PolygonsWithoutFill);

void BM_SmallObjects800PolygonsDepthOrdered(benchmark::State& state) {
  small_objects(state, false);
}
BENCHMARK(BM_SmallObjects800PolygonsDepthOrdered);

void BM_ClosedMesh1000Polygons(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  // 20 rings of 50: 1,000 polygons; radius 1,000 at depth 2,100 covers
  // about a third of the screen.
  ObjList* l = list_of({sphere(2100, 1000, 20, 50)});
  run_frames(state, l, 1000, "mesh_polygon");
  free_all(l);
}
BENCHMARK(BM_ClosedMesh1000Polygons);

// 1,000 fans of 8 triangles at depths 1,000 to 10,990 in increasing,
// decreasing or scrambled list order: the sort must not care.
void thousand_objects(benchmark::State& state, int order) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  std::vector<Object*> objects;
  for (int k = 0; k < 1000; k++)
    objects.push_back(fan((k % 32 - 16) * 60, (k / 32 % 32 - 16) * 40, 1000 + 10 * k, 12,
                          static_cast<uint16_t>(k % 15 + 1)));
  if (order == 1) std::reverse(objects.begin(), objects.end());
  if (order == 2) {
    uint32_t seed = 777;
    for (size_t k = objects.size() - 1; k > 0; k--) {
      seed = seed * 1103515245 + 12345;
      std::swap(objects[k], objects[(seed >> 8) % (k + 1)]);
    }
  }
  ObjList* l = list_of(objects);
  run_frames(state, l, 1000, "object");
  free_all(l);
}
void BM_ThousandObjectsIncreasingDepth(benchmark::State& state) { thousand_objects(state, 0); }
void BM_ThousandObjectsDecreasingDepth(benchmark::State& state) { thousand_objects(state, 1); }
void BM_ThousandObjectsRandomDepth(benchmark::State& state) { thousand_objects(state, 2); }
BENCHMARK(BM_ThousandObjectsIncreasingDepth);
BENCHMARK(BM_ThousandObjectsDecreasingDepth);
BENCHMARK(BM_ThousandObjectsRandomDepth);

// n visible triangles, 1 to 3 pixels each, in n / 100 objects of a grid.
// Each triangle has corners of its own, or (`shared`) the objects are
// meshes of 50 quadrilaterals split in two over 66 vertices, as a modelled
// surface shares its corners.
ObjList* visible_grid(int n, bool shared) {
  std::vector<Object*> objects;
  for (int k = 0; k < n / 100; k++) {
    Object* o = new_object(shared ? 66 : 300, 100);
    int32_t bx = (k % 25 - 12) * 160, by = (k / 25 % 40 - 20) * 100, z = 8000 + 50 * (k / 1000);
    if (shared) {
      for (int j = 0; j < 6; j++)
        for (int i = 0; i < 11; i++) add_vertex(o, bx + i * 14, by + j * 18, z);
    }
    for (int t = 0; t < 100; t++) {
      int c[3];
      if (shared) {
        int a = t / 20 * 11 + t / 2 % 10;
        if (t % 2 == 0) c[0] = a, c[1] = a + 1, c[2] = a + 11;
        else c[0] = a + 1, c[1] = a + 12, c[2] = a + 11;
      } else {
        int32_t x = bx + (t % 10) * 15, y = by + (t / 10) * 9;
        add_vertex(o, x, y, z);
        add_vertex(o, x + 12, y, z);
        add_vertex(o, x, y + 8, z);
        c[0] = 3 * t, c[1] = 3 * t + 1, c[2] = 3 * t + 2;
      }
      Polygon* p = add_polygon(o, static_cast<uint16_t>(0x1000 | ((t % 15 + 1) << 8) | 0xC0), 3);
      for (int k2 : c) add_point(o, p, k2);
    }
    compute_object_geometry(o);
    objects.push_back(o);
  }
  return list_of(objects);
}

// Time per visible polygon from 1,000 to 100,000.
void visible_polygons(benchmark::State& state, bool shared) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  int n = static_cast<int>(state.range(0));
  ObjList* l = visible_grid(n, shared);
  run_frames(state, l, n, "visible_polygon");
  free_all(l);
}
void BM_VisiblePolygons(benchmark::State& state) { visible_polygons(state, false); }
void BM_VisibleSharedCornerPolygons(benchmark::State& state) { visible_polygons(state, true); }
BENCHMARK(BM_VisiblePolygons)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleSharedCornerPolygons)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The floor under a frame of the same scenes: only reading what any frame
// must read of them (each Object's placement and Rep, every vertex's world
// coordinates, every polygon's colour, normal and corner links), without
// transforming or drawing anything. Where this grows per polygon, the
// scene no longer fits in the caches and every frame streams it from
// memory.
void geometry_read(benchmark::State& state, bool shared) {
  int n = static_cast<int>(state.range(0));
  ObjList* l = visible_grid(n, shared);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (Object* o = first_object(l); o; o = o->next) {
      const Rep* rep = o->current;
      sum += static_cast<uint64_t>(o->world_centre[2] + o->radius) + o->flags;
      for (int i = 0; i < rep->nverts; i++) {
        const Vertex& v = rep->verts[i];
        sum += static_cast<uint64_t>(v.wx ^ v.wy ^ v.wz);
      }
      for (int i = 0; i < rep->npolys; i++) {
        const Polygon& p = rep->polys[i];
        sum += static_cast<uint64_t>(p.colour ^ p.world_normal[0] ^ p.world_normal[1] ^ p.world_normal[2]);
        for (int k = 0; k < p.npoints; k++) sum += reinterpret_cast<uintptr_t>(p.points[k]);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_polygon"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  free_all(l);
}
void BM_GeometryRead(benchmark::State& state) { geometry_read(state, false); }
void BM_GeometryReadSharedCorners(benchmark::State& state) { geometry_read(state, true); }
BENCHMARK(BM_GeometryRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeometryReadSharedCorners)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_HundredCulledObjects(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("vdmem.tvd could not be loaded");
    return;
  }
  // Behind the eye, beyond yon and outside each side plane in turn.
  std::vector<Object*> objects;
  const int32_t places[6][3] = {{0, 0, -2000},  {0, 0, 2000000}, {-5000, 0, 1000},
                                {5000, 0, 1000}, {0, -5000, 1000}, {0, 5000, 1000}};
  for (int i = 0; i < 100; i++) {
    const int32_t* p = places[i % 6];
    objects.push_back(fan(p[0] + i, p[1], p[2], 25, 3));
  }
  ObjList* l = list_of(objects);
  run_frames(state, l, 100, "culled_object");
  free_all(l);
}
BENCHMARK(BM_HundredCulledObjects);


// The depth sort alone: n entries at depths spread at random over a range
// (arg 1; 0 means every 32-bit depth), a tenth of them with the background
// bit when arg 2 is 1, the way a frame's list holds them: 1,879 entries
// over 3,376 quarter units is the torus knot of mesh_anchor_bench, 5,936
// over 11,204 its 1,000 objects. With arg 3 at 1 the depths are a mesh's:
// whole units (multiples of 4), every other one repeating the one before
// (the two triangles of a quadrilateral). Each iteration copies the unsorted list in
// and sorts it as a frame does, leaving the result in either array; the
// time per entry includes the copy.
void BM_SortEntries(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  uint32_t range = static_cast<uint32_t>(state.range(1));
  bool background = state.range(2) != 0;
  bool mesh = state.range(3) != 0;
  std::vector<int> items(static_cast<size_t>(n));
  std::vector<SortEntry> input(static_cast<size_t>(n)), work(input), scratch(input);
  uint32_t seed = 2024;
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245 + 12345;
    uint32_t r = (seed >> 16) | (seed << 16);
    int32_t d = range ? 8000 + static_cast<int32_t>(r % (range + 1)) : static_cast<int32_t>(r);
    if (mesh) d = i % 2 ? input[static_cast<size_t>(i - 1)].depth : d & ~3;
    if (background && i % 10 == 0) d |= 0x40000000;
    input[static_cast<size_t>(i)] = {&items[static_cast<size_t>(i)], d};
  }
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), work.begin());
    benchmark::DoNotOptimize(sort_entries_into(work.data(), n, scratch.data()));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_entry"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortEntries)
    ->Args({1879, 3376, 0, 0})
    ->Args({2000, 1000, 0, 0})
    ->Args({2000, 1 << 20, 0, 0})
    ->Args({2000, 0, 1, 0})
    ->Args({2000, 3376, 1, 0})
    ->Args({5936, 11204, 0, 0})
    ->Args({6000, 1 << 20, 0, 0})
    ->Args({6000, 0, 1, 0})
    ->Args({998, 2652, 0, 1})
    ->Args({1879, 3376, 0, 1})
    ->Args({2818, 8736, 0, 1})
    ->Args({5936, 11204, 0, 1});

}  // namespace

BENCHMARK_MAIN();
