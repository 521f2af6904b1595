// The Rep pass: a whole Rep's polygons drawn from one run of projected
// vertices, the usual polygon kept in place in its record.
#include "render/rep_pass.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry/object.h"
#include "render/depth_sort.h"
#include "render/poly_record.h"
#include "render/polygon_pass.h"
#include "render/processor.h"
#include "render/projection.h"
#include "render/render_state.h"
#include "render/shade_run.h"
#include "render/shading.h"
#include "render/sort_arrays.h"
#include "render/vertex_run.h"
#include "render/work_memory.h"

bool rep_pass_vectors = processor_has_avx2();
bool rep_pass_wide = processor_has_avx512();
const Rep* rep_pass_next = nullptr;
const Rep* rep_pass_after = nullptr;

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
  bool planes;     // the back-face test from the polygons' planes
};

// The back-face test of a Rep pass polygon.
static inline bool pass_faces_away(const RunPass& pass, const Polygon* p) {
  return pass.planes ? faces_away_by_plane(p, pass.eye) : faces_away(p, pass.eye);
}

// Where a Rep pass puts its next record and sort entry, kept in registers
// for the pass and given back to the pools before a polygon takes a
// slower path (which makes its own records and entries) and at the end.
struct RunCursor {
  unsigned char* next;  // the next record
  unsigned char* end;   // the end of the record block
  SortEntry* entry;     // the next sort entry
};

static inline RunCursor take_cursor() {
  return {work_memory.records.next, work_memory.records.end, sort_arrays.active + sort_arrays.active_count};
}

