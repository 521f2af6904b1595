// A plane through a point with a normal, and the side of the plane a point
// lies on.
#pragma once

#include <cstdint>

// The plane through (x, y, z) with normal (nx, ny, nz), world units.
struct Plane {
  int32_t x, y, z;
  int32_t nx, ny, nz;
};

// Sign (-1, 0, +1) of (P - P0) . N for the plane's point P0 and normal N,
// exact for any 32-bit inputs.
int plane_side(const Plane* plane, int32_t x, int32_t y, int32_t z);
