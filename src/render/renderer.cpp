// The rendering pipeline: the fixed work buffer and sort arrays, loading a
// View, and the two passes that turn one object list into drawn polygons.
#include "render/renderer.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "render/clipping.h"
#include "render/colour.h"
#include "render/depth_sort.h"
#include "render/processor.h"
#include "render/projection.h"
#include "render/screen.h"
#include "render/screen_polygon.h"
#include "render/shade_run.h"
#include "render/shading.h"
#include "render/vertex_run.h"
#include "render/view.h"

RenderState render_state;
int render_ok = 1;
uint64_t render_pass = 0;

// The renderer's memory works in one of two ways.
//
// Growing (the default, init_renderer(RENDERER_GROW, RENDERER_GROW)):
// records with their outline links and projected vertices come from two
// pools of blocks, and the sort arrays double when full. Blocks are kept
// across frames and rewound for every list, so a steady scene allocates
// nothing per frame; memory is only added when a frame needs more.
// render_ok is cleared only when memory really runs out.
//
// Limited (init_renderer(kb, max_polys), the designed capacity): the work
// buffer is counted as the PC laid it out: kb x 1024 bytes with 12-byte
// records, 4-byte outline links and 22-byte projected vertices, the top
// stack starting 50 bytes below the end and render_ok cleared when an
// allocation leaves less than 200 bytes between the stacks. Here links are
// 8 bytes, records 16 and each point has its screen x, y as well, so the
// real block is three times the counted size plus
// room for the polygon that is finished after the margin is reached; real
// room is checked as well, so no allocation can ever leave the block. The
// sort arrays hold max_polys entries.
constexpr int32_t PC_RECORD_BYTES = 12;
constexpr int32_t PC_LINK_BYTES = 4;
constexpr int32_t PC_PROJ_VERTEX_BYTES = 22;
constexpr int32_t PC_TOP_RESERVE = 50;
constexpr int32_t PC_MARGIN = 200;
constexpr size_t REAL_SLACK = 16384;
// Real bytes always kept free below the top stack: one record with a full
// screen outline, so an open record can take its links without a check.
constexpr size_t REAL_RECORD_ROOM = sizeof(PolyRecord) + MAX_SCREEN_POINTS * (sizeof(ProjVertex*) + 4);

static bool limited = false;

static unsigned char* work_buffer = nullptr;
static size_t work_real_size = 0;
static int32_t pc_size = 0;     // counted size, kb x 1024
static int32_t pc_bottom = 0;   // counted bytes used from the bottom
static int32_t pc_top = 0;      // counted offset of the top stack's lowest byte
static size_t real_bottom = 0;  // real offset of the end of the bottom stack
static size_t real_top = 0;     // real offset of the lowest projected vertex

// A block of a growing pool; its bytes follow the header.
struct PoolBlock {
  PoolBlock* next;
  size_t bytes;
};
constexpr size_t RECORD_BLOCK_BYTES = 64 * 1024;
constexpr size_t PROJ_BLOCK_BYTES = 1024 * sizeof(ProjVertex);
static_assert(sizeof(PoolBlock) % alignof(ProjVertex*) == 0 && sizeof(PoolBlock) % alignof(ProjVertex) == 0);

// A growing pool: its blocks, the one in use and the free room in it.
struct Pool {
  PoolBlock* first;
  PoolBlock* current;
  unsigned char* next;
  unsigned char* end;
  size_t block_bytes;
};
static Pool record_pool = {nullptr, nullptr, nullptr, nullptr, RECORD_BLOCK_BYTES};
static Pool proj_pool = {nullptr, nullptr, nullptr, nullptr, PROJ_BLOCK_BYTES};

static inline unsigned char* block_data(PoolBlock* b) { return reinterpret_cast<unsigned char*>(b + 1); }

static void rewind_pool(Pool* p) {
  p->current = p->first;
  p->next = p->first ? block_data(p->first) : nullptr;
  p->end = p->first ? p->next + p->first->bytes : nullptr;
}

// Moves the pool on to its next block, which holds at least `need` bytes:
// when the next one is missing or smaller, a new block is put in before
// it (so a steady scene meets the same blocks in the same order every
// frame). False without memory.
static bool advance_pool(Pool* p, size_t need = 0) {
  PoolBlock* b = p->current ? p->current->next : p->first;
  if (!b || b->bytes < need) {
    size_t bytes = need > p->block_bytes ? need : p->block_bytes;
    PoolBlock* added = static_cast<PoolBlock*>(std::malloc(sizeof(PoolBlock) + bytes));
    if (!added) return false;
    added->next = b;
    added->bytes = bytes;
    if (p->current) p->current->next = added;
    else p->first = added;
    b = added;
  }
  p->current = b;
  p->next = block_data(b);
  p->end = p->next + b->bytes;
  return true;
}

static void free_pool(Pool* p) {
  while (p->first) {
    PoolBlock* next = p->first->next;
    std::free(p->first);
    p->first = next;
  }
  p->current = nullptr;
  p->next = p->end = nullptr;
}

static size_t pool_bytes(const Pool* p) {
  size_t n = 0;
  for (const PoolBlock* b = p->first; b; b = b->next) n += sizeof(PoolBlock) + b->bytes;
  return n;
}

