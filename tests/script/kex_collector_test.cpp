// Collector tests on running scripts: collections inside functions, class redefinition, task receivers and a stress run.
#include <gtest/gtest.h>

#include <string>

#include "kex_run_support.h"
#include "script/kex_builtins.h"
#include "shell/tasks.h"

using namespace kex_runtest;

namespace {

class KexCollector : public ::testing::Test {
 protected:
  void SetUp() override { fresh_start(); }
};

// Bytes of all chunks together.
size_t heap_capacity() {
  size_t bytes = 0;
  for (HeapChunk* c = kex_chunks; c != nullptr; c = c->next) bytes += static_cast<size_t>(c->top - reinterpret_cast<uint8_t*>(c + 1));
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
  EXPECT_EQ(code_register, as_vector(e->value));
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

// The receiver of a scheduled method lives only in its task record: the
// collector keeps it alive and updates the record when it moves.
TEST_F(KexCollector, TaskReceiverIsKeptAndFollowed) {
  while (task_list != nullptr) delete_task(&task_list, task_list);
  RunResult setup = run_program(
      "class Counter { n; Counter(); bump(); }\n"
      "Counter::Counter() { n = 0; return this; }\n"
      "Counter::bump() { n++; print(n, \" \"); }\n"
      "main(; i, c) {\n"
      "  for (i = 0; i < 100; i++) \"garbage before\" + i;\n"
      "  c = new Counter();\n"
      "  handle = ScheduleTask(c, \"no such object\", \"bump\", 0);\n"
      "  bogus = ScheduleTask(c, \"no such object\", \"lacking\", 0);\n"
      "}\n");
  ASSERT_TRUE(setup.ran) << setup.log;
  ASSERT_NE(task_list, nullptr);
  ScriptTaskRecord* record = nullptr;
  for (Task* t = task_list; t != nullptr; t = t->next) {
    ScriptTaskRecord* r = static_cast<ScriptTaskRecord*>(t->data);
    if (std::string(r->function) == "bump") record = r;
  }
  ASSERT_NE(record, nullptr);
  KexBlock* before = record->receiver.block;
  Capture capture;
  kex_collect();
  EXPECT_NE(record->receiver.block, before);
  run_tasks(&task_list);
  for (int i = 0; i < 100; i++) kex_string_from_c("more garbage");
  kex_collect();
  run_tasks(&task_list);
  EXPECT_EQ(capture.out.text(), "1 2 ");

  // DeleteTask of handles that name no live task deletes nothing.
  ASSERT_TRUE(compile_source("stop(h) { DeleteTask(h); }"));
  for (const char* call : {"stop(0);", "stop(12345);", "stop(-1);"}) {
    ASSERT_TRUE(compile_source(std::string("try_stop() { ") + call + " }"));
    EXPECT_TRUE(kex_call_function("try_stop")) << call;
  }
  run_tasks(&task_list);
  EXPECT_EQ(capture.out.text(), "1 2 3 ");
  ASSERT_TRUE(compile_source("stop_real() { DeleteTask(handle); DeleteTask(handle); }"));
  EXPECT_TRUE(kex_call_function("stop_real"));
  run_tasks(&task_list);
  EXPECT_EQ(capture.out.text(), "1 2 3 ");
  int remaining = 0;
  for (Task* t = task_list; t != nullptr; t = t->next) remaining++;
  EXPECT_EQ(remaining, 1);  // the task whose selector the class lacks
  while (task_list != nullptr) delete_task(&task_list, task_list);
}

// An error in a method task deletes the task; an error in a function task
// is logged and the task stays.
TEST_F(KexCollector, FailingTasks) {
  while (task_list != nullptr) delete_task(&task_list, task_list);
  RunResult setup = run_program(
      "class Bad { Bad(); fail(); } Bad::Bad() { return this; } Bad::fail() { return nil + 1; }\n"
      "broken() { return undefined_thing(); }\n"
      "main() { ScheduleTask(new Bad(), \"\", \"fail\", 0); ScheduleTask(nil, \"\", \"broken\", 0); }\n");
  ASSERT_TRUE(setup.ran) << setup.log;
  Capture capture;
  run_tasks(&task_list);
  int remaining = 0;
  for (Task* t = task_list; t != nullptr; t = t->next) {
    remaining++;
    EXPECT_STREQ(static_cast<ScriptTaskRecord*>(t->data)->function, "broken");
  }
  EXPECT_EQ(remaining, 1);
  std::string log = capture.log.text();
  EXPECT_NE(log.find("Deleting task... fail\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error: Call to non-procedure, Type NIL\n"), std::string::npos) << log;
  while (task_list != nullptr) delete_task(&task_list, task_list);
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
