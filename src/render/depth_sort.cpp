// Depth rules and sorting of a list's polygons, drawing of the records in
// screen points, and the pick mode.
#include "render/depth_sort.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "render/processor.h"
#include "render/render_state.h"
#include "render/screen_polygon.h"
#include "render/video_driver.h"
#include "render/view.h"

int pick_on = 0;
int16_t pick_x = 0, pick_y = 0;
int32_t pick_best_depth = 0x7FFFFFFF;
Polygon* pick_result = nullptr;

int entry_is_object(const SortEntry* e) {
  uint16_t word;
  std::memcpy(&word, e->item, sizeof word);
  return (word & 0x8000) ? 1 : 0;
}

// Hoare partition of a[lo..hi] around the depth of a[lo]: afterwards
// a[lo..j] are all at least as deep as a[j+1..hi].
static int partition(SortEntry* a, int lo, int hi) {
  int32_t pivot = a[lo].depth;
  int i = lo - 1;
  int j = hi + 1;
  for (;;) {
    do i++; while (a[i].depth > pivot);
    do j--; while (a[j].depth < pivot);
    if (i >= j) return j;
    SortEntry t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

// Puts the median depth of a[lo], a[mid] and a[hi] at a[lo], so that the
// partition splits ranges in increasing, decreasing or any other order of
// depth near their middle.
static void median_to_front(SortEntry* a, int lo, int hi) {
  int mid = lo + (hi - lo) / 2;
  int32_t x = a[lo].depth, y = a[mid].depth, z = a[hi].depth;
  int m = lo;
  if ((y >= x && y <= z) || (y <= x && y >= z)) m = mid;
  else if ((z >= x && z <= y) || (z <= x && z >= y)) m = hi;
  if (m != lo) {
    SortEntry t = a[lo];
    a[lo] = a[m];
    a[m] = t;
  }
}

// Ranges this short are finished by insertion, which is faster there and
// gives the same order of depths.
constexpr int SHORT_RANGE = 10;

// Insertion sort of n entries by decreasing depth.
static void insertion_sort(SortEntry* a, int n) {
  for (int i = 1; i < n; i++) {
    SortEntry t = a[i];
    int j = i;
    while (j > 0 && a[j - 1].depth < t.depth) {
      a[j] = a[j - 1];
      j--;
    }
    a[j] = t;
  }
}

// Heap sort of n entries by decreasing depth (a heap with the shallowest
// entry on top): the bound on a quicksort whose ranges keep splitting
// badly.
static void heap_sort(SortEntry* a, int n) {
  auto sift = [a](int i, int size) {
    for (;;) {
      int c = 2 * i + 1;
      if (c >= size) return;
      if (c + 1 < size && a[c + 1].depth < a[c].depth) c++;
      if (a[i].depth <= a[c].depth) return;
      SortEntry t = a[i];
      a[i] = a[c];
      a[c] = t;
      i = c;
    }
  };
  for (int i = n / 2 - 1; i >= 0; i--) sift(i, n);
  for (int end = n - 1; end > 0; end--) {
    SortEntry t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift(0, end);
  }
}

static void sort_range(SortEntry* entries, int n, int depth_budget) {
  int lo = 0;
  int hi = n - 1;
  // Recurse into the smaller part and loop over the larger one, so the
  // stack stays shallow whatever the order of the input.
  while (hi - lo >= SHORT_RANGE) {
    if (depth_budget-- == 0) {
      heap_sort(entries + lo, hi - lo + 1);
      return;
    }
    median_to_front(entries, lo, hi);
    int j = partition(entries, lo, hi);
    if (j - lo < hi - j) {
      sort_range(entries + lo, j - lo + 1, depth_budget);
      lo = j + 1;
    } else {
      sort_range(entries + j + 1, hi - j, depth_budget);
      hi = j;
    }
  }
  if (hi > lo) insertion_sort(entries + lo, hi - lo + 1);
}

// The radix sort works on a key that is 0 for the deepest entry and grows
// as entries come nearer: (deepest depth - depth), so that the key has
// only as many bits as the list's range of depths, less the low bits that
// every depth shares (a mesh's depths are often all multiples of 4), or
// the same with a run of bits that no two depths differ in taken out (the
// background bit far above the others). Each pass moves every entry once
// and clears and sums one count per value of its digit; a single pass
// takes the whole key as its digit, with a count per key of the range. The
// plan with the least work by that measure is taken.
constexpr int MAX_PASSES = 4;
constexpr uint32_t MAX_COUNTS = 1u << 14;
// Counts per digit value, all 0 between sorts, and the places they turn
// into for a pass.
static uint32_t radix_counts[MAX_COUNTS];
static uint32_t radix_places[MAX_COUNTS];

struct RadixPlan {
  int passes;
  int digit;         // bits per pass (the key's bits for one pass)
  uint32_t values;   // counts per pass
};

// Work of a plan in quarters of one entry's move: an entry moved in every
// pass, the copy back after an odd number of passes when the result must
// end in place, and a count cleared and summed for a quarter of a move.
static RadixPlan plan_passes(int n, uint32_t range, bool in_place) {
  int bits = static_cast<int>(std::bit_width(range));
  RadixPlan best{0, 0, 0};
  uint64_t best_work = UINT64_MAX;
  for (int p = 1; p <= MAX_PASSES; p++) {
    // Four passes are the bytes of the key, with shifts the compiler knows.
    int digit = p == 4 ? 8 : (bits + p - 1) / p;
    uint64_t values = p == 1 ? uint64_t{range} + 1 : uint64_t{1} << digit;
    if (values * static_cast<uint64_t>(p) > MAX_COUNTS) continue;
    uint64_t work = static_cast<uint64_t>(p) * (4 * static_cast<uint64_t>(n) + values) +
                    (in_place && p % 2 ? static_cast<uint64_t>(n) : 0);
    if (work < best_work) {
      best_work = work;
      best = {p, digit, static_cast<uint32_t>(values)};
    }
  }
  return best;
}

// (deepest - depth) without the low `shift` bits (none or more), in which
// no two depths differ, so that the difference has them 0.
struct RangeKey {
  uint32_t deepest;
  int shift;
  uint32_t operator()(int32_t depth) const { return (deepest - static_cast<uint32_t>(depth)) >> shift; }
};

// The depth as an unsigned number in the same order, bits gap_start up to
// gap_end taken out, subtracted from the same of the deepest depth.
struct GapKey {
  uint32_t low_mask;   // the bits below the gap
  int gap_start, gap_end;
  uint32_t deepest;    // the deepest depth's compacted bits
  uint32_t compact(int32_t depth) const {
    uint32_t u = static_cast<uint32_t>(depth) ^ 0x80000000u;
    return (u & low_mask) | ((u >> gap_end) << gap_start);
  }
  uint32_t operator()(int32_t depth) const { return deepest - compact(depth); }
};

// Turns the counts of `values` digits, in c (and c2 when TWO: the sums),
// into the places their entries start at, in increasing order of digit,
// and clears the counts, from digit b on with `sum` the sum of the counts
// before it (count_places_wide may have taken the first ones). Four at a
// time: the running sum of four counts in one register, the total carried
// on.
template <bool TWO>
static void count_places_from(uint32_t* c, uint32_t* c2, uint32_t* places, uint32_t values, uint32_t b,
                              uint32_t sum) {
#if defined(__SSE2__)
  __m128i carry = _mm_set1_epi32(static_cast<int>(sum));
  const __m128i zero = _mm_setzero_si128();
  for (; b + 4 <= values; b += 4) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + b), zero);
    if (TWO) {
      t = _mm_add_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + b)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c2 + b), zero);
    }
    // Lane i: the sum of counts before it in the four.
    __m128i before = _mm_slli_si128(t, 4);
    before = _mm_add_epi32(before, _mm_slli_si128(before, 4));
    before = _mm_add_epi32(before, _mm_slli_si128(before, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(places + b), _mm_add_epi32(carry, before));
    carry = _mm_add_epi32(carry, _mm_shuffle_epi32(_mm_add_epi32(before, t), 0xFF));
  }
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; b < values; b++) {
    places[b] = sum;
    sum += c[b];
    c[b] = 0;
    if (TWO) {
      sum += c2[b];
      c2[b] = 0;
    }
  }
}

