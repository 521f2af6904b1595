// KEX script memory: the value stack, the heap of chunks, block constructors, dictionaries and type names.
#include "script/kex_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/kex_builtins.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"

KexValue kex_symbols;
KexValue kex_classes;
KexValue kex_stdin;
KexValue kex_stdout;
KexValue kex_stderr;

KexValue* kex_stack_base = nullptr;
KexValue* kex_stack_top = nullptr;
KexValue* kex_sp = nullptr;

KexHeapChunk* kex_chunks = nullptr;
KexHeapChunk* kex_current_chunk = nullptr;
uint8_t* kex_heap_free = nullptr;
uint8_t* kex_heap_top = nullptr;

int32_t kex_collections = 0;
size_t kex_live_bytes = 0;

// Bytes of a block of `bytes` field bytes: whole units, 8-byte aligned.
static inline size_t block_bytes(size_t bytes) { return (bytes + 7) & ~static_cast<size_t>(7); }

// First byte of a chunk's block area.
static inline uint8_t* chunk_area(KexHeapChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk + 1); }

// The stream operations of FILE blocks: the runtime's buffered file
// functions on a FILE*.
static int file_close(void* handle) { return fclose(static_cast<FILE*>(handle)); }
static int file_getc(void* handle) { return fgetc(static_cast<FILE*>(handle)); }
static int file_putc(int byte, void* handle) { return fputc(byte, static_cast<FILE*>(handle)); }
static int file_puts(const char* text, void* handle) { return fputs(text, static_cast<FILE*>(handle)); }

const KexStreamOps kex_file_ops = {file_close, file_getc, file_putc, file_puts};

void kex_stack_overflow() { kex_error("Stack overflow"); }

const char* kex_type_name(int code) {
  static const char* const names[] = {"NIL",    "CLASS",    "KEXJECT", "VECTOR",     "INTEGER", "STRING",
                                      "BYTECODE", "CODE", "DICTIONARY", "VAR",     "FILE"};
  static char unknown[16];
  if (code >= 0 && code <= 10) return names[code];
  snprintf(unknown, sizeof unknown, "(%d)", code);
  return unknown;
}

// Makes a chunk with room for `units` units and puts it at the head of the
// list; null without memory. Its block area is left as the allocator gives
// it: every constructor fills the block it makes, and nothing reads
// beyond the free pointer, so the pages of the area are first touched when
// blocks are made there, not all at once.
static KexHeapChunk* new_chunk(size_t units) {
  size_t bytes = units * KEX_UNIT_BYTES;
  KexHeapChunk* chunk = static_cast<KexHeapChunk*>(malloc(sizeof(KexHeapChunk) + bytes));
  if (chunk == nullptr) return nullptr;
  chunk->free = chunk_area(chunk);
  chunk->top = chunk->free + bytes;
  chunk->next = kex_chunks;
  kex_chunks = chunk;
  return chunk;
}

// Makes chunk the current one, writing the old current free pointer back.
static void make_current(KexHeapChunk* chunk) {
  if (kex_current_chunk != nullptr) kex_current_chunk->free = kex_heap_free;
  kex_current_chunk = chunk;
  kex_heap_free = chunk->free;
  kex_heap_top = chunk->top;
}

// An older chunk with room for `bytes`, made current; false if none.
static bool reuse_chunk(size_t bytes) {
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) {
    if (chunk != kex_current_chunk && static_cast<size_t>(chunk->top - chunk->free) >= bytes) {
      make_current(chunk);
      return true;
    }
  }
  return false;
}

// Bytes in use and bytes held over all chunks.
static void heap_totals(size_t* used, size_t* held) {
  if (kex_current_chunk != nullptr) kex_current_chunk->free = kex_heap_free;
  *used = 0;
  *held = 0;
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) {
    *used += static_cast<size_t>(chunk->free - chunk_area(chunk));
    *held += static_cast<size_t>(chunk->top - chunk_area(chunk));
  }
}

