// The script language's world bindings: object and camera moves, script tasks, areas, messages, keys, the event loop and display refresh.
#include "shell/script_bindings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "platform/log.h"
#include "platform/script_break.h"
#include "render/screen.h"
#include "render/view.h"
#include "script/kex_builtins.h"
#include "script/kex_driver.h"
#include "script/kex_host.h"
#include "script/kex_interp.h"
#include "shell/display.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/popups.h"
#include "shell/script_input.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world_writer.h"
#include "world_files/split_tree.h"

Segment* current_segment = nullptr;
int32_t current_time = 0;

// Handle of the next script task; handles are numbers, so that a handle
// names a task only while that task is scheduled.
static int32_t next_task_handle = 1;

// The record of the script task whose run is in progress, and whether that
// task was deleted during the run: its record is then freed when the run
// has returned, not while the run still reads it.
static ScriptTaskRecord* running_record = nullptr;
static bool running_record_deleted = false;

// Frees a record and its copy of the function name.
static void free_record(ScriptTaskRecord* record) {
  free(record->function);
  free(record);
}

// Deletes a script task and frees its record, or marks the record to be
// freed when it is the one whose run is in progress.
static void delete_script_task(Task* task) {
  ScriptTaskRecord* record = static_cast<ScriptTaskRecord*>(task->data);
  delete_task(&task_list, task);
  if (record == nullptr) return;
  if (record == running_record) running_record_deleted = true;
  else free_record(record);
}

// Checks the three integer arguments of the segment and camera built-ins.
static void check_three_integers(int32_t argc) {
  kex_check_argc(argc, 3);
  kex_check_type(0, KEX_INTEGER);
  kex_check_type(1, KEX_INTEGER);
  kex_check_type(2, KEX_INTEGER);
}

// Moveto (x, y, z): places the current segment's joint. Without a current
// segment nothing is checked or changed; the arguments are popped and the
// result is NIL either way, so the call leaves the stack as every call does.
static void builtin_moveto(int32_t argc) {
  if (current_segment != nullptr) {
    check_three_integers(argc);
    set_joint_position(current_segment, kex_sp[2].integer, kex_sp[1].integer, kex_sp[0].integer);
    update_tree(current_segment);
    main_loop.redraw_requested = 1;
  }
  kex_give_result(argc, kex_nil());
}

// Move (dx, dy, dz): moves the current segment's joint.
static void builtin_move(int32_t argc) {
  if (current_segment != nullptr) {
    check_three_integers(argc);
    move_joint(current_segment, kex_sp[2].integer, kex_sp[1].integer, kex_sp[0].integer);
    update_tree(current_segment);
    main_loop.redraw_requested = 1;
  } else {
    kex_note("Error:Move(),CurrentSegment NULL pointer");
  }
  kex_give_result(argc, kex_nil());
}

// Whole degrees in angle units. The product is an exact integer; one
// beyond 32 bits keeps its low 32 bits.
static int32_t degrees_to_angle_units(int32_t degrees) {
  return static_cast<int32_t>(static_cast<uint32_t>(degrees) * 65536u);
}

// Rotate (a, b, c) in degrees: turns the current segment's joint.
static void builtin_rotate(int32_t argc) {
  if (current_segment != nullptr) {
    check_three_integers(argc);
    int32_t a = degrees_to_angle_units(kex_sp[2].integer);
    int32_t b = degrees_to_angle_units(kex_sp[1].integer);
    int32_t c = degrees_to_angle_units(kex_sp[0].integer);
    rotate_joint_angles(current_segment, a, b, c, ORDER_YXZ);
    update_tree(current_segment);
    main_loop.redraw_requested = 1;
  } else {
    kex_note("Error: Rotate(),CurrentSegment NULL pointer");
  }
  kex_give_result(argc, kex_nil());
}

static void builtin_gettime(int32_t argc) {
  kex_check_argc(argc, 0);
  kex_give_result(argc, kex_integer(current_time));
}

// True when a run of the task would find its function: a global function
// (or built-in) without a receiver, a function of the receiver's own class
// with one, as the task's run looks them up.
static bool task_function_exists(const KexValue& receiver, const char* name) {
  const KexEntry* e = receiver.type == KEX_OBJECT
                          ? kex_find_entry(&kex_as_class(kex_as_object(receiver)->class_value)->functions, name)
                          : kex_find_entry(&kex_symbols, name);
  return e != nullptr && (e->value.type == KEX_BYTECODE || e->value.type == KEX_CODE);
}