// The same sixteen counts a step with AVX-512, as far as whole steps go;
// returns the sum of the counts it took (the rest are left to the steps of
// four).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <bool TWO>
[[TALUMEN_AVX512]] static uint32_t count_places_wide(uint32_t* c, uint32_t* c2, uint32_t* places, uint32_t values) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i last = _mm512_set1_epi32(15);
  __m512i carry = zero;
  for (uint32_t b = 0; b + 16 <= values; b += 16) {
    __m512i t = _mm512_loadu_si512(c + b);
    _mm512_storeu_si512(c + b, zero);
    if (TWO) {
      t = _mm512_add_epi32(t, _mm512_loadu_si512(c2 + b));
      _mm512_storeu_si512(c2 + b, zero);
    }
    // Lane i: the sum of counts up to it in the sixteen, the lanes moved
    // up by 1, 2, 4 and 8 with zeros shifted in and added; its place is
    // that less its own count.
    __m512i upto = _mm512_add_epi32(t, _mm512_alignr_epi32(t, zero, 15));
    upto = _mm512_add_epi32(upto, _mm512_alignr_epi32(upto, zero, 14));
    upto = _mm512_add_epi32(upto, _mm512_alignr_epi32(upto, zero, 12));
    upto = _mm512_add_epi32(upto, _mm512_alignr_epi32(upto, zero, 8));
    _mm512_storeu_si512(places + b, _mm512_sub_epi32(_mm512_add_epi32(carry, upto), t));
    carry = _mm512_add_epi32(carry, _mm512_permutexvar_epi32(last, upto));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(carry)));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool depth_sort_wide = processor_has_avx512();