static SortEntry* sort_arrays[2] = {nullptr, nullptr};
static int sort_sizes[2] = {0, 0};  // entries each array can hold
static SortEntry* sort_scratch = nullptr;  // room for the radix sort
static int sort_scratch_size = 0;
static int max_sort_entries = 0;    // the limit of a limited renderer
// The per-polygon path's scratch for the corners it meets: an entry for
// each vertex of the Rep being drawn, found by the vertex's place in the
// Rep's array and kept from pass to pass (an entry of an earlier pass is
// stale by its pass, so nothing is cleared), and a small table by address
// for corners that lie outside that Rep.
static CornerScratch* rep_scratch = nullptr;
static int rep_scratch_size = 0;
static uintptr_t scratch_verts = 0;  // address of the Rep's vertex array
static uintptr_t scratch_bytes = 0;  // bytes of its vertices
struct ForeignCorner {
  const Vertex* v;
  uint64_t claimed;  // the pass the entry belongs to; older entries are free
  CornerScratch s;
};
static ForeignCorner* foreign_corners = nullptr;
static int foreign_bits = 0;  // the table has 2^foreign_bits entries (0: none)
static int foreign_used = 0;  // entries claimed in foreign_pass
static uint64_t foreign_pass = 0;
static SortEntry* active_array = nullptr;
static const SortEntry* drawn_list = nullptr;  // what the last list drew
static int drawn_count = 0;
static int active_index = 0;
static int active_count = 0;
constexpr int FIRST_SORT_ENTRIES = 1024;

static void reset_work_buffer();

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
  limited = kb != RENDERER_GROW || max_polys != RENDERER_GROW;
  if (limited) {
    if (kb < 1) kb = 1;
    if (max_polys < 1) max_polys = 1;
    pc_size = kb * 1024;
    work_real_size = static_cast<size_t>(pc_size) * 3 + REAL_SLACK;
    work_buffer = static_cast<unsigned char*>(std::malloc(work_real_size));
    if (!work_buffer) out_of_memory();
    max_sort_entries = max_polys;
  } else {
    if (!advance_pool(&record_pool) || !advance_pool(&proj_pool)) out_of_memory();
    max_sort_entries = FIRST_SORT_ENTRIES;
  }
  for (int i = 0; i < 2; i++) {
    sort_arrays[i] = static_cast<SortEntry*>(std::malloc(sizeof(SortEntry) * static_cast<size_t>(max_sort_entries)));
    if (!sort_arrays[i]) out_of_memory();
    sort_sizes[i] = max_sort_entries;
  }
  sort_scratch = static_cast<SortEntry*>(std::malloc(sizeof(SortEntry) * static_cast<size_t>(max_sort_entries)));
  if (!sort_scratch) out_of_memory();
  sort_scratch_size = max_sort_entries;
  active_index = 0;
  active_array = sort_arrays[0];
  active_count = 0;
  reset_work_buffer();
  build_math_tables();
  prepare_shading();
}

void free_renderer() {
  std::free(work_buffer);
  std::free(sort_arrays[0]);
  std::free(sort_arrays[1]);
  std::free(sort_scratch);
  sort_scratch = nullptr;
  sort_scratch_size = 0;
  std::free(rep_scratch);
  rep_scratch = nullptr;
  rep_scratch_size = 0;
  scratch_verts = scratch_bytes = 0;
  std::free(foreign_corners);
  foreign_corners = nullptr;
  foreign_bits = foreign_used = 0;
  free_pool(&record_pool);
  free_pool(&proj_pool);
  work_buffer = nullptr;
  sort_arrays[0] = sort_arrays[1] = nullptr;
  sort_sizes[0] = sort_sizes[1] = 0;
  drawn_list = nullptr;
  drawn_count = 0;
  work_real_size = 0;
  max_sort_entries = 0;
  active_array = nullptr;
  active_count = 0;
  limited = false;
}

static bool renderer_ready() { return limited ? work_buffer != nullptr : record_pool.first != nullptr; }

size_t renderer_memory_bytes() {
  return work_real_size + pool_bytes(&record_pool) + pool_bytes(&proj_pool) +
         sizeof(SortEntry) * static_cast<size_t>(sort_sizes[0] + sort_sizes[1] + sort_scratch_size) +
         sizeof(CornerScratch) * static_cast<size_t>(rep_scratch_size) +
         (foreign_bits ? sizeof(ForeignCorner) << foreign_bits : 0);
}

// Sorts n entries by decreasing depth, through the scratch array when it
// has room (a growing renderer grows it to the longest list), else by the
// quicksort. Returns the array holding the result: entries when
// `in_place`, else entries or the scratch array, which stays as it is
// until the next sort.
static SortEntry* sort_list(SortEntry* entries, int n, bool in_place = true) {
  if (n >= RADIX_SORT_MIN && n > sort_scratch_size && !limited) {
    void* grown = std::realloc(sort_scratch, sizeof(SortEntry) * static_cast<size_t>(n));
    if (grown) {
      sort_scratch = static_cast<SortEntry*>(grown);
      sort_scratch_size = n;
    }
  }
  SortEntry* scratch = n <= sort_scratch_size ? sort_scratch : nullptr;
  if (!in_place) return sort_entries_into(entries, n, scratch);
  sort_entries_using(entries, n, scratch);
  return entries;
}

int sort_capacity() {
  return limited ? max_sort_entries : sort_sizes[active_index];
}

const SortEntry* drawn_entries(int* count) {
  *count = drawn_count;
  return drawn_list;
}

// Empties both stacks (or rewinds both pools).
static void reset_work_buffer() {
  pc_bottom = 0;
  pc_top = pc_size - PC_TOP_RESERVE;
  real_bottom = 0;
  real_top = work_real_size;
  rewind_pool(&record_pool);
  rewind_pool(&proj_pool);
}

