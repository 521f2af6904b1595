// The renderer's work memory: a counted block of the designed capacity, or
// growing pools of blocks kept across frames.
#include "render/work_memory.h"

#include <cstdlib>

#include "render/render_state.h"

// The counted sizes of the limited memory (see work_memory.h).
constexpr int32_t COUNTED_LINK_BYTES = 4;
constexpr int32_t COUNTED_PROJ_VERTEX_BYTES = 22;
constexpr int32_t COUNTED_TOP_RESERVE = 50;
constexpr int32_t COUNTED_MARGIN = 200;
constexpr size_t REAL_SLACK = 16384;

constexpr size_t RECORD_BLOCK_BYTES = 64 * 1024;
constexpr size_t PROJ_BLOCK_BYTES = 1024 * sizeof(ProjVertex);
// Block data starts right behind the header, so the header size must be a multiple of both
// alignments, or the first entry of a block would be misaligned.
static_assert(sizeof(PoolBlock) % alignof(ProjVertex*) == 0 && sizeof(PoolBlock) % alignof(ProjVertex) == 0);

WorkMemory work_memory = {false, nullptr, 0, 0, 0, 0, 0, 0,
                          {nullptr, nullptr, nullptr, nullptr, RECORD_BLOCK_BYTES},
                          {nullptr, nullptr, nullptr, nullptr, PROJ_BLOCK_BYTES}};

static inline unsigned char* block_data(PoolBlock* b) { return reinterpret_cast<unsigned char*>(b + 1); }

// Keeps the blocks and starts again at the first one. An empty pool gets null pointers, so its
// free room computes as 0 and the next allocation goes to advance_pool.
static void rewind_pool(Pool* p) {
  p->current = p->first;
  p->next = p->first ? block_data(p->first) : nullptr;
  p->end = p->first ? p->next + p->first->bytes : nullptr;
}

// Moves the pool on to its next block, which holds at least `need` bytes:
// when the next one is missing or smaller, a new block is put in before
// it (so a steady scene meets the same blocks in the same order every
// frame). False without memory.
static bool advance_pool(Pool* p, size_t need = 0) {
  PoolBlock* b = p->current ? p->current->next : p->first;
  if (!b || b->bytes < need) {
    // No block is smaller than block_bytes, so need = 0 accepts whichever block comes next. In the
    // vertex pool a run of 10 gets a block for 1024 vertices, a run of 1500 one for exactly 1500.
    size_t bytes = need > p->block_bytes ? need : p->block_bytes;
    PoolBlock* added = static_cast<PoolBlock*>(std::malloc(sizeof(PoolBlock) + bytes));
    if (!added) return false;
    added->next = b;
    added->bytes = bytes;
    if (p->current) p->current->next = added;
    else p->first = added;
    b = added;
  }
  // Room left at the end of the previous block stays unused until the pool is rewound.
  p->current = b;
  p->next = block_data(b);
  p->end = p->next + b->bytes;
  return true;
}

static void free_pool(Pool* p) {
  while (p->first) {
    PoolBlock* next = p->first->next;
    std::free(p->first);
    p->first = next;
  }
  p->current = nullptr;
  p->next = p->end = nullptr;
}

static size_t pool_bytes(const Pool* p) {
  size_t n = 0;
  for (const PoolBlock* b = p->first; b; b = b->next) n += sizeof(PoolBlock) + b->bytes;
  return n;
}

bool init_work_memory(bool limited, int kb) {
  WorkMemory& m = work_memory;
  m.limited = limited;
  if (limited) {
    m.counted_size = kb * 1024;
    // For kb = 64 this is 65536 counted bytes and 3 x 65536 + 16384 = 212992 real ones.
    m.real_size = static_cast<size_t>(m.counted_size) * 3 + REAL_SLACK;
    m.buffer = static_cast<unsigned char*>(std::malloc(m.real_size));
    if (!m.buffer) return false;
  } else if (!advance_pool(&m.records) || !advance_pool(&m.projected)) {
    return false;
  }
  reset_work_memory();
  return true;
}

