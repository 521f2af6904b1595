// The script language's world bindings: their place in the built-in table, camera and segment moves, script tasks and their records, moves at the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../script/kex_run_support.h"
#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "render/view.h"
#include "script/kex_builtins.h"
#include "shell/names.h"
#include "shell/script_bindings.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world.h"

using namespace kex_runtest;

namespace {

// The script system started once with the world bindings entered.
void bindings_start() {
  static bool started = false;
  if (!started) {
    register_script_bindings();
    kex_start();
    started = true;
  }
}

class ScriptBindingsTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    register_script_bindings();
    fresh_start();
  }
};

TEST(ScriptBindings, RegisteredInTheirOrder) {
  register_script_bindings();
  fresh_start();
  std::vector<std::string> names;
  for (KexValue v = kex_as_dictionary(kex_symbols)->first; v.type != KEX_NIL; v = kex_as_entry(v)->next) {
    KexEntry* e = kex_as_entry(v);
    if (e->kind == KIND_FUNCTION && e->value.type == KEX_CODE)
      names.insert(names.begin(), std::string(reinterpret_cast<char*>(kex_as_string(e->key)->bytes),
                                              static_cast<size_t>(kex_as_string(e->key)->length)));
  }
  const std::vector<std::string> expected = {
      "Moveto", "Move",   "Rotate",    "GetTime",   "ScheduleTask", "DeleteTask", "MoveCamera",
      "TurnCamera", "EventLoop", "RefreshDisplay", "GetArea", "PopMsg", "GetKey", "typeof",
      "gc",     "newvector", "newstring", "sizeof", "fopen", "fclose", "getc", "putc", "print", "getarg", "system",
      "SaveWorld", "PollKey", "GetMouse", "GetSelected", "PickObject", "BindKey", "BindControl", "Unbind"};
  EXPECT_EQ(names, expected);
}

