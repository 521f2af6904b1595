// Split insertion from the last split's region instead of the root: every
// split still lands in the leaf that holds its point, which a walk of the
// finished tree checks (each split's point lies on the recorded side of
// every plane above it), for chains of parallel planes, chains that turn
// back, and random planes with normals that repeat.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "geometry/plane.h"
#include "world_files/split_tree.h"

namespace {

using Path = std::vector<std::pair<Plane, bool>>;  // plane above, negative side taken

// Counts the splits below node whose point breaks the sides of the path.
int misplaced(const void* node, uint8_t kind, Path* path, int* splits) {
  if (node == nullptr || kind != NODE_SPLIT) return 0;
  const Split* s = static_cast<const Split*>(node);
  ++*splits;
  int bad = 0;
  for (const auto& [plane, negative] : *path)
    if ((plane_side(&plane, s->plane.x, s->plane.y, s->plane.z) < 0) != negative) bad++;
  path->push_back({s->plane, true});
  bad += misplaced(s->neg_child, s->neg_kind, path, splits);
  path->back().second = false;
  bad += misplaced(s->pos_child, s->pos_kind, path, splits);
  path->pop_back();
  return bad;
}

struct SplitPlane {
  int32_t x, y, z, nx, ny, nz;
};

// Builds a tree of the splits and checks every split's place.
void check_tree(const std::vector<SplitPlane>& planes) {
  Split* root = nullptr;
  init_split_tree(&root);
  for (const SplitPlane& s : planes) ASSERT_NE(nullptr, add_split(&root, s.x, s.y, s.z, s.nx, s.ny, s.nz, 1));
  Path path;
  int splits = 0;
  EXPECT_EQ(0, misplaced(root, NODE_SPLIT, &path, &splits));
  EXPECT_EQ(static_cast<int>(planes.size()) + 1, splits);
  free_split_tree(&root);
}

constexpr int32_t ONE = 0x20000000;  // unit normal component, 2.29

TEST(SplitChains, EverySplitLandsInTheLeafOfItsPoint) {
  std::vector<SplitPlane> up, back, zigzag;
  for (int i = 0; i < 2000; i++) up.push_back({i * 10, 0, 0, ONE, 0, 0});
  for (int i = 0; i < 2000; i++) back.push_back({-i * 10, 0, 0, ONE, 0, 0});
  // Each split cuts the area the one before made, then one lands far away
  // (outside that area) and the chain goes on beside it.
  for (int i = 0; i < 500; i++) {
    zigzag.push_back({i * 10, 0, 0, ONE, 0, 0});
    zigzag.push_back({i * 10 + 5, i, 0, 0, ONE, 0});
    if (i % 50 == 0) zigzag.push_back({-100000, 0, i, 0, 0, ONE});
  }
  check_tree(up);
  check_tree(back);
  check_tree(zigzag);

  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> place(-5000, 5000);
  const int32_t normals[4][3] = {{ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}, {ONE / 2, ONE / 2, 0}};
  for (int round = 0; round < 20; round++) {
    std::vector<SplitPlane> planes;
    int32_t x = 0, y = 0, z = 0;
    for (int i = 0; i < 300; i++) {
      // Mostly a short step from the last point, sometimes a jump.
      if (i % 7 == 0) {
        x = place(random);
        y = place(random);
        z = place(random);
      } else {
        x += place(random) / 50;
        y += place(random) / 50;
        z += place(random) / 50;
      }
      const int32_t* n = normals[random() % 4];
      int32_t sign = random() % 2 ? 1 : -1;
      planes.push_back({x, y, z, sign * n[0], sign * n[1], sign * n[2]});
    }
    check_tree(planes);
  }
}

}  // namespace