static inline void give_cursor(const RunCursor& cur) {
  work_memory.records.next = cur.next;
  sort_arrays.active_count = static_cast<int>(cur.entry - sort_arrays.active);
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
// The slow path takes the cursor by value, so that the pass's own cursor
// never has its address taken and stays in registers: the records a pass
// writes could otherwise be its cursor, to be read back after each one.
[[gnu::noinline]] static bool run_general_from(Polygon* p, const RunCursor cur) {
  give_cursor(cur);
  general_polygon(p, false);
  return render_ok;
}

static inline bool run_general(Polygon* p, RunCursor& cur) {
  const bool ok = run_general_from(p, cur);
  cur = take_cursor();
  return ok;
}

// The rest of a Rep pass polygon that reaches outside the window or could
// not be gathered in place: finish_polygon, with the cursor given back
// first and taken again after. False once render_ok is down.
[[gnu::noinline]] static bool run_finish_from(Polygon* p, const RunCursor cur, int n, ProjVertex** corners,
                                              uint32_t out_or, uint32_t out_and, ProjVertex** local) {
  give_cursor(cur);
  finish_polygon(p, n, corners, n, out_or, out_and, local, false);
  return render_ok;
}

static inline bool run_finish(Polygon* p, RunCursor& cur, int n, ProjVertex** corners, uint32_t out_or,
                              uint32_t out_and, ProjVertex** local) {
  const bool ok = run_finish_from(p, cur, n, corners, out_or, out_and, local);
  cur = take_cursor();
  return ok;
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
  cur.entry->count = static_cast<int16_t>(n);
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
// FACING: the polygon is known to face the eye (or to take the general
// path, which tests it itself).
template <int N, bool FACING>
[[gnu::always_inline]] static inline bool run_polygon(const RunPass& pass, RunCursor& cur, Polygon* p) {
  const int n = N ? N : p->npoints;
  if (N == 0 && (n < 3 || n > MAX_POLY_POINTS)) return run_general(p, cur);
  if (!p->points) return true;
  if (!FACING && pass_faces_away(pass, p)) return true;
  return run_corners<N>(pass, cur, p, n);
}

// A polygon of a Rep pass by its corner count: triangles and
// quadrilaterals have corner loops of their own, unrolled.
template <bool FACING>
[[gnu::always_inline]] static inline bool run_polygon_at(const RunPass& pass, RunCursor& cur, Polygon* p) {
  switch (p->npoints) {
    case 3:
      return run_polygon<3, FACING>(pass, cur, p);
    case 4:
      return run_polygon<4, FACING>(pass, cur, p);
    default:
      return run_polygon<0, FACING>(pass, cur, p);
  }
}

// A triangle that the vector step does not keep as it stands, corner by
// corner, out of the step's loop: the pass and the cursor go by value
// (see run_general_from), the cursor coming back as the result.
struct CursorAndGoing {
  RunCursor cur;
  bool going;
};
[[gnu::noinline, gnu::target("avx2")]] static CursorAndGoing triangle_by_corners(const RunPass pass, RunCursor cur,
                                                                                  Polygon* p) {
  const bool going = run_corners<3>(pass, cur, p, 3);
  return {cur, going};
}

static inline bool run_triangle_by_corners(const RunPass& pass, RunCursor& cur, Polygon* p) {
  const CursorAndGoing r = triangle_by_corners(pass, cur, p);
  cur = r.cur;
  return r.going;
}

// A triangle of a Rep pass with AVX2, the same as run_polygon<3>: the
// corners' screen points, depths and tail words are read as one block
// each and taken apart in vectors. A triangle this does not keep as it
// stands (a corner left unprojected, nearer than hither or outside the
// window, every corner beyond yon, no room in place) goes on corner by
// corner.
template <bool FACING>
[[gnu::target("avx2")]] static inline bool run_triangle_avx2(const RunPass& pass, RunCursor& cur, Polygon* p) {
  Vertex** c = p->points;
  if (!c) return true;
  if (!FACING && pass_faces_away(pass, p)) return true;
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
    return run_triangle_by_corners(pass, cur, p);
  // No corner nearer than hither or outside the window, not all beyond
  // yon, and room in place: the record is kept as it stands.
  if (!room_in_place(cur) || !_mm_testz_si128(tail, _mm_set1_epi32(0x1000F)) ||
      _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(tail, 14))) == 0xF)
    return run_triangle_by_corners(pass, cur, p);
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

// The facing bits of a group of m polygons (m at most 64) from the Rep's
// plane table, from polygon `first` on: bit j set when polygon first + j
// faces the eye (faces_away_by_plane is false) or has fewer than three
// corners (whose entries face every eye).
struct FacingTable {
  const int64_t* planes;
  const int32_t *nx, *ny, *nz;
};

static inline uint64_t facing_bits(const FacingTable& t, int first, int m, const int64_t eye[3]) {
  uint64_t visit = 0;
  for (int j = 0; j < m; j++) {
    const int i = first + j;
    const int64_t s = t.planes[i] - (t.nx[i] * eye[0] + t.ny[i] * eye[1] + t.nz[i] * eye[2]);
    visit |= uint64_t{s < 0} << j;
  }
  return visit;
}

// The same four polygons a step, the products formed in 64-bit lanes
// exactly as above. The table has room for whole steps: its arrays are
// of a multiple of 16 entries.
[[gnu::target("avx2")]] static inline uint64_t facing_bits_avx2(const FacingTable& t, int first, int m,
                                                                const int64_t eye[3]) {
  const __m256i ex = _mm256_set1_epi64x(eye[0]), ey = _mm256_set1_epi64x(eye[1]), ez = _mm256_set1_epi64x(eye[2]);
  uint64_t visit = 0;
  for (int j = 0; j < m; j += 4) {
    const int i = first + j;
    const __m256i nx = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.nx + i)));
    const __m256i ny = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.ny + i)));
    const __m256i nz = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.nz + i)));
    const __m256i dot = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(nx, ex), _mm256_mul_epi32(ny, ey)),
                                         _mm256_mul_epi32(nz, ez));
    const __m256i plane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.planes + i));
    // plane - dot < 0, that is dot > plane.
    const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(dot, plane))));
    visit |= bits << j;
  }
  return m == 64 ? visit : visit & ((uint64_t{1} << m) - 1);
}