// The world built-ins that act on the current View, the segment registers
// and the messages written without a segment.
TEST(ScriptBindings, CameraAndSegmentBuiltins) {
  bindings_start();
  View view{};
  View* saved = shell_world.current_view;
  shell_world.current_view = &view;
  current_segment = nullptr;
  view.pan = 90 * 65536;
  main_loop.redraw_requested = 0;
  RunResult r = run_program("main() { MoveCamera(10, 0, 0); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(view.position[0], 9);
  EXPECT_EQ(view.position[2], 0);
  EXPECT_EQ(view.position[1], 0);
  EXPECT_EQ(main_loop.redraw_requested, 1);

  view = View{};
  r = run_program("main() { MoveCamera(0, 5, 20); TurnCamera(0, 90, 0); TurnCamera(1, 0, -2); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(view.position[0], 20);
  EXPECT_EQ(view.position[1], 5);
  EXPECT_EQ(view.pan, 90 * 65536);
  EXPECT_EQ(view.roll, 65536);
  EXPECT_EQ(view.tilt, -2 * 65536);
  // Turning on and on stays within one turn: 183 half turns (past 2^31
  // angle units) look as one does; 40000 degrees of roll are 40 degrees.
  view = View{};
  r = run_program("main(; i) { for (i = 0; i < 183; i++) TurnCamera(0, 180, 0); TurnCamera(32767, 0, 0); "
                  "TurnCamera(7233, 0, 0); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(view.pan, 180 * 65536);
  EXPECT_EQ(view.roll, 40 * 65536);

  r = run_program("main() { print(Move(1, 2, 3), Rotate(1, 2, 3), Moveto(1, 2, 3), GetTime() == GetTime()); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "nilnilnil1");
  EXPECT_EQ(run_log(r.log),
            "[ Error:Move(),CurrentSegment NULL pointer ]\n[ Error: Rotate(),CurrentSegment NULL pointer ]\n");

  r = run_program("main() { MoveCamera(1, 2); }");
  EXPECT_EQ(run_log(r.log), "Error: Too few arguments\n");
  r = run_program("main() { TurnCamera(1, 2, \"x\"); }");
  EXPECT_EQ(run_log(r.log), "[ PC: 000e, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n");
  shell_world.current_view = saved;
}

// A script task scheduled with the name of an Object that has a Segment
// moves that Segment through Moveto, Move and Rotate while it runs, and
// GetTime gives the run's tick count.
// An Object on a root Segment, registered in object_names under a name for
// the test's lifetime.
struct NamedMover {
  Object* object = new_object(4, 1);
  Segment* segment = new_segment(nullptr);
  NameEntry* name;
  explicit NamedMover(const char* text) {
    attach_object(segment, object);
    update_tree(segment);
    name = add_name(&object_names, text, object);
  }
  ~NamedMover() {
    object_names = name->next;
    name->next = nullptr;
    free_name_table(&name);
    remove_from_objlist(object);
    delete_segment(segment, free_object);
  }
};

TEST(ScriptBindings, TaskMovesItsSegment) {
  bindings_start();
  delete_script_tasks();
  NamedMover mover("TaskMover");
  Object* object = mover.object;
  Segment* segment = mover.segment;
  ASSERT_EQ(get_object_owner(object), segment);
  RunResult r = run_program(
      "step() { Moveto(100, 200, 300); Move(1, 2, 3); Rotate(0, 90, 0); when = GetTime(); }\n"
      "main() { ScheduleTask(nil, \"taskmover\", \"step\", 0); }\n");
  ASSERT_TRUE(r.ran) << r.log;
  main_loop.redraw_requested = 0;
  run_tasks(&task_list);
  EXPECT_EQ(current_segment, segment);
  int32_t x, y, z;
  get_world_position(segment, &x, &y, &z);
  EXPECT_EQ(x, 101);
  EXPECT_EQ(y, 202);
  EXPECT_EQ(z, 303);
  int32_t a, b, c;
  get_world_angles(segment, &a, &b, &c);
  EXPECT_EQ(b, 90 * 65536);
  EXPECT_EQ(main_loop.redraw_requested, 1);
  KexEntry* when = kex_find_entry(&kex_symbols, "when");
  ASSERT_NE(when, nullptr);
  EXPECT_EQ(when->value.type, KEX_INTEGER);
  EXPECT_EQ(when->value.integer, current_time);
  delete_script_tasks();
  current_segment = nullptr;
}

// ScheduleTask makes a task only for what exists: an object name that
// matches nothing, a function that does not exist or a selector that the
// receiver's class lacks gives 0, no task, and a note in the log saying
// why. An empty object name is a task without an object.
TEST(ScriptBindings, ScheduleTaskNeedsWhatItNames) {
  bindings_start();
  delete_script_tasks();
  NamedMover lamp("Lamp");
  ASSERT_TRUE(compile_source(
      "class K { K(); glow(); } K::K() { return this; } K::glow() { }\n"
      "glow() { }\n"));
  struct Case {
    const char* call;
    bool made;
    const char* note;  // the log's line, or ""
  };
  const Case cases[] = {
      {"ScheduleTask(nil, \"lamp\", \"glow\", 5)", true, ""},
      {"ScheduleTask(nil, \"\", \"glow\", 5)", true, ""},
      {"ScheduleTask(new K(), \"lamp\", \"glow\", 5)", true, ""},
      {"ScheduleTask(nil, \"\", \"print\", 5)", true, ""},  // a built-in is a function too
      {"ScheduleTask(nil, \"b\", \"glow\", 5)", false, "[ ScheduleTask: no object named 'b' ]\n"},
      {"ScheduleTask(nil, \"\", \"no_such_fn\", 5)", false, "[ ScheduleTask: no function 'no_such_fn' ]\n"},
      {"ScheduleTask(nil, \"lamp\", \"K\", 5)", false, "[ ScheduleTask: no function 'K' ]\n"},  // a class
      {"ScheduleTask(new K(), \"\", \"dim\", 5)", false,
       "[ ScheduleTask: the receiver's class has no function 'dim' ]\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_program(std::string("main() { result = ") + c.call + "; }\n");
    ASSERT_TRUE(r.ran) << c.call << r.log;
    KexEntry* result = kex_find_entry(&kex_symbols, "result");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->value.type, KEX_INTEGER) << c.call;
    EXPECT_EQ(result->value.integer != 0, c.made) << c.call;
    EXPECT_EQ(task_list != nullptr, c.made) << c.call;
    EXPECT_EQ(run_log(r.log), c.note) << c.call;
    delete_script_tasks();
  }
}

// The receiver of a scheduled method lives only in its task record: the
// collector keeps it alive and updates the record when it moves.
TEST_F(ScriptBindingsTasks, TaskReceiverIsKeptAndFollowed) {
  delete_script_tasks();
  RunResult setup = run_program(
      "class Counter { n; Counter(); bump(); }\n"
      "Counter::Counter() { n = 0; return this; }\n"
      "Counter::bump() { n++; print(n, \" \"); }\n"
      "main(; i, c) {\n"
      "  for (i = 0; i < 100; i++) \"garbage before\" + i;\n"
      "  c = new Counter();\n"
      "  handle = ScheduleTask(c, \"\", \"bump\", 0);\n"
      "  bogus = ScheduleTask(c, \"\", \"lacking\", 0);\n"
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
  // A selector that the receiver's class lacks made no task.
  EXPECT_EQ(task_list, nullptr);
  delete_script_tasks();
}

// Bytes of general memory in use.
size_t bytes_in_use() { return mallinfo2().uordblks; }

// A task's record and its name copy go with the task: scheduling and
// deleting many times leaves nothing behind, and so do a task that deletes
// itself while it runs and a method task whose run fails. (The sanitizer
// build with leak detection on checks the same without the byte count.)
TEST_F(ScriptBindingsTasks, DeletedAndFailedTasksLeaveNothing) {
  delete_script_tasks();
  RunResult setup = run_program(
      "class Bad { Bad(); fail(); } Bad::Bad() { return this; } Bad::fail() { return nil + 1; }\n"
      "tick() { }\n"
      "stop_self() { DeleteTask(self_handle); print(\"stopped \"); }\n"
      "cycles(; i, h) { for (i = 0; i < 2000; i++) { h = ScheduleTask(nil, \"\", \"a_rather_long_function_name\", 5); DeleteTask(h); } }\n"
      "main() { }\n");
  ASSERT_TRUE(setup.ran) << setup.log;
  ASSERT_TRUE(kex_call_function("cycles"));  // the first round makes the heap's room
  size_t before = bytes_in_use();
  ASSERT_TRUE(kex_call_function("cycles"));
  size_t after = bytes_in_use();
  EXPECT_LT(after, before + 4096) << "each cycle kept " << (after - before) / 2000 << " bytes";
  EXPECT_EQ(task_list, nullptr);

  ASSERT_TRUE(compile_source(
      "more() { self_handle = ScheduleTask(nil, \"\", \"stop_self\", 0); ScheduleTask(new Bad(), \"\", \"fail\", 0); }"));
  ASSERT_TRUE(kex_call_function("more"));
  Capture capture;
  run_tasks(&task_list);
  EXPECT_EQ(capture.out.text(), "stopped ");
  EXPECT_NE(capture.log.text().find("Deleting task... fail\n"), std::string::npos) << capture.log.text();
  EXPECT_EQ(task_list, nullptr);
}


// Script tasks act on the world's Segments, so releasing the world deletes
// them with their records; a task of another subsystem stays.
int foreign_task(int, void*, int32_t, int32_t) { return 0; }

TEST_F(ScriptBindingsTasks, ScriptTasksGoWithTheWorld) {
  delete_script_tasks();
  Task* foreign = create_task(&task_list, foreign_task, 5, nullptr);
  RunResult setup = run_program(
      "tick() { }\n"
      "main() { ScheduleTask(nil, \"\", \"tick\", 0); ScheduleTask(nil, \"\", \"tick\", 3); }\n");
  ASSERT_TRUE(setup.ran) << setup.log;
  free_world();
  ASSERT_EQ(task_list, foreign);
  EXPECT_EQ(foreign->next, nullptr);
  delete_task(&task_list, foreign);
}


// An error in a method task deletes the task; an error in a function task
// is logged and the task stays.
TEST_F(ScriptBindingsTasks, FailingTasks) {
  delete_script_tasks();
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
  delete_script_tasks();
}

TEST(ScriptBindingsLimits, CameraMovesPastTheRange) {
  bindings_start();
  struct Case {
    const char* name;
    const char* source;
    int32_t x, y, z;
  };
  // Integer literals are 16-bit; b is 2000000000.
  const Case cases[] = {
      {"up wraps", "main(;b) { b = 20000 * 20000 * 5; MoveCamera(0, b, 0); MoveCamera(0, b, 0); }", 0, -294967296, 0},
      {"up wraps back", "main(;b) { b = -20000 * 20000 * 5; MoveCamera(0, b, 0); MoveCamera(0, b, 0); }", 0,
       294967296, 0},
      // With pan 0, forward runs along Z and side along X.
      {"forward saturates",
       "main(;b) { b = 20000 * 20000 * 5; MoveCamera(b, 0, 0); MoveCamera(b, 0, 0); MoveCamera(-b, 0, 0); }", 0, 0,
       INT32_MAX - 2000000000},
      {"side saturates", "main(;b) { b = -20000 * 20000 * 5; MoveCamera(0, 0, b); MoveCamera(0, 0, b); }", INT32_MIN,
       0, 0},
  };
  View* saved = shell_world.current_view;
  for (const Case& c : cases) {
    View view{};
    shell_world.current_view = &view;
    RunResult r = run_program(c.source);
    EXPECT_TRUE(r.ran) << c.name << "\n" << r.log;
    EXPECT_EQ(view.position[0], c.x) << c.name;
    EXPECT_EQ(view.position[1], c.y) << c.name;
    EXPECT_EQ(view.position[2], c.z) << c.name;
  }
  shell_world.current_view = saved;
}

TEST(ScriptBindingsLimits, SegmentTurnOfManyDegrees) {
  bindings_start();
  build_math_tables();
  // 40000 degrees x 65536 is beyond 32 bits; its low 32 bits are -25536
  // degrees, which is 24 degrees, the same angle as 40000 - 65536. (The
  // degrees are made by a product: integer literals are 16-bit.)
  struct Case {
    int degrees;
    double expected;
  };
  Segment* saved = current_segment;
  for (Case c : {Case{40000, 24.0}, Case{-40000, -24.0}, Case{30, 30.0}}) {
    Segment* s = new_segment(nullptr);
    ASSERT_NE(s, nullptr);
    current_segment = s;
    RunResult r = run_program("main() { Rotate(0, " + std::to_string(c.degrees / 10) + " * 10, 0); }");
    EXPECT_TRUE(r.ran) << r.log;
    int32_t a, b, d;
    get_world_angles(s, &a, &b, &d);
    EXPECT_NEAR(b / 65536.0, c.expected, 0.01) << c.degrees;
    EXPECT_NEAR(a / 65536.0, 0.0, 0.01) << c.degrees;
    EXPECT_NEAR(d / 65536.0, 0.0, 0.01) << c.degrees;
    delete_segment(s, nullptr);
  }
  current_segment = saved;
}

}  // namespace