void free_work_memory() {
  WorkMemory& m = work_memory;
  std::free(m.buffer);
  m.buffer = nullptr;
  m.real_size = 0;
  free_pool(&m.records);
  free_pool(&m.projected);
  m.limited = false;
}

bool work_memory_ready() { return work_memory.limited ? work_memory.buffer != nullptr : work_memory.records.first != nullptr; }

size_t work_memory_bytes() {
  return work_memory.real_size + pool_bytes(&work_memory.records) + pool_bytes(&work_memory.projected);
}

// Everything handed out before is free for reuse afterwards, so no pointer into the memory may be
// kept across this call. For kb = 64 counted_top starts at 65486.
void reset_work_memory() {
  WorkMemory& m = work_memory;
  m.counted_bottom = 0;
  m.counted_top = m.counted_size - COUNTED_TOP_RESERVE;
  m.real_bottom = 0;
  m.real_top = m.real_size;
  rewind_pool(&m.records);
  rewind_pool(&m.projected);
}

// Clears render_ok when the counted stacks have come within the margin.
static inline void check_margin() {
  if (work_memory.counted_top - work_memory.counted_bottom < COUNTED_MARGIN) render_ok = 0;
}

ProjVertex* alloc_proj_vertex() {
  WorkMemory& m = work_memory;
  if (!m.limited) {
    Pool& p = m.projected;
    if (p.end - p.next < static_cast<ptrdiff_t>(sizeof(ProjVertex)) && !advance_pool(&p)) {
      render_ok = 0;
      return nullptr;
    }
    ProjVertex* v = reinterpret_cast<ProjVertex*>(p.next);
    p.next += sizeof(ProjVertex);
    return v;
  }
  // The sizes are added to real_bottom rather than subtracted from real_top, because an unsigned
  // difference would wrap round when little room is left.
  if (m.real_top < m.real_bottom + REAL_RECORD_ROOM + sizeof(ProjVertex) || !m.buffer) {
    render_ok = 0;
    return nullptr;
  }
  m.real_top -= sizeof(ProjVertex);
  m.counted_top -= COUNTED_PROJ_VERTEX_BYTES;
  // The vertex is handed out even if this clears render_ok, since its real room was checked above.
  check_margin();
  return reinterpret_cast<ProjVertex*>(m.buffer + m.real_top);
}

// A failure here leaves render_ok as it was, so the null result is the caller's only sign of it.
ProjVertex* take_proj_run_in_new_block(int n) {
  Pool& p = work_memory.projected;
  size_t bytes = sizeof(ProjVertex) * static_cast<size_t>(n);
  if (!advance_pool(&p, bytes)) return nullptr;
  ProjVertex* v = reinterpret_cast<ProjVertex*>(p.next);
  p.next += bytes;
  return v;
}

// Only keep_record moves the real position on, so one record can be open at a time and opening
// again after a drop returns the same address.
PolyRecord* open_record() {
  WorkMemory& m = work_memory;
  if (!m.limited) {
    Pool& p = m.records;
    if (p.end - p.next < static_cast<ptrdiff_t>(REAL_RECORD_ROOM) && !advance_pool(&p)) {
      render_ok = 0;
      return nullptr;
    }
    return reinterpret_cast<PolyRecord*>(p.next);
  }
  if (!m.buffer || m.real_top < m.real_bottom + REAL_RECORD_ROOM) {
    render_ok = 0;
    return nullptr;
  }
  // Counted at opening, which is why drop_record has to take the same amount off again.
  m.counted_bottom += COUNTED_RECORD_BYTES;
  check_margin();
  return reinterpret_cast<PolyRecord*>(m.buffer + m.real_bottom);
}

// r must be the record opened last, with its links and count final, because the position moves on
// by the size that count gives.
void keep_record(PolyRecord* r) {
  WorkMemory& m = work_memory;
  record_screen_points(poly_points(r), r->count, poly_xy(r));
  size_t bytes = poly_record_bytes(r->count);
  if (!m.limited) {
    m.records.next += bytes;
    return;
  }
  // The record itself was counted by open_record, so one with 4 links comes to 12 + 16 = 28
  // counted bytes.
  m.counted_bottom += COUNTED_LINK_BYTES * r->count;
  check_margin();
  m.real_bottom += bytes;
}