// ScheduleTask (receiver, object name, function name, period). An empty
// object name schedules a task without an object; a name that matches no
// object, or a function that the run would not find, makes no task: the
// result is 0 and the diagnostic log says why.
static void builtin_scheduletask(int32_t argc) {
  kex_check_argc(argc, 4);
  kex_check_type(2, KEX_STRING);
  kex_check_type(1, KEX_STRING);
  kex_check_type(0, KEX_INTEGER);
  char object_name[40];
  char function_name[40];
  kex_string_to_c(object_name, sizeof object_name, &kex_sp[2]);
  kex_string_to_c(function_name, sizeof function_name, &kex_sp[1]);
  int32_t period = kex_sp[0].integer;
  Segment* segment = nullptr;
  if (object_name[0] != '\0' && !find_named_segment(object_name, &segment)) {
    kex_note("ScheduleTask: no object named '%s'", object_name);
    kex_give_result(argc, kex_integer(0));
    return;
  }
  const KexValue receiver = kex_sp[3].type == KEX_OBJECT ? kex_sp[3] : kex_nil();
  if (!task_function_exists(receiver, function_name)) {
    if (receiver.type == KEX_OBJECT) kex_note("ScheduleTask: the receiver's class has no function '%s'", function_name);
    else kex_note("ScheduleTask: no function '%s'", function_name);
    kex_give_result(argc, kex_integer(0));
    return;
  }
  ScriptTaskRecord* record = static_cast<ScriptTaskRecord*>(malloc(sizeof(ScriptTaskRecord)));
  char* function = static_cast<char*>(malloc(strlen(function_name) + 1));
  if (record == nullptr || function == nullptr) {
    free(record);
    free(function);
    kex_give_result(argc, kex_integer(0));
    return;
  }
  strcpy(function, function_name);
  record->segment = segment;
  record->function = function;
  record->receiver = receiver;
  record->handle = next_task_handle++;
  if (next_task_handle <= 0) next_task_handle = 1;
  Task* task = create_task(&task_list, script_task_function, period, record);
  if (task == nullptr) {
    free_record(record);
    kex_give_result(argc, kex_integer(0));
    return;
  }
  kex_give_result(argc, kex_integer(record->handle));
}

// The scheduled script task with that handle, or null.
static Task* find_script_task(int32_t handle) {
  for (Task* t = task_list; t != nullptr; t = t->next) {
    if (t->function == script_task_function && t->data != nullptr &&
        static_cast<ScriptTaskRecord*>(t->data)->handle == handle)
      return t;
  }
  return nullptr;
}

// DeleteTask (handle): deletes the script task with that handle. A handle
// that names no scheduled script task (0, a task already deleted, any other
// number) does nothing.
static void builtin_deletetask(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t handle = kex_integer_argument(0);
  if (handle != 0) {
    Task* t = find_script_task(handle);
    if (t != nullptr) delete_script_task(t);
  }
  kex_give_result(argc, kex_nil());
}

// MoveCamera (forward, up, side) on the current View, in the direction of
// its whole-degree pan.
static void builtin_movecamera(int32_t argc) {
  check_three_integers(argc);
  int32_t forward = kex_sp[2].integer, up = kex_sp[1].integer, side = kex_sp[0].integer;
  View* v = shell_world.current_view;
  if (v != nullptr) {
    int32_t h = v->pan / 65536;
    double theta = h * 3.14159262 / 180.0;
    // Sums beyond 32 bits: the floating-point ones saturate, as every
    // conversion of a real number does here; the integer one wraps, as the
    // script's own additions do.
    if (forward != 0) {
      v->position[0] = trunc_to_int32(forward * sin(theta) + v->position[0]);
      v->position[2] = trunc_to_int32(forward * cos(theta) + v->position[2]);
      main_loop.redraw_requested = 1;
    }
    if (side != 0) {
      v->position[0] = trunc_to_int32(side * cos(theta) + v->position[0]);
      v->position[2] = trunc_to_int32(side * sin(theta) + v->position[2]);
      main_loop.redraw_requested = 1;
    }
    if (up != 0) {
      v->position[1] = static_cast<int32_t>(static_cast<uint32_t>(v->position[1]) + static_cast<uint32_t>(up));
      main_loop.redraw_requested = 1;
    }
  }
  kex_give_result(argc, kex_nil());
}

