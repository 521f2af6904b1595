// The record of one visible polygon of the list being drawn: its source,
// shaded colour and depth, followed by its outline links and its screen
// points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/proj_vertex.h"

struct Polygon;

// Most points one drawn polygon may have.
constexpr int MAX_SCREEN_POINTS = 30;

// One visible polygon of the current list; its outline (count ProjVertex
// links) is stored right after it in the work buffer, followed by the same
// points as screen x, y pairs (the order of the links, for the driver).
// count comes first and never has bit 15 set, which tells a record from an
// Object in a sort entry.
struct PolyRecord {
  int16_t count;     // screen points after clipping
  uint16_t colour;   // shaded driver colour word
  int32_t depth;     // sort depth, quarter units
  Polygon* source;   // the Polygon it was made from
};

// The outline links of a record.
inline ProjVertex** poly_points(PolyRecord* r) {
  return reinterpret_cast<ProjVertex**>(r + 1);
}
inline ProjVertex* const* poly_points(const PolyRecord* r) {
  return reinterpret_cast<ProjVertex* const*>(r + 1);
}
// The screen points of a record with count points (set when it is kept).
inline int16_t* poly_xy(PolyRecord* r) {
  return reinterpret_cast<int16_t*>(poly_points(r) + r->count);
}
inline const int16_t* poly_xy(const PolyRecord* r) {
  return reinterpret_cast<const int16_t*>(poly_points(r) + r->count);
}
// The same for a record whose count the caller knows, without reading it.
inline const int16_t* poly_xy(const PolyRecord* r, int count) {
  return reinterpret_cast<const int16_t*>(poly_points(r) + count);
}
// Real bytes of a record with n points, a whole number of links long.
inline size_t poly_record_bytes(int n) {
  size_t link = sizeof(ProjVertex*);
  size_t xy = (4 * static_cast<size_t>(n) + link - 1) / link * link;
  return sizeof(PolyRecord) + link * static_cast<size_t>(n) + xy;
}

// The n points of a record as screen x, y pairs. The low two bits of sx
// and sy are 0, so the shift divides exactly.
inline void record_screen_points(ProjVertex* const* pts, int n, int16_t* xy) {
  for (int i = 0; i < n; i++) {
    xy[2 * i] = static_cast<int16_t>(pts[i]->sx >> 2);
    xy[2 * i + 1] = static_cast<int16_t>(pts[i]->sy >> 2);
  }
}