// Finds room for `bytes` when the current chunk has none: an older chunk;
// then a collection, if the heap has grown by as much as survived the
// last one (before that the garbage could not pay for it); then a new chunk if
// the request still has no room or the heap has less free room than its
// headroom. The new chunk is at least half the heap, so the heap grows
// geometrically and collections stay in proportion to allocation.
static void find_room(size_t bytes) {
  if (reuse_chunk(bytes)) return;
  size_t used, held;
  heap_totals(&used, &held);
  if (used - (kex_live_bytes < used ? kex_live_bytes : used) >= kex_live_bytes) {
    kex_collect();
    heap_totals(&used, &held);
  }
  size_t headroom = kex_live_bytes > KEX_MIN_HEADROOM ? kex_live_bytes : KEX_MIN_HEADROOM;
  bool room = static_cast<size_t>(kex_heap_top - kex_heap_free) >= bytes || reuse_chunk(bytes);
  size_t free_room = held - used;
  if (room && free_room >= headroom + bytes) return;
  size_t want = bytes;
  if (free_room < headroom + bytes && headroom + bytes - free_room > want) want = headroom + bytes - free_room;
  if (held / 2 > want) want = held / 2;
  size_t units = (want + KEX_UNIT_BYTES - 1) / KEX_UNIT_BYTES;
  if (units < static_cast<size_t>(CHUNK_MIN_UNITS)) units = CHUNK_MIN_UNITS;
  KexHeapChunk* chunk = new_chunk(units);
  // Near a memory limit the heap settles for what the request needs.
  if (chunk == nullptr && !room) {
    size_t least = bytes / KEX_UNIT_BYTES;
    chunk = new_chunk(least > static_cast<size_t>(CHUNK_MIN_UNITS) ? least : CHUNK_MIN_UNITS);
    if (chunk == nullptr) chunk = new_chunk(least);
  }
  if (chunk != nullptr) {
    make_current(chunk);
    return;
  }
  if (!room) {
    kex_heap_exhausted = true;
    kex_error("Insufficient memory");
  }
}

bool kex_heap_exhausted = false;

void kex_trim_heap() {
  kex_heap_exhausted = false;
  if (kex_current_chunk == nullptr) return;
  kex_collect();
  kex_current_chunk->free = kex_heap_free;
  for (KexHeapChunk** link = &kex_chunks; *link != nullptr;) {
    KexHeapChunk* chunk = *link;
    if (chunk != kex_current_chunk && chunk->free == chunk_area(chunk)) {
      *link = chunk->next;
      free(chunk);
    } else {
      link = &chunk->next;
    }
  }
}

KexBlock* kex_alloc_block(int kind, int32_t bytes) {
  size_t size = block_bytes(static_cast<size_t>(bytes));
  if (static_cast<size_t>(kex_heap_top - kex_heap_free) < size) find_room(size);
  KexBlock* block = reinterpret_cast<KexBlock*>(kex_heap_free);
  kex_heap_free += size;
  block->kind = static_cast<uint8_t>(kind);
  block->flags = 0;
  block->trace = 0;
  block->link = nullptr;
  return block;
}

int32_t kex_block_units(const KexBlock* block) {
  size_t bytes = kex_block_bytes(block);
  if (bytes == 0) kex_error("Bad block type: %d", block->kind);
  return static_cast<int32_t>(bytes / KEX_UNIT_BYTES);
}

// "Bad size: %d" unless n is a count a block can hold.
static void check_count(int32_t n) {
  if (n < 0 || n > KEX_MAX_COUNT) kex_error("Bad size: %d", n);
}

KexString* kex_new_string_unfilled(int32_t n) {
  check_count(n);
  KexString* s = reinterpret_cast<KexString*>(
      kex_alloc_block(KEX_STRING, static_cast<int32_t>(offsetof(KexString, bytes)) + n));
  s->length = static_cast<int16_t>(n);
  return s;
}

KexString* kex_new_string(int32_t n) {
  KexString* s = kex_new_string_unfilled(n);
  memset(s->bytes, 0, static_cast<size_t>(n));
  return s;
}

KexString* kex_string_from_c(const char* text) {
  size_t n = strlen(text);
  if (n > static_cast<size_t>(KEX_MAX_COUNT)) kex_error("Bad size: %d", n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n));
  KexString* s = reinterpret_cast<KexString*>(
      kex_alloc_block(KEX_STRING, static_cast<int32_t>(offsetof(KexString, bytes) + n)));
  s->length = static_cast<int16_t>(n);
  memcpy(s->bytes, text, n);
  return s;
}

