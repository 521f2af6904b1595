// The plane-side test.
#include "geometry/plane.h"

// The differences are formed in 64 bits (a 32-bit difference would wrap for
// points far from the plane's point and put them on the wrong side) and the
// products summed in 128 bits.
int plane_side(const Plane* p, int32_t x, int32_t y, int32_t z) {
  int64_t dx = static_cast<int64_t>(x) - p->x;
  int64_t dy = static_cast<int64_t>(y) - p->y;
  int64_t dz = static_cast<int64_t>(z) - p->z;
  __int128 v = static_cast<__int128>(p->nx) * dx + static_cast<__int128>(p->ny) * dy +
               static_cast<__int128>(p->nz) * dz;
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
