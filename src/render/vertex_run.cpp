// The view transform of a Rep's vertex array into its run of projected
// vertices: one vertex at a time, four at a time with AVX2, or eight at
// a time with AVX-512.
//
// The four-wide pass gives exactly what the one-at-a-time pass and
// project_point give:
// - the differences to the eye wrap in 32 bits and are widened to 64, and
//   each product of a 32-bit row entry and a 32-bit difference is formed in
//   64 bits (vpmuldq), so every sum is the scalar sum;
// - the rounded shift right by 27 adds 2^26 to the sum and shifts right by
//   27: floor(s / 2^27) plus bit 26 of s is floor((s + 2^26) / 2^27), whose
//   low 32 bits depend only on bits 27 to 58 of the sum, which the 64-bit
//   lanes keep however they wrap, and which a logical shift gives as well
//   as an arithmetic one; the 32-bit result wraps as the scalar cast does;
// - the perspective quotients are divisions of doubles, taken only when
//   every numerator of the four fits 32 bits (else those four go one at a
//   time). For |n| < 2^53 and z >= 1 the quotient rounded to a double
//   never reaches the next integer away from zero (it is off by less than
//   n / z * 2^-53 < 1 / z, the least distance of a fraction n / z from
//   it), and integers are exact, so truncating it gives the integer
//   quotient.
//
// The eight-wide pass gives the same by the same steps and these:
// - each vertex is projected on its own when it is at or beyond hither and
//   both its numerators fit 32 bits (the others of the eight are left
//   unprojected), dividing by its depth taken as 1 at least, as
//   perspective takes it;
// - its two quotients share one division: r is 1 / z rounded up, and each
//   quotient is the numerator n times r rounded to nearest, truncated.
//   Let t = n / z. Then r = (1 + e) / z with 0 <= e < 2^-52, and the
//   rounded product P differs from p = n r = t (1 + e) by at most
//   |p| 2^-53, so |P - t| < |t| 2^-51. For n >= 0: p >= t >= floor(t), and
//   rounding is monotonic and keeps the integer floor(t), so P >= floor(t);
//   and P < t + t 2^-51 <= floor(t) + 1, since t is either an integer
//   (below 2^51) or at least 1 / z below floor(t) + 1, while t 2^-51 =
//   n 2^-51 / z < 1 / z for n <= 2^31. For n < 0 the mirrored bounds give
//   ceil(t) - 1 < P <= ceil(t). Truncating P gives the integer quotient
//   either way;
// - the quotient for sy is formed negated (rounding to nearest is
//   symmetric), so that sx and sy are one addition to the centres: a depth
//   at or beyond hither is 4 at least (hither is 1 at least), so every
//   quotient lies within +-2^29 and its negation and the sums stay within
//   32 bits.
#include "render/vertex_run.h"

// The 512-bit intrinsics give lanes they leave alone a self-initialised
// placeholder, which the compiler's flow analysis takes for a read of an
// unset value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/processor.h"
#include "render/projection.h"
#include "render/render_state.h"

// The four-wide pass writes whole records in this layout.
static_assert(offsetof(ProjVertex, x4) == 0 && offsetof(ProjVertex, y4) == 4 && offsetof(ProjVertex, z4) == 8 &&
              offsetof(ProjVertex, sx) == 12 && offsetof(ProjVertex, sy) == 16 && offsetof(ProjVertex, outcode) == 20 &&
              offsetof(ProjVertex, projected) == 21 && offsetof(ProjVertex, zclip) == 22 && sizeof(ProjVertex) == 24);
// It reads each vertex's z, wx, wy and wz as one 16-byte block.
static_assert(offsetof(Vertex, wx) == offsetof(Vertex, z) + 4 && offsetof(Vertex, wy) == offsetof(Vertex, wx) + 4 &&
              offsetof(Vertex, wz) == offsetof(Vertex, wx) + 8 && offsetof(Vertex, wz) + 4 <= sizeof(Vertex));

