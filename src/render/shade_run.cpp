// Shading of a run of polygon records under a directional light in 256
// colours, one at a time, four at a time with AVX2, or eight at a time
// with AVX-512.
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
//
// The eight-wide steps give the same, with these differences:
// - the shift of the dot product is one arithmetic shift of 64-bit lanes;
// - the quotient by the root S is the product of the scaled dot product d
//   and 1 / S rounded up, rounded to nearest and truncated: with t = d / S
//   and 1 / S rounded up to (1 + e) / S, 0 <= e < 2^-52, the rounded
//   product lies within |t| 2^-51 of t on the side away from zero, and
//   never reaches the next whole number away from zero, which is at least
//   1 / S from t unless t is whole, while |t| 2^-51 = |d| 2^-51 / S < 1 / S
//   as |d| < 2^51; rounding to nearest, being monotonic, keeps the whole
//   number t itself, so truncation gives the truncated quotient;
// - the steps after the level are 16-bit lanes, whose products and sums
//   keep the low 16 bits as the scalar casts do; the division by 1088 is
//   taken only for v > 0 (v <= 0 leaves the word unlit either way), as
//   the high half of v * 61681 shifted right by 10: the same quotient as
//   the shift by 26 above;
// - each polygon that is not Cosine-lit is shaded alone, and a last group
//   of fewer than eight fills its lanes with the first record, unwritten.
#include "render/shade_run.h"

// The 512-bit intrinsics give lanes they leave alone a self-initialised
// placeholder, which the compiler's flow analysis takes for a read of an
// unset value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "geometry/colour_word.h"
#include "render/processor.h"
#include "render/poly_record.h"

