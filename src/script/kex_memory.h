// KEX script memory: tagged values, heap blocks in chunks, the value stack, dictionaries and the compacting collector.
#pragma once

#include <cstddef>
#include <cstdint>

// Type codes of KexValue. Codes 1, 2, 3, 5, 8, 9 and 10 also name block kinds.
enum : int16_t {
  KEX_NIL = 0,
  KEX_CLASS = 1,
  KEX_OBJECT = 2,    // an instance of a class (a KexObject)
  KEX_VECTOR = 3,
  KEX_INTEGER = 4,
  KEX_STRING = 5,
  KEX_BYTECODE = 6,  // refers to a KexVector: element 0 the bytecode STRING
  KEX_CODE = 7,      // a native (built-in) function
  KEX_DICTIONARY = 8,
  KEX_VAR = 9,       // refers to a KexEntry
  KEX_FILE = 10,
};

// Kinds of dictionary entries.
enum : int16_t {
  KIND_CLASS = 1,     // kex_classes: the CLASS value
  KIND_MEMBER = 2,    // members dictionary: INTEGER slot index
  KIND_VARIABLE = 3,  // kex_symbols or members dictionary: the variable's value
  KIND_METHOD = 4,    // functions dictionary: BYTECODE, or NIL while declared
  KIND_FUNCTION = 5,  // kex_symbols or functions dictionary: BYTECODE, CODE or NIL
};

// Heap sizes are counted in units of 4 bytes. Every block starts on an
// 8-byte boundary (its fields hold native references), so block sizes are
// rounded up to an even number of units.
constexpr int32_t KEX_UNIT_BYTES = 4;
constexpr int32_t CHUNK_MIN_UNITS = 10000;
// Value slots of the value stack made by kex_start.
constexpr int32_t KEX_STACK_VALUES = 500;
// Largest count of a vector, length of a string and slot count of an object
// (counts are 16-bit signed).
constexpr int32_t KEX_MAX_COUNT = 32767;

struct KexBlock;
struct KexClass;
struct KexObject;
struct KexVector;
struct KexString;
struct KexDictionary;
struct KexEntry;
struct KexFile;
struct KexValue;

// A native function: called with the argument count; its arguments are the
// top argc values of the stack, the callee slot just below them.
typedef void (*KexNative)(int32_t argc);

// A script value: a type code and a payload. The payload of an INTEGER is
// `integer`, of a CODE `code`, of every block type `block`. During a
// collection a referring value's payload temporarily holds `chain`: the next
// value of its block's chain of references.
struct KexValue {
  int16_t type;
  // The room between the type and the payload. Only the interpreter's
  // frame words use it, to keep a number beside a reference (see
  // FRAME_RETURN); every other value leaves it unread.
  uint16_t spare;
  int32_t aux;
  union {
    int32_t integer;
    KexBlock* block;
    KexNative code;
    KexValue* chain;
  };
};

// Header of every heap block. `link` is null except during a collection,
// when it heads the chain of values that refer to the block (and, while
// marking, refers to the block the marker came from). `trace` is the
// marker's position among the block's values; it means nothing outside a
// collection.
struct KexBlock {
  uint8_t kind;
  uint8_t flags;
  uint16_t trace;
  // An object's slot count, in the room the header has beside its link
  // (so that an object is its header, its class and its slots alone);
  // unused by the other kinds.
  int32_t slot_count;
  KexValue* link;
};
constexpr uint8_t BLOCK_MARKED = 0x01;
// During a collection: the first of a run of dead blocks (no stream among
// them), whose link then holds the run's length in bytes, so that the
// passes after the first step over the run at once.
constexpr uint8_t BLOCK_DEAD_RUN = 0x02;

struct KexClass {
  KexBlock header;
  KexValue name;       // STRING
  KexValue base;       // CLASS or NIL
  KexValue members;    // DICTIONARY: data members, instance and static
  KexValue functions;  // DICTIONARY: member functions
  int16_t instance_count;  // instance slots of an object, bases included
};

// An instance. Each object records its own slot count (header.slot_count),
// and its class reference is traced and threaded like every other value:
// objects keep their class alive and follow it when compaction moves it,
// and an object of a class replaced by a redefinition keeps its old class
// and its size.
struct KexObject {
  KexBlock header;
  KexValue class_value;  // CLASS
  KexValue slots[];
};

struct KexVector {
  KexBlock header;
  int16_t count;
  KexValue values[];
};