template <bool TWO>
static void count_places(uint32_t* c, uint32_t* c2, uint32_t* places, uint32_t values) {
  if (depth_sort_wide && values >= 16) {
    const uint32_t sum = count_places_wide<TWO>(c, c2, places, values);
    count_places_from<TWO>(c, c2, places, values, values & ~15u, sum);
  } else {
    count_places_from<TWO>(c, c2, places, values, 0, 0);
  }
}

// Moves n entries from `from` to `to` in increasing order of their digit
// (key >> shift) & mask, equal digits in their order, by the counts of
// each of the `values` digits (the sums of counts and counts2 when there
// is counts2), which are left cleared.
static_assert(sizeof(SortEntry) == 16 && offsetof(SortEntry, depth) == 8);
template <class Key>
static void scatter_pass(const SortEntry* from, SortEntry* to, int n, uint32_t* counts, uint32_t* counts2,
                         uint32_t values, Key key, int shift, uint32_t mask) {
  uint32_t* c = radix_places;
  if (counts2) count_places<true>(counts, counts2, c, values);
  else count_places<false>(counts, nullptr, c, values);
  // Each entry moves as one 16-byte block (its fields one by one would
  // take a store each).
  auto move = [&](int i) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c[(key(from[i].depth) >> shift) & mask]++), e);
  };
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    move(i);
    move(i + 1);
  }
  if (i < n) move(i);
}

