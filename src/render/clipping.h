// Clipping and projection: view transform of vertices, hither clipping in
// view space, perspective projection to quarter-pixel screen points and the
// pipelined four-stage screen-edge clipper.
#pragma once

#include <cstdint>

#include "render/proj_vertex.h"

struct Vertex;

// The polygon's projected list, emptied for every polygon, with the running
// OR and AND of its points' outcodes.
extern ProjVertex* proj_list[MAX_POLY_POINTS];
extern int proj_count;
extern uint8_t proj_or;
extern uint8_t proj_and;
// Set when a point did not fit into the projected list.
extern int proj_overflow;

// Empties the projected list (OR 0, AND 0x0F, no overflow).
void reset_proj_list();

// The ProjVertex of corner v (s->proj), created on first use in the pass
// from its world coordinates; s is v's scratch, whose vz must already be
// computed. Null when the work buffer has no room at all (render_ok is
// then cleared).
ProjVertex* view_transform(const Vertex* v, CornerScratch* s);
// Projects p unless already projected, combines its outcode into the
// running OR and AND and appends it to the projected list; a full list
// leaves it out and clears render_ok. p's z4 is at least 4 * hither.
void project_vertex(ProjVertex* p);
// The projection of project_vertex alone: sx, sy and the outcode, if p is
// not yet projected.
void project_point(ProjVertex* p);
// The point of edge ab at depth hither (not yet projected), creating the
// ends' ProjVertex records if missing; sa and sb are the ends' scratch.
// Null when the work buffer has no room.
ProjVertex* hither_intersect(const Vertex* a, CornerScratch* sa, const Vertex* b, CornerScratch* sb);

// Axis of an edge_intersect: the edge is a row (sy = e) or a column (sx = e).
constexpr int CLIP_ROW = 0;
constexpr int CLIP_COLUMN = 1;
// The point of ab on row or column e, interpolated from the end with the
// smaller coordinate so that both polygons sharing the edge agree; outcode
// is computed for the new point. Null when the work buffer has no room.
ProjVertex* edge_intersect(const ProjVertex* a, const ProjVertex* b, int32_t e, int axis);

// Stages of the screen-edge clipper, in pipeline order.
constexpr int CLIP_TOP = 0;
constexpr int CLIP_RIGHT = 1;
constexpr int CLIP_BOTTOM = 2;
constexpr int CLIP_LEFT = 3;

// Output of the clipper: points passed by the left stage are appended here
// (the renderer points it just behind the polygon's record).
extern ProjVertex** clip_out;
extern int clip_out_count;
extern int clip_out_capacity;
extern int clip_overflow;   // set when the outline outgrew clip_out_capacity or the buffer

// Clears every stage's first and previous point and directs the output to
// out (capacity links).
void begin_clip(ProjVertex** out, int capacity);
// Feeds one point (p not null) or the end of the outline (p null) into a
// stage.
void clip_stage(ProjVertex* p, int stage);