// A counted byte string: no terminator, any byte may occur.
struct KexString {
  KexBlock header;
  int16_t length;
  uint8_t bytes[];
};

struct KexDictionary {
  KexBlock header;
  KexValue owner;  // CLASS of the owning class, NIL for the global ones
  KexValue first;  // VAR of the newest entry, NIL (null block) when empty
};

// The four values of an entry lie together (before its kind) so that the
// collector sees them as one run of values, like those of other blocks.
struct KexEntry {
  KexBlock header;
  KexValue dictionary;  // DICTIONARY it belongs to
  KexValue key;         // STRING
  KexValue value;
  KexValue next;        // VAR of the next older entry, or NIL
  int16_t kind;         // KIND_...
};

// The four stream operations of a FILE block.
struct KexStreamOps {
  int (*close)(void* handle);
  int (*getc)(void* handle);              // 0-255, or -1 at the end
  int (*putc)(int byte, void* handle);
  int (*puts)(const char* text, void* handle);
};

// An open stream. A stream closed by fclose or by the collector has a null
// handle; operations on it fail without touching the handle.
struct KexFile {
  KexBlock header;
  const KexStreamOps* ops;
  void* handle;
};

// One contiguous region of the heap; the block area follows the record.
struct KexHeapChunk {
  KexHeapChunk* next;  // next older chunk
  uint8_t* free;    // first free byte
  uint8_t* top;     // one past the end
};

// The one stream table: the runtime's buffered file functions on a FILE*.
extern const KexStreamOps kex_file_ops;

// Global roots.
extern KexValue kex_symbols;  // global functions, variables and built-ins
extern KexValue kex_classes;  // one KIND_CLASS entry per class
extern KexValue kex_stdin;
extern KexValue kex_stdout;   // print writes here
extern KexValue kex_stderr;   // the listing prints literals here

// The value stack: grows toward kex_stack_base; kex_sp is the top value and
// the stack is empty when kex_sp == kex_stack_top.
extern KexValue* kex_stack_base;
extern KexValue* kex_stack_top;
extern KexValue* kex_sp;

// The heap: the chunk list (newest first), the current chunk and its
// allocation registers.
extern KexHeapChunk* kex_chunks;
extern KexHeapChunk* kex_current_chunk;
extern uint8_t* kex_heap_free;
extern uint8_t* kex_heap_top;

// Collections run so far (for diagnostics and tests).
extern int32_t kex_collections;
// Bytes in use over all chunks after the last collection: the live data.
extern size_t kex_live_bytes;
// Free room the heap keeps after a collection: at least as much as the
// live data, and never less than this, so that the collector runs only
// once the program has allocated as much again as survived the last one
// (the heap then holds about twice its live data) and its cost stays in
// proportion to what is allocated.
constexpr size_t KEX_MIN_HEADROOM = 96 * 1024;

// Allocates the value stack of stack_values slots and the first chunk,
// sets the roots, makes kex_symbols and kex_classes and registers the
// built-ins. False if memory cannot be had or an error is reported.
bool kex_init_memory(int32_t stack_values);

// Takes bytes (rounded up) from the heap: from the current chunk, else an
// older chunk with room; else a collection when the program has allocated
// at least the live data of the last one since; then a new chunk when the
// request still finds no room or the free room is below the headroom (the
// larger of the live data and KEX_MIN_HEADROOM), of at least half the heap
// so that chunks stay few. "Insufficient memory" if nothing can give room.
// Only the header is set; the caller sets every other field before the
// next allocation.
KexBlock* kex_alloc_block(int kind, int32_t bytes);

// Constructors. Each returns the new block; the caller stores it into a
// rooted value at once. Arguments given as KexValue* must point at rooted
// values (a stack slot or a global root): they are re-read after allocating.
KexString* kex_new_string(int32_t n);          // n zero bytes
KexString* kex_new_string_unfilled(int32_t n); // n bytes the caller fills at once
KexString* kex_string_from_c(const char* text);
KexVector* kex_new_vector(int32_t n);          // n NIL elements
KexObject* kex_new_object(KexValue* class_value);
KexClass* kex_new_class(const char* name, KexValue* base_value);
KexDictionary* kex_new_dictionary(KexValue* owner_value);
KexEntry* kex_new_entry(KexValue* dictionary_value, const char* name, int16_t kind);
KexEntry* kex_add_entry(KexValue* dictionary_value, const char* name, int16_t kind);
KexEntry* kex_find_entry(const KexValue* dictionary_value, const char* name);
KexFile* kex_new_file(const KexStreamOps* ops, void* handle);

