// The renderer's work memory: where a list's polygon records (with their
// outline links and screen points) and projected vertices come from, reset
// for every list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/poly_record.h"
#include "render/proj_vertex.h"

// The memory works in one of two ways.
//
// Growing (the renderer's default): records and projected vertices come
// from two pools of blocks. Blocks are kept across frames and rewound for
// every list, so a steady scene allocates nothing per frame; memory is
// only added when a frame needs more. render_ok is cleared only when
// memory really runs out.
//
// Limited (the designed capacity): the work buffer is counted as the PC
// laid it out: kb x 1024 bytes with 12-byte records, 4-byte outline links
// and 22-byte projected vertices, the top stack starting 50 bytes below
// the end and render_ok cleared when an allocation leaves less than 200
// bytes between the stacks. Here links are 8 bytes, records 16 and each
// point has its screen x, y as well, so the real block is three times the
// counted size plus room for the polygon that is finished after the margin
// is reached; real room is checked as well, so no allocation can ever
// leave the block.

// A record as the limited memory counts it.
constexpr int32_t COUNTED_RECORD_BYTES = 12;

// Real bytes always kept free below the top stack: one record with a full
// screen outline, so an open record can take its links without a check.
constexpr size_t REAL_RECORD_ROOM = sizeof(PolyRecord) + MAX_SCREEN_POINTS * (sizeof(ProjVertex*) + 4);

// A block of a growing pool; its bytes follow the header.
struct PoolBlock {
  PoolBlock* next;
  size_t bytes;
};

// A growing pool: its blocks, the one in use and the free room in it.
struct Pool {
  PoolBlock* first;
  PoolBlock* current;
  unsigned char* next;
  unsigned char* end;
  size_t block_bytes;
};

struct WorkMemory {
  bool limited;            // the designed capacity rather than growing pools
  // Limited: one block with a counted stack from each end.
  unsigned char* buffer;
  size_t real_size;
  int32_t counted_size;    // kb x 1024
  int32_t counted_bottom;  // counted bytes used from the bottom
  int32_t counted_top;     // counted offset of the top stack's lowest byte
  size_t real_bottom;      // real offset of the end of the bottom stack
  size_t real_top;         // real offset of the lowest projected vertex
  // Growing: the pools of records and of projected vertices.
  Pool records;
  Pool projected;
};
extern WorkMemory work_memory;

// Growing pools with their first blocks, or (limited) a block for kb x
// 1024 counted bytes. False without memory.
bool init_work_memory(bool limited, int kb);
// Frees every block; the memory is then not ready.
void free_work_memory();
// True once init_work_memory has succeeded.
bool work_memory_ready();
// Real bytes held.
size_t work_memory_bytes();
// Empties both stacks (or rewinds both pools).
void reset_work_memory();

// A projected vertex (limited: PC-sized accounting, render_ok cleared when
// less than the margin is left). Null only when there is no room at all.
ProjVertex* alloc_proj_vertex();
// alloc_proj_vertex with the growing pool's usual case inline.
inline ProjVertex* take_proj_vertex() {
  Pool& p = work_memory.projected;
  if (!work_memory.limited && p.end - p.next >= static_cast<ptrdiff_t>(sizeof(ProjVertex))) {
    ProjVertex* v = reinterpret_cast<ProjVertex*>(p.next);
    p.next += sizeof(ProjVertex);
    return v;
  }
  return alloc_proj_vertex();
}
// n projected vertices in a row from the growing pool's next block; null
// without memory.
ProjVertex* take_proj_run_in_new_block(int n);
// n projected vertices in a row from the growing pool; null without memory.
inline ProjVertex* take_proj_run(int n) {
  Pool& p = work_memory.projected;
  size_t bytes = sizeof(ProjVertex) * static_cast<size_t>(n);
  if (static_cast<size_t>(p.end - p.next) < bytes) return take_proj_run_in_new_block(n);
  ProjVertex* v = reinterpret_cast<ProjVertex*>(p.next);
  p.next += bytes;
  return v;
}

// Opens a record (not yet kept) with room for a full screen outline after
// it; null (render_ok cleared) when there is no room for it.
PolyRecord* open_record();
// Gives back an opened record that is dropped.
inline void drop_record() {
  if (work_memory.limited) work_memory.counted_bottom -= COUNTED_RECORD_BYTES;
}
// Keeps an opened record with its r->count outline links, and gives it
// their screen points.
void keep_record(PolyRecord* r);
// The corner links of the record open_record hands out next, when a
// growing renderer has room for it there (an unclipped outline then needs
// no copy); else local.
inline ProjVertex** gather_links(ProjVertex** local) {
  const Pool& p = work_memory.records;
  if (!work_memory.limited && p.end - p.next >= static_cast<ptrdiff_t>(REAL_RECORD_ROOM))
    return poly_points(reinterpret_cast<PolyRecord*>(p.next));
  return local;
}
