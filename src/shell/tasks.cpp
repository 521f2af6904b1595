// The task scheduler and the built-in functions of the named function
// table: ticker, spinner, sculspin and clickfn.
#include "shell/tasks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "devices/timer.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "render/screen.h"
#include "shell/display.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/world_file_place.h"

Task* task_list = nullptr;

// The task whose function is running, or the one created last; null
// when that task was deleted.
static Task* running_task = nullptr;

// A pass in progress: the task it visits next and the one whose function
// is running. A pass keeps its own place, so tasks created during it (at
// the front of the list) wait for the next pass, and deleting a task moves
// every pass that would visit it on to its successor. Passes nest when a
// task function runs a pass of its own.
struct TaskPass {
  Task* next;
  Task* running;  // null once deleted
  TaskPass* outer;
  int made;       // tasks created while it ran
};
static TaskPass* innermost_pass = nullptr;

// The tick count as the signed value tasks compare with.
static int32_t ticks_now() { return static_cast<int32_t>(get_ticks()); }

// Says once per pass, and on the error stream once per run, that a pass
// made as many tasks as it may.
static void report_task_limit() {
  static bool told = false;
  log_printf("Task limit: a pass made %d tasks; no more are made until the next pass\n", TASKS_MADE_PER_PASS_MAX);
  if (!told)
    std::fprintf(stderr, "Too many tasks: a pass over the tasks made %d new ones; no more are made until the next pass\n",
                 TASKS_MADE_PER_PASS_MAX);
  told = true;
}

Task* create_task(Task** list, TaskFunction function, int32_t period, void* argument) {
  // A task that makes tasks (a script scheduling itself with period 0)
  // would double the list on every pass.
  if (innermost_pass != nullptr) {
    if (innermost_pass->made == TASKS_MADE_PER_PASS_MAX) report_task_limit();
    if (innermost_pass->made >= TASKS_MADE_PER_PASS_MAX) {
      innermost_pass->made = TASKS_MADE_PER_PASS_MAX + 1;
      return nullptr;
    }
    innermost_pass->made++;
  }
  Task* t = static_cast<Task*>(std::calloc(1, sizeof(Task)));
  if (t == nullptr) return nullptr;
  int32_t now = ticks_now();
  t->function = function;
  t->data = nullptr;
  t->period = period;
  t->last_run = 0;
  t->next_run = now;
  if (list != nullptr) {
    t->next = *list;
    *list = t;
  }
  running_task = t;
  if (function != nullptr) function(TASK_START, argument, now, period);
  return t;
}

void delete_task(Task** list, Task* task) {
  if (task == nullptr) return;
  if (list != nullptr) {
    for (Task** link = list; *link != nullptr; link = &(*link)->next) {
      if (*link == task) {
        *link = task->next;
        break;
      }
    }
  }
  for (TaskPass* p = innermost_pass; p != nullptr; p = p->outer) {
    if (p->next == task) p->next = task->next;
    if (p->running == task) p->running = nullptr;
  }
  if (running_task == task) running_task = nullptr;
  std::free(task);
}

Task* current_task() { return running_task; }

void** task_data(Task* task) { return &task->data; }

void run_tasks(Task** list) {
  if (list == nullptr) return;
  int32_t now = ticks_now();
  TaskPass pass = {*list, nullptr, innermost_pass, 0};
  innermost_pass = &pass;
  while (pass.next != nullptr) {
    Task* t = pass.next;
    pass.next = t->next;
    pass.running = t;
    running_task = t;
    if (t->function != nullptr && t->next_run <= now) {
      t->next_run = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(t->period));
      t->function(TASK_RUN, nullptr, now, t->period);
      if (pass.running != nullptr) t->last_run = static_cast<uint32_t>(now);
    }
  }
  innermost_pass = pass.outer;
  running_task = nullptr;
}

const NamedFunction named_functions[NAMED_FUNCTION_COUNT] = {
    {"ticker", ticker},
    {"spinner", spinner},
    {"sculspin", sculspin},
    {"clickfn", clickfn},
};

TaskFunction find_named_function(const char* name) {
  if (name == nullptr) return nullptr;
  for (const NamedFunction& f : named_functions) {
    if (strcasecmp(f.name, name) == 0) return f.function;
  }
  return nullptr;
}

int ticker(int, void*, int32_t, int32_t) {
  std::fputc('.', stdout);
  std::fflush(stdout);
  return 0;
}

// Cuts the argument text at its first ";" and returns what follows it, or
// null when there is no ";".
static char* cut_at_semicolon(char* text) {
  char* semi = std::strchr(text, ';');
  if (semi == nullptr) return nullptr;
  *semi = '\0';
  return semi + 1;
}

