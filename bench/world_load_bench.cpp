// Benchmark: loading a world file of 10,000 object statements over 100 PLG
// files, and one of 100,000 object statements that all name one PLG file,
// into a world partitioned by splits, with the peak memory it takes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "shell/names.h"
#include "shell/shell_state.h"
#include "shell/world_reader.h"
#include "world_files/split_tree.h"

namespace {


// A box of the given half-sizes: 8 vertices, 6 polygons.
std::string box_plg(int hx, int hy, int hz) {
  char text[600];
  std::snprintf(text, sizeof text,
                "box 8 6\n"
                "%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n%d %d %d\n"
                "0x11ff 4 0 3 2 1\n0x12ff 4 4 5 6 7\n0x13ff 4 0 1 5 4\n"
                "0x14ff 4 3 7 6 2\n0x15ff 4 0 4 7 3\n0x16ff 4 1 2 6 5\n",
                -hx, -hy, -hz, hx, -hy, -hz, hx, hy, -hz, -hx, hy, -hz, -hx, -hy, hz, hx, -hy, hz, hx, hy, hz,
                -hx, hy, hz);
  return text;
}

// The files of one benchmark world in a scratch directory, written once.
struct BenchWorld {
  std::string dir;
  std::string world;  // the world file's text
  int plg_files = 0;
  int objects = 0;
};

// The world of `objects` object statements over `plg_files` PLG files.
BenchWorld make_bench_world(int plg_files, int objects) {
  BenchWorld b;
  b.plg_files = plg_files;
  b.objects = objects;
  char pattern[] = "/tmp/talumen_worldbench_XXXXXX";
  b.dir = mkdtemp(pattern);
  for (int i = 0; i < plg_files; i++) {
    std::string name = b.dir + "/part" + std::to_string(i) + ".plg";
    FILE* f = std::fopen(name.c_str(), "w");
    std::string text = box_plg(10 + i % 7, 10 + i % 5, 10 + i % 3);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Sixteen areas on a 4 x 4 grid, each named, then the objects spread
  // over them: two in three fixed, the rest on Segments, every tenth a
  // child of the one before.
  std::string t = "surfacedef red 0x1f05\nsurfacemap m\nsurface 4607 red\n";
  t += "split 0,0,0 1,0,0 1\nsplit -5000,0,0 0,0,1 2\nsplit 5000,0,0 0,0,1 3\n";
  t += "split -5000,0,-5000 1,0,0 4\nsplit -5000,0,5000 1,0,0 5\nendsplits\n";
  for (int gx = 0; gx < 4; gx++) {
    for (int gz = 0; gz < 4; gz++) {
      t += "area " + std::to_string(gx * 5000 - 7500) + ",0," + std::to_string(gz * 5000 - 7500) + " a" +
           std::to_string(gx * 4 + gz) + "\n";
    }
  }
  for (int i = 0; i < objects; i++) {
    int x = (i * 37) % 20000 - 10000, z = (i * 91) % 20000 - 10000;
    std::string file = "part" + std::to_string(i % plg_files);
    std::string place = std::to_string(x) + ",0," + std::to_string(z);
    if (i % 3 != 2) {
      t += "object " + file + " 1,1,1 0,45,0 " + place + " 0 m fixed\n";
    } else if (i % 10 == 5) {
      t += "object o" + std::to_string(i) + "=" + file + " 1,1,1 0,10,0 0,50,0 0 m o" + std::to_string(i - 3) +
           "\n";
    } else {
      t += "object o" + std::to_string(i) + "=" + file + " 2,1,2 0,30,0 " + place + " 0 nomap\n";
    }
  }
  b.world = t;
  return b;
}

// The scratch directories made, removed at exit.
std::vector<BenchWorld>* made_worlds = nullptr;

const BenchWorld& bench_world(int plg_files, int objects) {
  if (made_worlds == nullptr) {
    made_worlds = new std::vector<BenchWorld>;
    made_worlds->reserve(4);
    std::atexit([] {
      for (const BenchWorld& w : *made_worlds) {
        for (int i = 0; i < w.plg_files; i++) std::remove((w.dir + "/part" + std::to_string(i) + ".plg").c_str());
        std::remove(w.dir.c_str());
      }
    });
  }
  for (const BenchWorld& w : *made_worlds) {
    if (w.plg_files == plg_files && w.objects == objects) return w;
  }
  made_worlds->push_back(make_bench_world(plg_files, objects));
  return made_worlds->back();
}

// Peak resident memory of the process so far, in kilobytes.
long peak_rss_kb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Earlier worlds stay reachable; nothing of a world is freed.
std::vector<void*>* earlier_worlds = new std::vector<void*>;

// Loads the world of state.range(0) objects over state.range(1) files.
void BM_LoadWorld(benchmark::State& state) {
  build_math_tables();
  const BenchWorld& w = bench_world(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
  set_move_hook(refile_object);
  if (shell_world.world_objlist == nullptr) shell_world.world_objlist = new_objlist();
  copy_field(load_path, PATH_FIELD_SIZE, w.dir.c_str());
  long before = peak_rss_kb();
  for (auto _ : state) {
    state.PauseTiming();
    earlier_worlds->push_back(world_split_root);
    earlier_worlds->push_back(object_names);
    world_split_root = nullptr;
    object_names = nullptr;
    init_split_tree(&world_split_root);
    FILE* f = fmemopen(const_cast<char*>(w.world.data()), w.world.size(), "r");
    state.ResumeTiming();
    read_world_file(f);
    state.PauseTiming();
    std::fclose(f);
    state.ResumeTiming();
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  state.counters["rss_growth_kb_per_load"] =
      static_cast<double>(peak_rss_kb() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * w.objects);
}
// 10,000 objects over 100 files; 100,000 objects that all name one file.
BENCHMARK(BM_LoadWorld)->Args({10000, 100})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadWorld)->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