// TurnCamera (roll, pan, tilt) in degrees, added to the current View; each
// sum is taken within one turn, so that turning on and on never overflows
// or leaves the view off course.
static void builtin_turncamera(int32_t argc) {
  check_three_integers(argc);
  int32_t roll = kex_sp[2].integer, pan = kex_sp[1].integer, tilt = kex_sp[0].integer;
  View* v = shell_world.current_view;
  if (v != nullptr) {
    if (roll != 0) {
      v->roll = reduce_angle(int64_t{v->roll} + int64_t{roll} * 65536);
      main_loop.redraw_requested = 1;
    }
    if (pan != 0) {
      v->pan = reduce_angle(int64_t{v->pan} + int64_t{pan} * 65536);
      main_loop.redraw_requested = 1;
    }
    if (tilt != 0) {
      v->tilt = reduce_angle(int64_t{v->tilt} + int64_t{tilt} * 65536);
      main_loop.redraw_requested = 1;
    }
  }
  kex_give_result(argc, kex_nil());
}

// EventLoop, RefreshDisplay and PopMsg draw on the screen. Scripts also run
// before graphics mode is entered (world files are read first, and the
// talumen-kex runner never enters it); there they draw nothing. No pass of
// the main loop can run then, so EventLoop gives 0 there, and a script
// loop of the form while (EventLoop()) ends at once instead of holding
// the start-up forever.
static int (*event_loop_pass)() = nullptr;

void set_event_loop_pass(int (*pass)()) { event_loop_pass = pass; }

static void builtin_eventloop(int32_t argc) {
  kex_check_argc(argc, 0);
  int32_t result = 0;
  if (program_state.graphics_entered && event_loop_pass != nullptr) result = event_loop_pass();
  kex_give_result(argc, kex_integer(result));
}

static void builtin_refreshdisplay(int32_t argc) {
  kex_check_argc(argc, 0);
  if (program_state.graphics_entered) redraw_screen();
  kex_give_itself(argc);
}

// GetArea (): the registered name of the Area holding the viewer, else the
// built-in itself.
static void builtin_getarea(int32_t argc) {
  kex_check_argc(argc, 0);
  const char* name = nullptr;
  if (shell_world.current_view != nullptr) {
    Area* area = find_area(world_split_root, shell_world.current_view->position[0],
                           shell_world.current_view->position[1], shell_world.current_view->position[2]);
    if (area != nullptr) name = find_by_value(area_names, area);
  }
  if (name == nullptr) {
    kex_give_itself(argc);
    return;
  }
  KexString* s = kex_string_from_c(name);
  kex_give_result(argc, kex_ref(KEX_STRING, s));
}

static void builtin_popmsg(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_STRING);
  char text[133];
  kex_string_to_c(text, sizeof text, &kex_sp[0]);
  if (program_state.graphics_entered) message_box(text);
  main_loop.redraw_requested = 1;
  screen_settings.screen_overwritten = 1;
  kex_give_itself(argc);
}

static void builtin_getkey(int32_t argc) {
  kex_check_argc(argc, 0);
  kex_give_result(argc, kex_integer(read_key()));
}

// True when the file to be written lies in the current directory's tree.
static bool inside_current_directory(const char* name) {
  char target[PATH_TEXT_SIZE], here[PATH_TEXT_SIZE];
  if (!host_path_for_writing(name, target, sizeof target) || !host_absolute_path(".", here, sizeof here)) return false;
  size_t n = std::strlen(here);
  if (n == 1) return true;  // the root directory holds everything
  return std::strncmp(target, here, n) == 0 && target[n] == '/';
}