// The radix sort of keys from 0 to range; returns the array the result
// ends in, entries when `in_place`.
template <class Key>
static SortEntry* radix_sort(SortEntry* entries, int n, SortEntry* scratch, Key key, uint32_t range, bool in_place) {
  RadixPlan plan = plan_passes(n, range, in_place);
  uint32_t values = plan.values;
  int digit = plan.digit;
  uint32_t mask = plan.passes == 1 ? 0xFFFFFFFFu : values - 1;
  // The counts of pass p start at p * values; a table is only formed
  // where the plan has room for it (passes * values <= MAX_COUNTS).
  uint32_t* const c0 = radix_counts;
  auto table = [values](uint32_t p) { return radix_counts + p * values; };
  // One pass counts alternate entries in two tables when they have room:
  // a mesh lists many polygons at the depth of the one before, and
  // counting those in one count would wait on each other.
  uint32_t* second = plan.passes == 1 && 2 * values <= MAX_COUNTS ? table(1) : nullptr;
  // The top digit needs no mask: the key has no bits above it.
  switch (plan.passes) {
    case 1: {
      int i = 0;
      for (; second && i + 2 <= n; i += 2) {
        c0[key(entries[i].depth)]++;
        second[key(entries[i + 1].depth)]++;
      }
      for (; i < n; i++) c0[key(entries[i].depth)]++;
      break;
    }
    case 2: {
      uint32_t* c1 = table(1);
      for (int i = 0; i < n; i++) {
        uint32_t k = key(entries[i].depth);
        c0[k & mask]++;
        c1[k >> digit]++;
      }
      break;
    }
    case 3: {
      uint32_t *c1 = table(1), *c2 = table(2);
      for (int i = 0; i < n; i++) {
        uint32_t k = key(entries[i].depth);
        c0[k & mask]++;
        c1[(k >> digit) & mask]++;
        c2[k >> (2 * digit)]++;
      }
      break;
    }
    default: {
      uint32_t *c1 = table(1), *c2 = table(2), *c3 = table(3);
      for (int i = 0; i < n; i++) {
        uint32_t k = key(entries[i].depth);
        c0[k & 0xFF]++;
        c1[(k >> 8) & 0xFF]++;
        c2[(k >> 16) & 0xFF]++;
        c3[k >> 24]++;
      }
      break;
    }
  }
  // A pass whose digit is the same in every entry would move nothing and
  // is left out.
  SortEntry* from = entries;
  SortEntry* to = scratch;
  uint32_t first_key = key(entries[0].depth);
  for (int pass = 0; pass < plan.passes; pass++) {
    uint32_t* c = table(static_cast<uint32_t>(pass));
    int shift = pass * digit;
    // (One pass has two keys at least, so is never left out.)
    uint32_t* only = &c[(first_key >> shift) & mask];
    if (*only == static_cast<uint32_t>(n)) {
      *only = 0;
      continue;
    }
    scatter_pass(from, to, n, c, pass == 0 ? second : nullptr, values, key, shift, mask);
    std::swap(from, to);
  }
  if (in_place && from != entries) {
    std::memcpy(entries, from, sizeof(SortEntry) * static_cast<size_t>(n));
    return entries;
  }
  return from;
}

// Bits a gap must take out of the key to be worth its extra work per entry.
constexpr int MIN_GAP_SAVING = 3;

bool depth_sort_vectors = processor_has_avx2();

// What the radix sort needs to know of a list's depths: the least and the
// greatest, and the or and the and of all of them.
struct DepthSpan {
  int32_t lo, hi;
  uint32_t any, all;
};

static inline void span_add(DepthSpan& s, int32_t d) {
  s.lo = d < s.lo ? d : s.lo;
  s.hi = d > s.hi ? d : s.hi;
  s.any |= static_cast<uint32_t>(d);
  s.all &= static_cast<uint32_t>(d);
}

static DepthSpan depth_span(const SortEntry* entries, int n) {
  DepthSpan s = {entries[0].depth, entries[0].depth, 0, 0xFFFFFFFFu};
  for (int i = 0; i < n; i++) span_add(s, entries[i].depth);
  return s;
}

