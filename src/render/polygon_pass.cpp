// The per-polygon path: a polygon of the current Rep from its corners to
// its kept record and sort entry.
#include "render/polygon_pass.h"

#include "render/clipping.h"
#include "render/corner_table.h"
#include "render/depth_sort.h"
#include "render/poly_record.h"
#include "render/render_state.h"
#include "render/shading.h"
#include "render/sort_arrays.h"
#include "render/work_memory.h"

// Appends a corner at or beyond hither to the projected list; 0 when the
// work buffer has no room.
static inline int emit_corner(const Vertex* v, CornerScratch* s) {
  ProjVertex* p = s->proj;
  if (p && p->projected && proj_count < MAX_POLY_POINTS) {
    // A corner shared with an earlier polygon: already projected.
    proj_or |= p->outcode;
    proj_and &= p->outcode;
    proj_list[proj_count++] = p;
    return 1;
  }
  p = view_transform(v, s);
  if (!p) return 0;
  project_vertex(p);
  return 1;
}

// Appends the hither crossing of edge ab; 0 when there is no room.
static inline int emit_crossing(const Vertex* a, CornerScratch* sa, const Vertex* b, CornerScratch* sb) {
  ProjVertex* p = hither_intersect(a, sa, b, sb);
  if (!p) return 0;
  project_vertex(p);
  return 1;
}

// The hither stage: the corners in order with the closing edge (a line has
// none), leaving out corners nearer than hither and adding the crossings.
// Returns 0 when the polygon must be dropped: no room in the work buffer,
// or its projected list outgrew MAX_POLY_POINTS (the outline would be
// incomplete; render_ok is then cleared and the rest of the list skipped).
static int hither_stage(Polygon* p, int n) {
  reset_proj_list();
  Vertex** c = p->points;
  int edges = n > 2 ? n : n - 1;
  // Every corner's scratch was claimed by the depth work, so these
  // lookups neither fail nor move an entry.
  for (int i = 0; i < n; i++) {
    const Vertex* a = c[i];
    CornerScratch* sa = corner_scratch(a);
    if (!(sa->zclip & 1) && !emit_corner(a, sa)) return 0;
    if (i < edges) {
      const Vertex* b = c[i + 1 < n ? i + 1 : 0];
      CornerScratch* sb = corner_scratch(b);
      if (((sa->zclip ^ sb->zclip) & 1) && !emit_crossing(a, sa, b, sb)) return 0;
    }
    if (proj_overflow) return 0;
  }
  return 1;
}

void general_polygon(Polygon* p, bool shade_now) {
  int n = p->npoints;
  if (n < 1 || !p->points) return;
  Vertex** c = p->points;
  if (n >= 3 && faces_away(p, render_state.eye)) return;
  uint32_t zand = 3, zor = 0;
  for (int i = 0; i < n; i++) {
    const CornerScratch* s = corner_depth(c[i]);
    if (!s) {
      render_ok = 0;
      return;
    }
    zand &= s->zclip;
    zor |= s->zclip;
  }
  if (zand) return;

  // The projected list: with no corner nearer than hither (the usual case)
  // it is the corners in order, gathered here; otherwise the hither stage
  // makes it. In a growing renderer the corners are gathered straight
  // into the record that open_record hands out next, so an unclipped
  // outline needs no copy.
  ProjVertex* local[MAX_POLY_POINTS];
  ProjVertex** corners = gather_links(local);
  ProjVertex** list = corners;
  int count = n;
  uint32_t out_or = 0, out_and = 0x0F;
  if (!(zor & 1) && n <= MAX_POLY_POINTS) {
    for (int i = 0; i < n; i++) {
      const Vertex* v = c[i];
      CornerScratch* s = corner_scratch(v);
      ProjVertex* q = s->proj;
      if (!q) {
        if (!(q = take_proj_vertex())) return;
        transform_to_view(q, v, s->vz);
        s->proj = q;
        project_to_screen(q);
      } else if (!q->projected) {
        project_to_screen(q);
      }
      out_or |= q->outcode;
      out_and &= q->outcode;
      corners[i] = q;
    }
  } else {
    if (!hither_stage(p, n)) return;
    list = proj_list;
    count = proj_count;
    out_or = proj_or;
    out_and = proj_and;
  }
  finish_polygon(p, n, list, count, out_or, out_and, local, shade_now);
}

void process_polygon(Polygon* p) { general_polygon(p, true); }

void finish_polygon(Polygon* p, int n, ProjVertex** list, int count, uint32_t out_or, uint32_t out_and,
                    ProjVertex** local, bool shade_now) {
  const RenderState& rs = render_state;
  if ((count < 3 && n > 2) || out_and != 0) return;

  PolyRecord* r = open_record();
  if (!r) return;
  r->source = p;
  r->count = static_cast<int16_t>(count);
  r->depth = polygon_depth(list, count, rs.object_flags);
  ProjVertex** out = poly_points(r);
  if (out_or == 0) {
    if (out != list)
      for (int i = 0; i < count; i++) out[i] = list[i];
  } else {
    // The clipper writes over the outline it reads: corners gathered in
    // the record move aside first.
    if (list == out) {
      for (int i = 0; i < count; i++) local[i] = list[i];
      list = local;
    }
    begin_clip(out, MAX_SCREEN_POINTS);
    for (int i = 0; i < count; i++) clip_stage(list[i], CLIP_TOP);
    if (count > 2) clip_stage(nullptr, CLIP_TOP);
    if (clip_overflow || (clip_out_count < 3 && n > 2) || clip_out_count < 2) {
      drop_record();
      return;
    }
    r->count = static_cast<int16_t>(clip_out_count);
  }
  keep_record(r);
  if (shade_now) r->colour = shade(p, p->colour);
  add_sort_entry(SortEntry{r, r->depth, r->count, r->colour});
}
