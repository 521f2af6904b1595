// Tasks: the run pass and its stepping rule, tasks created and deleted
// during a pass, the named function table and the built-in functions.
#include "render/screen.h"
#include "shell/names.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/timer.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"

namespace {

constexpr int32_t DEG = 65536;

// One call of a recording function: which task (by its data), command,
// now and period.
struct Call {
  std::string who;
  int command;
  int32_t now;
  int32_t period;
};
std::vector<Call> calls;

// Records the call under the name kept in the task's data slot (the start
// argument names it).
int recorder(int command, void* argument, int32_t now, int32_t period) {
  Task* t = current_task();
  if (command == TASK_START) *task_data(t) = argument;
  calls.push_back({static_cast<const char*>(t->data), command, now, period});
  return 0;
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_math_tables();
    calls.clear();
    set_ticks(0);
    main_loop.redraw_requested = 0;
    screen_settings.screen_overwritten = 0;
    set_move_hook(nullptr);
  }
  void TearDown() override {
    clear_tasks();
    for (Segment* s : segments) delete_segment(s, nullptr);
    for (Object* o : objects) free_object(o);
    set_ticks(0);
  }
  // Deletes every task of the list, freeing the states of spinners and
  // sculspins, which their tasks never free.
  void clear_tasks() {
    while (list != nullptr) {
      if (list->function == spinner || list->function == sculspin) std::free(list->data);
      delete_task(&list, list);
    }
  }
  Task* task(const char* name, int32_t period, TaskFunction f = recorder) {
    return create_task(&list, f, period, const_cast<char*>(name));
  }
  void pass_at(uint32_t now) {
    set_ticks(now);
    run_tasks(&list);
  }
  std::vector<std::string> runs() {
    std::vector<std::string> names;
    for (const Call& c : calls)
      if (c.command == TASK_RUN) names.push_back(c.who);
    return names;
  }
  // An Object of n polygons of colour 0, registered under the name.
  Object* polygons(const char* name, int n) {
    Object* o = new_object(1, n);
    add_vertex(o, 0, 0, 0);
    for (int i = 0; i < n; i++) add_polygon(o, 0, 1);
    objects.push_back(o);
    add_name(&object_names, name, o);
    return o;
  }
  std::vector<uint16_t> colours(const Object* o) {
    std::vector<uint16_t> c;
    for (int i = 0; i < o->current->npolys; i++) c.push_back(o->current->polys[i].colour);
    return c;
  }

  Task* list = nullptr;
  std::vector<Object*> objects;
  std::vector<Segment*> segments;
};

TEST_F(TaskTest, CreateStartsTheTaskAtOnceAndPutsItFirst) {
  set_ticks(500);
  Task* a = task("a", 10);
  Task* b = task("b", 20);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(b, list);
  EXPECT_EQ(a, b->next);
  EXPECT_EQ(b, current_task());
  EXPECT_EQ(500, a->next_run);
  EXPECT_EQ(0u, a->last_run);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(TASK_START, calls[0].command);
  EXPECT_EQ(500, calls[0].now);
  EXPECT_EQ(10, calls[0].period);
  Task* silent = create_task(&list, nullptr, 5, nullptr);
  EXPECT_EQ(silent, list);
  EXPECT_EQ(2u, calls.size());
}

TEST_F(TaskTest, PassRunsDueTasksAndSetsTheirNextRun) {
  set_ticks(100);
  Task* t = task("t", 10);
  struct Step {
    uint32_t now;
    bool runs;
    int32_t next_run;
  };
  const Step steps[] = {
      {100, true, 110},  // due at once: next run was the creation time
      {105, false, 110},
      {110, true, 120},
      {125, true, 135},  // late: the period counts from this run
      {134, false, 135},
  };
  for (const Step& s : steps) {
    size_t before = calls.size();
    pass_at(s.now);
    EXPECT_EQ(s.runs ? before + 1 : before, calls.size()) << s.now;
    EXPECT_EQ(s.next_run, t->next_run) << s.now;
    if (s.runs) {
      EXPECT_EQ(TASK_RUN, calls.back().command);
      EXPECT_EQ(static_cast<int32_t>(s.now), calls.back().now);
      EXPECT_EQ(s.now, t->last_run);
    }
  }
}