char* kex_string_to_c(char* buffer, int32_t size, const KexValue* value) {
  if (size <= 0) return buffer;
  int32_t n = 0;
  if (value->type == KEX_STRING) {
    const KexString* s = kex_as_string(*value);
    n = s->length < size - 1 ? s->length : size - 1;
    int32_t i = 0;
    for (; i < n && s->bytes[i] != 0; i++) buffer[i] = static_cast<char>(s->bytes[i]);
    for (; i < n; i++) buffer[i] = 0;
  }
  buffer[n] = 0;
  return buffer;
}

KexVector* kex_new_vector(int32_t n) {
  check_count(n);
  KexVector* v = reinterpret_cast<KexVector*>(kex_alloc_block(
      KEX_VECTOR, static_cast<int32_t>(offsetof(KexVector, values) + sizeof(KexValue) * static_cast<size_t>(n))));
  v->count = static_cast<int16_t>(n);
  for (int32_t i = 0; i < n; i++) v->values[i] = kex_nil();
  return v;
}

KexObject* kex_new_object(KexValue* class_value) {
  int32_t n = kex_as_class(*class_value)->instance_count;
  KexObject* o = reinterpret_cast<KexObject*>(kex_alloc_block(
      KEX_OBJECT, static_cast<int32_t>(offsetof(KexObject, slots) + sizeof(KexValue) * static_cast<size_t>(n))));
  o->header.slot_count = n;
  o->class_value = *class_value;
  for (int32_t i = 0; i < n; i++) o->slots[i] = kex_nil();
  return o;
}

KexClass* kex_new_class(const char* name, KexValue* base_value) {
  KexValue* slot = kex_push(kex_nil());
  KexClass* c = reinterpret_cast<KexClass*>(kex_alloc_block(KEX_CLASS, sizeof(KexClass)));
  c->name = kex_nil();
  c->members = kex_nil();
  c->functions = kex_nil();
  c->base = *base_value;
  c->instance_count = 0;
  *slot = kex_ref(KEX_CLASS, c);
  KexString* s = kex_string_from_c(name);
  kex_as_class(*slot)->name = kex_ref(KEX_STRING, s);
  KexDictionary* d = kex_new_dictionary(slot);
  kex_as_class(*slot)->members = kex_ref(KEX_DICTIONARY, d);
  d = kex_new_dictionary(slot);
  kex_as_class(*slot)->functions = kex_ref(KEX_DICTIONARY, d);
  c = kex_as_class(*slot);
  kex_pop();
  return c;
}

KexDictionary* kex_new_dictionary(KexValue* owner_value) {
  KexDictionary* d = reinterpret_cast<KexDictionary*>(kex_alloc_block(KEX_DICTIONARY, sizeof(KexDictionary)));
  d->owner = *owner_value;
  d->first = kex_nil();
  return d;
}

KexEntry* kex_new_entry(KexValue* dictionary_value, const char* name, int16_t kind) {
  KexValue* slot = kex_push(kex_nil());
  KexEntry* e = reinterpret_cast<KexEntry*>(kex_alloc_block(KEX_VAR, sizeof(KexEntry)));
  e->dictionary = *dictionary_value;
  e->kind = kind;
  e->key = kex_nil();
  e->value = kex_nil();
  e->next = kex_nil();
  *slot = kex_ref(KEX_VAR, e);
  KexString* s = kex_string_from_c(name);
  e = kex_as_entry(*slot);
  e->key = kex_ref(KEX_STRING, s);
  kex_pop();
  kex_forget_sends();
  return e;
}

KexEntry* kex_find_entry(const KexValue* dictionary_value, const char* name) {
  // Before a successful start the global dictionaries are NIL: nothing is
  // found there.
  if (dictionary_value->type != KEX_DICTIONARY) return nullptr;
  size_t n = strlen(name);
  KexValue v = kex_as_dictionary(*dictionary_value)->first;
  while (v.type != KEX_NIL) {
    KexEntry* e = kex_as_entry(v);
    const KexString* key = kex_as_string(e->key);
    if (static_cast<size_t>(key->length) == n && memcmp(key->bytes, name, n) == 0) return e;
    v = e->next;
  }
  return nullptr;
}

