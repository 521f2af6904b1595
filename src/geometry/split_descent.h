// The plane-side test of a split and the descent of the split tree from the
// root to the leaf holding a point.
#pragma once

#include <cstdint>

struct Split;

// Sign (-1, 0, +1) of (P - P0) . N for the split's point P0 and normal N,
// computed exactly with 64-bit products.
int plane_side(const Split* split, int32_t x, int32_t y, int32_t z);

// From the root split down to the leaf that holds the point: a negative side
// follows the negative link, zero or positive the non-negative one. Returns
// the leaf link and stores its kind (NODE_AREA or NODE_OBJLIST) in *kind.
// A null root, or an empty link met on the way, gives null with kind
// NODE_SPLIT.
void* split_descent(const Split* root, int32_t x, int32_t y, int32_t z, uint8_t* kind);
