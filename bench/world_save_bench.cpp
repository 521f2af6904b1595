// Benchmark: saving the demo world as a world file (with the files it
// writes beside it), and the memory the undo history keeps for one step
// of each kind on it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "script/kex_driver.h"
#include "shell/names.h"
#include "shell/script_bindings.h"
#include "shell/shell_state.h"
#include "shell/undo_history.h"
#include "shell/world_reader.h"
#include "shell/world_writer.h"
#include "world_files/split_tree.h"

namespace {

// The demo world read once, as start-up reads it (its script runs too),
// with the directory it is saved into.
const std::string& demo_world() {
  static const std::string dir = [] {
    build_math_tables();
    init_split_tree();
    set_move_hook(refile_object);
    shell_world.world_objlist = new_objlist();
    register_script_bindings();
    kex_start();
    const std::string worlds = std::string(TALUMEN_SOURCE_DIR) + "/worlds";
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(worlds);
    if (FILE* f = std::fopen("demo.wld", "r")) {
      read_world_file(f, "demo.wld");
      std::fclose(f);
    }
    std::filesystem::current_path(old);
    char pattern[] = "/tmp/talumen_savebench_XXXXXX";
    std::string d = mkdtemp(pattern);
    static std::string removed;
    removed = d;
    std::atexit([] { std::filesystem::remove_all(removed); });
    return d;
  }();
  return dir;
}

int world_objects() {
  static int n = 0;
  n = 0;
  walk_split_tree(world_split_root, [](Object*) { n++; });
  return n;
}

void BM_SaveDemoWorld(benchmark::State& state) {
  const std::string file = demo_world() + "/saved.wld";
  char why[512];
  for (auto _ : state) {
    if (!save_world(file.c_str(), why, sizeof why)) state.SkipWithError(why);
  }
  state.counters["objects"] = world_objects();
  state.counters["world_file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_SaveDemoWorld)->Unit(benchmark::kMillisecond);

// The first movable Object of the world, and the biggest one by polygons.
Object* first_movable = nullptr;
Object* biggest = nullptr;
void note_object(Object* o) {
  if (first_movable == nullptr && get_object_owner(o) != nullptr) first_movable = o;
  int16_t v = 0, p = 0, bp = 0;
  get_rep_counts(o, &v, &p);
  if (biggest != nullptr) get_rep_counts(biggest, nullptr, &bp);
  if (biggest == nullptr || p > bp) biggest = o;
}

// A strip of 20,000 triangles placed once in the world, for the size of a
// step that paints a big mesh.
Object* big_mesh() {
  static Object* mesh = [] {
    constexpr int TRIANGLES = 20000;
    Object* o = new_object(TRIANGLES + 2, TRIANGLES);
    for (int i = 0; i < TRIANGLES + 2; i++) add_vertex(o, (i / 2) * 10, (i % 2) * 10, 5000);
    for (int i = 0; i < TRIANGLES; i++) {
      Polygon* p = add_polygon(o, 0x14FF, 3);
      add_point(o, p, i);
      add_point(o, p, i + 1 + (i % 2));
      add_point(o, p, i + 2 - (i % 2));
    }
    compute_object_geometry(o);
    file_object(world_split_root, o);
    return o;
  }();
  return mesh;
}

// One step kept in the history: the bytes of its record after the change,
// alone in the history. kind 0 moves one object (as the object menu's
// Move), 1 paints the demo world's biggest object (as Paint), 2 paints a
// mesh of 20,000 triangles.
void BM_UndoStepMemory(benchmark::State& state) {
  demo_world();
  walk_split_tree(world_split_root, note_object);
  const int kind = static_cast<int>(state.range(0));
  size_t kept = 0;
  for (auto _ : state) {
    clear_undo_history();
    undo_begin(kind == 0 ? "Move" : "Paint");
    Object* o = kind == 0 ? first_movable : kind == 1 ? biggest : big_mesh();
    undo_touch(o);
    if (kind == 0) {
      move_joint(get_object_owner(o), 10, 0, 0);
      update_tree(get_object_owner(o));
    } else {
      for (int i = 0; i < o->current->npolys; i++) set_polygon_colour(o, i, 0x1234);
    }
    undo_end();
    kept = undo_memory();
    char what[16];
    undo_last(what, sizeof what);
  }
  int16_t v = 0, p = 0;
  get_rep_counts(kind == 0 ? first_movable : kind == 1 ? biggest : big_mesh(), &v, &p);
  state.counters["bytes_per_step"] = static_cast<double>(kept);
  state.counters["object_polygons"] = p;
}
BENCHMARK(BM_UndoStepMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