// The same eight entries a step with AVX2: each 16-byte entry has its
// depth in its third doubleword, and two loads of two entries each give
// four depths (each twice) in one shuffle.
[[gnu::target("avx2")]] static DepthSpan depth_span_avx2(const SortEntry* entries, int n) {
  const __m256i first = _mm256_set1_epi32(entries[0].depth);
  __m256i lo = first, hi = first, any = _mm256_setzero_si256(), all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(entries + i));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(entries + i + 2));
    const __m256 c = _mm256_loadu_ps(reinterpret_cast<const float*>(entries + i + 4));
    const __m256 e = _mm256_loadu_ps(reinterpret_cast<const float*>(entries + i + 6));
    const __m256i ab = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m256i ce = _mm256_castps_si256(_mm256_shuffle_ps(c, e, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m256i d = _mm256_blend_epi32(ab, ce, 0xAA);
    lo = _mm256_min_epi32(lo, d);
    hi = _mm256_max_epi32(hi, d);
    any = _mm256_or_si256(any, d);
    all = _mm256_and_si256(all, d);
  }
  alignas(32) int32_t l[8], h[8];
  alignas(32) uint32_t o[8], a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), any);
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), all);
  DepthSpan s = {l[0], h[0], 0, 0xFFFFFFFFu};
  for (int k = 0; k < 8; k++) {
    s.lo = l[k] < s.lo ? l[k] : s.lo;
    s.hi = h[k] > s.hi ? h[k] : s.hi;
    s.any |= o[k];
    s.all &= a[k];
  }
  for (; i < n; i++) span_add(s, entries[i].depth);
  return s;
}

// The sort of n >= RADIX_SORT_MIN entries through scratch.
static SortEntry* radix_sort_entries(SortEntry* entries, int n, SortEntry* scratch, bool in_place) {
  const DepthSpan span = depth_sort_vectors ? depth_span_avx2(entries, n) : depth_span(entries, n);
  const int32_t lo = span.lo, hi = span.hi;
  const uint32_t any = span.any, all = span.all;
  uint32_t range = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
  if (range == 0) return entries;  // all depths equal: the order stays
  // The longest run of bits below the highest that differs anywhere in
  // which no two depths differ.
  uint32_t differ = any ^ all;
  int top = static_cast<int>(std::bit_width(differ));
  int gap_start = 0, gap_length = 0;
  for (int b = 0; b < top;) {
    int run = std::countr_zero(differ >> b);  // differ has a bit at top - 1
    if (run > gap_length) {
      gap_start = b;
      gap_length = run;
    }
    b += run + 1;
  }
  if (gap_length > 0 && gap_start > 0) {
    GapKey key{(1u << gap_start) - 1, gap_start, gap_start + gap_length, 0};
    key.deepest = key.compact(hi);
    uint32_t gap_range = key.deepest - key.compact(lo);
    if (static_cast<int>(std::bit_width(gap_range)) + MIN_GAP_SAVING <= static_cast<int>(std::bit_width(range)))
      return radix_sort(entries, n, scratch, key, gap_range, in_place);
  }
  // The low bits that no two depths differ in.
  int shift = std::countr_zero(differ);
  return radix_sort(entries, n, scratch, RangeKey{static_cast<uint32_t>(hi), shift}, range >> shift, in_place);
}

// The radix sort for long lists with scratch, the quicksort in place for
// the others.
static SortEntry* sort_through(SortEntry* entries, int n, SortEntry* scratch, bool in_place) {
  if (n < RADIX_SORT_MIN || scratch == nullptr) {
    sort_entries(entries, n);
    return entries;
  }
  return radix_sort_entries(entries, n, scratch, in_place);
}

void sort_entries_using(SortEntry* entries, int n, SortEntry* scratch) { sort_through(entries, n, scratch, true); }

SortEntry* sort_entries_into(SortEntry* entries, int n, SortEntry* scratch) {
  return sort_through(entries, n, scratch, false);
}

void sort_entries(SortEntry* entries, int n) {
  // Entries already in strictly decreasing depth (a list drawn the way it
  // was sorted last) are left as they are.
  int ordered = 1;
  for (int i = 1; i < n && ordered; i++) ordered = entries[i - 1].depth > entries[i].depth;
  if (ordered) return;
  int budget = 2;
  for (int m = n; m > 1; m >>= 1) budget += 2;
  sort_range(entries, n, budget);
}

