// Shading of a run of polygon records under a directional light in 256
// colours, one at a time or four at a time with AVX2.
//
// The four-wide steps give exactly what shade_with gives:
// - the dot product of the world normal and the light is formed in 64 bits
//   from 32-bit products (vpmuldq), as the scalar sum is, and the shift by
//   16 and the light's own shift are one arithmetic shift (floors of
//   floors are one floor), or a shift left for a light vector smaller than
//   the scale;
// - the quotient by the table root is the multiplication by its
//   reciprocal, split into 32-bit halves: (u * m) >> 64 is
//   (u * m_hi + ((u * m_lo) >> 32)) >> 32 for u below 2^32. The scaled
//   product always fits 32 bits, as the scalar quotient requires for this
//   step: the light's largest magnitude is below 2^(8 + shift), so the
//   product of three components with normals of at most 2^31 is below
//   3 * 2^(39 + shift), and after the shift by 16 + shift (or the shift
//   by 16 and back left by -shift) below 3 * 2^23 + 2^7;
// - the 16-bit steps of the intensity keep the low 16 bits of each result
//   with their sign, as the scalar casts do;
// - the division by 1088 truncates the magnitude's quotient and gives it
//   the sign: 61681 * 1088 exceeds 2^26 by 64, so (u * 61681) / 2^26 is
//   u / 1088 plus 64 u / (1088 * 2^26), which stays below the next whole
//   number while 64 u < 2^26, and |v| <= 32768 is far below that.
// A group with any polygon that is not Cosine-lit is shaded one at a time.
#include "render/shade_run.h"

#include <immintrin.h>

#include <cstdint>

#include "geometry/colour_word.h"
#include "render/processor.h"
#include "render/renderer.h"

namespace {

constexpr int32_t STEP_RECIPROCAL = 61681;
constexpr int STEP_SHIFT = 26;

inline void shade_one(const ShadeParams& s, const SortEntry& e) {
  PolyRecord* r = static_cast<PolyRecord*>(e.item);
  r->colour = shade_with<255, 1>(s, r->source, r->source->colour);
}

// Arithmetic shift right of four 64-bit lanes by `count` (0 to 63).
[[gnu::target("avx2")]] inline __m256i shift_right_signed(__m256i x, __m128i count) {
  __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), x);
  return _mm256_xor_si256(_mm256_srl_epi64(_mm256_xor_si256(x, sign), count), sign);
}

// The low 16 bits of each 32-bit lane, with their sign.
[[gnu::target("avx2")]] inline __m128i low16_signed(__m128i x) { return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16); }

// What the four-wide steps share for one run.
struct FourWide {
  __m256i lx, ly, lz;     // the light vector, one component per lane
  bool shift_left;        // the light's shift is negative
  __m128i right, left;    // shift counts
  __m256i recip_lo, recip_hi;
  __m128i ambient, lit_scale;
};

[[gnu::target("avx2")]] FourWide four_wide(const ShadeParams& s) {
  FourWide w;
  w.lx = _mm256_set1_epi64x(s.f.l[0]);
  w.ly = _mm256_set1_epi64x(s.f.l[1]);
  w.lz = _mm256_set1_epi64x(s.f.l[2]);
  w.shift_left = s.f.shift < 0;
  w.right = _mm_cvtsi32_si128(w.shift_left ? 16 : 16 + s.f.shift);
  w.left = _mm_cvtsi32_si128(w.shift_left ? -s.f.shift : 0);
  w.recip_lo = _mm256_set1_epi64x(static_cast<int64_t>(s.f.recip & 0xFFFFFFFFu));
  w.recip_hi = _mm256_set1_epi64x(static_cast<int64_t>(s.f.recip >> 32));
  w.ambient = _mm_set1_epi32(s.ambient);
  w.lit_scale = _mm_set1_epi32(static_cast<int16_t>(128 - s.ambient));
  return w;
}

