// The plane-side test and the descent of a hand-built split tree.
#include "geometry/split_descent.h"

#include <gtest/gtest.h>

#include "world_files/split_tree.h"

namespace {

Split plane(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz) {
  Split s{};
  s.x = x;
  s.y = y;
  s.z = z;
  s.nx = nx;
  s.ny = ny;
  s.nz = nz;
  return s;
}

TEST(PlaneSide, SignOfTheOffsetAlongTheNormal) {
  struct Case {
    Split s;
    int32_t x, y, z;
    int expected;
  };
  const Case cases[] = {
      {plane(0, 0, 0, 1, 0, 0), 0, 5, 5, 0},
      {plane(0, 0, 0, 1, 0, 0), 1, 0, 0, 1},
      {plane(0, 0, 0, 1, 0, 0), -1, 0, 0, -1},
      {plane(10, 20, 30, 0, 0, -1 << 29), 0, 0, 31, -1},
      {plane(10, 20, 30, 1 << 28, 1 << 28, 0), 11, 19, 1000, 0},
      // Products far beyond 32 bits are exact.
      {plane(0, 0, 0, 1 << 29, 0, 0), 0x7FFFFFFF, 0, 0, 1},
      // A point far from the plane's point on the other side of 0: the
      // difference needs more than 32 bits.
      {plane(0x3FFFFFFF, 0, 0, 1, 0, 0), -0x7FFFFFFF, 0, 0, -1},
      {plane(-0x7FFFFFFF, 0, 0, 1, 0, 0), 0x7FFFFFFF, 0, 0, 1},
      // Three large products whose sum exceeds 64 bits.
      {plane(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX),
       INT32_MAX, INT32_MAX, INT32_MAX, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, plane_side(&c.s, c.x, c.y, c.z)) << c.x << "," << c.y << "," << c.z;
  }
}

TEST(SplitDescent, FollowsSidesToTheLeafAndTakesThePlaneAsPositive) {
  // root: x = 0; its negative side is split again at z = 0.
  int leaf_neg_neg = 0, leaf_neg_pos = 0, leaf_pos = 0;
  Split inner = plane(0, 0, 0, 0, 0, 1);
  inner.neg_kind = NODE_AREA;
  inner.neg_child = &leaf_neg_neg;
  inner.pos_kind = NODE_OBJLIST;
  inner.pos_child = &leaf_neg_pos;
  Split root = plane(0, 0, 0, 1, 0, 0);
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
