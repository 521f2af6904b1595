// Script memory tests: dictionaries, strings, block sizes, chunk allocation order and the collector on a bare heap.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kex_run_support.h"

using namespace kex_runtest;

namespace {

// A fresh script system for each test.
class KexMemory : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
};

// Total bytes in use over all chunks.
size_t heap_bytes_used() {
  if (kex_current_chunk != nullptr) kex_current_chunk->free = kex_heap_free;
  size_t used = 0;
  for (KexHeapChunk* c = kex_chunks; c != nullptr; c = c->next)
    used += static_cast<size_t>(c->free - reinterpret_cast<uint8_t*>(c + 1));
  return used;
}

int chunk_count() {
  int n = 0;
  for (KexHeapChunk* c = kex_chunks; c != nullptr; c = c->next) n++;
  return n;
}

TEST_F(KexMemory, DictionaryLookupFindsTheFirstAddedEntry) {
  KexValue* d = kex_push(kex_nil());
  KexValue nil = kex_nil();
  *d = kex_ref(KEX_DICTIONARY, kex_new_dictionary(&nil));
  EXPECT_EQ(kex_find_entry(d, "a"), nullptr);
  EXPECT_EQ(kex_find_entry(d, ""), nullptr);
  KexEntry* a = kex_add_entry(d, "a", KIND_VARIABLE);
  a->value = kex_integer(1);
  kex_add_entry(d, "b", KIND_FUNCTION);
  KexEntry* again = kex_add_entry(d, "a", KIND_METHOD);
  EXPECT_EQ(again, kex_find_entry(d, "a"));
  EXPECT_EQ(again->kind, KIND_VARIABLE);
  EXPECT_EQ(again->value.integer, 1);
  int entries = 0;
  for (KexValue v = kex_as_dictionary(*d)->first; v.type != KEX_NIL; v = kex_as_entry(v)->next) entries++;
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(kex_find_entry(d, "ab"), nullptr);
  EXPECT_EQ(kex_as_entry(kex_as_dictionary(*d)->first)->kind, KIND_FUNCTION);  // newest first
  kex_pop();
}

TEST_F(KexMemory, StringToTextCases) {
  struct Case {
    std::string bytes;
    int size;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", 10, ""},
      {"hello", 1, ""},
      {"hello", 3, "he"},
      {"hello", 6, "hello"},
      {"hello", 100, "hello"},
      {std::string("ab\0cd", 5), 10, "ab"},
  };
  for (const Case& c : cases) {
    KexValue* slot = kex_push(kex_nil());
    KexString* s = kex_new_string(static_cast<int32_t>(c.bytes.size()));
    memcpy(s->bytes, c.bytes.data(), c.bytes.size());
    *slot = kex_ref(KEX_STRING, s);
    char buffer[100];
    memset(buffer, 'x', sizeof buffer);
    kex_string_to_c(buffer, c.size, slot);
    EXPECT_EQ(std::string(buffer), c.expected) << c.bytes << " size " << c.size;
    kex_pop();
  }
}