// Makes sort array i active with no entries.
static void use_sort_array(int i) {
  active_index = i;
  active_array = sort_arrays[i];
  active_count = 0;
}

// Room for at least n entries in the active array: always there in a
// limited renderer up to its limit; a growing one doubles the array.
static bool sort_room(int n) {
  if (n <= sort_sizes[active_index]) return true;
  if (limited) return false;
  int size = sort_sizes[active_index];
  while (size < n) {
    if (size > INT32_MAX / 2) return false;
    size *= 2;
  }
  void* grown = std::realloc(active_array, sizeof(SortEntry) * static_cast<size_t>(size));
  if (!grown) return false;
  active_array = sort_arrays[active_index] = static_cast<SortEntry*>(grown);
  sort_sizes[active_index] = size;
  return true;
}

// Adds an entry to the active array; clears render_ok when it is full
// (limited) or cannot grow.
static inline void add_sort_entry(void* item, int32_t depth) {
  if (active_count >= sort_sizes[active_index] && !sort_room(active_count + 1)) {
    render_ok = 0;
    return;
  }
  active_array[active_count].item = item;
  active_array[active_count].depth = depth;
  active_count++;
}

// Clears render_ok when the counted stacks have come within the margin.
static inline void check_margin() {
  if (pc_top - pc_bottom < PC_MARGIN) render_ok = 0;
}

ProjVertex* alloc_proj_vertex() {
  if (!limited) {
    if (proj_pool.end - proj_pool.next < static_cast<ptrdiff_t>(sizeof(ProjVertex)) && !advance_pool(&proj_pool)) {
      render_ok = 0;
      return nullptr;
    }
    ProjVertex* p = reinterpret_cast<ProjVertex*>(proj_pool.next);
    proj_pool.next += sizeof(ProjVertex);
    return p;
  }
  if (real_top < real_bottom + REAL_RECORD_ROOM + sizeof(ProjVertex) || !work_buffer) {
    render_ok = 0;
    return nullptr;
  }
  real_top -= sizeof(ProjVertex);
  pc_top -= PC_PROJ_VERTEX_BYTES;
  check_margin();
  return reinterpret_cast<ProjVertex*>(work_buffer + real_top);
}

// alloc_proj_vertex with the growing pool's usual case inline.
static inline ProjVertex* take_proj_vertex() {
  if (!limited && proj_pool.end - proj_pool.next >= static_cast<ptrdiff_t>(sizeof(ProjVertex))) {
    ProjVertex* p = reinterpret_cast<ProjVertex*>(proj_pool.next);
    proj_pool.next += sizeof(ProjVertex);
    return p;
  }
  return alloc_proj_vertex();
}

// n projected vertices in a row from the growing pool; null without memory.
static ProjVertex* take_proj_run(int n) {
  size_t bytes = sizeof(ProjVertex) * static_cast<size_t>(n);
  if (static_cast<size_t>(proj_pool.end - proj_pool.next) < bytes && !advance_pool(&proj_pool, bytes))
    return nullptr;
  ProjVertex* p = reinterpret_cast<ProjVertex*>(proj_pool.next);
  proj_pool.next += bytes;
  return p;
}

// Opens a record (not yet kept) with room for a full screen outline after
// it; null when there is no room for it.
static PolyRecord* open_record() {
  if (!limited) {
    if (record_pool.end - record_pool.next < static_cast<ptrdiff_t>(REAL_RECORD_ROOM) &&
        !advance_pool(&record_pool)) {
      render_ok = 0;
      return nullptr;
    }
    return reinterpret_cast<PolyRecord*>(record_pool.next);
  }
  if (!work_buffer || real_top < real_bottom + REAL_RECORD_ROOM) {
    render_ok = 0;
    return nullptr;
  }
  pc_bottom += PC_RECORD_BYTES;
  check_margin();
  return reinterpret_cast<PolyRecord*>(work_buffer + real_bottom);
}

// Gives back an opened record that is dropped.
static void drop_record() {
  if (limited) pc_bottom -= PC_RECORD_BYTES;
}

// Keeps an opened record with its r->count outline links, and gives it
// their screen points.
static void keep_record(PolyRecord* r) {
  record_screen_points(poly_points(r), r->count, poly_xy(r));
  size_t bytes = poly_record_bytes(r->count);
  if (!limited) {
    record_pool.next += bytes;
    return;
  }
  pc_bottom += PC_LINK_BYTES * r->count;
  check_margin();
  real_bottom += bytes;
}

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

// floor(s / 2^n) for a 64-bit sum of products.
static inline int64_t floor_shift(int64_t s, int n) {
  return s >> n;
}

