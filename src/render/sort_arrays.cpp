// The renderer's sort arrays, fixed or doubling when full.
#include "render/sort_arrays.h"

#include <cstdint>
#include <cstdlib>

// Holds the buffers that depth sorting works in: two entry arrays, one active at a time, and a
// scratch array for the radix sort. init_sort_arrays must succeed before entries are added, and
// free_sort_arrays returns everything to this empty state. Adding past the active array's size
// leads to grow_sort_array, while sort_list enlarges the scratch itself.
SortArrays sort_arrays = {{nullptr, nullptr}, {0, 0}, nullptr, 0, 0, true, nullptr, 0, 0, nullptr, 0};

bool init_sort_arrays(int entries, bool grows) {
  SortArrays& s = sort_arrays;
  s.max_entries = entries;
  s.grows = grows;
  for (int i = 0; i < 2; i++) {
    s.arrays[i] = static_cast<SortEntry*>(std::malloc(sizeof(SortEntry) * static_cast<size_t>(entries)));
    // On failure the arrays already made stay recorded, so free_sort_arrays can still release
    // them.
    if (!s.arrays[i]) return false;
    s.sizes[i] = entries;
  }
  s.scratch = static_cast<SortEntry*>(std::malloc(sizeof(SortEntry) * static_cast<size_t>(entries)));
  if (!s.scratch) return false;
  s.scratch_size = entries;
  use_sort_array(0);
  return true;
}

void free_sort_arrays() {
  SortArrays& s = sort_arrays;
  std::free(s.arrays[0]);
  std::free(s.arrays[1]);
  std::free(s.scratch);
  s = {{nullptr, nullptr}, {0, 0}, nullptr, 0, 0, true, nullptr, 0, 0, nullptr, 0};
}

size_t sort_arrays_bytes() {
  const SortArrays& s = sort_arrays;
  return sizeof(SortEntry) * static_cast<size_t>(s.sizes[0] + s.sizes[1] + s.scratch_size);
}

SortEntry* sort_list(SortEntry* entries, int n, bool in_place) {
  SortArrays& s = sort_arrays;
  if (n >= RADIX_SORT_MIN && n > s.scratch_size && s.grows) {
    void* grown = std::realloc(s.scratch, sizeof(SortEntry) * static_cast<size_t>(n));
    if (grown) {
      s.scratch = static_cast<SortEntry*>(grown);
      s.scratch_size = n;
    }
  }
  // A failed realloc leaves the old, smaller scratch valid; null then makes the sort do without
  // it.
  SortEntry* scratch = n <= s.scratch_size ? s.scratch : nullptr;
  if (!in_place) return sort_entries_into(entries, n, scratch);
  sort_entries_using(entries, n, scratch);
  return entries;
}

bool grow_sort_array(int n) {
  SortArrays& s = sort_arrays;
  if (!s.grows) return false;
  int size = s.sizes[s.active_index];
  // From 1024 with n = 3000 the size goes to 2048, then 4096; the check stops before doubling
  // overflows.
  while (size < n) {
    if (size > INT32_MAX / 2) return false;
    size *= 2;
  }
  void* grown = std::realloc(s.active, sizeof(SortEntry) * static_cast<size_t>(size));
  if (!grown) return false;
  // realloc may move the block, so both pointers to it must change together.
  s.active = s.arrays[s.active_index] = static_cast<SortEntry*>(grown);
  s.sizes[s.active_index] = size;
  return true;
}

int sort_capacity() { return sort_arrays.grows ? sort_arrays.sizes[sort_arrays.active_index] : sort_arrays.max_entries; }

const SortEntry* drawn_entries(int* count) {
  *count = sort_arrays.drawn_count;
  return sort_arrays.drawn;
}
