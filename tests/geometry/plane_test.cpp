// The plane-side test.
#include "geometry/plane.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

Plane plane(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz) {
  return Plane{x, y, z, nx, ny, nz};
}

TEST(PlaneSide, SignOfTheOffsetAlongTheNormal) {
  struct Case {
    Plane s;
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

}  // namespace
