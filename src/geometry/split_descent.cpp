// The plane-side test of a split and the descent from the root split to the
// leaf that holds a point.
#include "geometry/split_descent.h"

#include "world_files/split_tree.h"

// The sign of (P - P0) . N, exact for any 32-bit inputs: the differences
// are formed in 64 bits (a 32-bit difference would wrap for points far from
// the plane's point and put them on the wrong side) and the products summed
// in 128 bits.
static int side_value(const Split* s, int32_t x, int32_t y, int32_t z) {
  int64_t dx = static_cast<int64_t>(x) - s->x;
  int64_t dy = static_cast<int64_t>(y) - s->y;
  int64_t dz = static_cast<int64_t>(z) - s->z;
  __int128 v = static_cast<__int128>(s->nx) * dx + static_cast<__int128>(s->ny) * dy +
               static_cast<__int128>(s->nz) * dz;
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int plane_side(const Split* split, int32_t x, int32_t y, int32_t z) {
  return side_value(split, x, y, z);
}

void* split_descent(const Split* root, int32_t x, int32_t y, int32_t z, uint8_t* kind) {
  const Split* s = root;
  while (s != nullptr) {
    uint8_t k;
    void* link;
    if (side_value(s, x, y, z) < 0) {
      k = s->neg_kind;
      link = s->neg_child;
    } else {
      k = s->pos_kind;
      link = s->pos_child;
    }
    if (k != NODE_SPLIT) {
      if (kind != nullptr) *kind = k;
      return link;
    }
    s = static_cast<const Split*>(link);
  }
  if (kind != nullptr) *kind = NODE_SPLIT;
  return nullptr;
}
