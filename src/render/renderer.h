// The rendering pipeline: renderer memory, loading a View, and rendering an
// object list (culling, representation choice, per-polygon processing,
// sorting and drawing).
#pragma once

#include <cstddef>
#include <cstdint>

struct View;
struct Object;
struct ObjList;
struct Polygon;
struct ProjVertex;
struct SortEntry;

// The designed capacity (TALUMEN_RENDER_LIMIT=40,800 reproduces it), the
// largest work buffer of a limited renderer, and the sizes that ask for a
// renderer whose memory grows to fit every scene.
constexpr int RENDERER_KB = 40;
constexpr int RENDERER_MAX_POLYS = 800;
constexpr int RENDERER_MAX_KB = 63;
constexpr int RENDERER_GROW = 0;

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
// Real bytes of a record with n points, a whole number of links long.
inline size_t poly_record_bytes(int n) {
  size_t link = sizeof(ProjVertex*);
  size_t xy = (4 * static_cast<size_t>(n) + link - 1) / link * link;
  return sizeof(PolyRecord) + link * static_cast<size_t>(n) + xy;
}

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

// With both sizes RENDERER_GROW: work memory and sort arrays that start
// small, grow when a frame needs more and are kept across frames.
// Otherwise the designed fixed capacity: a work buffer of kb x 1024 bytes
// as the PC counted them and two sort arrays of max_polys entries. Then
// builds the math tables. kb above 63 or failed allocation aborts the
// program.
void init_renderer(int kb, int max_polys);
// Frees the renderer's memory (at exit).
void free_renderer();
// Copies the View's values into render_state and sets outline_mode; must
// follow every change of the View and precede render_objlist.
void load_view(const View* v);
// Renders the list completely: cull, transform, clip, project, shade, sort
// and draw. A null or empty list does nothing.
void render_objlist(ObjList* list);

// Culling code of an Object against the loaded View: 0 visible, 1 nearer
// than hither, 2 beyond yon, 3-6 outside the left, right, lower, upper
// plane, 7 hidden, 8 selected and hidden by the View, 9 unselected and
// hidden. The centre depth (quarter units) is stored in *z4 when given.
int cull_object(const Object* o, int32_t* z4);
// Chooses the Object's representation for centre depth z4, brings it up to
// date and processes its polygons.
void render_object(Object* o, int32_t z4);
// Back-face and depth tests, hither clipping, projection, screen clipping,
// shading and the sort entry of one polygon of the current Rep.
void process_polygon(Polygon* p);

// A projected vertex from the work memory (limited: PC-sized accounting,
// render_ok cleared when less than the margin is left). Null only when
// there is no room at all.
ProjVertex* alloc_proj_vertex();

// The renderer's memory, in real bytes.
size_t renderer_memory_bytes();
// Entries the active sort array holds now (limited: max_polys).
int sort_capacity();
// The entries the last render_objlist drew, in drawing order (valid until
// the next render_objlist); *count gets their number.
const SortEntry* drawn_entries(int* count);
// True when a Rep pass takes its triangles four values at a time with
// AVX2 (set at start-up from the processor; a test may turn it off).
extern bool rep_pass_vectors;