KexEntry* kex_add_entry(KexValue* dictionary_value, const char* name, int16_t kind) {
  KexEntry* found = kex_find_entry(dictionary_value, name);
  if (found != nullptr) return found;
  if (dictionary_value->type != KEX_DICTIONARY) kex_error("Insufficient memory");
  KexValue* slot = kex_push(kex_nil());
  KexEntry* e = kex_new_entry(dictionary_value, name, kind);
  *slot = kex_ref(KEX_VAR, e);
  KexDictionary* d = kex_as_dictionary(*dictionary_value);
  e->next = d->first;
  d->first = *slot;
  kex_pop();
  return e;
}

KexFile* kex_new_file(const KexStreamOps* ops, void* handle) {
  KexFile* f = reinterpret_cast<KexFile*>(kex_alloc_block(KEX_FILE, sizeof(KexFile)));
  f->ops = ops;
  f->handle = handle;
  return f;
}

void kex_bind_stream(const char* name, void* handle, KexValue* slot) {
  KexEntry* e = kex_add_entry(&kex_symbols, name, KIND_VARIABLE);
  KexValue* entry_slot = kex_push(kex_ref(KEX_VAR, e));
  KexFile* f = kex_new_file(&kex_file_ops, handle);
  kex_as_entry(*entry_slot)->value = kex_ref(KEX_FILE, f);
  *slot = kex_as_entry(*entry_slot)->value;
  kex_pop();
}

// Releases the memory of an earlier start so that the script system can be
// started afresh; streams the scripts left open in the old heap are closed.
static void release_memory() {
  if (kex_current_chunk != nullptr) kex_current_chunk->free = kex_heap_free;
  for (KexHeapChunk* chunk = kex_chunks; chunk != nullptr; chunk = chunk->next) {
    for (uint8_t* p = chunk_area(chunk); p < chunk->free;) {
      KexBlock* b = reinterpret_cast<KexBlock*>(p);
      if (b->kind == KEX_FILE) {
        KexFile* f = reinterpret_cast<KexFile*>(b);
        if (f->handle != nullptr && f->handle != stdin && f->handle != stdout && f->handle != stderr)
          f->ops->close(f->handle);
        f->handle = nullptr;
      }
      p += static_cast<size_t>(kex_block_units(b)) * KEX_UNIT_BYTES;
    }
  }
  while (kex_chunks != nullptr) {
    KexHeapChunk* next = kex_chunks->next;
    free(kex_chunks);
    kex_chunks = next;
  }
  kex_current_chunk = nullptr;
  kex_heap_free = kex_heap_top = nullptr;
  kex_live_bytes = 0;
  free(kex_stack_base);
  kex_stack_base = kex_stack_top = kex_sp = nullptr;
}

bool kex_init_memory(int32_t stack_values) {
  release_memory();
  return kex_protect([&] {
    kex_stack_base = static_cast<KexValue*>(calloc(static_cast<size_t>(stack_values), sizeof(KexValue)));
    if (kex_stack_base == nullptr) throw KexUnwind{};
    kex_stack_top = kex_stack_base + stack_values;
    kex_sp = kex_fp = kex_stack_top;
    kex_code_register = nullptr;
    kex_bytecode_start = kex_pc = nullptr;
    kex_symbols = kex_classes = kex_stdin = kex_stdout = kex_stderr = kex_nil();
    KexHeapChunk* first = new_chunk(CHUNK_MIN_UNITS);
    if (first == nullptr) throw KexUnwind{};
    make_current(first);
    kex_forget_sends();
    KexValue nil = kex_nil();
    KexDictionary* d = kex_new_dictionary(&nil);
    kex_symbols = kex_ref(KEX_DICTIONARY, d);
    d = kex_new_dictionary(&nil);
    kex_classes = kex_ref(KEX_DICTIONARY, d);
    kex_register_builtins();
    kex_bind_stream("stdin", stdin, &kex_stdin);
    kex_bind_stream("stdout", stdout, &kex_stdout);
    kex_bind_stream("stderr", stderr, &kex_stderr);
  });
}