// The Object registered under the name, or null; a name that matches no
// object gives a warning naming the task.
static Object* named_object(const char* task, const char* name) {
  Object* object = static_cast<Object*>(find_by_name(object_names, name));
  if (object == nullptr) world_warning("%s: no object named \"%s\"", task, name);
  return object;
}

// Number of whole periods in now (signed division); a period of 0 counts
// every tick, and the one quotient that overflows 32 bits wraps.
static int32_t periods_elapsed(int32_t now, int32_t period) {
  if (period == 0) return now;
  return static_cast<int32_t>(static_cast<int64_t>(now) / period);
}

// Non-negative remainder of k by n (n > 0), so tick counts past 2^31 still
// give colour numbers inside the list.
static int positive_mod(int64_t k, int n) {
  int64_t r = k % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

int spinner(int command, void* argument, int32_t now, int32_t period) {
  Task* t = current_task();
  if (t == nullptr) return 0;
  if (command == TASK_START) {
    SpinnerState* st = static_cast<SpinnerState*>(std::calloc(1, sizeof(SpinnerState)));
    if (st == nullptr) return 0;
    t->data = st;
    char* text = static_cast<char*>(argument);
    if (text == nullptr) return 0;
    char* colours = cut_at_semicolon(text);
    if (colours != nullptr) {
      for (char* piece = std::strtok(colours, ","); piece != nullptr && st->colour_count < SPINNER_COLOURS_MAX;
           piece = std::strtok(nullptr, ",")) {
        st->colours[st->colour_count++] = static_cast<uint16_t>(std::strtoul(piece, nullptr, 0));
      }
    }
    st->object = named_object("spinner", text);
    if (st->object != nullptr) get_rep_counts(st->object, nullptr, &st->polygon_count);
    return 0;
  }
  if (command != TASK_RUN) return 0;
  SpinnerState* st = static_cast<SpinnerState*>(t->data);
  if (st == nullptr || st->object == nullptr || st->colour_count <= 0) return 0;
  int n = st->colour_count;
  int s = positive_mod(periods_elapsed(now, period), n);
  for (int i = 0; i < st->polygon_count; i++) {
    set_polygon_colour(st->object, i, st->colours[(s + i) % n]);
  }
  main_loop.redraw_requested = 1;
  return 0;
}

int sculspin(int command, void* argument, int32_t, int32_t) {
  Task* t = current_task();
  if (t == nullptr) return 0;
  if (command == TASK_START) {
    SculspinState* st = static_cast<SculspinState*>(std::calloc(1, sizeof(SculspinState)));
    if (st == nullptr) return 0;
    t->data = st;
    char* text = static_cast<char*>(argument);
    if (text == nullptr) return 0;
    char* angles = cut_at_semicolon(text);
    if (angles != nullptr) {
      float x = 0.0f, y = 0.0f, z = 0.0f;
      std::sscanf(angles, "%f,%f,%f", &x, &y, &z);
      st->angles[0] = degrees_to_angle(x);
      st->angles[1] = degrees_to_angle(y);
      st->angles[2] = degrees_to_angle(z);
    }
    if (!find_named_segment(text, &st->segment)) {
      world_warning("sculspin: no object named \"%s\"", text);
    } else if (st->segment == nullptr) {
      world_warning("sculspin: \"%s\" is fixed in place and cannot turn", text);
    }
    return 0;
  }
  if (command != TASK_RUN) return 0;
  SculspinState* st = static_cast<SculspinState*>(t->data);
  if (st == nullptr || st->segment == nullptr) return 0;
  rotate_joint_angles(st->segment, st->angles[0], st->angles[1], st->angles[2], ORDER_YXZ);
  update_tree(st->segment);
  main_loop.redraw_requested = 1;
  return 0;
}

int clickfn(int command, void* argument, int32_t, int32_t) {
  unsigned value = argument != nullptr ? *static_cast<const uint16_t*>(argument) : 0;
  char text[32];
  if (command == BINDING_BUTTON) {
    std::snprintf(text, sizeof text, "button %u", value);
    message_box(text);
    // A click takes no key to dismiss its message: it stays up long
    // enough to be read before the next frame replaces it.
    pause_ms(600);
  } else if (command == BINDING_KEY) {
    std::snprintf(text, sizeof text, "key %u", value);
    message_box(text);
    read_key();
  }
  main_loop.redraw_requested = 1;
  screen_settings.screen_overwritten = 1;
  return 1;
}