int cull_object(const Object* o, int32_t* z4_out) {
  const RenderState& rs = render_state;
  if (o->flags & OBJ_HIDDEN) return 7;
  if (o->flags & OBJ_SELECTED) {
    if (rs.render_flags & RENDER_HIDE_SELECTED) return 8;
  } else if (rs.render_flags & RENDER_HIDE_UNSELECTED) {
    return 9;
  }
  int64_t dx = projection_diff32(o->world_centre[0], rs.eye[0]);
  int64_t dy = projection_diff32(o->world_centre[1], rs.eye[1]);
  int64_t dz = projection_diff32(o->world_centre[2], rs.eye[2]);
  int32_t z4 = static_cast<int32_t>(floor_shift(rs.r2[0] * dx + rs.r2[1] * dy + rs.r2[2] * dz, 27));
  if (z4_out) *z4_out = z4;
  int64_t z = z4 >> 2;
  int64_t r = o->radius;
  if (z + r < rs.hither) return 1;
  if (z - r > rs.yon) return 2;
  int64_t x = floor_shift(rs.r0[0] * dx + rs.r0[1] * dy + rs.r0[2] * dz, 29);
  int64_t y = floor_shift(rs.r1[0] * dx + rs.r1[1] * dy + rs.r1[2] * dz, 29);
  const int32_t (*sp)[2] = rs.side_planes;
  if (floor_shift(-sp[SIDE_LEFT][0] * z, 29) - r > floor_shift(sp[SIDE_LEFT][1] * x, 29)) return 3;
  if (floor_shift(-sp[SIDE_RIGHT][0] * z, 29) - r > -floor_shift(sp[SIDE_RIGHT][1] * x, 29)) return 4;
  if (floor_shift(-sp[SIDE_LOWER][0] * z, 29) - r > floor_shift(sp[SIDE_LOWER][1] * y, 29)) return 5;
  if (floor_shift(-sp[SIDE_UPPER][0] * z, 29) - r > -floor_shift(sp[SIDE_UPPER][1] * y, 29)) return 6;
  return 0;
}

// The Rep to draw for centre depth z4: the first one when the centre is
// nearer than hither, otherwise the first whose size fits the projected
// radius; null when none fits.
static Rep* choose_rep(const Object* o, int32_t z4) {
  Rep* rep = o->reps;
  if (z4 < render_state.hither || z4 <= 0) return rep;
  for (; rep; rep = rep->next) {
    if (rep->size == 0) return rep;
    int64_t p = ((static_cast<int64_t>(o->radius) * render_state.x_scale_full) >> 8) / z4 >> 6;
    if (p < 0 || rep->size <= p) return rep;
  }
  return nullptr;
}

static void process_rep(Rep* rep);
static bool use_corner_scratch(const Rep* rep);

void render_object(Object* o, int32_t z4) {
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
  if (!limited && rep->nverts > 0) {
    process_rep(rep);
    return;
  }
  for (int i = 0; i < rep->npolys && render_ok; i++) process_polygon(&rep->polys[i]);
}

// The place of corner v in a foreign table of 2^bits entries: its own
// entry, or the free one where it belongs.
static ForeignCorner* foreign_slot(ForeignCorner* table, int bits, const Vertex* v) {
  const size_t mask = (size_t{1} << bits) - 1;
  size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(v) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  while (table[i].claimed == render_pass && table[i].v != v) i = (i + 1) & mask;
  return &table[i];
}

// The scratch of a corner outside the Rep being drawn, claimed on first
// use in the pass; the table doubles when half full. Null without memory.
static CornerScratch* foreign_scratch(const Vertex* v) {
  if (foreign_pass != render_pass) {
    foreign_pass = render_pass;
    foreign_used = 0;
  }
  if (foreign_bits) {
    ForeignCorner* e = foreign_slot(foreign_corners, foreign_bits, v);
    if (e->claimed == render_pass) return &e->s;
  }
  if (2 * (foreign_used + 1) > (foreign_bits ? 1 << foreign_bits : 0)) {
    int bits = foreign_bits ? foreign_bits + 1 : 6;
    if (bits > 30) return nullptr;
    ForeignCorner* table = static_cast<ForeignCorner*>(std::calloc(size_t{1} << bits, sizeof(ForeignCorner)));
    if (!table) return nullptr;
    for (int k = 0; foreign_bits && k < (1 << foreign_bits); k++)
      if (foreign_corners[k].claimed == render_pass)
        *foreign_slot(table, bits, foreign_corners[k].v) = foreign_corners[k];
    std::free(foreign_corners);
    foreign_corners = table;
    foreign_bits = bits;
  }
  // The entry's scratch is of an earlier pass (or none), so stale.
  ForeignCorner* e = foreign_slot(foreign_corners, foreign_bits, v);
  e->v = v;
  e->claimed = render_pass;
  foreign_used++;
  return &e->s;
}

// Makes the corner scratch ready for the Rep's vertices. False without
// memory.
static bool use_corner_scratch(const Rep* rep) {
  const int n = rep->nverts > 0 ? rep->nverts : 0;
  if (n > rep_scratch_size) {
    void* grown = std::realloc(rep_scratch, sizeof(CornerScratch) * static_cast<size_t>(n));
    if (!grown) return false;
    rep_scratch = static_cast<CornerScratch*>(grown);
    for (int i = rep_scratch_size; i < n; i++) rep_scratch[i].pass = 0;
    rep_scratch_size = n;
  }
  scratch_verts = reinterpret_cast<uintptr_t>(rep->verts);
  scratch_bytes = sizeof(Vertex) * static_cast<uintptr_t>(n);
  return true;
}

// The scratch of corner v in this pass. Null only when a corner outside
// the Rep finds no memory for its entry; a corner met before in the pass
// always has it.
static inline CornerScratch* corner_scratch(const Vertex* v) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(v) - scratch_verts;
  if (offset < scratch_bytes) return &rep_scratch[offset / sizeof(Vertex)];
  return foreign_scratch(v);
}

// Depth outcode work for one corner: vz and zclip, once per pass; the
// corner's projected vertex of an earlier pass is forgotten. Returns the
// corner's scratch (null without memory).
static inline CornerScratch* corner_depth(const Vertex* v) {
  CornerScratch* s = corner_scratch(v);
  if (!s || s->pass == render_pass) return s;
  s->vz = view_depth4(v);
  s->zclip = depth_clip(s->vz);
  s->proj = nullptr;
  s->pass = render_pass;
  return s;
}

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

