// The descent of a hand-built split tree to the leaf holding a point.
#include "world_files/split_tree.h"

#include <gtest/gtest.h>

namespace {

Split split(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz) {
  Split s{};
  s.plane = Plane{x, y, z, nx, ny, nz};
  return s;
}

TEST(SplitDescent, FollowsSidesToTheLeafAndTakesThePlaneAsPositive) {
  // root: x = 0; its negative side is split again at z = 0.
  int leaf_neg_neg = 0, leaf_neg_pos = 0, leaf_pos = 0;
  Split inner = split(0, 0, 0, 0, 0, 1);
  inner.neg_kind = NODE_AREA;
  inner.neg_child = &leaf_neg_neg;
  inner.pos_kind = NODE_OBJLIST;
  inner.pos_child = &leaf_neg_pos;
  Split root = split(0, 0, 0, 1, 0, 0);
  root.neg_kind = NODE_SPLIT;
  root.neg_child = &inner;
  root.pos_kind = NODE_AREA;
  root.pos_child = &leaf_pos;

  struct Case {
    int32_t x, z;
    void* leaf;
    uint8_t kind;
  };
  const Case cases[] = {
      {5, -5, &leaf_pos, NODE_AREA},
      {0, -5, &leaf_pos, NODE_AREA},  // on the root plane
      {-1, -1, &leaf_neg_neg, NODE_AREA},
      {-1, 0, &leaf_neg_pos, NODE_OBJLIST},  // on the inner plane
      {-1, 9, &leaf_neg_pos, NODE_OBJLIST},
  };
  for (const Case& c : cases) {
    uint8_t kind = 99;
    EXPECT_EQ(c.leaf, split_descent(&root, c.x, 0, c.z, &kind)) << c.x << "," << c.z;
    EXPECT_EQ(c.kind, kind);
  }

  // An empty link on the way, and an empty tree.
  inner.neg_kind = NODE_SPLIT;
  inner.neg_child = nullptr;
  uint8_t kind = 99;
  EXPECT_EQ(nullptr, split_descent(&root, -1, 0, -1, &kind));
  EXPECT_EQ(NODE_SPLIT, kind);
  EXPECT_EQ(nullptr, split_descent(nullptr, 0, 0, 0, &kind));
}

}  // namespace
