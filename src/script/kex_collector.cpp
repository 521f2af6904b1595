// KEX collector: marks from the roots, threads every reference through the block headers and slides live blocks down.
//
// A collection needs no memory of its own. Marking walks the heap without
// recursion: while a block's values are being visited, its link field
// refers back to the block the walk came from and its trace field counts
// the values visited so far. Once every live block is marked, each value
// that refers to a live block (in a root or in a live block) is threaded
// into the chain that starts at that block's link. Compaction then computes
// every live block's new address, walks its chain to rewrite the referring
// values, and only after every chunk has been addressed so moves the blocks:
// a chain may run through values inside blocks of any chunk, so no block
// may move before every chain has been walked.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "script/kex_host.h"
#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "script/kex_memory.h"

// True when the value refers to a heap block.
static inline bool refers_to_block(const KexValue* v) {
  int16_t t = v->type;
  return t >= KEX_CLASS && t <= KEX_FILE && t != KEX_INTEGER && t != KEX_CODE && v->block != nullptr;
}

// The values a block holds lie in one run: a class's name, base, members
// and functions; an object's class value and then its slots; a vector's
// elements; a dictionary's owner and first entry; an entry's dictionary,
// key, value and next entry.
static_assert(offsetof(KexClass, functions) == offsetof(KexClass, name) + 3 * sizeof(KexValue));
static_assert(offsetof(KexObject, slots) == offsetof(KexObject, class_value) + sizeof(KexValue));
static_assert(offsetof(KexDictionary, first) == offsetof(KexDictionary, owner) + sizeof(KexValue));
static_assert(offsetof(KexEntry, next) == offsetof(KexEntry, dictionary) + 3 * sizeof(KexValue));

// The first value a block holds and their number (0 for strings and files).
static inline KexValue* block_values(KexBlock* b, uint32_t* count) {
  switch (b->kind) {
    case KEX_CLASS: *count = 4; return &reinterpret_cast<KexClass*>(b)->name;
    case KEX_OBJECT: {
      KexObject* o = reinterpret_cast<KexObject*>(b);
      *count = 1 + static_cast<uint32_t>(o->header.slot_count);
      return &o->class_value;
    }
    case KEX_VECTOR: {
      KexVector* v = reinterpret_cast<KexVector*>(b);
      *count = static_cast<uint32_t>(v->count);
      return v->values;
    }
    case KEX_DICTIONARY: *count = 2; return &reinterpret_cast<KexDictionary*>(b)->owner;
    case KEX_VAR: *count = 4; return &reinterpret_cast<KexEntry*>(b)->dictionary;
    default: *count = 0; return nullptr;
  }
}

// Marks every block reachable from the value, depth first, keeping the way
// back in the blocks' link fields.
static void mark_reachable(KexValue* root) {
  if (!refers_to_block(root)) return;
  KexBlock* b = root->block;
  if (b->flags & BLOCK_MARKED) return;
  b->flags |= BLOCK_MARKED;
  b->trace = 0;
  b->link = nullptr;
  while (b != nullptr) {
    uint32_t count;
    KexValue* values = block_values(b, &count);
    uint32_t i = b->trace;
    while (i < count && !(refers_to_block(&values[i]) && !(values[i].block->flags & BLOCK_MARKED))) i++;
    if (i < count) {
      b->trace = static_cast<uint16_t>(i + 1);
      KexBlock* child = values[i].block;
      child->flags |= BLOCK_MARKED;
      child->trace = 0;
      child->link = reinterpret_cast<KexValue*>(b);
      b = child;
    } else {
      KexBlock* parent = reinterpret_cast<KexBlock*>(b->link);
      b->link = nullptr;
      b = parent;
    }
  }
}

// Size in bytes of a block met while walking a chunk.
static inline size_t walked_block_bytes(const KexBlock* b) {
  size_t bytes = kex_block_bytes(b);
  if (bytes == 0) kex_error("Bad block type: %d", b->kind);
  return bytes;
}

// Links the value into the chain of the block it refers to.
static void thread_value(KexValue* v) {
  if (!refers_to_block(v)) return;
  KexBlock* b = v->block;
  v->chain = b->link;
  b->link = v;
}

// Calls visit on every root, in the fixed order: the running code, the
// global roots, the value stack from its top, the compiler's literals and
// class, the roots the host marks.
static void visit_roots(KexValue* code_value, void (*visit)(KexValue*)) {
  if (code_value->type != KEX_NIL) visit(code_value);
  visit(&kex_symbols);
  visit(&kex_classes);
  visit(&kex_stdin);
  visit(&kex_stdout);
  visit(&kex_stderr);
  for (KexValue* v = kex_sp; v < kex_stack_top; v++) visit(v);
  kex_compiler_mark_roots(visit);
  kex_host_mark_roots(visit);
}

// Calls visit(block, bytes) on each block of the chunk in address order.
// The size is read before the call, so visit may move the block down over
// blocks already visited.
template <typename Visit>
static inline void walk_chunk(KexHeapChunk* chunk, Visit visit) {
  uint8_t* p = reinterpret_cast<uint8_t*>(chunk + 1);
  while (p < chunk->free) {
    KexBlock* b = reinterpret_cast<KexBlock*>(p);
    size_t bytes = walked_block_bytes(b);
    visit(b, bytes);
    p += bytes;
  }
}