TEST_F(TaskTest, DueTimesCompareSigned) {
  struct Case {
    uint32_t created;
    int32_t period;
    uint32_t pass;
    bool runs;
  };
  const Case cases[] = {
      {0, 0, 0, true},  // period 0: due in every pass
      {0x7FFFFFF0u, 0x20, 0x7FFFFFF5u, true},  // next run wrapped negative
      {0x7FFFFFF0u, 5, 0x80000000u, false},    // a now past 2^31 is negative
  };
  for (const Case& c : cases) {
    clear_tasks();
    calls.clear();
    set_ticks(c.created);
    Task* t = task("t", c.period);
    pass_at(c.created);  // the first run
    EXPECT_EQ(2u, calls.size());
    pass_at(c.pass);
    EXPECT_EQ(c.runs ? 3u : 2u, calls.size()) << c.created << " " << c.period;
    (void)t;
  }
  clear_tasks();
  calls.clear();
  task("zero", 0);
  for (int i = 0; i < 3; i++) pass_at(7);
  EXPECT_EQ(3u, runs().size());
}

// Creates the task "new" on its first run.
Task** shared_list = nullptr;
int creator(int command, void* argument, int32_t now, int32_t period) {
  recorder(command, argument, now, period);
  static int created = 0;
  if (command == TASK_START) created = 0;
  if (command == TASK_RUN && !created) {
    created = 1;
    create_task(shared_list, recorder, 10, const_cast<char*>("new"));
  }
  return 0;
}

TEST_F(TaskTest, TaskCreatedDuringAPassFirstRunsInTheNextPass) {
  shared_list = &list;
  struct Case {
    bool creator_first;
    std::vector<std::string> first_pass;
  };
  // With the creator first, the pass comes back to it (already run, not due
  // again) and goes on; with it second, the pass goes back to the first
  // task, which is not due again either.
  const Case cases[] = {
      {true, {"maker", "other"}},
      {false, {"other", "maker"}},
  };
  for (const Case& c : cases) {
    clear_tasks();
    calls.clear();
    set_ticks(0);
    if (c.creator_first) {
      task("other", 10);
      task("maker", 10, creator);
    } else {
      task("maker", 10, creator);
      task("other", 10);
    }
    pass_at(0);
    EXPECT_EQ(c.first_pass, runs());
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("new", static_cast<const char*>(list->data));
    calls.clear();
    pass_at(10);
    std::vector<std::string> second = {"new"};
    second.insert(second.end(), c.first_pass.begin(), c.first_pass.end());
    EXPECT_EQ(second, runs());
  }
}

// Schedules a new period-0 task on every run, up to a bound that only a
// pass coming back to its creator again and again can reach.
int scheduler_calls = 0;
int chain_scheduler(int command, void* argument, int32_t now, int32_t period) {
  recorder(command, argument, now, period);
  if (command == TASK_RUN && ++scheduler_calls < 50)
    create_task(shared_list, recorder, 0, const_cast<char*>("scheduled"));
  return 0;
}

// A period-0 task is due in every pass; when its run schedules another
// task, the pass neither restarts from the new head of the list (which
// would run the creator again and again, without end) nor skips the tasks
// after it.
TEST_F(TaskTest, PeriodZeroTaskSchedulingAnotherRunsOncePerPass) {
  shared_list = &list;
  scheduler_calls = 0;
  task("after", 0);
  task("creator", 0, chain_scheduler);
  task("before", 0);
  pass_at(5);
  EXPECT_EQ((std::vector<std::string>{"before", "creator", "after"}), runs());
  calls.clear();
  pass_at(5);
  EXPECT_EQ((std::vector<std::string>{"scheduled", "before", "creator", "after"}), runs());
  EXPECT_EQ(2, scheduler_calls);
}

// Makes another task like itself on every run: the script's
// f(;){ScheduleTask(nil,"c","f",0);} as a task function.
int self_copier(int command, void*, int32_t, int32_t) {
  if (command == TASK_RUN) create_task(shared_list, self_copier, 0, nullptr);
  return 0;
}

int list_length(const Task* t) {
  int n = 0;
  for (; t != nullptr; t = t->next) n++;
  return n;
}

