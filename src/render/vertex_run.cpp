// The view transform of a Rep's vertex array into its run of projected
// vertices: one vertex at a time, or four at a time with AVX2.
//
// The four-wide pass gives exactly what the one-at-a-time pass and
// project_point give:
// - the differences to the eye wrap in 32 bits and are widened to 64, and
//   each product of a 32-bit row entry and a 32-bit difference is formed in
//   64 bits (vpmuldq), so every sum is the scalar sum;
// - the rounded shift right by 27 keeps bits 27 to 58 of the sum plus bit
//   26, which a logical shift gives as well as an arithmetic one, and the
//   32-bit result wraps as the scalar cast does;
// - the perspective quotients are divisions of doubles, taken only when
//   every numerator of the four fits 32 bits (else those four go one at a
//   time). For |n| < 2^53 and z >= 1 the quotient rounded to a double
//   never reaches the next integer away from zero (it is off by less than
//   n / z * 2^-53 < 1 / z, the least distance of a fraction n / z from
//   it), and integers are exact, so truncating it gives the integer
//   quotient.
#include "render/vertex_run.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "render/processor.h"
#include "render/projection.h"
#include "render/renderer.h"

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

// The rounded shift right by 27 of four 64-bit sums, as four 32-bit values.
[[gnu::target("avx2")]] inline __m128i round_shift27(__m256i s) {
  __m256i t = _mm256_srli_epi64(s, 26);
  __m256i u = _mm256_add_epi64(_mm256_srli_epi64(t, 1), _mm256_and_si256(t, _mm256_set1_epi64x(1)));
  // The low halves of the four lanes.
  __m256i packed = _mm256_permutevar8x32_epi32(u, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(packed);
}

// r . d for four differences d (each component widened to 64 bits) and a
// row r of three 32-bit entries.
[[gnu::target("avx2")]] inline __m256i row_product(const int32_t r[3], __m256i dx, __m256i dy, __m256i dz) {
  __m256i a = _mm256_mul_epi32(dx, _mm256_set1_epi64x(r[0]));
  __m256i b = _mm256_mul_epi32(dy, _mm256_set1_epi64x(r[1]));
  __m256i c = _mm256_mul_epi32(dz, _mm256_set1_epi64x(r[2]));
  return _mm256_add_epi64(_mm256_add_epi64(a, b), c);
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
    __m128i z4 = round_shift27(row_product(rs.r2, dx, dy, dz));
    __m128i x4 = round_shift27(row_product(rs.xrow, dx, dy, dz));
    __m128i y4 = round_shift27(row_product(rs.yrow, dx, dy, dz));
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

}  // namespace

bool vertex_run_vectors = processor_has_avx2();

void transform_vertex_run(const Vertex* verts, int n, ProjVertex* run) {
  if (vertex_run_vectors) transform_avx2(verts, n, run);
  else transform_scalar(verts, n, run);
}