TEST_F(KexMemory, BlockSizesInUnits) {
  KexValue nil = kex_nil();
  struct Case {
    const char* what;
    KexBlock* block;
    int32_t units;
  };
  KexString* empty = kex_new_string(0);
  KexString* five = kex_new_string(5);
  KexVector* v3 = kex_new_vector(3);
  KexDictionary* d = kex_new_dictionary(&nil);
  const std::vector<Case> cases = {
      {"empty string: header and length only", &empty->header, 6},
      {"five-byte string", &five->header, 6},
      {"vector of three", &v3->header, 6 + 12},
      {"dictionary", &d->header, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(kex_block_units(c.block), c.units) << c.what;
  KexBlock bad{};
  bad.kind = 4;
  EXPECT_FALSE(kex_protect([&] { kex_block_units(&bad); }));
}

TEST_F(KexMemory, NegativeAndOversizedCountsAreRefused) {
  for (int32_t n : {-1, -32768, 32768}) {
    EXPECT_FALSE(kex_protect([&] { kex_new_vector(n); })) << n;
    EXPECT_FALSE(kex_protect([&] { kex_new_string(n); })) << n;
  }
}

size_t heap_bytes_held() {
  size_t held = 0;
  for (KexHeapChunk* c = kex_chunks; c != nullptr; c = c->next)
    held += static_cast<size_t>(c->top - reinterpret_cast<uint8_t*>(c + 1));
  return held;
}

// Allocation takes room in an older chunk first; collects only once the
// heap has grown by as much as survived the last collection; and adds a
// chunk when a request finds no room or the free room is below the
// headroom, at least half the heap and at least the request.
TEST_F(KexMemory, AllocationReusesThenCollectsThenGrows) {
  ASSERT_EQ(chunk_count(), 1);
  EXPECT_EQ(heap_bytes_held(), static_cast<size_t>(CHUNK_MIN_UNITS * KEX_UNIT_BYTES));
  // Garbage fills the first chunk: the next request collects it, and the
  // heap, with less free room than the headroom, grows to keep it.
  while (static_cast<size_t>(kex_heap_top - kex_heap_free) > 2000) kex_new_string(1000);
  int collections = kex_collections;
  kex_new_string(3000);
  EXPECT_EQ(kex_collections, collections + 1);
  EXPECT_EQ(chunk_count(), 2);
  EXPECT_GE(heap_bytes_held() - heap_bytes_used(), KEX_MIN_HEADROOM);

  // Room in an older chunk is used before anything else.
  KexHeapChunk* newest = kex_chunks;
  // (More than a string of 1000 stays free, whatever the built-in table
  // left in the chunk, so that the last string can take all but 100.)
  while (static_cast<size_t>(kex_heap_top - kex_heap_free) > 2100) kex_new_string(1000);
  kex_new_string(static_cast<int32_t>(kex_heap_top - kex_heap_free) - 100);  // leaves under 100 bytes
  ASSERT_EQ(kex_current_chunk, newest);
  collections = kex_collections;
  KexString* s = kex_new_string(200);
  EXPECT_EQ(kex_collections, collections);
  uint8_t* p = reinterpret_cast<uint8_t*>(s);
  EXPECT_TRUE(p >= reinterpret_cast<uint8_t*>(newest->next + 1) && p < newest->next->top);
  EXPECT_EQ(chunk_count(), 2);

  // A request larger than any chunk gets a chunk of at least its size.
  KexValue* big = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(30000)));
  size_t big_bytes = (offsetof(KexVector, values) + 30000 * sizeof(KexValue) + 7) / 8 * 8;
  EXPECT_GE(static_cast<size_t>(kex_chunks->top - reinterpret_cast<uint8_t*>(kex_chunks + 1)), big_bytes);
  EXPECT_EQ(kex_as_vector(*big)->count, 30000);
  kex_pop();
}

// Live data growing to 100,000 objects: the heap grows geometrically, so
// there are a few collections in all (each one only after the heap has
// grown by as much as survived the one before) instead of one per chunk, and
// what the heap holds stays in proportion to what lives in it.
TEST_F(KexMemory, HeapGrowsInProportionToLiveData) {
  KexValue nil = kex_nil();
  KexValue* cls = kex_push(kex_ref(KEX_CLASS, kex_new_class("Node", &nil)));
  kex_as_class(*cls)->instance_count = 2;
  KexValue* list = kex_push(kex_nil());
  int collections = kex_collections;
  for (int i = 0; i < 100000; i++) {
    KexObject* o = kex_new_object(cls);
    o->slots[0] = kex_integer(i);
    o->slots[1] = *list;
    *list = kex_ref(KEX_OBJECT, o);
    if (i % 7 == 0) kex_new_string(40);  // some garbage between them
  }
  EXPECT_LE(kex_collections - collections, 16);
  kex_collect();
  size_t live = heap_bytes_used();
  EXPECT_LE(heap_bytes_held(), 4 * live + 2 * KEX_MIN_HEADROOM);
  int n = 0;
  for (KexValue v = *list; v.type == KEX_OBJECT; v = kex_as_object(v)->slots[1]) EXPECT_EQ(kex_as_object(v)->slots[0].integer, 99999 - n++);
  EXPECT_EQ(n, 100000);
  kex_pop(2);
}