// Tasks that copy themselves double the list on every pass until a pass
// makes TASKS_MADE_PER_PASS_MAX of them; from then on each pass makes that
// many and no more, says so once on the error stream, and the tasks made
// before keep running.
TEST_F(TaskTest, APassMakesABoundedNumberOfTasks) {
  shared_list = &list;
  task("first", 0, self_copier);
  testing::internal::CaptureStderr();
  int expected = 1;
  for (int pass = 1; pass <= 12; pass++) {
    pass_at(static_cast<uint32_t>(pass));
    expected += std::min(expected, TASKS_MADE_PER_PASS_MAX);
    EXPECT_EQ(list_length(list), expected) << "after pass " << pass;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Too many tasks: a pass over the tasks made 256 new ones; no more are made until the next pass\n");
  // Outside a pass there is no such limit.
  for (int i = 0; i < TASKS_MADE_PER_PASS_MAX + 10; i++) EXPECT_NE(task("more", 5), nullptr);
}

// Deletes its own task, and with the data name "both" also the next one.
int self_deleter(int command, void* argument, int32_t now, int32_t period) {
  recorder(command, argument, now, period);
  if (command != TASK_RUN) return 0;
  Task* me = current_task();
  Task* next = me->next;
  bool both = std::strcmp(static_cast<const char*>(me->data), "both") == 0;
  delete_task(shared_list, me);
  if (both) delete_task(shared_list, next);
  return 0;
}

TEST_F(TaskTest, TaskDeletingItselfLetsThePassGoOn) {
  shared_list = &list;
  task("d", 10);
  task("c", 10);
  task("self", 10, self_deleter);
  task("a", 10);
  pass_at(0);
  EXPECT_EQ((std::vector<std::string>{"a", "self", "c", "d"}), runs());
  calls.clear();
  pass_at(10);
  EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), runs());

  clear_tasks();
  calls.clear();
  set_ticks(0);
  task("d", 10);
  task("c", 10);
  task("both", 10, self_deleter);
  task("a", 10);
  pass_at(0);
  EXPECT_EQ((std::vector<std::string>{"a", "both", "d"}), runs());
}

TEST_F(TaskTest, DeleteTaskOutsideTheListStillFreesIt) {
  Task* kept = task("kept", 10);
  Task* other = nullptr;
  Task* stray = create_task(&other, recorder, 10, const_cast<char*>("stray"));
  delete_task(&list, stray);  // not in this list: freed, list unchanged
  EXPECT_EQ(kept, list);
  EXPECT_EQ(nullptr, kept->next);
  delete_task(&list, nullptr);
  EXPECT_EQ(kept, list);
}