static void finish_polygon(Polygon* p, int n, ProjVertex** list, int count, uint32_t out_or, uint32_t out_and,
                           ProjVertex** local, bool shade_now);

// The corner links of the record open_record hands out next, when a
// growing renderer has room for it there (an unclipped outline then needs
// no copy); else local.
static inline ProjVertex** gather_links(ProjVertex** local) {
  if (!limited && record_pool.end - record_pool.next >= static_cast<ptrdiff_t>(REAL_RECORD_ROOM))
    return poly_points(reinterpret_cast<PolyRecord*>(record_pool.next));
  return local;
}

// The back-face test: true when the polygon (three corners or more) faces
// away from the eye at `eye` or is seen edge-on.
static inline bool faces_away(const Polygon* p, const int32_t eye[3]) {
  const int32_t* nv = p->world_normal;
  const Vertex* c0 = p->points[0];
  int64_t s = nv[0] * int64_t{projection_diff32(c0->wx, eye[0])} + nv[1] * int64_t{projection_diff32(c0->wy, eye[1])} +
              nv[2] * int64_t{projection_diff32(c0->wz, eye[2])};
  return s >= 0;
}

// process_polygon, shading the polygon only when shade_now (the Rep pass
// shades its polygons afterwards, these with the rest).
static void general_polygon(Polygon* p, bool shade_now) {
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

// The rest of a polygon after projection: the screen clip into its record,
// the depth, the shade (unless the caller shades later) and the sort
// entry. list holds its count projected points; local is room for
// MAX_POLY_POINTS links that the clipper may use.
static void finish_polygon(Polygon* p, int n, ProjVertex** list, int count, uint32_t out_or, uint32_t out_and,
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
  add_sort_entry(r, r->depth);
}

// The run entry of the vertex at byte offset `offset` in the Rep's vertex
// array: at the same offset in the run, a vertex and a projected vertex
// being of one size.
static_assert(sizeof(Vertex) == sizeof(ProjVertex));
static inline ProjVertex* run_vertex(ProjVertex* run, uintptr_t offset) {
  return reinterpret_cast<ProjVertex*>(reinterpret_cast<unsigned char*>(run) + offset);
}

// What the polygons of a Rep pass share: its vertex run and where the
// Rep's vertices lie.
struct RunPass {
  ProjVertex* run;
  uintptr_t base;  // address of the Rep's first vertex
  uintptr_t span;  // bytes of its vertices
  uint16_t object_flags;
  int32_t eye[3];  // the eye, kept here with the rest
};

// Where a Rep pass puts its next record and sort entry, kept in registers
// for the pass and given back to the pools before a polygon takes a
// slower path (which makes its own records and entries) and at the end.
struct RunCursor {
  unsigned char* next;  // the next record
  unsigned char* end;   // the end of the record block
  SortEntry* entry;     // the next sort entry
};

static inline RunCursor take_cursor() { return {record_pool.next, record_pool.end, active_array + active_count}; }

static inline void give_cursor(const RunCursor& cur) {
  record_pool.next = cur.next;
  active_count = static_cast<int>(cur.entry - active_array);
}

// The bytes of a projected vertex after its screen point as one word:
// outcode in bits 0-7, projected in 8-15, zclip in 16-23.
constexpr int PROJ_TAIL = offsetof(ProjVertex, outcode);
static_assert(offsetof(ProjVertex, projected) == PROJ_TAIL + 1 && offsetof(ProjVertex, zclip) == PROJ_TAIL + 2 &&
              PROJ_TAIL + 4 <= sizeof(ProjVertex));
static inline uint32_t proj_tail(const ProjVertex* q) {
  uint32_t t;
  std::memcpy(&t, reinterpret_cast<const unsigned char*>(q) + PROJ_TAIL, 4);
  return t;
}

// A polygon of the Rep pass through the general path, with the cursor
// given back first and taken again after. False once render_ok is down.
[[gnu::noinline]] static bool run_general(Polygon* p, RunCursor& cur) {
  give_cursor(cur);
  general_polygon(p, false);
  cur = take_cursor();
  return render_ok;
}

// The rest of a Rep pass polygon that reaches outside the window or could
// not be gathered in place: finish_polygon, with the cursor given back
// first and taken again after. False once render_ok is down.
[[gnu::noinline]] static bool run_finish(Polygon* p, RunCursor& cur, int n, ProjVertex** corners, uint32_t out_or,
                                         uint32_t out_and, ProjVertex** local) {
  give_cursor(cur);
  finish_polygon(p, n, corners, n, out_or, out_and, local, false);
  cur = take_cursor();
  return render_ok;
}

// A corner that the vertex pass left unprojected, projected when first
// used.
[[gnu::noinline]] static void project_late(ProjVertex* q) { project_to_screen(q); }

// True when the record block has room for a full outline at the cursor:
// a polygon's links and screen points then go straight into its record.
static inline bool room_in_place(const RunCursor& cur) {
  return cur.end - cur.next >= static_cast<ptrdiff_t>(REAL_RECORD_ROOM);
}

// Keeps the record at the cursor, whose n links and screen points are in
// place, for polygon p, with its sort entry.
static inline void keep_in_place(const RunPass& pass, RunCursor& cur, Polygon* p, int n, int32_t farthest,
                                 uint32_t sum) {
  PolyRecord* r = reinterpret_cast<PolyRecord*>(cur.next);
  r->source = p;
  r->count = static_cast<int16_t>(n);
  r->depth = depth_by_sort_type(farthest, sum, n, pass.object_flags);
  cur.next += poly_record_bytes(n);
  cur.entry->item = r;
  cur.entry->depth = r->depth;
  cur.entry++;
}

// The corners of a Rep pass polygon facing the eye (see run_polygon):
// N of them, or n for N = 0, all of them its corner links.
template <int N>
[[gnu::always_inline]] static inline bool run_corners(const RunPass& pass, RunCursor& cur, Polygon* p, int n) {
  Vertex** c = p->points;
  // The corner links go where the next record keeps them when the block
  // has room for a full outline, and the screen points after them; for an
  // outline gathered elsewhere the points are not needed.
  ProjVertex* local[MAX_POLY_POINTS];
  const bool in_place = room_in_place(cur);
  ProjVertex** corners = in_place ? poly_points(reinterpret_cast<PolyRecord*>(cur.next)) : local;
  int16_t local_xy[2 * MAX_POLY_POINTS];
  int16_t* xy = in_place ? reinterpret_cast<int16_t*>(corners + n) : local_xy;
  // The and and the or of the corners' tail words (see proj_tail).
  uint32_t t_and = ~0u, t_or = 0;
  uint32_t sum = 0;
  int32_t farthest = static_cast<int32_t>(0x80000001u);
  for (int i = 0; i < n; i++) {
    uintptr_t offset = reinterpret_cast<uintptr_t>(c[i]) - pass.base;
    if (offset >= pass.span) return run_general(p, cur);
    ProjVertex* q = run_vertex(pass.run, offset);
    uint32_t t = proj_tail(q);
    // Not yet projected and not nearer than hither: projected now.
    if ((t & 0x1FF00u) == 0) {
      project_late(q);
      t = proj_tail(q);
    }
    t_and &= t;
    t_or |= t;
    sum += static_cast<uint32_t>(q->z4);
    if (q->z4 > farthest) farthest = q->z4;
    corners[i] = q;
    xy[2 * i] = static_cast<int16_t>(q->sx >> 2);
    xy[2 * i + 1] = static_cast<int16_t>(q->sy >> 2);
  }
  // A corner nearer than hither: the general path clips it.
  if (t_or & 0x10000u) return run_general(p, cur);
  // Every corner beyond yon, or outside one side of the window.
  if ((t_and & 0x20000u) || (t_and & 0x0Fu)) return true;
  if (in_place && (t_or & 0x0Fu) == 0) {
    // Inside the window and gathered into the next record with its
    // screen points: the record is kept as it stands.
    keep_in_place(pass, cur, p, n, farthest, sum);
    return true;
  }
  return run_finish(p, cur, n, corners, t_or & 0x0Fu, t_and & 0x0Fu, local);
}

// One polygon of a Rep pass (see process_rep): N corners, or any number
// for N = 0. The sort array has room for its entry. False once render_ok
// is down.
template <int N>
[[gnu::always_inline]] static inline bool run_polygon(const RunPass& pass, RunCursor& cur, Polygon* p) {
  const int n = N ? N : p->npoints;
  if (N == 0 && (n < 3 || n > MAX_POLY_POINTS)) return run_general(p, cur);
  if (!p->points) return true;
  if (faces_away(p, pass.eye)) return true;
  return run_corners<N>(pass, cur, p, n);
}

// A polygon of a Rep pass by its corner count: triangles and
// quadrilaterals have corner loops of their own, unrolled.
[[gnu::always_inline]] static inline bool run_polygon_at(const RunPass& pass, RunCursor& cur, Polygon* p) {
  switch (p->npoints) {
    case 3:
      return run_polygon<3>(pass, cur, p);
    case 4:
      return run_polygon<4>(pass, cur, p);
    default:
      return run_polygon<0>(pass, cur, p);
  }
}

// A triangle of a Rep pass with AVX2, the same as run_polygon<3>: the
// corners' screen points, depths and tail words are read as one block
// each and taken apart in vectors. A triangle this does not keep as it
// stands (a corner left unprojected, nearer than hither or outside the
// window, every corner beyond yon, no room in place) goes on corner by
// corner.
[[gnu::target("avx2")]] static inline bool run_triangle_avx2(const RunPass& pass, RunCursor& cur, Polygon* p) {
  Vertex** c = p->points;
  if (!c) return true;
  if (faces_away(p, pass.eye)) return true;
  const uintptr_t o0 = reinterpret_cast<uintptr_t>(c[0]) - pass.base;
  const uintptr_t o1 = reinterpret_cast<uintptr_t>(c[1]) - pass.base;
  const uintptr_t o2 = reinterpret_cast<uintptr_t>(c[2]) - pass.base;
  if (o0 >= pass.span || o1 >= pass.span || o2 >= pass.span) return run_general(p, cur);
  ProjVertex* q0 = run_vertex(pass.run, o0);
  ProjVertex* q1 = run_vertex(pass.run, o1);
  ProjVertex* q2 = run_vertex(pass.run, o2);
  // z4, sx, sy and the tail word of each corner; lane 3 repeats corner 2.
  static_assert(offsetof(ProjVertex, sx) == offsetof(ProjVertex, z4) + 4 &&
                offsetof(ProjVertex, sy) == offsetof(ProjVertex, z4) + 8 &&
                PROJ_TAIL == offsetof(ProjVertex, z4) + 12);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&q0->z4));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&q1->z4));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&q2->z4));
  const __m128i ab_lo = _mm_unpacklo_epi32(a, b), ab_hi = _mm_unpackhi_epi32(a, b);
  const __m128i dd_lo = _mm_unpacklo_epi32(d, d), dd_hi = _mm_unpackhi_epi32(d, d);
  const __m128i tail = _mm_unpackhi_epi64(ab_hi, dd_hi);
  // Not yet projected and not nearer than hither.
  if (_mm_movemask_ps(_mm_castsi128_ps(
          _mm_cmpeq_epi32(_mm_and_si128(tail, _mm_set1_epi32(0x1FF00)), _mm_setzero_si128()))))
    return run_corners<3>(pass, cur, p, 3);
  // No corner nearer than hither or outside the window, not all beyond
  // yon, and room in place: the record is kept as it stands.
  if (!room_in_place(cur) || !_mm_testz_si128(tail, _mm_set1_epi32(0x1000F)) ||
      _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(tail, 14))) == 0xF)
    return run_corners<3>(pass, cur, p, 3);
  PolyRecord* r = reinterpret_cast<PolyRecord*>(cur.next);
  ProjVertex** corners = poly_points(r);
  corners[0] = q0;
  corners[1] = q1;
  corners[2] = q2;
  // The screen points, sx >> 2 and sy >> 2 in 16 bits, after the links.
  const __m128i sx = _mm_srai_epi32(_mm_unpackhi_epi64(ab_lo, dd_lo), 2);
  const __m128i sy = _mm_srai_epi32(_mm_unpacklo_epi64(ab_hi, dd_hi), 2);
  const __m128i low_words = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i xy01 = _mm_shuffle_epi8(_mm_unpacklo_epi32(sx, sy), low_words);
  const __m128i xy2 = _mm_shuffle_epi8(_mm_unpackhi_epi32(sx, sy), low_words);
  unsigned char* xy = reinterpret_cast<unsigned char*>(corners + 3);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(xy), xy01);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(xy2));
  std::memcpy(xy + 8, &last, 4);
  const int32_t z0 = q0->z4, z1 = q1->z4, z2 = q2->z4;
  int32_t farthest = z0 > z1 ? z0 : z1;
  if (z2 > farthest) farthest = z2;
  const uint32_t sum = static_cast<uint32_t>(z0) + static_cast<uint32_t>(z1) + static_cast<uint32_t>(z2);
  keep_in_place(pass, cur, p, 3, farthest, sum);
  return true;
}