// With little live data, a long run of garbage is collected in batches of
// at least the headroom, and the heap stays at its headroom.
TEST_F(KexMemory, GarbageIsCollectedInBatchesOfTheHeadroom) {
  int collections = kex_collections;
  const size_t made = 20 * 1000 * 1000;
  for (size_t bytes = 0; bytes < made; bytes += 1000) kex_new_string(990);
  int runs = kex_collections - collections;
  EXPECT_GE(runs, 1);
  EXPECT_LE(static_cast<size_t>(runs), made / KEX_MIN_HEADROOM + 1);
  EXPECT_LE(heap_bytes_held(), 3 * KEX_MIN_HEADROOM);
}

// Under a memory limit, live data that keeps growing ends with
// "Insufficient memory" after a few collections, not after one per chunk.
#if defined(__SANITIZE_ADDRESS__)
#define BUILT_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUILT_WITH_ASAN 1
#endif
#endif

#ifndef BUILT_WITH_ASAN
// What a script that keeps growing its live data left behind, run in a
// child process under a 512 MB memory limit (not under the address
// sanitizer, which reserves more address space than the limit).
struct LimitRun {
  long insufficient = 0;  // 1 when the run ended with "Insufficient memory"
  long collections = 0;   // collections during the run
  long held_mb = 0;       // megabytes the heap still holds afterwards
  long room = 0;          // 1 when 256 MB could be had afterwards
};

LimitRun run_child_at_memory_limit() {
  LimitRun result;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return result;
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(pipe_fd[0]);
    struct rlimit limit = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    // The count goes on over the whole process: only this run's count.
    const int collections_before = kex_collections;
    RunResult r = run_program(
        "main(; list, v) {\n"
        "  list = nil;\n"
        "  while (1) { v = newvector(2000); v[0] = list; list = v; }\n"
        "}\n");
    LimitRun report;
    report.insufficient = r.log.find("Error: Insufficient memory") != std::string::npos ? 1 : 0;
    report.collections = kex_collections - collections_before;
    report.held_mb = static_cast<long>(heap_bytes_held() >> 20);
    void* room = std::malloc(256u << 20);
    report.room = room != nullptr ? 1 : 0;
    std::free(room);
    ssize_t written = write(pipe_fd[1], &report, sizeof report);
    _exit(written == sizeof report ? 0 : 1);
  }
  close(pipe_fd[1]);
  ssize_t got = read(pipe_fd[0], &result, sizeof result);
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof result)) result = LimitRun{};
  return result;
}

// The run is the same for every test that looks at it: it is made once.
const LimitRun& run_at_memory_limit() {
  static const LimitRun run = run_child_at_memory_limit();
  return run;
}
#endif

TEST_F(KexMemory, InsufficientMemoryComesPromptlyAtAMemoryLimit) {
#ifdef BUILT_WITH_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  const LimitRun& run = run_at_memory_limit();
  EXPECT_EQ(run.insufficient, 1);
  // 500 MB in chunks of 40 KB would be over 10,000 collections.
  EXPECT_LE(run.collections, 40);
#endif
}

// A script abandoned for want of memory gives the memory it held back, so
// that the program can go on (load its display, say) after it.
TEST_F(KexMemory, AScriptThatRanOutOfMemoryGivesItBack) {
#ifdef BUILT_WITH_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  const LimitRun& run = run_at_memory_limit();
  EXPECT_EQ(run.insufficient, 1);
  EXPECT_LE(run.held_mb, 16) << "megabytes the heap still holds";
  EXPECT_EQ(run.room, 1) << "256 MB could not be had after the script";
#endif
}

