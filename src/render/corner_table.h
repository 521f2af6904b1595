// The scratch that the per-polygon path keeps for every corner it meets in
// one pass over an Object: found by the corner's place in the Rep's vertex
// array, or in a small hash table by address for corners outside that Rep.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/object.h"
#include "render/projection.h"
#include "render/proj_vertex.h"
#include "render/render_state.h"

// An entry of the table of corners outside the Rep being drawn.
struct ForeignCorner {
  const Vertex* v;
  uint64_t claimed;  // the pass the entry belongs to; older entries are free
  CornerScratch s;
};

// An entry for each vertex of the Rep being drawn, kept from pass to pass
// (an entry of an earlier pass is stale by its pass, so nothing is
// cleared), and the table by address for the other corners.
struct CornerTable {
  CornerScratch* rep;
  int rep_size;
  uintptr_t verts;  // address of the Rep's vertex array
  uintptr_t bytes;  // bytes of its vertices
  ForeignCorner* foreign;
  int foreign_bits;  // the table has 2^foreign_bits entries (0: none)
  int foreign_used;  // entries claimed in foreign_pass
  uint64_t foreign_pass;
};
extern CornerTable corner_table;

// Room in the table for n vertices of a Rep. False without memory.
bool grow_corner_scratch(int n);
// Makes the table ready for the Rep's vertices. False without memory.
inline bool use_corner_scratch(const Rep* rep) {
  CornerTable& t = corner_table;
  const int n = rep->nverts > 0 ? rep->nverts : 0;
  if (n > t.rep_size && !grow_corner_scratch(n)) return false;
  t.verts = reinterpret_cast<uintptr_t>(rep->verts);
  t.bytes = sizeof(Vertex) * static_cast<uintptr_t>(n);
  return true;
}
// The scratch of a corner outside the Rep being drawn, claimed on first
// use in the pass; the table doubles when half full. Null without memory.
CornerScratch* foreign_scratch(const Vertex* v);
void free_corner_table();
// Real bytes held.
size_t corner_table_bytes();

// The scratch of corner v in this pass. Null only when a corner outside
// the Rep finds no memory for its entry; a corner met before in the pass
// always has it.
inline CornerScratch* corner_scratch(const Vertex* v) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(v) - corner_table.verts;
  if (offset < corner_table.bytes) return &corner_table.rep[offset / sizeof(Vertex)];
  return foreign_scratch(v);
}

// Depth outcode work for one corner: vz and zclip, once per pass; the
// corner's projected vertex of an earlier pass is forgotten. Returns the
// corner's scratch (null without memory).
inline CornerScratch* corner_depth(const Vertex* v) {
  CornerScratch* s = corner_scratch(v);
  if (!s || s->pass == render_pass) return s;
  s->vz = view_depth4(v);
  s->zclip = depth_clip(s->vz);
  s->proj = nullptr;
  s->pass = render_pass;
  return s;
}
