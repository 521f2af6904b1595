// Depth rules and sorting of a list's polygons, drawing of the records in
// screen points, and the pick mode.
#include "render/depth_sort.h"

#include <cstring>
#include <utility>

#include "render/clipping.h"
#include "render/renderer.h"
#include "render/screen_polygon.h"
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

// The radix key of a depth: keys in increasing order are depths in
// decreasing order.
static inline uint32_t radix_key(int32_t depth) {
  return ~(static_cast<uint32_t>(depth) ^ 0x80000000u);
}

void sort_entries_using(SortEntry* entries, int n, SortEntry* scratch) {
  if (n < RADIX_SORT_MIN || scratch == nullptr) {
    sort_entries(entries, n);
    return;
  }
  // Four stable passes, one per byte of the key from the lowest; a pass
  // whose byte is the same in every entry would move nothing and is left
  // out.
  static uint32_t counts[4][256];
  std::memset(counts, 0, sizeof counts);
  for (int i = 0; i < n; i++) {
    uint32_t k = radix_key(entries[i].depth);
    counts[0][k & 0xFF]++;
    counts[1][(k >> 8) & 0xFF]++;
    counts[2][(k >> 16) & 0xFF]++;
    counts[3][k >> 24]++;
  }
  SortEntry* from = entries;
  SortEntry* to = scratch;
  for (int pass = 0; pass < 4; pass++) {
    uint32_t* c = counts[pass];
    int shift = 8 * pass;
    if (c[(radix_key(entries[0].depth) >> shift) & 0xFF] == static_cast<uint32_t>(n)) continue;
    uint32_t sum = 0;
    for (int b = 0; b < 256; b++) {
      uint32_t t = c[b];
      c[b] = sum;
      sum += t;
    }
    for (int i = 0; i < n; i++) to[c[(radix_key(from[i].depth) >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != entries) std::memcpy(entries, from, sizeof(SortEntry) * static_cast<size_t>(n));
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

void draw_poly_record(const PolyRecord* r, int32_t depth) {
  int16_t local_xy[2 * MAX_SCREEN_POINTS];
  int n = r->count;
  if (n > MAX_SCREEN_POINTS) n = MAX_SCREEN_POINTS;
  ProjVertex* const* pts = poly_points(r);
  uint16_t mirror = render_state.orientation & (MIRROR_LEFT_RIGHT | MIRROR_UP_DOWN);
  int reverse = mirror == MIRROR_LEFT_RIGHT || mirror == MIRROR_UP_DOWN;
  // A plain fill writes its points straight into the driver's batch;
  // anything else goes through draw_screen_polygon.
  int16_t* batched = n > 0 ? batch_polygon_points(n, r->colour) : nullptr;
  int16_t* xy = batched ? batched : local_xy;
  record_screen_points(pts, n, reverse, xy);
  if (!batched) draw_screen_polygon(n, xy, r->colour, depth);
  // The pick keeps the last polygon drawn under the point, the one seen
  // there. Within a list that is the one of least depth (they are drawn
  // far to near, ties in drawing order); across the lists of the split
  // tree, drawn back to front, a nearer area's polygon is drawn over a
  // farther area's even when its own depth is greater, so depths of
  // different lists are not compared.
  if (pick_on && n > 2 && point_in_outline(pick_x, pick_y, n, xy)) {
    pick_best_depth = depth;
    pick_result = r->source;
  }
}

void set_pick_point(int16_t x, int16_t y) {
  pick_on = 1;
  pick_x = x;
  pick_y = y;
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