TEST_F(KexMemory, SecondCollectionFreesAndMovesNothing) {
  KexValue* a = kex_push(kex_ref(KEX_STRING, kex_string_from_c("first")));
  for (int i = 0; i < 50; i++) kex_new_vector(10);  // garbage between live blocks
  KexValue* b = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(4)));
  kex_as_vector(*b)->values[0] = *a;
  for (int i = 0; i < 50; i++) kex_string_from_c("garbage");
  kex_collect();
  size_t used = heap_bytes_used();
  KexBlock* a_block = a->block;
  KexBlock* b_block = b->block;
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(kex_chunks + 1), kex_heap_free);
  kex_collect();
  EXPECT_EQ(heap_bytes_used(), used);
  EXPECT_EQ(a->block, a_block);
  EXPECT_EQ(b->block, b_block);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(kex_chunks + 1), kex_heap_free), image);
  EXPECT_EQ(kex_as_vector(*b)->values[0].block, a->block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(kex_as_string(*a)->bytes), 5), "first");
  kex_pop(2);
}

// Values in every kind of block follow their blocks when compaction slides
// them down.
TEST_F(KexMemory, CompactionRewritesEveryReference) {
  kex_collect();
  for (int i = 0; i < 30; i++) kex_new_string(100);  // garbage in front
  KexValue* cls_slot = kex_push(kex_nil());
  KexValue nil = kex_nil();
  *cls_slot = kex_ref(KEX_CLASS, kex_new_class("Thing", &nil));
  kex_as_class(*cls_slot)->instance_count = 2;
  KexValue* obj = kex_push(kex_ref(KEX_OBJECT, kex_new_object(cls_slot)));
  KexValue* vec = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(2)));
  KexString* s = kex_string_from_c("payload");
  kex_as_object(*obj)->slots[0] = kex_ref(KEX_STRING, s);
  kex_as_object(*obj)->slots[1] = *vec;
  kex_as_vector(*vec)->values[0] = *obj;  // a cycle
  kex_as_vector(*vec)->values[1] = kex_integer(77);
  KexEntry* e = kex_add_entry(&kex_as_class(*cls_slot)->members, "field", KIND_MEMBER);
  e->value = kex_integer(1);
  KexBlock* before = obj->block;
  kex_collect();
  EXPECT_LT(reinterpret_cast<uint8_t*>(obj->block), reinterpret_cast<uint8_t*>(before));
  KexObject* o = kex_as_object(*obj);
  EXPECT_EQ(o->class_value.block, cls_slot->block);
  EXPECT_EQ(o->header.slot_count, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(kex_as_string(o->slots[0])->bytes), 7), "payload");
  EXPECT_EQ(o->slots[1].block, vec->block);
  EXPECT_EQ(kex_as_vector(*vec)->values[0].block, obj->block);
  EXPECT_EQ(kex_as_vector(*vec)->values[1].integer, 77);
  KexEntry* found = kex_find_entry(&kex_as_class(*cls_slot)->members, "field");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value.integer, 1);
  EXPECT_EQ(kex_as_dictionary(found->dictionary)->owner.block, cls_slot->block);
  kex_pop(3);
}

// Counts the closes of the streams of test FILE blocks.
int closes = 0;
int count_close(void*) { return ++closes, 0; }
int no_getc(void*) { return -1; }
int no_putc(int, void*) { return 0; }
int no_puts(const char*, void*) { return 0; }
const KexStreamOps counting_ops = {count_close, no_getc, no_putc, no_puts};

TEST_F(KexMemory, LostStreamIsClosedOnce) {
  closes = 0;
  int handle = 0;
  KexValue* keep = kex_push(kex_ref(KEX_FILE, kex_new_file(&counting_ops, &handle)));
  kex_new_file(&counting_ops, &handle);  // unreachable at once
  kex_collect();
  EXPECT_EQ(closes, 1);
  kex_collect();
  EXPECT_EQ(closes, 1);
  *keep = kex_nil();
  kex_collect();
  EXPECT_EQ(closes, 2);
  kex_collect();
  EXPECT_EQ(closes, 2);
  kex_pop();
}

