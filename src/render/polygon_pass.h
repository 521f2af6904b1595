// The per-polygon steps of the renderer: back-face and depth tests, the
// hither stage, projection, the screen clip into the polygon's record,
// shading and its sort entry.
#pragma once

#include <cstdint>

#include "geometry/object.h"
#include "render/projection.h"
#include "render/proj_vertex.h"

// The back-face test: true when the polygon (three corners or more) faces
// away from the eye at `eye` or is seen edge-on.
inline bool faces_away(const Polygon* p, const int32_t eye[3]) {
  const int32_t* nv = p->world_normal;
  const Vertex* c0 = p->points[0];
  int64_t s = nv[0] * int64_t{projection_diff32(c0->wx, eye[0])} + nv[1] * int64_t{projection_diff32(c0->wy, eye[1])} +
              nv[2] * int64_t{projection_diff32(c0->wz, eye[2])};
  return s >= 0;
}

// The same test from the polygon's plane, fetching no corner: the same
// answer whenever no coordinate of the eye or of the polygon's corners is
// 2^30 or more from 0 (no difference of them wraps, and the plane and its
// product with the eye are exact).
inline bool faces_away_by_plane(const Polygon* p, const int32_t eye[3]) {
  const int32_t* nv = p->world_normal;
  return p->plane - (nv[0] * int64_t{eye[0]} + nv[1] * int64_t{eye[1]} + nv[2] * int64_t{eye[2]}) >= 0;
}

// Where the plane test gives the same answer as faces_away: coordinates
// below this in magnitude.
constexpr int32_t PLANE_TEST_RANGE = 1 << 30;

// Back-face and depth tests, hither clipping, projection, screen clipping,
// shading and the sort entry of one polygon of the current Rep.
void process_polygon(Polygon* p);
// process_polygon, shading the polygon only when shade_now (the Rep pass
// shades its polygons afterwards, these with the rest).
void general_polygon(Polygon* p, bool shade_now);
// The rest of a polygon after projection: the screen clip into its record,
// the depth, the shade (unless the caller shades later) and the sort
// entry. list holds its count projected points; local is room for
// MAX_POLY_POINTS links that the clipper may use.
void finish_polygon(Polygon* p, int n, ProjVertex** list, int count, uint32_t out_or, uint32_t out_and,
                    ProjVertex** local, bool shade_now);
