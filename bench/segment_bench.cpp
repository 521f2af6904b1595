// update_tree on a 1,000-segment figure after one joint change at the root
// or at a leaf, for a deep chain and a bushy tree, with and without
// attached Objects filed through the split tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "world_files/split_tree.h"

namespace {

constexpr int SEGMENTS = 1000;

struct Figure {
  Segment* root = nullptr;
  Segment* leaf = nullptr;
  std::vector<Object*> objects;
  Split* tree = nullptr;
};

// Builds the figure: shape 0 is a chain, shape 1 a tree whose nodes have
// three children each (filled breadth first). With objects, each segment
// carries a one-polygon Object and moves are filed into a split tree of a
// few planes.
Figure build(int shape, bool with_objects) {
  build_math_tables();
  Figure f;
  set_move_hook(nullptr);
  if (with_objects) {
    init_split_tree(&f.tree);
    add_split(&f.tree, 0, 0, 0, 1, 0, 0, 1);
    add_split(&f.tree, -500, 0, 0, 0, 0, 1, 2);
    add_split(&f.tree, 500, 0, 0, 0, 0, 1, 3);
  }
  std::vector<Segment*> all;
  for (int i = 0; i < SEGMENTS; i++) {
    Segment* parent = nullptr;
    if (i > 0) parent = shape == 0 ? all[i - 1] : all[(i - 1) / 3];
    Segment* s = new_segment(parent);
    set_joint_position(s, 3, 5, 7);
    set_joint_angles(s, 2 * ANGLE_UNIT, 3 * ANGLE_UNIT, ANGLE_UNIT, ORDER_YXZ);
    if (with_objects) {
      Object* o = new_object(3, 1);
      add_vertex(o, 0, 0, 0);
      add_vertex(o, 10, 0, 0);
      add_vertex(o, 0, 10, 0);
      Polygon* p = add_polygon(o, 1, 3);
      for (int k = 0; k < 3; k++) add_point(o, p, k);
      compute_object_geometry(o);
      attach_object(s, o);
      f.objects.push_back(o);
    }
    all.push_back(s);
  }
  f.root = all[0];
  f.leaf = all.back();
  if (with_objects) set_move_hook(refile_object);
  update_tree(f.root);
  return f;
}

void destroy(Figure& f) {
  set_move_hook(nullptr);
  delete_segment(f.root, nullptr);
  for (Object* o : f.objects) {
    remove_from_objlist(o);
    free_object(o);
  }
  free_split_tree(&f.tree);
  split_root = nullptr;
}

// args: shape (0 chain, 1 bushy), moved (0 root, 1 leaf), objects (0/1)
void BM_UpdateTreeAfterOneJoint(benchmark::State& state) {
  Figure f = build(static_cast<int>(state.range(0)), state.range(2) != 0);
  Segment* moved = state.range(1) == 0 ? f.root : f.leaf;
  int32_t angle = 0;
  for (auto _ : state) {
    angle += ANGLE_UNIT;
    set_joint_angles(moved, 0, angle, 0, ORDER_YXZ);
    update_tree(f.root);
    benchmark::DoNotOptimize(f.leaf->world.t[0]);
  }
  destroy(f);
}

}  // namespace

BENCHMARK(BM_UpdateTreeAfterOneJoint)
    ->ArgNames({"bushy", "leaf", "objects"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1});

BENCHMARK_MAIN();