// Dead blocks of every kind in runs, lost streams among and between them,
// and live blocks between the runs: every lost stream is closed once, the
// live blocks slide down together in their order with their contents, and
// the heap holds only them afterwards.
TEST_F(KexMemory, DeadRunsAroundLostStreamsAndLiveBlocks) {
  // g: a dead string, o: a dead object, v: a dead vector, f: a lost
  // stream, L: a live vector holding its number.
  const char* layouts[] = {"ggfgLffLg", "fLf", "LgovL", "ffff", "gLgLgfL", "Lf", "oogvvfgoL"};
  KexValue nil = kex_nil();
  KexValue* cls = kex_push(kex_ref(KEX_CLASS, kex_new_class("Dead", &nil)));
  kex_as_class(*cls)->instance_count = 3;
  for (const char* layout : layouts) {
    SCOPED_TRACE(layout);
    kex_collect();
    size_t before = heap_bytes_used();
    closes = 0;
    int handle = 0, lost = 0, live = 0;
    KexValue* first = kex_sp;
    size_t live_bytes = 0;
    for (const char* c = layout; *c != 0; c++) {
      switch (*c) {
        case 'g': kex_new_string(37); break;
        case 'o': kex_new_object(cls); break;
        case 'v': kex_new_vector(5); break;
        case 'f': kex_new_file(&counting_ops, &handle), lost++; break;
        default: {
          KexVector* v = kex_new_vector(2);
          v->values[0] = kex_integer(live++);
          kex_push(kex_ref(KEX_VECTOR, v));
          live_bytes += kex_block_bytes(&v->header);
        }
      }
    }
    kex_collect();
    EXPECT_EQ(closes, lost);
    EXPECT_EQ(heap_bytes_used(), before + live_bytes);
    for (int i = 0; i < live; i++) {
      const KexValue& v = first[-1 - i];
      ASSERT_EQ(v.type, KEX_VECTOR);
      EXPECT_EQ(kex_as_vector(v)->values[0].integer, i);
      EXPECT_EQ(kex_as_vector(v)->values[1].type, KEX_NIL);
      if (i > 0) {
        const KexValue& before_it = first[-i];
        EXPECT_EQ(reinterpret_cast<uint8_t*>(v.block), reinterpret_cast<uint8_t*>(before_it.block) + kex_block_bytes(before_it.block));
      }
    }
    kex_collect();
    EXPECT_EQ(closes, lost);
    kex_sp = first;
  }
  kex_pop();
}

TEST_F(KexMemory, TypeNames) {
  const char* names[] = {"NIL", "CLASS", "KEXJECT", "VECTOR", "INTEGER", "STRING",
                         "BYTECODE", "CODE", "DICTIONARY", "VAR", "FILE"};
  for (int i = 0; i <= 10; i++) EXPECT_STREQ(kex_type_name(i), names[i]);
  EXPECT_STREQ(kex_type_name(11), "(11)");
  EXPECT_STREQ(kex_type_name(-3), "(-3)");
}

TEST_F(KexMemory, StackOverflowIsReported) {
  EXPECT_FALSE(kex_protect([&] {
    for (int i = 0; i < 1000; i++) kex_push(kex_integer(i));
  }));
  EXPECT_GE(kex_sp, kex_stack_base);
  kex_sp = kex_stack_top;
}

// A deep chain of vectors is marked without running out of native stack.
TEST_F(KexMemory, DeepStructureIsMarked) {
  KexValue* head = kex_push(kex_nil());
  for (int i = 0; i < 200000; i++) {
    KexVector* v = kex_new_vector(2);
    v->values[0] = *head;
    v->values[1] = kex_integer(i);
    *head = kex_ref(KEX_VECTOR, v);
  }
  kex_collect();
  int n = 0;
  int32_t expected = 199999;
  bool in_order = true;
  for (KexValue v = *head; v.type == KEX_VECTOR; v = kex_as_vector(v)->values[0]) {
    if (kex_as_vector(v)->values[1].integer != expected--) in_order = false;
    n++;
  }
  EXPECT_EQ(n, 200000);
  EXPECT_TRUE(in_order);
  kex_pop();
}

}  // namespace