// The same eight polygons a step with AVX-512. (The 512-bit intrinsics
// give lanes they leave alone a self-initialised placeholder, which the
// compiler's flow analysis takes for a read of an unset value.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[TALUMEN_AVX512]] static inline uint64_t facing_bits_avx512(const FacingTable& t, int first, int m,
                                                              const int64_t eye[3]) {
  const __m512i ex = _mm512_set1_epi64(eye[0]), ey = _mm512_set1_epi64(eye[1]), ez = _mm512_set1_epi64(eye[2]);
  uint64_t visit = 0;
  for (int j = 0; j < m; j += 8) {
    const int i = first + j;
    const __m512i nx = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.nx + i)));
    const __m512i ny = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.ny + i)));
    const __m512i nz = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.nz + i)));
    const __m512i dot = _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epi32(nx, ex), _mm512_mul_epi32(ny, ey)),
                                         _mm512_mul_epi32(nz, ez));
    const __m512i plane = _mm512_loadu_si512(t.planes + i);
    visit |= uint64_t{_mm512_cmpgt_epi64_mask(dot, plane)} << j;
  }
  return m == 64 ? visit : visit & ((uint64_t{1} << m) - 1);
}

// The facing bits of the m polygons of a Rep too small for a plane table
// (m below 64), from the polygons' own planes in a loop without branches:
// bit j set when polygon j faces the eye or has a corner count that takes
// the general path (which tests it itself). Visiting only those, in
// order, spares a mispredicted branch for about every other polygon of a
// small closed Object, whose back faces follow no pattern.
static inline uint64_t small_facing_bits(const Polygon* polys, int m, const int32_t eye[3]) {
  const int64_t e0 = eye[0], e1 = eye[1], e2 = eye[2];
  uint64_t visit = 0;
  for (int j = 0; j < m; j++) {
    const Polygon& p = polys[j];
    const int32_t* nv = p.world_normal;
    const int64_t s = p.plane - (nv[0] * e0 + nv[1] * e1 + nv[2] * e2);
    const bool general = static_cast<unsigned>(p.npoints - 3) > static_cast<unsigned>(MAX_POLY_POINTS - 3);
    visit |= (static_cast<uint64_t>(s < 0) | static_cast<uint64_t>(general)) << j;
  }
  return visit;
}

// The facing bits of each group of 64 polygons of a Rep of n polygons
// into words[n / 64 rounded up], four or eight polygons a step.
constexpr int MOST_FACING_WORDS = (32767 + 63) / 64;
static uint64_t facing_words[MOST_FACING_WORDS];

[[gnu::target("avx2")]] static void all_facing_bits_avx2(const FacingTable& t, int n, const int64_t eye[3],
                                                         uint64_t* words) {
  for (int first = 0; first < n; first += 64)
    words[first / 64] = facing_bits_avx2(t, first, n - first < 64 ? n - first : 64, eye);
}

