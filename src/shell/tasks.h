// The task scheduler: periodic callbacks run by the main loop, the named
// function table, and the built-in functions ticker, spinner, sculspin and
// clickfn.
#pragma once

#include <cstdint>

struct Object;
struct Segment;

// Commands a task or binding function is called with.
constexpr int TASK_START = 0;      // once, from create_task, with its argument
constexpr int TASK_RUN = 1;        // from run_tasks, null argument
constexpr int BINDING_KEY = 2;     // key binding, reference to its value
constexpr int BINDING_BUTTON = 3;  // control binding, reference to its value

// Called as function (command, argument, now, period).
typedef int (*TaskFunction)(int command, void* argument, int32_t now, int32_t period);

struct Task {
  TaskFunction function;  // may be null
  void* data;             // private to the function; null at creation
  int32_t period;         // ticks between runs
  uint32_t last_run;      // tick count of the last run; 0 at creation
  int32_t next_run;       // due at or after this tick count
  Task* next;
};

// The main task list, run by the main loop.
extern Task* task_list;

// Most tasks one pass of run_tasks may create (while its task functions
// run); more are refused, with a message.
constexpr int TASKS_MADE_PER_PASS_MAX = 256;

// A new task at the front of *list (data 0, last run 0, next run now); it
// becomes the current task and, with a function, is called with TASK_START
// and the argument before this returns. Null without memory, or when the
// pass in progress already made TASKS_MADE_PER_PASS_MAX tasks.
Task* create_task(Task** list, TaskFunction function, int32_t period, void* argument);
// Unlinks the task from *list if it is there and frees it in any case; a
// null task does nothing. A pass that would visit the task goes on with
// the task that followed it.
void delete_task(Task** list, Task* task);
// The task whose function is running, or else the one created last.
Task* current_task();
// The task's data slot.
void** task_data(Task* task);
// One pass over the tasks in the list when the pass starts: every task
// with a function whose next run has come (signed comparison with now)
// gets next run = now + period, is called with TASK_RUN, and its last run
// becomes now. Tasks created during the pass first run in the next pass;
// a task deleted during the pass is not visited.
void run_tasks(Task** list = &task_list);

// An entry of the named function table.
struct NamedFunction {
  const char* name;
  TaskFunction function;
};
constexpr int NAMED_FUNCTION_COUNT = 4;
extern const NamedFunction named_functions[NAMED_FUNCTION_COUNT];
// The function of that name, compared ignoring case, or null.
TaskFunction find_named_function(const char* name);

// Most colours a spinner cycles through.
constexpr int SPINNER_COLOURS_MAX = 100;

// State of a spinner task.
struct SpinnerState {
  Object* object;      // null when the name was unknown
  int16_t polygon_count;
  int16_t colour_count;
  uint16_t colours[SPINNER_COLOURS_MAX];
};

// State of a sculspin task.
struct SculspinState {
  Segment* segment;    // null when the name was unknown or has no Segment
  int32_t angles[3];   // turn per run, angle units
};

// Writes one "." to the standard output on every call.
int ticker(int command, void* argument, int32_t now, int32_t period);
// Colour cycling: start with "name;colour,colour,..." (changed in place);
// each run gives polygon i colour (now / period + i) mod colour count. With
// period 0 the pattern moves on every tick; with no colours it does nothing.
int spinner(int command, void* argument, int32_t now, int32_t period);
// Continuous rotation: start with "name;x,y,z" (degrees, changed in place);
// each run turns the Object's Segment by the angles (order code 0) and
// updates it.
int sculspin(int command, void* argument, int32_t now, int32_t period);
// Binding callback: command 3 shows "button %u", command 2 shows "key %u"
// and waits for a key; sets redraw_requested and screen_overwritten; 1.
int clickfn(int command, void* argument, int32_t now, int32_t period);