namespace {

// One vertex, not projected.
inline void transform_one(const Vertex* v, ProjVertex* q) {
  int32_t z4 = view_depth4(v);
  transform_to_view(q, v, z4);
  q->zclip = depth_clip(z4);
}

void transform_scalar(const Vertex* verts, int n, ProjVertex* run) {
  for (int i = 0; i < n; i++) transform_one(&verts[i], &run[i]);
}

// The rounded shift right by 27 of four 64-bit sums that include 2^26, as
// four 32-bit values.
[[gnu::target("avx2")]] inline __m128i round_shift27(__m256i s) {
  __m256i u = _mm256_srli_epi64(s, 27);
  // The low halves of the four lanes.
  __m256i packed = _mm256_permutevar8x32_epi32(u, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(packed);
}

// A row of three 32-bit entries, each in every 64-bit lane.
struct Row4 {
  __m256i r0, r1, r2;
};
[[gnu::target("avx2")]] inline Row4 row4(const int32_t r[3]) {
  return {_mm256_set1_epi64x(r[0]), _mm256_set1_epi64x(r[1]), _mm256_set1_epi64x(r[2])};
}

// r . d + 2^26 for four differences d (each component widened to 64 bits).
[[gnu::target("avx2")]] inline __m256i row_product(const Row4& r, __m256i dx, __m256i dy, __m256i dz, __m256i half) {
  __m256i a = _mm256_mul_epi32(dx, r.r0);
  __m256i b = _mm256_mul_epi32(dy, r.r1);
  __m256i c = _mm256_mul_epi32(dz, r.r2);
  return _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, half));
}

// Nonzero in each 32-bit lane whose value times 2^shift does not fit 32
// bits.
[[gnu::target("avx2")]] inline __m128i shift_overflows(__m128i v, int shift) {
  __m128i count = _mm_cvtsi32_si128(shift);
  return _mm_xor_si128(_mm_sra_epi32(_mm_sll_epi32(v, count), count), v);
}