// SaveWorld (name): the whole world as a world file, as Ctrl+S writes it;
// 1 when it was written, else 0 with the reason on the error stream. Like
// files opened for writing, outside the current directory only when the
// host allows.
static void builtin_saveworld(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_STRING);
  char name[PATH_TEXT_SIZE];
  kex_string_to_c(name, sizeof name, &kex_sp[0]);
  int32_t result = 0;
  const KexPermissions& p = kex_host_permissions();
  char why[PATH_TEXT_SIZE + 80];
  if (!p.write_anywhere && !inside_current_directory(name)) {
    std::fprintf(stderr, "KEX: SaveWorld(\"%s\") refused: writing outside the current directory is not allowed%s%s\n",
                 name, p.how_to_allow ? "; " : "", p.how_to_allow ? p.how_to_allow : "");
  } else if (save_world(name, why, sizeof why)) {
    result = 1;
  } else {
    std::fprintf(stderr, "KEX: SaveWorld(\"%s\"): %s\n", name, why);
  }
  kex_give_result(argc, kex_integer(result));
}

int script_task_function(int command, void* argument, int32_t now, int32_t period) {
  if (command == TASK_START) {
    *task_data(current_task()) = argument;
    return 0;
  }
  if (command != TASK_RUN) return 0;
  Task* task = current_task();
  ScriptTaskRecord* record = static_cast<ScriptTaskRecord*>(*task_data(task));
  if (record == nullptr) return 0;
  ScriptTaskRecord* outer_record = running_record;
  bool outer_deleted = running_record_deleted;
  running_record = record;
  running_record_deleted = false;
  bool ok = kex_protect([&] {
    current_segment = record->segment;
    current_time = now;
    if (record->receiver.type != KEX_OBJECT) {
      kex_call_function(record->function);
    } else if (kex_send_by_name(kex_as_object(record->receiver), record->function)) {
      kex_run(1);
    }
  });
  // A task stopped by the break key is ended whatever its kind (an endless
  // one would otherwise take the next pass again), and the user is told.
  if (take_script_stopped()) {
    ok = false;
    message_box("Script stopped by Ctrl+Break");
    read_key();
    main_loop.redraw_requested = 1;
    screen_settings.screen_overwritten = 1;
  }
  if (!ok) {
    kex_sp = kex_fp = kex_stack_top;
    // The run may have deleted its own task (DeleteTask with its handle)
    // before it failed; only a task still scheduled is deleted, so a freed
    // one is never touched again.
    Task* scheduled = find_script_task(record->handle);
    if (scheduled != nullptr) {
      delete_task(&task_list, scheduled);
      running_record_deleted = true;
    }
    log_printf("Deleting task... %s\n", record->function);
  }
  if (running_record_deleted) free_record(record);
  running_record = outer_record;
  running_record_deleted = outer_deleted;
  return 0;
}

void script_tasks_mark_roots(void (*mark)(KexValue* value)) {
  for (Task* t = task_list; t != nullptr; t = t->next) {
    if (t->function == script_task_function && t->data != nullptr)
      mark(&static_cast<ScriptTaskRecord*>(t->data)->receiver);
  }
}

void delete_script_tasks() {
  Task* t = task_list;
  while (t != nullptr) {
    Task* next = t->next;
    if (t->function == script_task_function) delete_script_task(t);
    t = next;
  }
}

// The world natives, each by its place among the host's natives.
struct BindingRow {
  KexHostNative native;
  KexNative function;
};
static const BindingRow binding_table[] = {
    {KEX_HOST_MOVETO, builtin_moveto},
    {KEX_HOST_MOVE, builtin_move},
    {KEX_HOST_ROTATE, builtin_rotate},
    {KEX_HOST_GETTIME, builtin_gettime},
    {KEX_HOST_SCHEDULETASK, builtin_scheduletask},
    {KEX_HOST_DELETETASK, builtin_deletetask},
    {KEX_HOST_MOVECAMERA, builtin_movecamera},
    {KEX_HOST_TURNCAMERA, builtin_turncamera},
    {KEX_HOST_EVENTLOOP, builtin_eventloop},
    {KEX_HOST_REFRESHDISPLAY, builtin_refreshdisplay},
    {KEX_HOST_GETAREA, builtin_getarea},
    {KEX_HOST_POPMSG, builtin_popmsg},
    {KEX_HOST_GETKEY, builtin_getkey},
    {KEX_HOST_SAVEWORLD, builtin_saveworld},
};

void register_script_bindings() {
  for (const BindingRow& row : binding_table) kex_host_register(row.native, row.function);
  register_script_input();
  kex_host_set_root_marker(script_tasks_mark_roots);
}