int point_in_outline(int16_t px, int16_t py, int count, const int16_t* xy) {
  int left = 0;
  int right = 0;
  for (int i = 0; i < count; i++) {
    int j = i + 1 < count ? i + 1 : 0;
    int32_t x1 = xy[2 * i], y1 = xy[2 * i + 1];
    int32_t x2 = xy[2 * j], y2 = xy[2 * j + 1];
    if ((py < y1 && py < y2) || (py > y1 && py > y2)) continue;
    if (x1 == px && x2 == px) return 1;  // on a vertical edge
    if (x1 >= px && x2 >= px) {
      right = 1;
    } else if (x1 < px && x2 < px) {
      left = 1;
    } else if (y1 != y2) {
      // The product can exceed 16 bits on a 320 x 200 screen; it is formed
      // in 32 bits so the crossing column is exact.
      int32_t x = x1 + (py - y1) * (x2 - x1) / (y2 - y1);
      if (x == px) return 1;  // on a slanted edge
      if (x < px) left = 1;
      else right = 1;
    } else {
      return 1;  // on a horizontal edge
    }
    if (left && right) return 1;
  }
  return 0;
}

// True for a polygon of an Object that a pick never finds.
static bool not_pickable(const Polygon* p) {
  return p != nullptr && p->owner != nullptr && (p->owner->flags & OBJ_NOT_PICKABLE) != 0;
}

void draw_poly_record(const PolyRecord* r, int32_t depth) {
  int16_t local_xy[2 * MAX_SCREEN_POINTS];
  int n = r->count;
  if (n > MAX_SCREEN_POINTS) n = MAX_SCREEN_POINTS;
  const int16_t* points = poly_xy(r);
  uint16_t mirror = render_state.orientation & (MIRROR_LEFT_RIGHT | MIRROR_UP_DOWN);
  int reverse = mirror == MIRROR_LEFT_RIGHT || mirror == MIRROR_UP_DOWN;
  // A plain fill writes its points straight into the driver's batch;
  // anything else goes through draw_screen_polygon.
  int16_t* batched = n > 0 ? batch_polygon_points(n, r->colour) : nullptr;
  int16_t* xy = batched ? batched : local_xy;
  // The record's own screen points, in the order of its links; a view
  // mirrored on one axis turns the outline over, so they go in reversed.
  if (reverse) {
    for (int i = 0; i < n; i++) {
      xy[2 * i] = points[2 * (n - 1 - i)];
      xy[2 * i + 1] = points[2 * (n - 1 - i) + 1];
    }
  } else {
    std::memcpy(xy, points, sizeof(int16_t) * 2 * static_cast<size_t>(n));
  }
  if (!batched) draw_screen_polygon(n, xy, r->colour, depth);
  // The pick keeps the last polygon drawn under the point, the one seen
  // there. Within a list that is the one of least depth (they are drawn
  // far to near, ties in drawing order); across the lists of the split
  // tree, drawn back to front, a nearer area's polygon is drawn over a
  // farther area's even when its own depth is greater, so depths of
  // different lists are not compared. Objects made not pickable (the
  // cursors) are seen through.
  if (pick_on && n > 2 && !not_pickable(r->source) && point_in_outline(pick_x, pick_y, n, xy)) {
    pick_best_depth = depth;
    pick_result = r->source;
  }
}

// The screen point is taken at the middle of its page pixels, where the
// picture of a sharp mode shows what that screen pixel shows.
void set_pick_point(int16_t x, int16_t y) {
  const int k = screen_scale();
  pick_on = 1;
  pick_x = static_cast<int16_t>(x * k + k / 2);
  pick_y = static_cast<int16_t>(y * k + k / 2);
  pick_best_depth = 0x7FFFFFFF;
  pick_result = nullptr;
}

void clear_pick() {
  pick_on = 0;
}

Polygon* picked_polygon() {
  return pick_result;
}

int polygon_index_in_owner(const Polygon* p) {
  const Object* o = p->owner;
  const Rep* rep = o != nullptr ? o->current : nullptr;
  if (rep == nullptr || p < rep->polys || p >= rep->polys + rep->npolys) return -1;
  return static_cast<int>(p - rep->polys);
}