// Four records; false (nothing written) when one of them is not
// Cosine-lit.
[[gnu::target("avx2")]] inline bool shade_four(const FourWide& w, const SortEntry* e) {
  PolyRecord* r0 = static_cast<PolyRecord*>(e[0].item);
  PolyRecord* r1 = static_cast<PolyRecord*>(e[1].item);
  PolyRecord* r2 = static_cast<PolyRecord*>(e[2].item);
  PolyRecord* r3 = static_cast<PolyRecord*>(e[3].item);
  const Polygon* p0 = r0->source;
  const Polygon* p1 = r1->source;
  const Polygon* p2 = r2->source;
  const Polygon* p3 = r3->source;
  uint16_t a0 = p0->colour, a1 = p1->colour, a2 = p2->colour, a3 = p3->colour;
  // Cosine-lit is surface bits 01: set in every word, the other clear in all.
  if (((a0 & a1 & a2 & a3) & SURFACE_COSINE) == 0 || ((a0 | a1 | a2 | a3) & SURFACE_MASK & ~SURFACE_COSINE) != 0)
    return false;

  __m256i nx = _mm256_setr_epi64x(p0->world_normal[0], p1->world_normal[0], p2->world_normal[0], p3->world_normal[0]);
  __m256i ny = _mm256_setr_epi64x(p0->world_normal[1], p1->world_normal[1], p2->world_normal[1], p3->world_normal[1]);
  __m256i nz = _mm256_setr_epi64x(p0->world_normal[2], p1->world_normal[2], p2->world_normal[2], p3->world_normal[2]);
  __m256i dot = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(nx, w.lx), _mm256_mul_epi32(ny, w.ly)),
                                 _mm256_mul_epi32(nz, w.lz));
  __m256i d = shift_right_signed(dot, w.right);
  if (w.shift_left) d = _mm256_sll_epi64(d, w.left);


  __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), d);
  __m256i u = _mm256_sub_epi64(_mm256_xor_si256(d, sign), sign);
  __m256i lo = _mm256_mul_epu32(u, w.recip_lo);
  __m256i hi = _mm256_mul_epu32(u, w.recip_hi);
  __m256i q = _mm256_srli_epi64(_mm256_add_epi64(hi, _mm256_srli_epi64(lo, 32)), 32);
  q = _mm256_sub_epi64(_mm256_xor_si256(q, sign), sign);
  __m128i level =
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  __m128i g = _mm_max_epi32(low16_signed(level), _mm_setzero_si128());

  // light_intensity and the 16-bit steps that follow it.
  __m128i lit = low16_signed(_mm_mullo_epi32(g, w.lit_scale));
  __m128i intensity = low16_signed(_mm_add_epi32(_mm_srai_epi32(lit, 7), w.ambient));
  __m128i a = _mm_setr_epi32(a0, a1, a2, a3);
  __m128i half_shade = _mm_srli_epi32(_mm_and_si128(a, _mm_set1_epi32(0xFF)), 1);
  __m128i v = low16_signed(_mm_mullo_epi32(intensity, half_shade));
  __m128i magnitude = _mm_abs_epi32(v);
  __m128i step = _mm_srli_epi32(_mm_mullo_epi32(magnitude, _mm_set1_epi32(STEP_RECIPROCAL)), STEP_SHIFT);
  step = _mm_sign_epi32(step, v);

  __m128i e_bits = _mm_and_si128(a, _mm_set1_epi32(0xF000));
  __m128i hue = _mm_and_si128(_mm_srli_epi32(a, 4), _mm_set1_epi32(0xF0));
  __m128i shade = _mm_or_si128(hue, _mm_min_epi32(step, _mm_set1_epi32(15)));
  __m128i lit_mask = _mm_cmpgt_epi32(step, _mm_setzero_si128());
  __m128i word = _mm_or_si128(e_bits, _mm_and_si128(lit_mask, shade));
  r0->colour = static_cast<uint16_t>(_mm_extract_epi32(word, 0));
  r1->colour = static_cast<uint16_t>(_mm_extract_epi32(word, 1));
  r2->colour = static_cast<uint16_t>(_mm_extract_epi32(word, 2));
  r3->colour = static_cast<uint16_t>(_mm_extract_epi32(word, 3));
  return true;
}

[[gnu::target("avx2")]] void shade_avx2(const ShadeParams& s, const SortEntry* entries, int count) {
  const FourWide w = four_wide(s);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    if (shade_four(w, &entries[i])) continue;
    for (int k = 0; k < 4; k++) shade_one(s, entries[i + k]);
  }
  for (; i < count; i++) shade_one(s, entries[i]);
}

}  // namespace

bool shade_run_vectors = processor_has_avx2();

void shade_fixed_records(const ShadeParams& s, const SortEntry* entries, int count) {
  // The reciprocal is missing only for the roots 0 and 1, which divide.
  if (shade_run_vectors && s.f.recip != 0) {
    shade_avx2(s, entries, count);
    return;
  }
  for (int i = 0; i < count; i++) shade_one(s, entries[i]);
}