// Copies a STRING into buffer as zero-terminated text of at most size - 1
// bytes, stopping at a zero byte of the string. Returns buffer.
char* kex_string_to_c(char* buffer, int32_t size, const KexValue* value);

// Adds a KIND_VARIABLE entry `name` to kex_symbols holding a FILE value for
// handle (with kex_file_ops) and copies that value into *slot.
void kex_bind_stream(const char* name, void* handle, KexValue* slot);

// Full collection: marks from the roots, threads every reference, slides
// the live blocks down in every chunk and closes lost streams.
void kex_collect();
// Set when a request found no memory ("Insufficient memory"); cleared by
// kex_trim_heap.
extern bool kex_heap_exhausted;
// After a script that ran out of memory was abandoned: collects, and gives
// every chunk left without live blocks (but the current one) back to the
// system, so that the memory the script held is there for the rest of the
// program.
void kex_trim_heap();

// Size of a block in units of 4 bytes; "Bad block type: %d" for a bad kind.
int32_t kex_block_units(const KexBlock* block);

// Size of a block in bytes (8-byte aligned), or 0 for a bad kind.
inline size_t kex_block_bytes(const KexBlock* block) {
  size_t bytes;
  switch (block->kind) {
    case KEX_CLASS: bytes = sizeof(KexClass); break;
    case KEX_OBJECT:
      bytes = offsetof(KexObject, slots) +
              sizeof(KexValue) * static_cast<size_t>(block->slot_count);
      break;
    case KEX_VECTOR:
      bytes = offsetof(KexVector, values) +
              sizeof(KexValue) * static_cast<size_t>(reinterpret_cast<const KexVector*>(block)->count);
      break;
    case KEX_STRING:
      bytes = offsetof(KexString, bytes) + static_cast<size_t>(reinterpret_cast<const KexString*>(block)->length);
      break;
    case KEX_DICTIONARY: bytes = sizeof(KexDictionary); break;
    case KEX_VAR: bytes = sizeof(KexEntry); break;
    case KEX_FILE: bytes = sizeof(KexFile); break;
    default: return 0;
  }
  return (bytes + 7) & ~static_cast<size_t>(7);
}

// The name of a type code; unknown codes share one static buffer.
const char* kex_type_name(int code);

// "Stack overflow" unless n more values fit on the value stack.
[[noreturn]] void kex_stack_overflow();
inline void kex_stack_check(int32_t n) {
  if (kex_sp - n < kex_stack_base) kex_stack_overflow();
}

// Value makers.
inline KexValue kex_nil() {
  KexValue v;
  v.type = KEX_NIL;
  v.block = nullptr;
  return v;
}
inline KexValue kex_integer(int32_t n) {
  KexValue v;
  v.type = KEX_INTEGER;
  v.block = nullptr;
  v.integer = n;
  return v;
}
inline KexValue kex_ref(int16_t type, void* block) {
  KexValue v;
  v.type = type;
  v.block = static_cast<KexBlock*>(block);
  return v;
}

// A value is false when it is NIL or INTEGER 0.
inline bool kex_truthy(const KexValue& v) {
  return !(v.type == KEX_NIL || (v.type == KEX_INTEGER && v.integer == 0));
}

// Pushes one value (with the stack test) and returns its slot.
inline KexValue* kex_push(KexValue v) {
  kex_stack_check(1);
  --kex_sp;
  *kex_sp = v;
  return kex_sp;
}
inline void kex_pop(int32_t n = 1) { kex_sp += n; }

// Typed views of a value's block.
inline KexClass* kex_as_class(const KexValue& v) { return reinterpret_cast<KexClass*>(v.block); }
inline KexObject* kex_as_object(const KexValue& v) { return reinterpret_cast<KexObject*>(v.block); }
inline KexVector* kex_as_vector(const KexValue& v) { return reinterpret_cast<KexVector*>(v.block); }
inline KexString* kex_as_string(const KexValue& v) { return reinterpret_cast<KexString*>(v.block); }
inline KexDictionary* kex_as_dictionary(const KexValue& v) { return reinterpret_cast<KexDictionary*>(v.block); }
inline KexEntry* kex_as_entry(const KexValue& v) { return reinterpret_cast<KexEntry*>(v.block); }
inline KexFile* kex_as_file(const KexValue& v) { return reinterpret_cast<KexFile*>(v.block); }
