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

#include <cstdint>

#include "render/projection.h"
#include "render/renderer.h"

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
    const Vertex* v = &verts[i];
    __m128i wx = _mm_setr_epi32(v[0].wx, v[1].wx, v[2].wx, v[3].wx);
    __m128i wy = _mm_setr_epi32(v[0].wy, v[1].wy, v[2].wy, v[3].wy);
    __m128i wz = _mm_setr_epi32(v[0].wz, v[1].wz, v[2].wz, v[3].wz);
    __m256i dx = _mm256_cvtepi32_epi64(_mm_sub_epi32(wx, eye_x));
    __m256i dy = _mm256_cvtepi32_epi64(_mm_sub_epi32(wy, eye_y));
    __m256i dz = _mm256_cvtepi32_epi64(_mm_sub_epi32(wz, eye_z));
    __m128i z4 = round_shift27(row_product(rs.r2, dx, dy, dz));
    __m128i x4 = round_shift27(row_product(rs.xrow, dx, dy, dz));
    __m128i y4 = round_shift27(row_product(rs.yrow, dx, dy, dz));
    __m128i near = _mm_cmplt_epi32(z4, hither4);
    __m128i zclip = _mm_or_si128(_mm_and_si128(near, _mm_set1_epi32(1)),
                                 _mm_and_si128(_mm_cmpgt_epi32(z4, yon4), _mm_set1_epi32(2)));
    alignas(16) int32_t X[4], Y[4], Z[4], C[4], SX[4] = {0, 0, 0, 0}, SY[4] = {0, 0, 0, 0}, O[4] = {0, 0, 0, 0};
    _mm_store_si128(reinterpret_cast<__m128i*>(X), x4);
    _mm_store_si128(reinterpret_cast<__m128i*>(Y), y4);
    _mm_store_si128(reinterpret_cast<__m128i*>(Z), z4);
    _mm_store_si128(reinterpret_cast<__m128i*>(C), zclip);
    // Projected when every vertex of the four is at or beyond hither and
    // every numerator fits 32 bits; otherwise each is projected when used.
    bool project = _mm_testz_si128(near, near) &&
                   _mm_testz_si128(_mm_or_si128(shift_overflows(x4, x_shift), shift_overflows(y4, y_shift)),
                                   _mm_set1_epi32(-1));
    if (project) {
      __m256d z = _mm256_cvtepi32_pd(z4);
      __m128i qx = _mm256_cvttpd_epi32(
          _mm256_div_pd(_mm256_cvtepi32_pd(_mm_sll_epi32(x4, _mm_cvtsi32_si128(x_shift))), z));
      __m128i qy = _mm256_cvttpd_epi32(
          _mm256_div_pd(_mm256_cvtepi32_pd(_mm_sll_epi32(y4, _mm_cvtsi32_si128(y_shift))), z));
      __m128i sx = _mm_and_si128(_mm_add_epi32(qx, centre_x4), whole);
      __m128i sy = _mm_and_si128(_mm_sub_epi32(centre_y4, qy), whole);
      __m128i out = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(sx, left4), _mm_set1_epi32(OUT_LEFT)),
                       _mm_and_si128(_mm_cmpgt_epi32(sx, right4), _mm_set1_epi32(OUT_RIGHT))),
          _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(sy, top4), _mm_set1_epi32(OUT_TOP)),
                       _mm_and_si128(_mm_cmpgt_epi32(sy, bottom4), _mm_set1_epi32(OUT_BOTTOM))));
      _mm_store_si128(reinterpret_cast<__m128i*>(SX), sx);
      _mm_store_si128(reinterpret_cast<__m128i*>(SY), sy);
      _mm_store_si128(reinterpret_cast<__m128i*>(O), out);
    }
    for (int k = 0; k < 4; k++) {
      ProjVertex* q = &run[i + k];
      q->x4 = X[k];
      q->y4 = Y[k];
      q->z4 = Z[k];
      q->sx = SX[k];
      q->sy = SY[k];
      q->outcode = static_cast<uint8_t>(O[k]);
      q->projected = project ? 1 : 0;
      q->zclip = static_cast<uint8_t>(C[k]);
    }
  }
  for (; i < n; i++) transform_one(&verts[i], &run[i]);
}

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

bool vertex_run_vectors = cpu_has_avx2();

void transform_vertex_run(const Vertex* verts, int n, ProjVertex* run) {
  if (vertex_run_vectors) transform_avx2(verts, n, run);
  else transform_scalar(verts, n, run);
}