[[gnu::target("avx2")]] void transform_avx2(const Vertex* verts, int n, ProjVertex* run) {
  const RenderState& rs = render_state;
  const __m128i eye_x = _mm_set1_epi32(rs.eye[0]);
  const __m128i eye_y = _mm_set1_epi32(rs.eye[1]);
  const __m128i eye_z = _mm_set1_epi32(rs.eye[2]);
  const __m128i hither4 = _mm_set1_epi32(rs.hither4);
  const __m128i yon4 = _mm_set1_epi32(rs.yon4);
  const __m128i left4 = _mm_set1_epi32(rs.left4), right4 = _mm_set1_epi32(rs.right4);
  const __m128i top4 = _mm_set1_epi32(rs.top4), bottom4 = _mm_set1_epi32(rs.bottom4);
  const __m128i centre_x4 = _mm_set1_epi32(rs.centre_x4), centre_y4 = _mm_set1_epi32(rs.centre_y4);
  const __m128i whole = _mm_set1_epi32(~3);
  const Row4 z_row = row4(rs.r2), x_row = row4(rs.xrow), y_row = row4(rs.yrow);
  const __m256i half = _mm256_set1_epi64x(int64_t{1} << 26);
  const int x_shift = rs.x_shift, y_shift = rs.y_shift;
  // Shifts outside 0..30 cannot be checked in 32 bits: one at a time.
  if (x_shift < 0 || x_shift > 30 || y_shift < 0 || y_shift > 30) {
    transform_scalar(verts, n, run);
    return;
  }
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // z, wx, wy and wz of each vertex, turned into a vector of each world
    // coordinate.
    const Vertex* v = &verts[i];
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[0].z));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[1].z));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[2].z));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v[3].z));
    __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    __m128i wx = _mm_unpackhi_epi64(ab_lo, cd_lo);
    __m128i wy = _mm_unpacklo_epi64(ab_hi, cd_hi);
    __m128i wz = _mm_unpackhi_epi64(ab_hi, cd_hi);
    __m256i dx = _mm256_cvtepi32_epi64(_mm_sub_epi32(wx, eye_x));
    __m256i dy = _mm256_cvtepi32_epi64(_mm_sub_epi32(wy, eye_y));
    __m256i dz = _mm256_cvtepi32_epi64(_mm_sub_epi32(wz, eye_z));
    __m128i z4 = round_shift27(row_product(z_row, dx, dy, dz, half));
    __m128i x4 = round_shift27(row_product(x_row, dx, dy, dz, half));
    __m128i y4 = round_shift27(row_product(y_row, dx, dy, dz, half));
    __m128i near = _mm_cmplt_epi32(z4, hither4);
    __m128i zclip = _mm_or_si128(_mm_and_si128(near, _mm_set1_epi32(1)),
                                 _mm_and_si128(_mm_cmpgt_epi32(z4, yon4), _mm_set1_epi32(2)));
    // Projected when every vertex of the four is at or beyond hither and
    // every numerator fits 32 bits; otherwise each is projected when used.
    bool project = _mm_testz_si128(near, near) &&
                   _mm_testz_si128(_mm_or_si128(shift_overflows(x4, x_shift), shift_overflows(y4, y_shift)),
                                   _mm_set1_epi32(-1));
    __m128i sx = _mm_setzero_si128(), sy = _mm_setzero_si128(), tail;
    if (project) {
      __m256d z = _mm256_cvtepi32_pd(z4);
      __m128i qx = _mm256_cvttpd_epi32(
          _mm256_div_pd(_mm256_cvtepi32_pd(_mm_sll_epi32(x4, _mm_cvtsi32_si128(x_shift))), z));
      __m128i qy = _mm256_cvttpd_epi32(
          _mm256_div_pd(_mm256_cvtepi32_pd(_mm_sll_epi32(y4, _mm_cvtsi32_si128(y_shift))), z));
      sx = _mm_and_si128(_mm_add_epi32(qx, centre_x4), whole);
      sy = _mm_and_si128(_mm_sub_epi32(centre_y4, qy), whole);
      __m128i out = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(sx, left4), _mm_set1_epi32(OUT_LEFT)),
                       _mm_and_si128(_mm_cmpgt_epi32(sx, right4), _mm_set1_epi32(OUT_RIGHT))),
          _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(sy, top4), _mm_set1_epi32(OUT_TOP)),
                       _mm_and_si128(_mm_cmpgt_epi32(sy, bottom4), _mm_set1_epi32(OUT_BOTTOM))));
      // outcode, projected and zclip are the bytes after sy.
      tail = _mm_or_si128(out, _mm_or_si128(_mm_set1_epi32(1 << 8), _mm_slli_epi32(zclip, 16)));
    } else {
      tail = _mm_slli_epi32(zclip, 16);
    }
    // The four records: x4, y4, z4, sx, then sy and the bytes after it.
    __m128i xy_lo = _mm_unpacklo_epi32(x4, y4), xy_hi = _mm_unpackhi_epi32(x4, y4);
    __m128i zs_lo = _mm_unpacklo_epi32(z4, sx), zs_hi = _mm_unpackhi_epi32(z4, sx);
    __m128i st_lo = _mm_unpacklo_epi32(sy, tail), st_hi = _mm_unpackhi_epi32(sy, tail);
    ProjVertex* q = &run[i];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&q[0].x4), _mm_unpacklo_epi64(xy_lo, zs_lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&q[0].sy), st_lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&q[1].x4), _mm_unpackhi_epi64(xy_lo, zs_lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&q[1].sy), _mm_unpackhi_epi64(st_lo, st_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&q[2].x4), _mm_unpacklo_epi64(xy_hi, zs_hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&q[2].sy), st_hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&q[3].x4), _mm_unpackhi_epi64(xy_hi, zs_hi));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&q[3].sy), _mm_unpackhi_epi64(st_hi, st_hi));
  }
  for (; i < n; i++) transform_one(&verts[i], &run[i]);
}

// The eight-wide pass: three blocks of 16 doublewords hold eight whole
// vertices (six doublewords each), and three blocks of 16 hold eight whole
// records.
struct Pick {
  alignas(64) int32_t v[16];
};

