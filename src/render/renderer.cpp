// The rendering pipeline's driver: the renderer's memory, loading a View,
// and the two passes that turn one object list into drawn polygons.
#include "render/renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "render/colour.h"
#include "render/corner_table.h"
#include "render/draw_loop.h"
#include "render/polygon_pass.h"
#include "render/rep_pass.h"
#include "render/screen_polygon.h"
#include "render/shading.h"
#include "render/view.h"
#include "render/work_memory.h"

// The run-time abort: message on the error stream and exit status 3.
[[noreturn]] static void abnormal_termination() {
  std::fflush(stdout);
  std::fputs("Abnormal program termination\n", stderr);
  std::fflush(stderr);
  std::_Exit(3);
}

static void out_of_memory() {
  free_renderer();
  std::fputs("\nCannot allocate memory for renderer!\n", stdout);
  abnormal_termination();
}

void init_renderer(int kb, int max_polys) {
  if (kb > RENDERER_MAX_KB) abnormal_termination();
  free_renderer();
  const bool limited = kb != RENDERER_GROW || max_polys != RENDERER_GROW;
  if (limited) {
    if (kb < 1) kb = 1;
    if (max_polys < 1) max_polys = 1;
  }
  if (!init_work_memory(limited, kb)) out_of_memory();
  if (!init_sort_arrays(limited ? max_polys : FIRST_SORT_ENTRIES, !limited)) out_of_memory();
  build_math_tables();
  prepare_shading();
}

void free_renderer() {
  free_work_memory();
  free_sort_arrays();
  free_corner_table();
}

size_t renderer_memory_bytes() { return work_memory_bytes() + sort_arrays_bytes() + corner_table_bytes(); }

// Round-half-up of a*b / 2^16.
static inline int32_t mul_round16(int32_t a, int32_t b) {
  int64_t p = static_cast<int64_t>(a) * b;
  return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
}

