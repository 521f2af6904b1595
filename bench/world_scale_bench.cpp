// Benchmark: world loading as worlds grow, in statements per second. A world
// of N statements (surface definitions, polygons coloured by them, named
// objects and moves of them by name, a quarter each) at 10k, 100k and 1M
// statements, where a linear search of the name tables would make the time
// grow with the square of N; and N chained splits (each one cutting the area the one
// before made), whose descent from the root grows with the tree's depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "shell/shell_state.h"
#include "shell/world.h"
#include "shell/world_reader.h"
#include "world_files/split_tree.h"

namespace {

// A scratch directory with a one-triangle PLG file, removed at exit.
const std::string& plg_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/talumen_worldscale_XXXXXX";
    std::string d = mkdtemp(pattern);
    FILE* f = std::fopen((d + "/tri.plg").c_str(), "w");
    std::fputs("tri 3 1\n0 0 0\n10 0 0\n0 10 0\n0x11ff 3 0 1 2\n", f);
    std::fclose(f);
    static std::string removed = d;
    std::atexit([] {
      std::remove((removed + "/tri.plg").c_str());
      std::remove(removed.c_str());
    });
    return d;
  }();
  return dir;
}

// A quarter each: surface definitions, single-polygon objects coloured by
// them, named objects, and moves of those by name, each group in the order
// of the definitions, so that every lookup asks for a name defined long
// before (the last one found in a list searched newest first).
std::string named_world(int statements) {
  std::string t;
  t.reserve(static_cast<size_t>(statements) * 48);
  const int n = statements / 4;
  auto place = [](int i) {
    return std::to_string((i * 37) % 20000 - 10000) + ",0," + std::to_string((i * 91) % 20000 - 10000);
  };
  for (int i = 0; i < n; i++) t += "surfacedef s" + std::to_string(i) + " 0x1f05\n";
  for (int i = 0; i < n; i++) {
    int x = (i * 37) % 20000 - 10000, z = (i * 91) % 20000 - 10000;
    t += "polyobj 3 s" + std::to_string(i) + " " + std::to_string(x) + ",0," + std::to_string(z) + " " +
         std::to_string(x + 10) + ",0," + std::to_string(z) + " " + std::to_string(x) + ",10," + std::to_string(z) +
         "\n";
  }
  for (int i = 0; i < n; i++) t += "object o" + std::to_string(i) + "=tri 1,1,1 0,0,0 " + place(i) + " 0 nomap\n";
  for (int i = 0; i < n; i++) t += "position o" + std::to_string(i) + " " + place(i + 1) + "\n";
  return t;
}

std::string chained_splits(int statements) {
  std::string t;
  for (int i = 0; i < statements; i++) t += "split " + std::to_string(i) + ",0,0 1,0,0 " + std::to_string(i) + "\n";
  return t;
}

// Reads the text as a world file into a fresh world, timing only the read.
void load_world(benchmark::State& state, const std::string& text) {
  build_math_tables();
  set_move_hook(refile_object);
  copy_field(load_path, PATH_FIELD_SIZE, plg_dir().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    free_world();
    init_split_tree(&world_split_root);
    shell_world.world_objlist = new_objlist();
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    state.ResumeTiming();
    read_world_file(f);
    state.PauseTiming();
    std::fclose(f);
    state.ResumeTiming();
  }
  free_world();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NamedWorldStatements(benchmark::State& state) {
  load_world(state, named_world(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_NamedWorldStatements)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChainedSplits(benchmark::State& state) {
  load_world(state, chained_splits(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ChainedSplits)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