// Lanes 2k (and 2k + 1 with `second`) of the blocks a and b (doublewords
// 0 to 31) pick doubleword `field` (and field + 1) of vertex k, for the
// vertices that lie in them; in_c gives the rest from block c (32 to 47).
constexpr Pick vertex_pick(int field, bool second, bool in_c) {
  Pick p{};
  for (int k = 0; k < 8; k++)
    for (int j = 0; j < (second ? 2 : 1); j++) {
      int d = 6 * k + field + j;
      if ((d >= 32) == in_c) p.v[2 * k + j] = in_c ? d - 32 : d;
    }
  return p;
}
constexpr uint16_t vertex_lanes_in_c(int field, bool second) {
  uint16_t m = 0;
  for (int k = 0; k < 8; k++)
    for (int j = 0; j < (second ? 2 : 1); j++)
      if (6 * k + field + j >= 32) m = static_cast<uint16_t>(m | 1u << (2 * k + j));
  return m;
}
constexpr Pick XY_AB = vertex_pick(3, true, false), XY_C = vertex_pick(3, true, true);
constexpr Pick Z_AB = vertex_pick(5, false, false), Z_C = vertex_pick(5, false, true);
constexpr uint16_t XY_IN_C = vertex_lanes_in_c(3, true), Z_IN_C = vertex_lanes_in_c(5, false);
static_assert(XY_IN_C == 0xFC00 && Z_IN_C == 0x5400);

// The low doublewords of the eight lanes of two blocks of quadwords.
constexpr Pick LOW_HALVES = {{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}};

// Output block o of the records, from xy (x4 of vertex k in lane k, y4 in
// 8 + k) and zt (z4 and the doubleword after sy): `screen` picks sx and sy
// from s (sx in lane k, sy in 8 + k) for the lanes `screen_lanes` names.
constexpr Pick record_pick(int o, bool screen) {
  Pick p{};
  for (int l = 0; l < 16; l++) {
    int g = 16 * o + l, k = g / 6, f = g % 6;
    bool from_s = f == 3 || f == 4;
    if (from_s != screen) continue;
    switch (f) {
      case 0: p.v[l] = k; break;
      case 1: p.v[l] = 8 + k; break;
      case 2: p.v[l] = 16 + k; break;
      case 3: p.v[l] = k; break;
      case 4: p.v[l] = 8 + k; break;
      default: p.v[l] = 24 + k; break;
    }
  }
  return p;
}
constexpr uint16_t screen_lanes(int o) {
  uint16_t m = 0;
  for (int l = 0; l < 16; l++) {
    int f = (16 * o + l) % 6;
    if (f == 3 || f == 4) m = static_cast<uint16_t>(m | 1u << l);
  }
  return m;
}
constexpr Pick RECORD_XYZT[3] = {record_pick(0, false), record_pick(1, false), record_pick(2, false)};
constexpr Pick RECORD_S[3] = {record_pick(0, true), record_pick(1, true), record_pick(2, true)};
constexpr uint16_t RECORD_S_LANES[3] = {screen_lanes(0), screen_lanes(1), screen_lanes(2)};

// What the eight-wide steps share for one run.
struct EightWide {
  __m512i eye_xy, eye_z;           // eye x and y in alternate lanes; eye z
  __m512i rz[3], rx[3], ry[3];     // the rows, one entry per quadword
  __m512i half;                    // 2^26 in each quadword
  __m512i shifts;                  // x_shift in lanes 0-7, y_shift in 8-15
  __m256i hither4, yon4, one;
  __m512i centre;                  // centre_x4 in lanes 0-7, centre_y4 in 8-15
  __m512i low_edge, high_edge;     // left4 | top4, right4 | bottom4
  __m512i low_bits, high_bits;     // OUT_LEFT | OUT_TOP, OUT_RIGHT | OUT_BOTTOM
  __m512i whole;
  __m256i projected, near_bit, far_bit;
  __m512i xy_ab, xy_c, z_ab, z_c, low_halves;
  __m512i record_xyzt[3], record_s[3];
};

[[TALUMEN_AVX512]] inline __m512i halves(int32_t lo, int32_t hi) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set1_epi32(lo)), _mm256_set1_epi32(hi), 1);
}

[[TALUMEN_AVX512]] inline __m512i load_pick(const Pick& p) { return _mm512_load_si512(p.v); }