// Threads the values held by every marked block of every chunk, and marks
// each run of dead blocks as one (BLOCK_DEAD_RUN) for the passes after
// this one. A dead stream ends a run: the addressing pass closes it.
static void thread_heap() {
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) {
    KexBlock* run = nullptr;
    size_t run_bytes = 0;
    auto end_run = [&run, &run_bytes] {
      if (run != nullptr) {
        run->flags |= BLOCK_DEAD_RUN;
        run->link = reinterpret_cast<KexValue*>(run_bytes);
        run = nullptr;
      }
    };
    walk_chunk(chunk, [&](KexBlock* b, size_t bytes) {
      if (b->flags & BLOCK_MARKED) {
        end_run();
        uint32_t count;
        KexValue* values = block_values(b, &count);
        for (uint32_t i = 0; i < count; i++) thread_value(&values[i]);
      } else if (b->kind == KEX_FILE) {
        end_run();
      } else if (run == nullptr) {
        run = b;
        run_bytes = bytes;
      } else {
        run_bytes += bytes;
      }
    });
    end_run();
  }
}

// walk_chunk after thread_heap: a run of dead blocks is stepped over whole,
// without a call.
template <typename Visit>
static inline void walk_marked_chunk(KexHeapChunk* chunk, Visit visit) {
  uint8_t* p = reinterpret_cast<uint8_t*>(chunk + 1);
  while (p < chunk->free) {
    KexBlock* b = reinterpret_cast<KexBlock*>(p);
    if (b->flags & BLOCK_DEAD_RUN) {
      p += reinterpret_cast<size_t>(b->link);
      continue;
    }
    size_t bytes = walked_block_bytes(b);
    visit(b, bytes);
    p += bytes;
  }
}

// Gives each live block of the chunk its new address by rewriting every
// value on its chain; closes the streams of dead FILE blocks.
static void address_chunk(KexHeapChunk* chunk) {
  uint8_t* to = reinterpret_cast<uint8_t*>(chunk + 1);
  walk_marked_chunk(chunk, [&to](KexBlock* b, size_t bytes) {
    if (b->flags & BLOCK_MARKED) {
      KexValue* v = b->link;
      while (v != nullptr) {
        KexValue* next = v->chain;
        v->block = reinterpret_cast<KexBlock*>(to);
        v = next;
      }
      b->link = nullptr;
      to += bytes;
    } else if (b->kind == KEX_FILE) {
      // A lost stream is closed, except the process's own standard streams,
      // which outlive every FILE block made for them.
      KexFile* f = reinterpret_cast<KexFile*>(b);
      if (f->handle != nullptr && f->handle != stdin && f->handle != stdout && f->handle != stderr) {
        void* handle = f->handle;
        f->handle = nullptr;
        f->ops->close(handle);
      }
    }
  });
}

// Copies a block of `bytes` (a multiple of 8) from `from` down to `to`
// (below it; the two may overlap), in ascending 8-byte words: most blocks
// are a few words long, and a word loop takes them without a call.
static inline void move_down(uint8_t* to, const uint8_t* from, size_t bytes) {
  if (bytes > 256) {
    memmove(to, from, bytes);
    return;
  }
  for (size_t i = 0; i < bytes; i += 8) {
    uint64_t word;
    memcpy(&word, from + i, sizeof word);
    memcpy(to + i, &word, sizeof word);
  }
}

// Slides the live blocks of the chunk down in address order and clears
// their marks.
static void move_chunk(KexHeapChunk* chunk) {
  uint8_t* to = reinterpret_cast<uint8_t*>(chunk + 1);
  walk_marked_chunk(chunk, [&to](KexBlock* b, size_t bytes) {
    if (b->flags & BLOCK_MARKED) {
      b->flags &= static_cast<uint8_t>(~BLOCK_MARKED);
      if (to != reinterpret_cast<uint8_t*>(b)) move_down(to, reinterpret_cast<uint8_t*>(b), bytes);
      to += bytes;
    }
  });
  chunk->free = to;
}

void kex_collect() {
  KexValue code_value = kex_nil();
  ptrdiff_t pc_offset = 0;
  if (kex_code_register != nullptr) {
    code_value = kex_ref(KEX_BYTECODE, kex_code_register);
    pc_offset = kex_pc - kex_bytecode_start;
  }
  if (kex_current_chunk != nullptr) kex_current_chunk->free = kex_heap_free;

  visit_roots(&code_value, mark_reachable);
  visit_roots(&code_value, thread_value);
  thread_heap();
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) address_chunk(chunk);
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) move_chunk(chunk);

  kex_current_chunk = kex_chunks;
  if (kex_current_chunk != nullptr) {
    kex_heap_free = kex_current_chunk->free;
    kex_heap_top = kex_current_chunk->top;
  }
  kex_live_bytes = 0;
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next)
    kex_live_bytes += static_cast<size_t>(chunk->free - reinterpret_cast<uint8_t*>(chunk + 1));
  if (kex_code_register != nullptr) {
    kex_code_register = kex_as_vector(code_value);
    kex_bytecode_start = kex_as_string(kex_code_register->values[0])->bytes;
    kex_pc = kex_bytecode_start + pc_offset;
  }
  kex_forget_sends();
  kex_collections++;
}