// A window edge limited to the 16-bit screen coordinates.
static int32_t clamp_screen(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

void load_view(const View* v) {
  RenderState& rs = render_state;
  rs.view = v;
  rs.light_type = v->light_type;
  rs.ambient = v->ambient;
  rs.x_scale_full = v->x_scale_full;
  rs.y_scale_full = v->y_scale_full;
  rs.x_scale = v->x_scale;
  rs.y_scale = v->y_scale;
  rs.x_shift = v->x_shift;
  rs.y_shift = v->y_shift;
  rs.orientation = v->orientation;
  rs.render_flags = v->render_flags;
  if (v->orientation & MIRROR_LEFT_RIGHT) rs.x_scale = -rs.x_scale;
  if (v->orientation & MIRROR_UP_DOWN) rs.y_scale = -rs.y_scale;
  for (int i = 0; i < 3; i++) {
    rs.r0[i] = v->view_matrix.r[0][i];
    rs.r1[i] = v->view_matrix.r[1][i];
    rs.r2[i] = v->view_matrix.r[2][i];
    rs.eye[i] = v->view_matrix.t[i];
    rs.xrow[i] = mul_round16(rs.x_scale, rs.r0[i]);
    rs.yrow[i] = mul_round16(rs.y_scale, rs.r1[i]);
    rs.light_pos[i] = v->light_pos[i];
  }
  // A hither plane at or behind the eye would divide by zero depths; the
  // renderer clips at one world unit at least. Depths are kept in quarter
  // units, so hither and yon go no farther either way than 32 bits hold
  // four times.
  rs.hither = v->hither < 1 ? 1 : (v->hither > VIEW_DEPTH_MAX ? VIEW_DEPTH_MAX : v->hither);
  rs.yon = v->yon > VIEW_DEPTH_MAX ? VIEW_DEPTH_MAX : (v->yon < -VIEW_DEPTH_MAX ? -VIEW_DEPTH_MAX : v->yon);
  // Window edges are screen coordinates, 16-bit, and four times them fit
  // 32 bits.
  rs.left = clamp_screen(v->left);
  rs.right = clamp_screen(v->right);
  rs.top = clamp_screen(v->top);
  rs.bottom = clamp_screen(v->bottom);
  rs.hither4 = 4 * rs.hither;
  rs.yon4 = 4 * rs.yon;
  rs.left4 = 4 * rs.left;
  rs.right4 = 4 * rs.right;
  rs.top4 = 4 * rs.top;
  rs.bottom4 = 4 * rs.bottom;
  std::memcpy(rs.side_planes, v->side_planes, sizeof rs.side_planes);
  rs.centre_x4 = 4 * v->centre_x;
  rs.centre_y4 = 4 * v->centre_y;
  outline_mode = (v->render_flags & RENDER_WIREFRAME) ? 1 : 0;
  prepare_light();
}

// True when every corner of the Object's sphere, and the eye, lie within
// the range of the back-face test by planes. Corners may stand a few units
// outside the sphere after rounded transforms, which the margin covers.
static bool plane_test_holds(const Object* o) {
  constexpr int64_t LIMIT = PLANE_TEST_RANGE - (1 << 20);
  const int64_t r = o->radius < 0 ? LIMIT : o->radius;
  for (int i = 0; i < 3; i++) {
    const int64_t c = o->world_centre[i], e = render_state.eye[i];
    if (c - r <= -LIMIT || c + r >= LIMIT || e <= -LIMIT || e >= LIMIT) return false;
  }
  return true;
}

// render_object without the shading that may wait for the next Object's
// Rep pass (shade_pending_records).
static void render_object_unshaded(Object* o, int32_t z4) {
  if (!o->reps) return;
  Rep* rep = choose_rep(o, z4);
  if (!rep) return;
  o->current = rep;
  if (o->update_count != rep->update_count) refresh_object_rep(o);
  // A new pass: every corner's scratch from earlier passes is stale
  // without being cleared.
  ++render_pass;
  if (!use_corner_scratch(rep)) {
    render_ok = 0;
    return;
  }
  if (!work_memory.limited && rep->nverts > 0) {
    process_rep(rep, plane_test_holds(o));
    return;
  }
  for (int i = 0; i < rep->npolys && render_ok; i++) process_polygon(&rep->polys[i]);
}

void render_object(Object* o, int32_t z4) {
  render_object_unshaded(o, z4);
  shade_pending_records();
}

// Starts fetching what the Objects after o will be drawn from, while o is
// drawn: a list of many small Objects otherwise waits on memory at the
// start of each. Each step needs what the step before fetched, one Object
// earlier: the Object four ahead, the Rep it draws three ahead, that Rep's
// vertices and polygons two ahead (rep_pass_after) and their corner links
// one ahead (rep_pass_next), fetched by the Rep pass.
static inline void prefetch_ahead(const Object* o) {
  const Object* o1 = o->next;
  rep_pass_next = o1 ? o1->current : nullptr;
  const Object* o2 = o1 ? o1->next : nullptr;
  rep_pass_after = o2 ? o2->current : nullptr;
  if (!o2) return;
  const Object* o3 = o2->next;
  if (o3) {
    if (o3->next) __builtin_prefetch(o3->next);
    if (o3->current) __builtin_prefetch(o3->current);
  }
}

void render_objlist(ObjList* list) {
  if (!list || !work_memory_ready()) return;
  Object* first = first_object(list);
  if (!first) return;
  reset_work_memory();
  render_ok = 1;
  use_sort_array(0);

  // Pass 1: cull, then collect Objects sorted as units and the polygons of
  // all others.
  int units = 0;
  for (Object* o = first; o; o = o->next) {
    prefetch_ahead(o);
    int32_t z4 = 0;
    if (cull_object(o, &z4) != 0) continue;
    render_state.object_flags = o->flags;
    if (o->flags & SORT_AS_UNIT) {
      units++;
      add_sort_entry(o, z4);
    } else {
      render_object_unshaded(o, z4);
    }
    if (!render_ok) break;
  }
  rep_pass_next = rep_pass_after = nullptr;
  shade_pending_records();
  SortArrays& sorts = sort_arrays;
  SortEntry* first_pass = sorts.arrays[0];
  int first_count = sorts.active_count;
  // A list of polygons only is drawn from wherever its sort ends.
  const SortEntry* sorted = first_pass;
  if (first_count > 1) sorted = sort_list(first_pass, first_count, units > 0);

  // Pass 2: expand the Objects in place, each sorted among itself. Objects
  // collected before pass 1 stopped are still drawn: the expansion starts
  // with the flag raised again and stops at the next exhaustion, and the
  // flag reports both passes afterwards.
  int pass1_ok = render_ok;
  render_ok = 1;
  // Only polygons: the second pass is the first one as it stands.
  if (units > 0) use_sort_array(1);
  for (int i = 0; units > 0 && i < first_count && (sorts.grows || sorts.active_count < sorts.max_entries); i++) {
    SortEntry* e = &first_pass[i];
    if (entry_is_object(e)) {
      Object* o = static_cast<Object*>(e->item);
      render_state.object_flags = o->flags;
      int start = sorts.active_count;
      render_object(o, e->depth);
      if (sorts.active_count - start > 1) sort_list(sorts.active + start, sorts.active_count - start);
      if (!render_ok) break;
    } else {
      add_sort_entry(*e);
      if (!render_ok) break;
    }
  }

  render_ok = render_ok && pass1_ok;

  if (units > 0) sorted = sorts.active;
  sorts.drawn = sorted;
  sorts.drawn_count = sorts.active_count;
  draw_sorted_list(sorted, sorts.active_count);
}