// The view values the eight-wide steps are made from: the rows, the eye,
// the depths and the window (one block of render_state), the centre and
// the shifts. The steps are made again when one of them changes.
constexpr size_t VIEW_BLOCK = offsetof(RenderState, bottom4) + 4 - offsetof(RenderState, r2);
static_assert(offsetof(RenderState, xrow) == offsetof(RenderState, r2) + 12 &&
              offsetof(RenderState, yrow) == offsetof(RenderState, r2) + 24 &&
              offsetof(RenderState, eye) == offsetof(RenderState, r2) + 36 &&
              offsetof(RenderState, hither4) > offsetof(RenderState, eye) && VIEW_BLOCK == 96);
struct ViewValues {
  unsigned char block[VIEW_BLOCK];
  int32_t centre_x4, centre_y4;
  int16_t x_shift, y_shift;
  bool made;
};

[[TALUMEN_AVX512]] void make_eight_wide(const RenderState& rs, EightWide& w) {
  w.eye_xy = _mm512_mask_blend_epi32(0xAAAA, _mm512_set1_epi32(rs.eye[0]), _mm512_set1_epi32(rs.eye[1]));
  w.eye_z = _mm512_set1_epi32(rs.eye[2]);
  for (int c = 0; c < 3; c++) {
    w.rz[c] = _mm512_set1_epi64(rs.r2[c]);
    w.rx[c] = _mm512_set1_epi64(rs.xrow[c]);
    w.ry[c] = _mm512_set1_epi64(rs.yrow[c]);
  }
  w.half = _mm512_set1_epi64(int64_t{1} << 26);
  w.shifts = halves(rs.x_shift, rs.y_shift);
  w.hither4 = _mm256_set1_epi32(rs.hither4);
  w.yon4 = _mm256_set1_epi32(rs.yon4);
  w.one = _mm256_set1_epi32(1);
  w.centre = halves(rs.centre_x4, rs.centre_y4);
  w.low_edge = halves(rs.left4, rs.top4);
  w.high_edge = halves(rs.right4, rs.bottom4);
  w.low_bits = halves(OUT_LEFT, OUT_TOP);
  w.high_bits = halves(OUT_RIGHT, OUT_BOTTOM);
  w.whole = _mm512_set1_epi32(~3);
  w.projected = _mm256_set1_epi32(1 << 8);
  w.near_bit = _mm256_set1_epi32(1 << 16);
  w.far_bit = _mm256_set1_epi32(2 << 16);
  w.xy_ab = load_pick(XY_AB);
  w.xy_c = load_pick(XY_C);
  w.z_ab = load_pick(Z_AB);
  w.z_c = load_pick(Z_C);
  w.low_halves = load_pick(LOW_HALVES);
  for (int o = 0; o < 3; o++) {
    w.record_xyzt[o] = load_pick(RECORD_XYZT[o]);
    w.record_s[o] = load_pick(RECORD_S[o]);
  }
}

// The eight-wide steps for the loaded View.
[[TALUMEN_AVX512]] const EightWide& eight_wide(const RenderState& rs) {
  static EightWide w;
  static ViewValues made{};
  const unsigned char* block = reinterpret_cast<const unsigned char*>(rs.r2);
  if (!made.made || std::memcmp(made.block, block, VIEW_BLOCK) != 0 || made.centre_x4 != rs.centre_x4 ||
      made.centre_y4 != rs.centre_y4 || made.x_shift != rs.x_shift || made.y_shift != rs.y_shift) {
    make_eight_wide(rs, w);
    std::memcpy(made.block, block, VIEW_BLOCK);
    made.centre_x4 = rs.centre_x4;
    made.centre_y4 = rs.centre_y4;
    made.x_shift = rs.x_shift;
    made.y_shift = rs.y_shift;
    made.made = true;
  }
  return w;
}

// The rounded shift right by 27 of r . d in the low doubleword of each
// quadword.
[[TALUMEN_AVX512]] inline __m512i row_eight(const __m512i r[3], __m512i dx, __m512i dy, __m512i dz, __m512i half) {
  __m512i s = _mm512_add_epi64(_mm512_mul_epi32(dx, r[0]), _mm512_mul_epi32(dy, r[1]));
  s = _mm512_add_epi64(s, _mm512_add_epi64(_mm512_mul_epi32(dz, r[2]), half));
  return _mm512_srli_epi64(s, 27);
}