namespace {

constexpr int32_t STEP_RECIPROCAL = 61681;
constexpr int STEP_SHIFT = 26;

inline void shade_one(const ShadeParams& s, SortEntry& e) {
  PolyRecord* r = static_cast<PolyRecord*>(e.item);
  r->colour = shade_with<255, 1>(s, r->source, r->source->colour);
  e.colour = r->colour;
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
[[gnu::target("avx2")]] inline bool shade_four(const FourWide& w, SortEntry* e) {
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
  r0->colour = e[0].colour = static_cast<uint16_t>(_mm_extract_epi32(word, 0));
  r1->colour = e[1].colour = static_cast<uint16_t>(_mm_extract_epi32(word, 1));
  r2->colour = e[2].colour = static_cast<uint16_t>(_mm_extract_epi32(word, 2));
  r3->colour = e[3].colour = static_cast<uint16_t>(_mm_extract_epi32(word, 3));
  return true;
}

[[gnu::target("avx2")]] void shade_avx2(const ShadeParams& s, SortEntry* entries, int count) {
  const FourWide w = four_wide(s);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    if (shade_four(w, &entries[i])) continue;
    for (int k = 0; k < 4; k++) shade_one(s, entries[i + k]);
  }
  for (; i < count; i++) shade_one(s, entries[i]);
}

// The eight-wide pass reads each polygon's world normal as one 16-byte
// block (ending inside the field after it).
static_assert(offsetof(Polygon, world_normal) + 16 <= sizeof(Polygon));

// What the eight-wide steps share for one run.
struct EightWide {
  __m512i lx, ly, lz;   // the light vector, one component per quadword
  __m128i right, left;  // shift counts
  __m512d recip;        // 1 / root rounded up
  __m128i ambient, lit_scale;
  __m512i pick[3];      // doubleword c of each block into quadword k
};

[[TALUMEN_AVX512]] EightWide eight_wide(const ShadeParams& s) {
  EightWide w;
  w.lx = _mm512_set1_epi64(s.f.l[0]);
  w.ly = _mm512_set1_epi64(s.f.l[1]);
  w.lz = _mm512_set1_epi64(s.f.l[2]);
  w.right = _mm_cvtsi32_si128(s.f.shift < 0 ? 16 : 16 + s.f.shift);
  w.left = _mm_cvtsi32_si128(s.f.shift < 0 ? -s.f.shift : 0);
  __m128d root = _mm_set_sd(static_cast<double>(s.f.root));
  w.recip = _mm512_set1_pd(_mm_cvtsd_f64(_mm_div_round_sd(_mm_set_sd(1.0), root, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)));
  w.ambient = _mm_set1_epi16(s.ambient);
  w.lit_scale = _mm_set1_epi16(static_cast<int16_t>(128 - s.ambient));
  for (int c = 0; c < 3; c++)
    w.pick[c] = _mm512_setr_epi32(c, 0, 4 + c, 0, 8 + c, 0, 12 + c, 0, 16 + c, 0, 20 + c, 0, 24 + c, 0, 28 + c, 0);
  return w;
}

// The m records at e (1 to 8; TAIL: fewer than 8, the missing lanes
// repeating the first record and not written), those of them that are
// Cosine-lit; returns the lanes of the others (untouched).
template <bool SHIFT_LEFT, bool TAIL>
[[TALUMEN_AVX512, gnu::always_inline]] inline unsigned shade_eight(const EightWide& w, SortEntry* e, int m) {
  PolyRecord* r[8];
  const Polygon* p[8];
#pragma GCC unroll 8
  for (int k = 0; k < 8; k++) {
    r[k] = static_cast<PolyRecord*>(e[TAIL && k >= m ? 0 : k].item);
    p[k] = r[k]->source;
  }
  // Each polygon's world normal (and the four bytes after it) as one
  // 16-byte block, four blocks to a register.
  __m512i blocks[2];
  for (int h = 0; h < 2; h++) {
    __m512i b = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[4 * h]->world_normal)));
    b = _mm512_inserti32x4(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[4 * h + 1]->world_normal)), 1);
    b = _mm512_inserti32x4(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[4 * h + 2]->world_normal)), 2);
    blocks[h] = _mm512_inserti32x4(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[4 * h + 3]->world_normal)), 3);
  }
  // Component c of polygon k into the low half of quadword k.
  const __m512i nx = _mm512_permutex2var_epi32(blocks[0], w.pick[0], blocks[1]);
  const __m512i ny = _mm512_permutex2var_epi32(blocks[0], w.pick[1], blocks[1]);
  const __m512i nz = _mm512_permutex2var_epi32(blocks[0], w.pick[2], blocks[1]);
  __m128i a = _mm_cvtsi32_si128(p[0]->colour);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[1]->colour), 1);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[2]->colour), 2);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[3]->colour), 3);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[4]->colour), 4);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[5]->colour), 5);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[6]->colour), 6);
  a = _mm_insert_epi16(a, static_cast<int16_t>(p[7]->colour), 7);
  const __mmask8 cosine =
      _mm_cmpeq_epi16_mask(_mm_and_si128(a, _mm_set1_epi16(SURFACE_MASK)), _mm_set1_epi16(SURFACE_COSINE));

  __m512i dot = _mm512_add_epi64(_mm512_add_epi64(_mm512_mul_epi32(nx, w.lx), _mm512_mul_epi32(ny, w.ly)),
                                 _mm512_mul_epi32(nz, w.lz));
  __m512i d = _mm512_sra_epi64(dot, w.right);
  if (SHIFT_LEFT) d = _mm512_sll_epi64(d, w.left);
  __m512d q =
      _mm512_maskz_mul_round_pd(0xFF, _mm512_cvtepi64_pd(d), w.recip, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m128i level = _mm256_cvtepi32_epi16(_mm512_cvtt_roundpd_epi32(q, _MM_FROUND_NO_EXC));

  // light_intensity and the 16-bit steps that follow it.
  __m128i g = _mm_max_epi16(level, _mm_setzero_si128());
  __m128i intensity = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(g, w.lit_scale), 7), w.ambient);
  __m128i half_shade = _mm_srli_epi16(_mm_and_si128(a, _mm_set1_epi16(0xFF)), 1);
  __m128i v = _mm_max_epi16(_mm_mullo_epi16(intensity, half_shade), _mm_setzero_si128());
  __m128i step = _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<int16_t>(STEP_RECIPROCAL))),
                                STEP_SHIFT - 16);
  __mmask8 lit = _mm_cmpgt_epi16_mask(step, _mm_setzero_si128());
  __m128i e_bits = _mm_and_si128(a, _mm_set1_epi16(static_cast<int16_t>(0xF000)));
  __m128i hue = _mm_and_si128(_mm_srli_epi16(a, 4), _mm_set1_epi16(0xF0));
  __m128i shade = _mm_ternarylogic_epi32(e_bits, hue, _mm_min_epu16(step, _mm_set1_epi16(15)), 0xFE);
  __m128i word = _mm_mask_mov_epi16(e_bits, lit, shade);
  if (TAIL) {
    alignas(16) uint16_t words[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), word);
    for (int k = 0; k < m; k++) r[k]->colour = e[k].colour = words[k];
    return static_cast<uint8_t>(~cosine & ((1u << m) - 1));
  }
  r[0]->colour = e[0].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 0));
  r[1]->colour = e[1].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 1));
  r[2]->colour = e[2].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 2));
  r[3]->colour = e[3].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 3));
  r[4]->colour = e[4].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 4));
  r[5]->colour = e[5].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 5));
  r[6]->colour = e[6].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 6));
  r[7]->colour = e[7].colour = static_cast<uint16_t>(_mm_extract_epi16(word, 7));
  return static_cast<uint8_t>(~cosine);
}

template <bool SHIFT_LEFT>
[[TALUMEN_AVX512]] void shade_avx512(const ShadeParams& s, SortEntry* entries, int count) {
  const EightWide w = eight_wide(s);
  // The records of a group at lanes `others`, shaded one at a time.
  auto alone = [&](int at, unsigned others) {
    for (; others != 0; others &= others - 1) shade_one(s, entries[at + __builtin_ctz(others)]);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) alone(i, shade_eight<SHIFT_LEFT, false>(w, &entries[i], 8));
  if (i < count) alone(i, shade_eight<SHIFT_LEFT, true>(w, &entries[i], count - i));
}

}  // namespace

bool shade_run_vectors = processor_has_avx2();
bool shade_run_wide = processor_has_avx512();

void shade_fixed_records(const ShadeParams& s, SortEntry* entries, int count) {
  // The reciprocal is missing only for the roots 0 and 1, which divide.
  if (shade_run_vectors && s.f.recip != 0) {
    if (!shade_run_wide) shade_avx2(s, entries, count);
    else if (s.f.shift < 0) shade_avx512<true>(s, entries, count);
    else shade_avx512<false>(s, entries, count);
    return;
  }
  for (int i = 0; i < count; i++) shade_one(s, entries[i]);
}