TEST_F(TaskTest, NamedFunctionsAreFoundIgnoringCase) {
  struct Case {
    const char* name;
    TaskFunction f;
  };
  const Case cases[] = {
      {"ticker", ticker}, {"SPINNER", spinner}, {"SculSpin", sculspin},
      {"clickFN", clickfn}, {"tick", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f, find_named_function(c.name)) << c.name;
  EXPECT_EQ(nullptr, find_named_function(nullptr));
}

TEST_F(TaskTest, TickerWritesOneDotPerCall) {
  testing::internal::CaptureStdout();
  task("x", 5, ticker);
  pass_at(0);
  pass_at(1);
  pass_at(5);
  EXPECT_EQ("...", testing::internal::GetCapturedStdout());
}

TEST_F(TaskTest, SpinnerShiftsThePatternOnePolygonPerPeriod) {
  Object* wheel = polygons("wheel", 5);
  char argument[] = "wheel;1,2,3";
  set_ticks(0);
  create_task(&list, spinner, 10, argument);
  EXPECT_STREQ("wheel", argument);  // cut in place
  struct Step {
    uint32_t now;
    std::vector<uint16_t> expected;
  };
  const Step steps[] = {
      {0, {1, 2, 3, 1, 2}},    // k = 0
      {10, {2, 3, 1, 2, 3}},   // k = 1
      {25, {3, 1, 2, 3, 1}},   // k = 2, whatever the runs between
      {60, {1, 2, 3, 1, 2}},   // k = 6
  };
  for (const Step& s : steps) {
    main_loop.redraw_requested = 0;
    pass_at(s.now);
    EXPECT_EQ(s.expected, colours(wheel)) << s.now;
    EXPECT_EQ(1, main_loop.redraw_requested);
  }
}

TEST_F(TaskTest, SpinnerArgumentsAndEdgeCases) {
  struct Case {
    const char* argument;
    int32_t period;
    uint32_t now;
    std::vector<uint16_t> expected;
    int redraw;
  };
  const Case cases[] = {
      {"hub;0x10,010,7", 1, 0, {16, 8, 7, 16}, 1},  // hexadecimal and octal
      {"hub;5,,6", 1, 1, {6, 5, 6, 5}, 1},          // empty pieces are skipped
      {"hub;4,5", 0, 3, {5, 4, 5, 4}, 1},           // period 0: a step per tick
      {"hub;4,5,6", 1, 0x80000001u, {6, 4, 5, 6}, 1},  // negative tick count
      {"hub;", 10, 0, {9, 9, 9, 9}, 0},             // no colours: nothing
      {"hub", 10, 0, {9, 9, 9, 9}, 0},
      {"nobody;1,2", 10, 0, {9, 9, 9, 9}, 0},       // unknown name: nothing
  };
  Object* hub = polygons("hub", 4);
  for (const Case& c : cases) {
    clear_tasks();
    for (int i = 0; i < 4; i++) set_polygon_colour(hub, i, 9);
    char argument[64];
    std::strcpy(argument, c.argument);
    set_ticks(c.now);
    Task* t = create_task(&list, spinner, c.period, argument);
    ASSERT_NE(nullptr, t);
    main_loop.redraw_requested = 0;
    pass_at(c.now);
    EXPECT_EQ(c.expected, colours(hub)) << c.argument;
    EXPECT_EQ(c.redraw, main_loop.redraw_requested) << c.argument;
  }
}

TEST_F(TaskTest, SculspinTurnsItsSegmentEveryRun) {
  Object* top = polygons("top", 1);
  Segment* s = new_segment(nullptr);
  segments.push_back(s);
  attach_object(s, top);
  set_object_owner(top, s);
  set_joint_position(s, 10, 20, 30);
  update_tree(s);
  char argument[] = "top;0,5,0";
  Task* t = create_task(&list, sculspin, 3, argument);
  ASSERT_NE(nullptr, t);
  const SculspinState* st = static_cast<const SculspinState*>(t->data);
  EXPECT_EQ(s, st->segment);
  EXPECT_EQ(5 * DEG, st->angles[1]);
  for (int run = 1; run <= 18; run++) {
    main_loop.redraw_requested = 0;
    pass_at(static_cast<uint32_t>(run * 3));
    EXPECT_EQ(1, main_loop.redraw_requested);
    if (run == 1 || run == 2 || run == 18) {
      Matrix expected;
      rotation_matrix(&expected, 0, run * 5 * DEG, 0, 0, 0, 0, ORDER_YXZ);
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
          // Each turn shrinks the rotation by a few parts in 10^6 until the
          // countdown renormalises it.
          EXPECT_NEAR(expected.r[i][j], joint_matrix(s)->r[i][j], FRACT_ONE / 5000) << run;
          EXPECT_EQ(joint_matrix(s)->r[i][j], world_matrix(s)->r[i][j]);  // updated
        }
      EXPECT_EQ(10, world_matrix(s)->t[0]);
    }
  }
  clear_tasks();

  char unknown[] = "nothing;0,5,0";
  t = create_task(&list, sculspin, 3, unknown);
  EXPECT_EQ(nullptr, static_cast<const SculspinState*>(t->data)->segment);
  main_loop.redraw_requested = 0;
  pass_at(1000);
  EXPECT_EQ(0, main_loop.redraw_requested);
}

TEST_F(TaskTest, ClickfnWithOtherCommandsShowsNothingButRequestsRedraw) {
  uint16_t value = 7;
  EXPECT_EQ(1, clickfn(TASK_RUN, &value, 0, 0));
  EXPECT_EQ(1, main_loop.redraw_requested);
  EXPECT_EQ(1, screen_settings.screen_overwritten);
}

}  // namespace