// The masks of the doublewords of m vertices or records (1 to 8) in each
// block of 16, and of the m lanes.
struct Lanes {
  __mmask16 block[3];
  __mmask8 valid;
};
inline Lanes lanes(int m) {
  const uint64_t words = (uint64_t{1} << (6 * m)) - 1;
  return {{static_cast<__mmask16>(words), static_cast<__mmask16>(words >> 16), static_cast<__mmask16>(words >> 32)},
          static_cast<__mmask8>((1u << m) - 1)};
}
constexpr Lanes ALL_LANES = {{0xFFFF, 0xFFFF, 0xFFFF}, 0xFF};

// The first half of the steps for eight vertices, up to the reciprocal of
// each depth: the long chain of one group, started while the group before
// it finishes.
struct FirstHalf {
  __m512i xy;   // x4 in lanes 0-7, y4 in lanes 8-15
  __m512i num;  // the numerators
  __m256i z4;
  __m512d r;
  __mmask8 near, far, project;
};

// The vertices at v (TAIL: those that `l` names, read through masks).
template <bool TAIL>
[[TALUMEN_AVX512, gnu::always_inline]] inline FirstHalf first_half(const EightWide& w, const Vertex* v, const Lanes& l) {
  const int32_t* in = reinterpret_cast<const int32_t*>(v);
  __m512i a, b, c;
  if (TAIL) {
    a = _mm512_maskz_loadu_epi32(l.block[0], in);
    b = _mm512_maskz_loadu_epi32(l.block[1], in + 16);
    c = _mm512_maskz_loadu_epi32(l.block[2], in + 32);
  } else {
    a = _mm512_loadu_si512(in);
    b = _mm512_loadu_si512(in + 16);
    c = _mm512_loadu_si512(in + 32);
  }
  FirstHalf f;
  // wx and wy of vertex k in lanes 2k and 2k + 1, wz in lane 2k.
  __m512i wxy = _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(a, w.xy_ab, b), XY_IN_C, w.xy_c, c);
  __m512i wz = _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(a, w.z_ab, b), Z_IN_C, w.z_c, c);
  __m512i dxy = _mm512_sub_epi32(wxy, w.eye_xy);
  __m512i dx = dxy, dy = _mm512_srli_epi64(dxy, 32), dz = _mm512_sub_epi32(wz, w.eye_z);
  __m512i zq = row_eight(w.rz, dx, dy, dz, w.half);
  f.z4 = _mm512_cvtepi64_epi32(zq);
  f.r = _mm512_maskz_div_round_pd(0xFF, _mm512_set1_pd(1.0), _mm512_cvtepi32_pd(_mm256_max_epi32(f.z4, w.one)),
                                  _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  __m512i xq = row_eight(w.rx, dx, dy, dz, w.half);
  __m512i yq = row_eight(w.ry, dx, dy, dz, w.half);
  f.xy = _mm512_permutex2var_epi32(xq, w.low_halves, yq);
  f.near = _mm256_cmplt_epi32_mask(f.z4, w.hither4);
  f.far = _mm256_cmpgt_epi32_mask(f.z4, w.yon4);
  // Numerators that do not fit 32 bits leave their vertex unprojected.
  f.num = _mm512_sllv_epi32(f.xy, w.shifts);
  __mmask16 wide = _mm512_cmpneq_epi32_mask(_mm512_srav_epi32(f.num, w.shifts), f.xy);
  f.project = static_cast<__mmask8>(l.valid & ~f.near & ~(wide | wide >> 8));
  return f;
}

