// The renderer's sort arrays: the two arrays of a list's two passes, the
// scratch of their radix sort, and the list drawn last.
#pragma once

#include <cstddef>

#include "render/depth_sort.h"
#include "render/render_state.h"

// A limited renderer's arrays hold its max_polys entries; a growing one's
// start at FIRST_SORT_ENTRIES and double when full.
constexpr int FIRST_SORT_ENTRIES = 1024;

struct SortArrays {
  SortEntry* arrays[2];
  int sizes[2];            // entries each array can hold
  SortEntry* scratch;      // room for the radix sort
  int scratch_size;
  int max_entries;         // the limit of a limited renderer
  bool grows;              // false for a limited renderer
  SortEntry* active;       // the array entries are added to
  int active_index;
  int active_count;
  const SortEntry* drawn;  // what the last list drew
  int drawn_count;
};
extern SortArrays sort_arrays;

// Arrays of `entries` entries each, growing or (limited) fixed. False
// without memory.
bool init_sort_arrays(int entries, bool grows);
void free_sort_arrays();
// Real bytes held.
size_t sort_arrays_bytes();

// Makes sort array i active with no entries.
inline void use_sort_array(int i) {
  sort_arrays.active_index = i;
  sort_arrays.active = sort_arrays.arrays[i];
  sort_arrays.active_count = 0;
}
// Grows the active array of a growing renderer to hold n entries. False
// for a limited renderer or without memory.
bool grow_sort_array(int n);
// Room for at least n entries in the active array: always there in a
// limited renderer up to its limit; a growing one doubles the array.
inline bool sort_room(int n) { return n <= sort_arrays.sizes[sort_arrays.active_index] || grow_sort_array(n); }
// Adds an entry to the active array; clears render_ok when it is full
// (limited) or cannot grow.
inline void add_sort_entry(const SortEntry& e) {
  SortArrays& s = sort_arrays;
  if (s.active_count >= s.sizes[s.active_index] && !sort_room(s.active_count + 1)) {
    render_ok = 0;
    return;
  }
  s.active[s.active_count] = e;
  s.active_count++;
}
inline void add_sort_entry(void* item, int32_t depth) { add_sort_entry(SortEntry{item, depth}); }
// Sorts n entries by decreasing depth, through the scratch array when it
// has room (a growing renderer grows it to the longest list), else by the
// quicksort. Returns the array holding the result: entries when
// `in_place`, else entries or the scratch array, which stays as it is
// until the next sort.
SortEntry* sort_list(SortEntry* entries, int n, bool in_place = true);

// Entries the active sort array holds now (limited: max_polys).
int sort_capacity();
// The entries the last render_objlist drew, in drawing order (valid until
// the next render_objlist); *count gets their number.
const SortEntry* drawn_entries(int* count);