// The polygon loop of a Rep pass, the corner links fetched LINKS_AHEAD
// polygons ahead; triangles by run_triangle_avx2 when VECTORS.
constexpr int LINKS_AHEAD = 16;
template <bool VECTORS>
static inline void run_polygon_loop(const RunPass& pass, RunCursor& cur, Polygon* polys, int npolys) {
  auto step = [&](Polygon* p) {
    if constexpr (VECTORS) {
      if (p->npoints == 3) return run_triangle_avx2(pass, cur, p);
    }
    return run_polygon_at(pass, cur, p);
  };
  int k = 0;
  bool going = render_ok;
  for (; going && k < npolys - LINKS_AHEAD; k++) {
    __builtin_prefetch(polys[k + LINKS_AHEAD].points);
    going = step(&polys[k]);
  }
  for (; going && k < npolys; k++) going = step(&polys[k]);
}

// Each loop has its polygon steps inlined, the vector one for its target.
static void run_polygons_plain(const RunPass& pass, RunCursor& cur, Polygon* polys, int npolys) {
  run_polygon_loop<false>(pass, cur, polys, npolys);
}

[[gnu::target("avx2"), gnu::flatten]] static void run_polygons_avx2(const RunPass& pass, RunCursor& cur,
                                                                    Polygon* polys, int npolys) {
  run_polygon_loop<true>(pass, cur, polys, npolys);
}