[[TALUMEN_AVX512]] static void all_facing_bits_avx512(const FacingTable& t, int n, const int64_t eye[3],
                                                      uint64_t* words) {
  for (int first = 0; first < n; first += 64)
    words[first / 64] = facing_bits_avx512(t, first, n - first < 64 ? n - first : 64, eye);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The polygon loop of a Rep pass, the corner links fetched LINKS_AHEAD
// polygons ahead; triangles by run_triangle_avx2 when VECTORS. With the
// planes and a Rep of 64 polygons or more (which keeps a plane table), the
// back faces of each group of 64 polygons are found first in a loop
// without branches, and only the others are visited, in order (for a
// small Rep that loop costs more than it saves). Their corner links are
// not fetched ahead: a Rep's polygons take their links in order, each
// block after the one before, which the processor fetches ahead by
// itself, and reading each visited polygon twice cost more than it saved.
constexpr int LINKS_AHEAD = 16;
constexpr int FACING_GROUP = 64;
// The pass and the cursor are copies of the loop's own, which no call
// sees by address, so that they stay in registers.
template <bool VECTORS>
static inline RunCursor run_polygon_loop(const RunPass pass, RunCursor cur, const Rep* rep) {
  Polygon* polys = rep->polys;
  const int npolys = rep->npolys;
  auto step = [&]<bool FACING>(Polygon* p) {
    if constexpr (VECTORS) {
      if (p->npoints == 3) return run_triangle_avx2<FACING>(pass, cur, p);
    }
    return run_polygon_at<FACING>(pass, cur, p);
  };
  bool going = render_ok;
  if (pass.planes && npolys >= FACING_GROUP && rep->planes) {
    const int64_t eye[3] = {pass.eye[0], pass.eye[1], pass.eye[2]};
    const FacingTable table = {rep->planes, plane_table_normal(rep, 0), plane_table_normal(rep, 1),
                               plane_table_normal(rep, 2)};
    // Without vectors, where most polygons of a group face the eye (a
    // terrain seen from above), finding the back faces first saves
    // little: the next group is visited polygon by polygon, until a group
    // keeps half or fewer. With vectors the table is read four or eight
    // polygons a step, which costs less than the test polygon by polygon
    // even when every polygon faces the eye.
    if constexpr (VECTORS) {
      // The facing bits of every group are found first, in one call (the
      // wide pass cannot be inlined here).
      if (rep_pass_wide) all_facing_bits_avx512(table, npolys, eye, facing_words);
      else all_facing_bits_avx2(table, npolys, eye, facing_words);
      for (int first = 0; going && first < npolys; first += FACING_GROUP) {
        Polygon* group = polys + first;
        uint64_t visit = facing_words[first / FACING_GROUP];
        for (; going && visit; visit &= visit - 1)
          going = step.template operator()<true>(&group[__builtin_ctzll(visit)]);
      }
      return cur;
    }
    bool sparse = true;
    for (int first = 0; going && first < npolys; first += FACING_GROUP) {
      Polygon* group = polys + first;
      const int m = npolys - first < FACING_GROUP ? npolys - first : FACING_GROUP;
      if (sparse) {
        uint64_t visit = facing_bits(table, first, m, eye);
        sparse = 2 * __builtin_popcountll(visit) <= m;
        for (; going && visit; visit &= visit - 1)
          going = step.template operator()<true>(&group[__builtin_ctzll(visit)]);
      } else {
        const SortEntry* before = cur.entry;
        for (int j = 0; going && j < m; j++) {
          if (j + LINKS_AHEAD < m) __builtin_prefetch(group[j + LINKS_AHEAD].points);
          going = step.template operator()<false>(&group[j]);
        }
        sparse = 2 * (cur.entry - before) <= m;
      }
    }
    return cur;
  }
  if (pass.planes && npolys < FACING_GROUP) {
    for (uint64_t visit = small_facing_bits(polys, npolys, pass.eye); going && visit; visit &= visit - 1)
      going = step.template operator()<true>(&polys[__builtin_ctzll(visit)]);
    return cur;
  }
  int k = 0;
  for (; going && k < npolys - LINKS_AHEAD; k++) {
    __builtin_prefetch(polys[k + LINKS_AHEAD].points);
    going = step.template operator()<false>(&polys[k]);
  }
  for (; going && k < npolys; k++) going = step.template operator()<false>(&polys[k]);
  return cur;
}

// Each loop has its polygon steps inlined, the vector one for its target.
// The usual Object, sorted by its polygons' farthest corners, has a loop
// of its own, in which the depth rule is known.
static void run_polygons_plain(const RunPass& pass, RunCursor& cur, const Rep* rep) {
  cur = run_polygon_loop<false>(pass, cur, rep);
}

[[gnu::target("avx2"), gnu::flatten]] static void run_polygons_avx2(const RunPass& pass, RunCursor& cur,
                                                                    const Rep* rep) {
  if ((pass.object_flags & (SORT_AVERAGE | SORT_BACKGROUND)) == 0) {
    RunPass farthest = pass;
    farthest.object_flags = 0;
    cur = run_polygon_loop<true>(farthest, cur, rep);
    return;
  }
  cur = run_polygon_loop<true>(pass, cur, rep);
}

// A Rep that follows has the corner links of this many polygons at most
// fetched ahead (the rest are fetched a few polygons ahead in its pass).
constexpr int MOST_LINKS_FETCHED = 64;

// Starts fetching the n items of `size` bytes at a (16 KB at most).
static inline void fetch_items(const void* a, int n, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(a);
  const size_t total = size * static_cast<size_t>(n > 0 ? n : 0);
  constexpr size_t MOST = 16384;
  for (size_t k = 0; k < total && k < MOST; k += 64) __builtin_prefetch(bytes + k, 0, 2);
}

// Starts fetching the corner links of the first polygons of a Rep whose
// polygons were fetched before.
static inline void fetch_corner_links(const Rep* rep) {
  const Polygon* polys = rep->polys;
  const int n = rep->npolys < MOST_LINKS_FETCHED ? rep->npolys : MOST_LINKS_FETCHED;
  for (int k = 0; k < n; k++) __builtin_prefetch(polys[k].points, 0, 2);
}

// The records of the Rep passes whose shading waits (see process_rep):
// entries first up to end of sort array `array`, all to be shaded with
// params (which stay the same while one list is drawn).
struct PendingShade {
  int array;
  int first, end;
  ShadeParams params;
};
static PendingShade pending_shade = {0, 0, 0, {}};

void shade_pending_records() {
  PendingShade& later = pending_shade;
  if (later.first < later.end)
    shade_fixed_records(later.params, sort_arrays.arrays[later.array] + later.first, later.end - later.first);
  later.first = later.end = 0;
}

void process_rep(Rep* rep, bool planes) {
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
  if (rep_pass_after) fetch_items(rep_pass_after->verts, rep_pass_after->nverts, sizeof(Vertex));
  transform_vertex_run(verts, nv, run);
  if (rep_pass_after) fetch_items(rep_pass_after->polys, rep_pass_after->npolys, sizeof(Polygon));
  if (rep_pass_next) fetch_corner_links(rep_pass_next);
  const uintptr_t base = reinterpret_cast<uintptr_t>(verts);
  const uintptr_t span = sizeof(Vertex) * static_cast<uintptr_t>(nv);
  const RunPass pass = {run, base, span, render_state.object_flags,
                        {render_state.eye[0], render_state.eye[1], render_state.eye[2]}, planes};
  SortArrays& sorts = sort_arrays;
  const int first_entry = sorts.active_count;
  // Every polygon makes one sort entry at most: room for all of them is
  // made once.
  if (!sort_room(sorts.active_count + npolys)) {
    for (int k = 0; k < npolys && render_ok; k++) process_polygon(&polys[k]);
    return;
  }
  RunCursor cur = take_cursor();
  if (rep_pass_vectors) run_polygons_avx2(pass, cur, rep);
  else run_polygons_plain(pass, cur, rep);
  give_cursor(cur);
  // The kept polygons are shaded in a pass of their own: each shade is a
  // chain of dependent multiplications, which overlap from one polygon to
  // the next in a short loop. Under a directional light in 256 colours the
  // pass waits for the Reps drawn right after this one, whose records
  // follow these in the sort array, and shades them all in one run (many
  // small Objects would otherwise each pay for setting the run up).
  PendingShade& later = pending_shade;
  const int end_entry = sorts.active_count;
  if (later.first < later.end && later.array == sorts.active_index && later.end == first_entry) {
    later.end = end_entry;
    return;
  }
  shade_pending_records();
  const ShadeParams params = shade_params();
  if (params.max_colour == 255 && params.fixed) {
    later = {sorts.active_index, first_entry, end_entry, params};
    return;
  }
  for (int i = first_entry; i < sorts.active_count; i++) {
    PolyRecord* r = static_cast<PolyRecord*>(sorts.active[i].item);
    r->colour = shade_with(params, r->source, r->source->colour);
    sorts.active[i].colour = r->colour;
  }
}
