// The drawing loop of a list's sorted records.
#include "render/draw_loop.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "driver_abi.h"
#include "geometry/colour_word.h"

#include "render/depth_sort.h"
#include "render/poly_record.h"
#include "render/processor.h"
#include "render/render_state.h"
#include "render/screen.h"
#include "render/screen_polygon.h"
#include "render/view.h"

bool draw_loop_vectors = processor_has_avx2();

// Plain fills from the sorted entries at drawn[i] on, into the open batch
// at place `batched`, four entries a step with AVX2, each entry's batch
// entry made from the entry alone: its record's screen points follow the
// record's count links of 8 bytes (the driver reads them, and they are
// fetched for it here), its count and colour make the rest. Stops at the
// first four that hold anything else (a highlight, a point or a line, an
// outline too long), and returns where it stopped.
static_assert(sizeof(SortEntry) == 16 && offsetof(SortEntry, depth) == 8 && offsetof(SortEntry, count) == 12 &&
              offsetof(SortEntry, colour) == 14 && sizeof(ProjVertex*) == 8);
static_assert(sizeof(TvdPolygon) == 16 && offsetof(TvdPolygon, xy) == 0 && offsetof(TvdPolygon, count) == 8);
[[gnu::target("avx2")]] static int batch_plain_fills(const SortEntry* drawn, int i, int ndrawn, int& batched) {
  PolygonBatch& batch = polygon_batch;
  const __m256i count_mask = _mm256_set1_epi64x(0xFFFF);
  const __m256i fewest = _mm256_set1_epi64x(3), most = _mm256_set1_epi64x(MAX_SCREEN_POINTS);
  const __m256i highlight = _mm256_set1_epi64x(int64_t{HIGHLIGHT} << 16);
  const __m256i low_word = _mm256_set1_epi64x(0x0FFFFFFF);
  const __m256i high_half = _mm256_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000u));
  const __m256i masks = _mm256_setr_epi32(static_cast<int32_t>(FILL_MASKS[0]), static_cast<int32_t>(FILL_MASKS[1]),
                                          static_cast<int32_t>(FILL_MASKS[2]), static_cast<int32_t>(FILL_MASKS[3]),
                                          0, 0, 0, 0);
  const __m256i links = _mm256_set1_epi64x(static_cast<int64_t>(sizeof(PolyRecord)));
  for (; i + 4 <= ndrawn; i += 4) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + i + 2));
    // Lanes in the order 0, 2, 1, 3 of the four entries.
    const __m256i items = _mm256_unpacklo_epi64(a, b);
    // count | colour << 16 in the low half of each lane.
    const __m256i cc = _mm256_srli_epi64(_mm256_unpackhi_epi64(a, b), 32);
    const __m256i count = _mm256_and_si256(cc, count_mask);
    const __m256i bad =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi64(fewest, count), _mm256_cmpgt_epi64(count, most)),
                        _mm256_and_si256(cc, highlight));
    // A full batch goes to the driver where the entries one at a time
    // send it, after its last polygon.
    if (!_mm256_testz_si256(bad, bad) || batched > BATCH_POLYGONS - 4) break;
    const __m256i xy = _mm256_add_epi64(_mm256_add_epi64(items, links), _mm256_slli_epi64(count, 3));
    // The masks of the fill's kind (colour bits 12-13) in the high half.
    const __m256i kind = _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(cc, 28), _mm256_set1_epi64x(3)), 32);
    const __m256i word = _mm256_or_si256(_mm256_and_si256(cc, low_word),
                                         _mm256_and_si256(_mm256_permutevar8x32_epi32(masks, kind), high_half));
    alignas(32) const int16_t* at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), xy);
    for (int k = 0; k < 4; k++) __builtin_prefetch(at[k]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(batch.polygons + batched), _mm256_unpacklo_epi64(xy, word));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(batch.polygons + batched + 2), _mm256_unpackhi_epi64(xy, word));
    batched += 4;
  }
  return i;
}

void draw_sorted_list(const SortEntry* drawn, int ndrawn) {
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
  const int prefetch_end = ndrawn >= PREFETCH_MIN ? ndrawn : 0;
  const bool vectors = straight && draw_loop_vectors;
  for (int i = 0; i < ndrawn; i++) {
    if (vectors) {
      const int next = batch_plain_fills(drawn, i, ndrawn, batched);
      if (next == ndrawn) break;
      i = next;
    }
    if (i + RECORD_AHEAD < prefetch_end) {
      const unsigned char* ahead = static_cast<const unsigned char*>(drawn[i + RECORD_AHEAD].item);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 63);
    }
    const PolyRecord* r = static_cast<const PolyRecord*>(drawn[i].item);
    if (straight) {
      // The count and colour kept in the entry: the record itself is
      // read by the driver only, when it fills the polygon.
      const int count = drawn[i].count;
      if (count > 2 && count <= MAX_SCREEN_POINTS &&
          batch_polygon_ref(batched, count, drawn[i].colour, poly_xy(r, count)))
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