bool rep_pass_vectors = processor_has_avx2();

// The Rep that the next Object in the list draws (or null), fetched while
// this one is drawn: its vertices before this one's vertex pass, its
// polygons after it (a burst at each end of the pass rather than one
// burst that waits on itself). Set by render_objlist for each Object of
// its first pass and cleared after it.
static const Rep* ahead_rep = nullptr;

// Starts fetching the n items of `size` bytes at a (16 KB at most).
static inline void fetch_items(const void* a, int n, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(a);
  const size_t total = size * static_cast<size_t>(n > 0 ? n : 0);
  constexpr size_t MOST = 16384;
  for (size_t k = 0; k < total && k < MOST; k += 64) __builtin_prefetch(bytes + k, 0, 2);
}

// The polygons of a Rep in a growing renderer. The whole Rep's vertices
// are first taken to view space in one pass over its vertex array, into a
// run of projected vertices, one for each vertex; a corner
// not projected by that pass is projected when a polygon facing the eye
// first uses it. A polygon that reaches nearer than hither, that has
// corners outside the Rep or more than MAX_POLY_POINTS of them, or is a
// point or a line, takes the general path. The results are the same as
// that path's, point for point.
static void process_rep(Rep* rep) {
  const int nv = rep->nverts;
  ProjVertex* run = take_proj_run(nv);
  if (!run) {
    // Not even one run of projected vertices fits: the general path
    // takes what room there is.
    for (int i = 0; i < rep->npolys && render_ok; i++) process_polygon(&rep->polys[i]);
    return;
  }
  // Each polygon's corner links lie in a block of their own: the first
  // few are fetched while the vertices are transformed, the rest a few
  // polygons ahead.
  Polygon* polys = rep->polys;
  const int npolys = rep->npolys;
  for (int k = 0; k < npolys && k < LINKS_AHEAD; k++) __builtin_prefetch(polys[k].points);
  const Vertex* verts = rep->verts;
  if (ahead_rep) fetch_items(ahead_rep->verts, ahead_rep->nverts, sizeof(Vertex));
  transform_vertex_run(verts, nv, run);
  if (ahead_rep) fetch_items(ahead_rep->polys, ahead_rep->npolys, sizeof(Polygon));
  const uintptr_t base = reinterpret_cast<uintptr_t>(verts);
  const uintptr_t span = sizeof(Vertex) * static_cast<uintptr_t>(nv);
  const RunPass pass = {run, base, span, render_state.object_flags,
                        {render_state.eye[0], render_state.eye[1], render_state.eye[2]}};
  const int first_entry = active_count;
  // Every polygon makes one sort entry at most: room for all of them is
  // made once.
  if (!sort_room(active_count + npolys)) {
    for (int k = 0; k < npolys && render_ok; k++) process_polygon(&polys[k]);
    return;
  }
  RunCursor cur = take_cursor();
  if (rep_pass_vectors) run_polygons_avx2(pass, cur, polys, npolys);
  else run_polygons_plain(pass, cur, polys, npolys);
  give_cursor(cur);
  // The kept polygons are shaded in a pass of their own: each shade is a
  // chain of dependent multiplications, which overlap from one polygon to
  // the next in a short loop.
  const ShadeParams params = shade_params();
  if (params.max_colour == 255 && params.fixed) {
    shade_fixed_records(params, active_array + first_entry, active_count - first_entry);
    return;
  }
  for (int i = first_entry; i < active_count; i++) {
    PolyRecord* r = static_cast<PolyRecord*>(active_array[i].item);
    r->colour = shade_with(params, r->source, r->source->colour);
  }
}

