// The renderer's state for the list being drawn: the values of the View
// loaded last, the flag that reports exhausted memory, and the count of
// passes over Objects' polygons.
#pragma once

#include <cstdint>

struct View;

// The View values the renderer works with, copied by load_view.
struct RenderState {
  const View* view;          // the View loaded last
  int16_t light_type;
  int16_t ambient;
  int32_t light_pos[3];
  int32_t x_scale_full, y_scale_full;
  int32_t x_scale, y_scale;  // negated for mirrored views
  int16_t x_shift, y_shift;
  int32_t r0[3], r1[3], r2[3];  // view rotation rows
  int32_t xrow[3], yrow[3];     // rows pre-scaled by x_scale and y_scale
  int32_t eye[3];
  int32_t hither, yon;
  int32_t left, right, top, bottom;
  int32_t hither4, yon4;        // quarter units
  int32_t left4, right4, top4, bottom4;
  int32_t side_planes[4][2];
  int32_t centre_x4, centre_y4;
  uint16_t orientation;
  uint16_t render_flags;
  uint16_t object_flags;        // flags word of the Object being rendered
};
extern RenderState render_state;

// Cleared when the work memory runs out (or, limited, nearly runs out), a
// projected list would outgrow MAX_POLY_POINTS or the sort array is full
// (limited) or cannot grow; reset per list.
extern int render_ok;
// Counts the passes over one Object's polygons; a corner's scratch
// (CornerScratch) is valid while its pass equals it.
extern uint64_t render_pass;
