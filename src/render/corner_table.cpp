// The corner scratch of the per-polygon path: by place in the Rep, or by
// address in an open-addressing table that doubles when half full.
#include "render/corner_table.h"

#include <cstdlib>

CornerTable corner_table = {nullptr, 0, 0, 0, nullptr, 0, 0, 0};

// The place of corner v in a foreign table of 2^bits entries: its own
// entry, or the free one where it belongs.
static ForeignCorner* foreign_slot(ForeignCorner* table, int bits, const Vertex* v) {
  const size_t mask = (size_t{1} << bits) - 1;
  size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(v) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  while (table[i].claimed == render_pass && table[i].v != v) i = (i + 1) & mask;
  return &table[i];
}

CornerScratch* foreign_scratch(const Vertex* v) {
  CornerTable& t = corner_table;
  if (t.foreign_pass != render_pass) {
    t.foreign_pass = render_pass;
    t.foreign_used = 0;
  }
  if (t.foreign_bits) {
    ForeignCorner* e = foreign_slot(t.foreign, t.foreign_bits, v);
    if (e->claimed == render_pass) return &e->s;
  }
  if (2 * (t.foreign_used + 1) > (t.foreign_bits ? 1 << t.foreign_bits : 0)) {
    int bits = t.foreign_bits ? t.foreign_bits + 1 : 6;
    if (bits > 30) return nullptr;
    ForeignCorner* table = static_cast<ForeignCorner*>(std::calloc(size_t{1} << bits, sizeof(ForeignCorner)));
    if (!table) return nullptr;
    for (int k = 0; t.foreign_bits && k < (1 << t.foreign_bits); k++)
      if (t.foreign[k].claimed == render_pass) *foreign_slot(table, bits, t.foreign[k].v) = t.foreign[k];
    std::free(t.foreign);
    t.foreign = table;
    t.foreign_bits = bits;
  }
  // The entry's scratch is of an earlier pass (or none), so stale.
  ForeignCorner* e = foreign_slot(t.foreign, t.foreign_bits, v);
  e->v = v;
  e->claimed = render_pass;
  t.foreign_used++;
  return &e->s;
}

bool grow_corner_scratch(int n) {
  CornerTable& t = corner_table;
  void* grown = std::realloc(t.rep, sizeof(CornerScratch) * static_cast<size_t>(n));
  if (!grown) return false;
  t.rep = static_cast<CornerScratch*>(grown);
  for (int i = t.rep_size; i < n; i++) t.rep[i].pass = 0;
  t.rep_size = n;
  return true;
}

void free_corner_table() {
  CornerTable& t = corner_table;
  std::free(t.rep);
  std::free(t.foreign);
  // foreign_pass stays: an entry claimed in it is gone with the table.
  t = {nullptr, 0, 0, 0, nullptr, 0, 0, t.foreign_pass};
}

size_t corner_table_bytes() {
  const CornerTable& t = corner_table;
  return sizeof(CornerScratch) * static_cast<size_t>(t.rep_size) +
         (t.foreign_bits ? sizeof(ForeignCorner) << t.foreign_bits : 0);
}