// The rest of the steps, into the records at q (TAIL: those that `l`
// names, written through masks).
template <bool TAIL>
[[TALUMEN_AVX512, gnu::always_inline]] inline void second_half(const EightWide& w, const FirstHalf& f, ProjVertex* q,
                                                               const Lanes& l) {
  int32_t* out = reinterpret_cast<int32_t*>(q);
  __mmask16 project2 = static_cast<__mmask16>(f.project | f.project << 8);
  __m512d px = _mm512_maskz_mul_round_pd(0xFF, _mm512_cvtepi32_pd(_mm512_castsi512_si256(f.num)), f.r,
                                         _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512d py = _mm512_maskz_fnmadd_round_pd(0xFF, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(f.num, 1)), f.r,
                                            _mm512_setzero_pd(), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512i quot = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtt_roundpd_epi32(px, _MM_FROUND_NO_EXC)),
                                    _mm512_cvtt_roundpd_epi32(py, _MM_FROUND_NO_EXC), 1);
  // sx and sy, zero where not projected.
  __m512i s = _mm512_maskz_and_epi32(project2, _mm512_add_epi32(quot, w.centre), w.whole);
  __mmask16 low = _mm512_mask_cmplt_epi32_mask(project2, s, w.low_edge);
  __mmask16 high = _mm512_mask_cmpgt_epi32_mask(project2, s, w.high_edge);
  __m512i low_codes = _mm512_maskz_mov_epi32(low, w.low_bits);
  __m512i codes = _mm512_mask_or_epi32(low_codes, high, low_codes, w.high_bits);
  __m256i tail = _mm256_or_si256(_mm512_castsi512_si256(codes), _mm512_extracti64x4_epi64(codes, 1));
  tail = _mm256_mask_or_epi32(tail, f.project, tail, w.projected);
  tail = _mm256_mask_or_epi32(tail, f.near, tail, w.near_bit);
  tail = _mm256_mask_or_epi32(tail, f.far, tail, w.far_bit);
  __m512i zt = _mm512_inserti64x4(_mm512_castsi256_si512(f.z4), tail, 1);
  for (int o = 0; o < 3; o++) {
    __m512i rec = _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(f.xy, w.record_xyzt[o], zt),
                                                RECORD_S_LANES[o], w.record_s[o], s);
    if (TAIL) _mm512_mask_storeu_epi32(out + 16 * o, l.block[o], rec);
    else _mm512_storeu_si512(out + 16 * o, rec);
  }
}

// The whole groups of eight of the n vertices, each group's first half
// taken before the group before it is finished; returns how many were
// done.
[[TALUMEN_AVX512, gnu::always_inline]] inline int transform_groups(const EightWide& w, const Vertex* verts, int n,
                                                                   ProjVertex* run) {
  if (n < 8) return 0;
  FirstHalf ahead = first_half<false>(w, verts, ALL_LANES);
  int i = 8;
  for (; i + 8 <= n; i += 8) {
    FirstHalf next = first_half<false>(w, &verts[i], ALL_LANES);
    second_half<false>(w, ahead, &run[i - 8], ALL_LANES);
    ahead = next;
  }
  second_half<false>(w, ahead, &run[i - 8], ALL_LANES);
  return i;
}

// Runs of at least this many vertices copy the steps' values first.
constexpr int LONG_RUN = 64;

[[TALUMEN_AVX512]] void transform_avx512(const Vertex* verts, int n, ProjVertex* run) {
  const RenderState& rs = render_state;
  // Shifts outside 0..30 cannot be checked in 32 bits: one at a time.
  if (rs.x_shift < 0 || rs.x_shift > 30 || rs.y_shift < 0 || rs.y_shift > 30) {
    transform_scalar(verts, n, run);
    return;
  }
  const EightWide& made = eight_wide(rs);
  int i;
  if (n >= LONG_RUN) {
    // A copy of the steps' values that the stores cannot reach stays in
    // registers through the loop.
    const EightWide w = made;
    i = transform_groups(w, verts, n, run);
  } else {
    i = transform_groups(made, verts, n, run);
  }
  if (i < n) {
    const Lanes l = lanes(n - i);
    second_half<true>(made, first_half<true>(made, &verts[i], l), &run[i], l);
  }
}

}  // namespace

bool vertex_run_vectors = processor_has_avx2();
bool vertex_run_wide = processor_has_avx512();

void transform_vertex_run(const Vertex* verts, int n, ProjVertex* run) {
  if (vertex_run_vectors && vertex_run_wide) transform_avx512(verts, n, run);
  else if (vertex_run_vectors) transform_avx2(verts, n, run);
  else transform_scalar(verts, n, run);
}
