// Clipping and projection: view transform, hither intersection, perspective
// projection with outcodes and the pipelined four-stage screen-edge clipper.
#include "render/clipping.h"

#include "geometry/object.h"
#include "render/projection.h"
#include "render/render_state.h"
#include "render/work_memory.h"

ProjVertex* proj_list[MAX_POLY_POINTS];
int proj_count = 0;
uint8_t proj_or = 0;
uint8_t proj_and = 0x0F;
int proj_overflow = 0;

ProjVertex** clip_out = nullptr;
int clip_out_count = 0;
int clip_out_capacity = 0;
int clip_overflow = 0;

// Per stage: the first and the previous point received (null: none yet).
static ProjVertex* stage_first[4];
static ProjVertex* stage_prev[4];

void reset_proj_list() {
  proj_count = 0;
  proj_or = 0;
  proj_and = 0x0F;
  proj_overflow = 0;
}

ProjVertex* view_transform(const Vertex* v, CornerScratch* s) {
  if (s->proj) return s->proj;
  ProjVertex* p = alloc_proj_vertex();
  if (!p) return nullptr;
  transform_to_view(p, v, s->vz);
  s->proj = p;
  return p;
}

void project_point(ProjVertex* p) {
  if (!p->projected) project_to_screen(p);
}

void project_vertex(ProjVertex* p) {
  project_point(p);
  proj_or |= p->outcode;
  proj_and &= p->outcode;
  if (proj_count >= MAX_POLY_POINTS) {
    proj_overflow = 1;
    render_ok = 0;
    return;
  }
  proj_list[proj_count++] = p;
}

ProjVertex* hither_intersect(const Vertex* a, CornerScratch* sa, const Vertex* b, CornerScratch* sb) {
  ProjVertex* pa = view_transform(a, sa);
  ProjVertex* pb = view_transform(b, sb);
  if (!pa || !pb) return nullptr;
  ProjVertex* r = alloc_proj_vertex();
  if (!r) return nullptr;
  int32_t h4 = render_state.hither4;
  if (pa->z4 == pb->z4) {
    r->x4 = pa->x4;
    r->y4 = pa->y4;
  } else {
    const ProjVertex* n = pa->z4 < pb->z4 ? pa : pb;
    const ProjVertex* f = n == pa ? pb : pa;
    // Depths and view-space coordinates each span 33 bits here, so the
    // products are formed in 128 bits.
    __int128 t = static_cast<__int128>(h4) - n->z4;
    __int128 dz = static_cast<__int128>(f->z4) - n->z4;
    r->x4 = static_cast<int32_t>(n->x4 + (t * (static_cast<__int128>(f->x4) - n->x4)) / dz);
    r->y4 = static_cast<int32_t>(n->y4 + (t * (static_cast<__int128>(f->y4) - n->y4)) / dz);
  }
  r->z4 = h4;
  r->sx = r->sy = 0;
  r->outcode = 0;
  r->projected = 0;
  return r;
}

ProjVertex* edge_intersect(const ProjVertex* a, const ProjVertex* b, int32_t e, int axis) {
  ProjVertex* r = alloc_proj_vertex();
  if (!r) return nullptr;
  // u is the coordinate fixed at e, w the one interpolated.
  int32_t ua = axis == CLIP_ROW ? a->sy : a->sx;
  int32_t ub = axis == CLIP_ROW ? b->sy : b->sx;
  int32_t w;
  if (ua == ub) {
    w = axis == CLIP_ROW ? a->sx : a->sy;
    r->z4 = a->z4;
  } else {
    const ProjVertex* n = ua < ub ? a : b;
    const ProjVertex* f = n == a ? b : a;
    int32_t un = ua < ub ? ua : ub;
    int32_t uf = ua < ub ? ub : ua;
    int32_t wn = axis == CLIP_ROW ? n->sx : n->sy;
    int32_t wf = axis == CLIP_ROW ? f->sx : f->sy;
    int64_t t = static_cast<int64_t>(e) - un;
    int64_t du = static_cast<int64_t>(uf) - un;
    w = static_cast<int32_t>(wn + (t * (static_cast<int64_t>(wf) - wn)) / du);
    r->z4 = static_cast<int32_t>(n->z4 + (t * (static_cast<int64_t>(f->z4) - n->z4)) / du);
  }
  // Screen positions keep whole pixels: the low two bits stay clear.
  w &= ~3;
  if (axis == CLIP_ROW) {
    r->sx = w;
    r->sy = e;
  } else {
    r->sx = e;
    r->sy = w;
  }
  r->x4 = r->y4 = 0;
  r->outcode = window_outcode(r->sx, r->sy);
  r->projected = 1;
  return r;
}

void begin_clip(ProjVertex** out, int capacity) {
  for (int s = 0; s < 4; s++) stage_first[s] = stage_prev[s] = nullptr;
  clip_out = out;
  clip_out_count = 0;
  clip_out_capacity = capacity;
  clip_overflow = 0;
}

// 1 if the point is on the inside of the stage's window edge.
static inline int inside(const ProjVertex* p, int stage) {
  const RenderState& rs = render_state;
  switch (stage) {
    case CLIP_TOP: return p->sy >= rs.top4;
    case CLIP_RIGHT: return p->sx <= rs.right4;
    case CLIP_BOTTOM: return p->sy <= rs.bottom4;
    default: return p->sx >= rs.left4;
  }
}

// The intersection of ab with the stage's window edge.
static inline ProjVertex* stage_intersect(const ProjVertex* a, const ProjVertex* b, int stage) {
  const RenderState& rs = render_state;
  switch (stage) {
    case CLIP_TOP: return edge_intersect(a, b, rs.top4, CLIP_ROW);
    case CLIP_RIGHT: return edge_intersect(a, b, rs.right4, CLIP_COLUMN);
    case CLIP_BOTTOM: return edge_intersect(a, b, rs.bottom4, CLIP_ROW);
    default: return edge_intersect(a, b, rs.left4, CLIP_COLUMN);
  }
}

// Hands a point (or the end, null) to the stage after `stage`, or appends
// it to the clipped outline after the last stage.
static inline void pass_on(ProjVertex* p, int stage) {
  if (stage < CLIP_LEFT) {
    clip_stage(p, stage + 1);
    return;
  }
  if (!p) return;
  if (clip_out_count >= clip_out_capacity) {
    clip_overflow = 1;
    return;
  }
  clip_out[clip_out_count++] = p;
}

// An intersection that found no room in the work buffer spoils the
// outline: it is marked overflowed and the polygon is dropped.
static inline void pass_intersection(ProjVertex* p, int stage) {
  if (!p) {
    clip_overflow = 1;
    return;
  }
  pass_on(p, stage);
}

void clip_stage(ProjVertex* p, int stage) {
  if (p) {
    if (!stage_prev[stage]) {
      stage_first[stage] = stage_prev[stage] = p;
      if (!inside(p, stage)) return;
    } else {
      int in = inside(p, stage);
      if (in != inside(stage_prev[stage], stage))
        pass_intersection(stage_intersect(p, stage_prev[stage], stage), stage);
      stage_prev[stage] = p;
      if (!in) return;
    }
    pass_on(p, stage);
    return;
  }
  if (stage_prev[stage] &&
      inside(stage_first[stage], stage) != inside(stage_prev[stage], stage))
    pass_intersection(stage_intersect(stage_first[stage], stage_prev[stage], stage), stage);
  pass_on(nullptr, stage);
}
