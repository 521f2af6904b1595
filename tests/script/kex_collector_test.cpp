// Collector tests on running scripts: collections inside functions, class redefinition and a stress run.
#include <gtest/gtest.h>

#include <string>

#include "kex_run_support.h"

using namespace kex_runtest;

namespace {

class KexCollector : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
};

// Bytes of all chunks together.
size_t heap_capacity() {
  size_t bytes = 0;
  for (KexHeapChunk* c = kex_chunks; c != nullptr; c = c->next) bytes += static_cast<size_t>(c->top - reinterpret_cast<uint8_t*>(c + 1));
  return bytes;
}

// gc() called in the middle of expressions, with strings, vectors and
// objects live in temporaries, arguments and pending operands.
TEST_F(KexCollector, CollectionInsideAFunctionKeepsEverything) {
  const char* source =
      "class Box { item, next; Box(i, n); get(); rest(); }\n"
      "Box::Box(i, n) { item = i; next = n; return this; }\n"
      "Box::get() { return item; }\n"
      "Box::rest() { return next; }\n"
      "deep(n, s) { if (n == 0) { gc(); return s; } return deep(n - 1, s + (48 + n % 10)); }\n"
      "main(; s, v, b, i) {\n"
      "  s = \"text\";\n"
      "  v = newvector(3); v[0] = s + \"-in-vector\"; v[1] = 42;\n"
      "  b = new Box(\"boxed\", new Box(v, nil));\n"
      "  for (i = 0; i < 200; i++) \"garbage\" + i;\n"
      "  print(s + gc() + \"|\", (gc(), v[0]), \"|\", b->get(), \"|\", b->rest()->get()[1] + gc(), \"|\");\n"
      "  print(deep(5, \"d\"), \"|\", v[1] + 1, \"|\", s, \"\\n\");\n"
      "}\n";
  // The garbage made by compiling an older version of main lies in front of
  // the running code, so the collection moves it.
  ASSERT_TRUE(compile_source("main() { return 1; } filler() { return \"a\" + \"b\" + \"c\"; }"));
  ASSERT_TRUE(compile_source("main() { return 2; }"));
  RunResult r = run_program(source);
  ASSERT_TRUE(r.compiled) << r.console;
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "text|text-in-vector|boxed|42|d54321|43|text\n");
  EXPECT_GT(kex_collections, 3);
}

// The running function's code vector moves during a collection and the
// function goes on at the same instruction of the moved code.
TEST_F(KexCollector, RunningCodeMovesAndResumes) {
  ASSERT_TRUE(compile_source("main() { return \"old\" + \"version\"; }"));
  ASSERT_TRUE(compile_source("main(; i, t) { t = 0; gc(); for (i = 0; i < 5; i++) { t += i; gc(); } print(t); }"));
  KexEntry* e = kex_find_entry(&kex_symbols, "main");
  ASSERT_NE(e, nullptr);
  KexBlock* before = e->value.block;
  RunResult r = run_program("");  // nothing new; runs the compiled main
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "10");
  e = kex_find_entry(&kex_symbols, "main");
  EXPECT_NE(e->value.block, before);
  EXPECT_EQ(kex_code_register, kex_as_vector(e->value));
}

// Collections while calls of several functions and methods are open move
// the code of every caller; each return goes back to the same place in its
// caller's moved code.
TEST_F(KexCollector, CallersCodeMovesUnderOpenCalls) {
  ASSERT_TRUE(compile_source("h(n) { return \"old\" + \"h\"; } main() { return \"old\" + \"main\"; }"));
  ASSERT_TRUE(compile_source(
      "class Step { Step(); up(n); } Step::Step() { return this; }\n"
      "Step::up(n) { gc(); return g(n) * 10 + n; }\n"
      "g(n) { if (n == 0) { gc(); return 0; } return h(n - 1) + 1; }\n"
      "h(n; s) { s = new Step(); return s->up(n) + (gc(), 0); }\n"
      "main(; t) { t = h(3); gc(); print(t, \" \", h(1) + 1); }"));
  KexBlock* before[2] = {kex_find_entry(&kex_symbols, "main")->value.block, kex_find_entry(&kex_symbols, "h")->value.block};
  int32_t collections = kex_collections;
  RunResult r = run_program("");  // nothing new; runs the compiled main
  EXPECT_TRUE(r.ran) << r.log;
  // h(0) = 0, h(1) = (h(0) + 1) * 10 + 1 = 11, h(2) = 122, h(3) = 1233.
  EXPECT_EQ(r.output, "1233 12");
  EXPECT_NE(kex_find_entry(&kex_symbols, "main")->value.block, before[0]);
  EXPECT_NE(kex_find_entry(&kex_symbols, "h")->value.block, before[1]);
  EXPECT_EQ(kex_collections - collections, 15);
}

// Objects of a class replaced by a redefinition keep their class, their
// slots and their methods through collections that move everything.
TEST_F(KexCollector, ClassRedefinitionWithLiveObjects) {
  RunResult first = run_program(
      "class Cell { a; Cell(v); get(); }\n"
      "Cell::Cell(v) { a = v; return this; }\n"
      "Cell::get() { return a; }\n"
      "main() { kept = new Cell(\"old object\"); }\n");
  ASSERT_TRUE(first.ran) << first.log;
  RunResult second = run_program(
      "class Cell { x, y, z, w; Cell(v); sum(); }\n"
      "Cell::Cell(v) { x = v; y = v; z = v; w = v; return this; }\n"
      "Cell::sum() { return x + y + z + w; }\n"
      "main(; i, c) {\n"
      "  for (i = 0; i < 300; i++) { c = new Cell(i); \"churn\" + i; }\n"
      "  gc();\n"
      "  print(kept->get(), \"|\", c->sum(), \"|\", typeof(kept));\n"
      "  gc();\n"
      "  print(\"|\", kept->get());\n"
      "  kept->sum();\n"
      "}\n");
  EXPECT_EQ(second.output, "old object|1196|2|old object");
  EXPECT_FALSE(second.ran);
  EXPECT_EQ(run_log(second.log), "Error: No method for selector 'sum'\n");
}

// A few million allocations of strings, vectors and objects with a small
// live set run in a heap that stays small.
TEST_F(KexCollector, StressRunsInABoundedHeap) {
  RunResult r = run_program(
      "class Node { value, next; Node(v, n); get(); }\n"
      "Node::Node(v, n) { value = v; next = n; return this; }\n"
      "Node::get() { return value; }\n"
      "main(; i, j, ring, s, v, list, total) {\n"
      "  ring = newvector(64); total = 0;\n"
      "  for (i = 0; i < 2500; i++) {\n"
      "    list = nil;\n"
      "    for (j = 0; j < 400; j++) {\n"
      "      s = \"s\" + j;\n"
      "      v = newvector(j & 15); \n"
      "      list = new Node(s, j & 7 ? list : nil);\n"
      "      ring[j & 63] = v;\n"
      "    }\n"
      "    total += sizeof(list->get());\n"
      "  }\n"
      "  print(total, \" \", sizeof(ring[5]));\n"
      "}\n");
  ASSERT_TRUE(r.compiled) << r.console;
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "5000 5");
  EXPECT_LT(heap_capacity(), 200000u);
}

}  // namespace
