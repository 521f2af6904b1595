// Depth sorting of a list's polygons, their conversion to screen points and
// drawing, and the pick mode that finds the frontmost polygon under a point.
#pragma once

#include <cstdint>

#include "geometry/object.h"   // sort-type bits SORT_BACKGROUND, SORT_AVERAGE, SORT_AS_UNIT
#include "render/poly_record.h"
#include "render/proj_vertex.h"

// A sortable item: a PolyRecord or, in the first pass, an Object sorted as
// a unit (told apart by the first 16-bit word: bit 15 set for an Object).
struct SortEntry {
  void* item;
  int32_t depth;   // quarter world units
  // A record's point count and colour word, the same as the record's own
  // once it is shaded (0 for an Object), so that the drawing of a sorted
  // list reads its entries alone.
  int16_t count = 0;
  uint16_t colour = 0;
};

// Pick state.
extern int pick_on;
extern int16_t pick_x, pick_y;
extern int32_t pick_best_depth;
extern Polygon* pick_result;

// 1 when the sort entry holds an Object, 0 for a PolyRecord.
int entry_is_object(const SortEntry* e);
// Depth of a polygon from its projected list (count points), by the sort
// type in object_flags: the farthest z4 or the average, OR 0x40000000 for
// background objects.
// The same from the farthest z4 and the 32-bit sum of the z4 of count
// points, as the PC kept the sum.
inline int32_t depth_by_sort_type(int32_t farthest, uint32_t sum, int count, uint16_t object_flags) {
  int32_t depth = farthest;
  if (object_flags & SORT_AVERAGE) depth = count ? static_cast<int32_t>(sum) / count : 0;
  if (object_flags & SORT_BACKGROUND) depth |= 0x40000000;
  return depth;
}

inline int32_t polygon_depth(ProjVertex* const* points, int count, uint16_t object_flags) {
  uint32_t sum = 0;
  int32_t farthest = static_cast<int32_t>(0x80000001u);
  for (int i = 0; i < count; i++) {
    sum += static_cast<uint32_t>(points[i]->z4);
    if (points[i]->z4 > farthest) farthest = points[i]->z4;
  }
  return depth_by_sort_type(farthest, sum, count, object_flags);
}
// Sorts n entries in place by decreasing depth (quicksort round the median
// of each range's first, middle and last depths, bounded by a heap sort;
// entries of equal depth come in no defined order).
void sort_entries(SortEntry* entries, int n);
// The same order of distinct depths for long lists, by a stable radix sort
// through scratch (room for n entries); equal depths keep their order.
// Lists shorter than RADIX_SORT_MIN (or no scratch) go to sort_entries.
constexpr int RADIX_SORT_MIN = 128;
void sort_entries_using(SortEntry* entries, int n, SortEntry* scratch);
// The same order, left in whichever of entries and scratch the sort ends
// in, which is returned; the other holds no defined order.
SortEntry* sort_entries_into(SortEntry* entries, int n, SortEntry* scratch);
// Whether the radix sort reads the depths of a list eight at a time with
// AVX2 to find their range: set when the processor has it. Tests clear it
// to check the two against each other.
extern bool depth_sort_vectors;
// Whether the radix sort turns its counts into places sixteen at a time
// with AVX-512: set when the processor has it. Tests clear it to check
// the two against each other.
extern bool depth_sort_wide;
// Draws the record's screen points (reversed in views mirrored on one
// axis) with draw_screen_polygon and performs the pick test.
void draw_poly_record(const PolyRecord* r, int32_t depth);

// Pick mode on at screen point (x, y) (pick_x, pick_y: the page pixel in
// its middle); best depth 0x7FFFFFFF, no polygon.
void set_pick_point(int16_t x, int16_t y);
// Pick mode off.
void clear_pick();
// The Polygon recorded since the last set_pick_point, or null.
Polygon* picked_polygon();
// 1 when screen point (px, py) lies inside the outline of count points:
// edge crossings of its row on both sides of it, or an edge through it
// (corners and edges count as inside).
int point_in_outline(int16_t px, int16_t py, int count, const int16_t* xy);

// The index of the polygon in its owner's current Rep, or -1 when it has no
// owner or is not in that Rep.
int polygon_index_in_owner(const Polygon* p);
