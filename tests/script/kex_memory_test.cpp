// Script memory tests: dictionaries, strings, block sizes, chunk allocation order and the collector on a bare heap.
#include <gtest/gtest.h>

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

// Allocation takes room in an older chunk first, then collects, and only
// then adds a chunk of 10000 units or of the request if that is larger.
TEST_F(KexMemory, AllocationReusesThenCollectsThenGrows) {
  ASSERT_EQ(chunk_count(), 1);
  // Fill the first chunk with garbage so that a collection can free it.
  while (static_cast<size_t>(kex_heap_top - kex_heap_free) > 2000) kex_new_string(1000);
  int collections = kex_collections;
  kex_new_string(3000);  // does not fit: the garbage is collected
  EXPECT_EQ(kex_collections, collections + 1);
  EXPECT_EQ(chunk_count(), 1);

  // Live data that fills the chunk forces a new one of the minimum size.
  kex_collect();
  KexValue* keep = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(60)));
  for (int i = 0; i < 60 && static_cast<size_t>(kex_heap_top - kex_heap_free) > 2000; i++) {
    KexString* s = kex_new_string(800);
    kex_as_vector(*keep)->values[i] = kex_ref(KEX_STRING, s);
  }
  ASSERT_EQ(chunk_count(), 1);
  collections = kex_collections;
  kex_new_string(3000);
  EXPECT_EQ(kex_collections, collections + 1);
  ASSERT_EQ(chunk_count(), 2);
  EXPECT_EQ(kex_chunks->top - reinterpret_cast<uint8_t*>(kex_chunks + 1), CHUNK_MIN_UNITS * KEX_UNIT_BYTES);
  KexHeapChunk* second = kex_chunks;

  // A request larger than the minimum gets a chunk of exactly its size.
  KexValue* big = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(2000)));
  *big = kex_ref(KEX_VECTOR, kex_new_vector(3000));
  KexHeapChunk* third = kex_chunks;
  ASSERT_NE(third, second);
  EXPECT_EQ(static_cast<size_t>(third->top - reinterpret_cast<uint8_t*>(third + 1)),
            (offsetof(KexVector, values) + 3000 * sizeof(KexValue) + 7) / 8 * 8);

  // The older chunk with room is used before anything else.
  collections = kex_collections;
  KexString* s = kex_new_string(10);
  EXPECT_EQ(kex_collections, collections);
  uint8_t* p = reinterpret_cast<uint8_t*>(s);
  bool in_older = false;
  for (KexHeapChunk* c = third->next; c != nullptr; c = c->next)
    if (p >= reinterpret_cast<uint8_t*>(c + 1) && p < c->top) in_older = true;
  EXPECT_TRUE(in_older);
  EXPECT_EQ(kex_as_vector(*keep)->count, 60);
  EXPECT_EQ(kex_as_string(kex_as_vector(*keep)->values[0])->length, 800);
  kex_pop(2);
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
  KexValue* obj = kex_push(kex_ref(KEX_KEXJECT, kex_new_object(cls_slot)));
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
  EXPECT_EQ(o->slot_count, 2);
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