// Starts fetching what the Objects after o will be drawn from, while o is
// drawn: a list of many small Objects otherwise waits on memory at the
// start of each. Each step needs what the step before fetched, one Object
// earlier: the Object three ahead, the Rep it draws two ahead, and that
// Rep's vertices and polygons one ahead (ahead_rep, fetched by the Rep
// pass).
static inline void prefetch_ahead(const Object* o) {
  const Object* o1 = o->next;
  ahead_rep = o1 ? o1->current : nullptr;
  if (!o1) return;
  const Object* o2 = o1->next;
  if (o2) {
    if (o2->next) __builtin_prefetch(o2->next);
    if (o2->current) __builtin_prefetch(o2->current);
  }
}

void render_objlist(ObjList* list) {
  if (!list || !renderer_ready()) return;
  Object* first = first_object(list);
  if (!first) return;
  reset_work_buffer();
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
      render_object(o, z4);
    }
    if (!render_ok) break;
  }
  ahead_rep = nullptr;
  SortEntry* first_pass = sort_arrays[0];
  int first_count = active_count;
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
  for (int i = 0; units > 0 && i < first_count && (!limited || active_count < max_sort_entries); i++) {
    SortEntry* e = &first_pass[i];
    if (entry_is_object(e)) {
      Object* o = static_cast<Object*>(e->item);
      render_state.object_flags = o->flags;
      int start = active_count;
      render_object(o, e->depth);
      if (active_count - start > 1) sort_list(active_array + start, active_count - start);
      if (!render_ok) break;
    } else {
      add_sort_entry(e->item, e->depth);
      if (!render_ok) break;
    }
  }

  render_ok = render_ok && pass1_ok;

  if (units > 0) sorted = active_array;
  drawn_list = sorted;
  drawn_count = active_count;
  begin_draw();
  begin_polygon_batch();
  // Records lie in the order they were made, which the sort scatters: on
  // long lists each record is fetched well ahead, with its screen points
  // (a triangle's or a quadrilateral's record spans two cache lines at
  // most). Only the shortest lists are drawn without this: from a few
  // hundred records on, the scattered reads leave the first-level cache
  // often enough to keep the loop waiting.
  constexpr int RECORD_AHEAD = 16;
  constexpr int PREFETCH_MIN = 256;
  // Without a pick or a mirror, a plain fill goes into the driver's batch
  // here with the record's own screen points, the batch's count kept in a
  // register but around the records drawn by draw_poly_record.
  uint16_t mirror = render_state.orientation & (MIRROR_LEFT_RIGHT | MIRROR_UP_DOWN);
  const bool straight = !pick_on && mirror != MIRROR_LEFT_RIGHT && mirror != MIRROR_UP_DOWN && plain_batch_open();
  PolygonBatch& batch = polygon_batch;
  int batched = batch.count;
  const SortEntry* const drawn = drawn_list;
  const int ndrawn = drawn_count;
  const int prefetch_end = ndrawn >= PREFETCH_MIN ? ndrawn : 0;
  for (int i = 0; i < ndrawn; i++) {
    if (i + RECORD_AHEAD < prefetch_end) {
      const unsigned char* ahead = static_cast<const unsigned char*>(drawn[i + RECORD_AHEAD].item);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 63);
    }
    const PolyRecord* r = static_cast<const PolyRecord*>(drawn[i].item);
    if (straight) {
      const int count = r->count;
      if (count > 2 && count <= MAX_SCREEN_POINTS && batch_polygon_ref(batched, count, r->colour, poly_xy(r)))
        continue;
      batch.count = batched;
      draw_poly_record(r, drawn[i].depth);
      batched = batch.count;
      continue;
    }
    draw_poly_record(r, drawn[i].depth);
  }
  if (straight) batch.count = batched;
  end_polygon_batch();
  end_draw();
}
