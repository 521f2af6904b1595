// KEX built-in functions and world bindings, value printing and script tasks.
#include "script/kex_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "render/view.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "shell/keyboard.h"
#include "platform/log.h"
#include "shell/popups.h"
#include "shell/startup.h"
#include "shell/tasks.h"
#include "shell/world_reader.h"
#include "world_files/split_tree.h"

Segment* current_segment = nullptr;
int32_t current_time = 0;
ScriptArguments script_arguments = {0, nullptr};

// Handle of the next script task; handles are numbers, so that a handle
// names a task only while that task is scheduled.
static int32_t next_task_handle = 1;

void kex_check_argc(int32_t actual, int32_t expected) {
  if (actual < expected) kex_error("Too few arguments");
  if (actual > expected) kex_error("Too many arguments");
}

// Replaces the callee slot with the result and pops the arguments.
static inline void give_result(int32_t argc, KexValue result) {
  kex_sp[argc] = result;
  kex_sp += argc;
}

// Pops the arguments, leaving the callee slot (the built-in itself) as the
// result.
static inline void give_itself(int32_t argc) { kex_sp += argc; }

// The argument k places below the top as an integer (checked).
static int32_t integer_argument(int32_t k) {
  kex_check_type(k, KEX_INTEGER);
  return kex_sp[k].integer;
}

// --- printing --------------------------------------------------------------

// The stream of a FILE value that is still open, or null.
static KexFile* open_stream(const KexValue* stream) {
  if (stream->type != KEX_FILE) return nullptr;
  KexFile* f = as_file(*stream);
  return f->handle != nullptr ? f : nullptr;
}

void kex_print_value(const KexValue* stream, int quote, const KexValue* value) {
  char text[200];
  char name[51];
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->block));
  switch (value->type) {
    case KEX_NIL: snprintf(text, sizeof text, "nil"); break;
    case KEX_CLASS:
      snprintf(text, sizeof text, "#<Class-%s>", kex_string_to_c(name, sizeof name, &as_class(*value)->name));
      break;
    case KEX_KEXJECT: snprintf(text, sizeof text, "#<Object-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_VECTOR: snprintf(text, sizeof text, "#<Vector-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_INTEGER: snprintf(text, sizeof text, "%ld", static_cast<long>(value->integer)); break;
    case KEX_STRING: {
      KexFile* f = open_stream(stream);
      if (f == nullptr) return;
      const KexString* s = as_string(*value);
      if (quote) f->ops->putc('"', f->handle);
      for (int32_t i = 0; i < s->length; i++) f->ops->putc(s->bytes[i], f->handle);
      if (quote) f->ops->putc('"', f->handle);
      return;
    }
    case KEX_BYTECODE: snprintf(text, sizeof text, "#<Bytecode-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_CODE:
      snprintf(text, sizeof text, "#<Code-%lx>",
               static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->code))));
      break;
    case KEX_VAR: {
      const KexEntry* e = as_entry(*value);
      const KexValue owner = as_dictionary(e->dictionary)->owner;
      text[0] = 0;
      if (owner.type == KEX_CLASS)
        snprintf(text, sizeof text, "%s::", kex_string_to_c(name, sizeof name, &as_class(owner)->name));
      size_t used = strlen(text);
      kex_string_to_c(text + used, static_cast<int32_t>(sizeof text - used), &e->key);
      break;
    }
    case KEX_FILE: snprintf(text, sizeof text, "#<Stream-%lx>", static_cast<unsigned long>(address)); break;
    default: kex_error("Undefined type: %d", value->type);
  }
  KexFile* f = open_stream(stream);
  if (f != nullptr) f->ops->puts(text, f->handle);
}

// --- world built-ins -------------------------------------------------------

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
    redraw_requested = 1;
  }
  give_result(argc, kex_nil());
}

// Move (dx, dy, dz): moves the current segment's joint.
static void builtin_move(int32_t argc) {
  if (current_segment != nullptr) {
    check_three_integers(argc);
    move_joint(current_segment, kex_sp[2].integer, kex_sp[1].integer, kex_sp[0].integer);
    update_tree(current_segment);
    redraw_requested = 1;
  } else {
    kex_note("Error:Move(),CurrentSegment NULL pointer");
  }
  give_result(argc, kex_nil());
}

// Whole degrees in angle units. The product is an exact integer; one
// beyond 32 bits keeps its low 32 bits, as TurnCamera's angle sums do.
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
    redraw_requested = 1;
  } else {
    kex_note("Error: Rotate(),CurrentSegment NULL pointer");
  }
  give_result(argc, kex_nil());
}

static void builtin_gettime(int32_t argc) {
  kex_check_argc(argc, 0);
  give_result(argc, kex_integer(current_time));
}

// ScheduleTask (receiver, object name, function name, period).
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
  ScriptTaskRecord* record = static_cast<ScriptTaskRecord*>(malloc(sizeof(ScriptTaskRecord)));
  char* function = static_cast<char*>(malloc(strlen(function_name) + 1));
  if (record == nullptr || function == nullptr) {
    free(record);
    free(function);
    give_result(argc, kex_integer(0));
    return;
  }
  strcpy(function, function_name);
  Object* object = static_cast<Object*>(find_by_name(object_names, object_name));
  record->segment = object != nullptr ? get_object_owner(object) : nullptr;
  record->function = function;
  record->receiver = kex_sp[3].type == KEX_KEXJECT ? kex_sp[3] : kex_nil();
  record->handle = next_task_handle++;
  if (next_task_handle <= 0) next_task_handle = 1;
  Task* task = create_task(&task_list, script_task_function, period, record);
  give_result(argc, kex_integer(task != nullptr ? record->handle : 0));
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
  int32_t handle = integer_argument(0);
  if (handle != 0) {
    Task* t = find_script_task(handle);
    if (t != nullptr) delete_task(&task_list, t);
  }
  give_result(argc, kex_nil());
}

// MoveCamera (forward, up, side) on the current View, in the direction of
// its whole-degree pan.
static void builtin_movecamera(int32_t argc) {
  check_three_integers(argc);
  int32_t forward = kex_sp[2].integer, up = kex_sp[1].integer, side = kex_sp[0].integer;
  View* v = current_view;
  if (v != nullptr) {
    int32_t h = v->pan / 65536;
    double theta = h * 3.14159262 / 180.0;
    // Sums beyond 32 bits: the floating-point ones saturate, as every
    // conversion of a real number does here; the integer one wraps, as the
    // script's own additions do.
    if (forward != 0) {
      v->position[0] = trunc_to_int32(forward * sin(theta) + v->position[0]);
      v->position[2] = trunc_to_int32(forward * cos(theta) + v->position[2]);
      redraw_requested = 1;
    }
    if (side != 0) {
      v->position[0] = trunc_to_int32(side * cos(theta) + v->position[0]);
      v->position[2] = trunc_to_int32(side * sin(theta) + v->position[2]);
      redraw_requested = 1;
    }
    if (up != 0) {
      v->position[1] = static_cast<int32_t>(static_cast<uint32_t>(v->position[1]) + static_cast<uint32_t>(up));
      redraw_requested = 1;
    }
  }
  give_result(argc, kex_nil());
}

// TurnCamera (roll, pan, tilt) in degrees, added to the current View.
static void builtin_turncamera(int32_t argc) {
  check_three_integers(argc);
  int32_t roll = kex_sp[2].integer, pan = kex_sp[1].integer, tilt = kex_sp[0].integer;
  View* v = current_view;
  if (v != nullptr) {
    if (roll != 0) {
      v->roll = static_cast<int32_t>(static_cast<uint32_t>(v->roll) + static_cast<uint32_t>(roll) * 65536u);
      redraw_requested = 1;
    }
    if (pan != 0) {
      v->pan = static_cast<int32_t>(static_cast<uint32_t>(v->pan) + static_cast<uint32_t>(pan) * 65536u);
      redraw_requested = 1;
    }
    if (tilt != 0) {
      v->tilt = static_cast<int32_t>(static_cast<uint32_t>(v->tilt) + static_cast<uint32_t>(tilt) * 65536u);
      redraw_requested = 1;
    }
  }
  give_result(argc, kex_nil());
}

// EventLoop, RefreshDisplay and PopMsg draw on the screen. Scripts also run
// before graphics mode is entered (world files are read first, and the
// talumen-kex runner never enters it); there they draw nothing. No pass of
// the main loop can run then, so EventLoop gives 0 there, and a script
// loop of the form while (EventLoop()) ends at once instead of holding
// the start-up forever.
static void builtin_eventloop(int32_t argc) {
  kex_check_argc(argc, 0);
  int32_t result = 0;
  if (graphics_entered) {
    main_pass();
    result = running;
  }
  give_result(argc, kex_integer(result));
}

static void builtin_refreshdisplay(int32_t argc) {
  kex_check_argc(argc, 0);
  if (graphics_entered) redraw_screen();
  give_itself(argc);
}

// GetArea (): the registered name of the Area holding the viewer, else the
// built-in itself.
static void builtin_getarea(int32_t argc) {
  kex_check_argc(argc, 0);
  const char* name = nullptr;
  if (current_view != nullptr) {
    Area* area = find_area(world_split_root, current_view->position[0], current_view->position[1],
                           current_view->position[2]);
    if (area != nullptr) name = find_by_value(area_names, area);
  }
  if (name == nullptr) {
    give_itself(argc);
    return;
  }
  KexString* s = kex_string_from_c(name);
  give_result(argc, kex_ref(KEX_STRING, s));
}

static void builtin_popmsg(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_STRING);
  char text[133];
  kex_string_to_c(text, sizeof text, &kex_sp[0]);
  if (graphics_entered) message_box(text);
  redraw_requested = 1;
  screen_overwritten = 1;
  give_itself(argc);
}

static void builtin_getkey(int32_t argc) {
  kex_check_argc(argc, 0);
  give_result(argc, kex_integer(read_key()));
}

// --- general built-ins -----------------------------------------------------

static void builtin_typeof(int32_t argc) {
  kex_check_argc(argc, 1);
  give_result(argc, kex_integer(kex_sp[0].type));
}

static void builtin_gc(int32_t argc) {
  kex_check_argc(argc, 0);
  kex_collect();
  give_result(argc, kex_nil());
}

// newvector (n) and newstring (n): n is the low 16 bits of the integer; a
// negative count is reported ("Bad size: %d") by the constructor.
static void builtin_newvector(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(integer_argument(0));
  KexVector* v = kex_new_vector(n);
  give_result(argc, kex_ref(KEX_VECTOR, v));
}

static void builtin_newstring(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(integer_argument(0));
  KexString* s = kex_new_string(n);
  give_result(argc, kex_ref(KEX_STRING, s));
}

static void builtin_sizeof(int32_t argc) {
  kex_check_argc(argc, 1);
  if (kex_sp[0].type == KEX_VECTOR) give_result(argc, kex_integer(as_vector(kex_sp[0])->count));
  else if (kex_sp[0].type == KEX_STRING) give_result(argc, kex_integer(as_string(kex_sp[0])->length));
  else give_itself(argc);
}

// fopen (name, mode): a FILE, or NIL when the file cannot be opened.
static void builtin_fopen(int32_t argc) {
  kex_check_argc(argc, 2);
  kex_check_type(0, KEX_STRING);
  kex_check_type(1, KEX_STRING);
  char name[50];
  char mode[10];
  kex_string_to_c(name, sizeof name, &kex_sp[1]);
  kex_string_to_c(mode, sizeof mode, &kex_sp[0]);
  // Names may be written DOS-style: reading finds the file as the platform
  // resolves such names; writing creates it under the name as given.
  FILE* f = nullptr;
  if (mode[0] == 'r') {
    char path[PATH_FIELD_SIZE * 2];
    if (resolve_read_name(name, path, sizeof path)) f = fopen(path, mode);
  } else {
    f = open_for_writing(name, mode);
  }
  if (f == nullptr) {
    give_result(argc, kex_nil());
    return;
  }
  // A stream whose block cannot be made is closed again, not lost.
  KexFile* file;
  try {
    file = kex_new_file(&kex_file_ops, f);
  } catch (const KexUnwind&) {
    fclose(f);
    throw;
  }
  give_result(argc, kex_ref(KEX_FILE, file));
}

// fclose (file): closes the stream once; a stream already closed gives -1
// and is not touched again.
static void builtin_fclose(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_FILE);
  KexFile* f = as_file(kex_sp[0]);
  int result = -1;
  if (f->handle != nullptr) {
    void* handle = f->handle;
    f->handle = nullptr;
    result = f->ops->close(handle);
  }
  give_result(argc, kex_integer(result));
}

// getc (file): the next byte, or -1 at the end of the file or on a closed
// stream.
static void builtin_getc(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_FILE);
  KexFile* f = as_file(kex_sp[0]);
  int c = f->handle != nullptr ? f->ops->getc(f->handle) : -1;
  give_result(argc, kex_integer(c));
}

// putc (byte, file): writes the low byte; -1 on a closed stream.
static void builtin_putc(int32_t argc) {
  kex_check_argc(argc, 2);
  kex_check_type(0, KEX_FILE);
  kex_check_type(1, KEX_INTEGER);
  KexFile* f = as_file(kex_sp[0]);
  int result = f->handle != nullptr ? f->ops->putc(kex_sp[1].integer & 0xff, f->handle) : -1;
  give_result(argc, kex_integer(result));
}

static void builtin_print(int32_t argc) {
  for (int32_t k = argc - 1; k >= 0; k--) kex_print_value(&kex_stdout, 0, &kex_sp[k]);
  give_result(argc, kex_nil());
}

static void builtin_getarg(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(integer_argument(0));
  if (n < 0 || n >= script_arguments.count) {
    give_result(argc, kex_nil());
    return;
  }
  KexString* s = kex_string_from_c(script_arguments.texts[n]);
  give_result(argc, kex_ref(KEX_STRING, s));
}

// system (command): runs the command (at most 132 characters) through the
// command interpreter (/bin/sh -c); running the script's own command is the
// job of this built-in. Output written so far is flushed first so that it comes before
// the command's.
static void builtin_system(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_STRING);
  char command[133];
  kex_string_to_c(command, sizeof command, &kex_sp[0]);
  fflush(nullptr);
  int status = system(command);
  // The result is the command's exit code, as the command interpreter
  // reports it; -1 when it could not run or did not exit normally.
  int result = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  give_result(argc, kex_integer(result));
}

// The built-ins in their registration order.
struct BuiltinRow {
  const char* name;
  KexNative function;
};
static const BuiltinRow builtin_table[] = {
    {"Moveto", builtin_moveto},
    {"Move", builtin_move},
    {"Rotate", builtin_rotate},
    {"GetTime", builtin_gettime},
    {"ScheduleTask", builtin_scheduletask},
    {"DeleteTask", builtin_deletetask},
    {"MoveCamera", builtin_movecamera},
    {"TurnCamera", builtin_turncamera},
    {"EventLoop", builtin_eventloop},
    {"RefreshDisplay", builtin_refreshdisplay},
    {"GetArea", builtin_getarea},
    {"PopMsg", builtin_popmsg},
    {"GetKey", builtin_getkey},
    {"typeof", builtin_typeof},
    {"gc", builtin_gc},
    {"newvector", builtin_newvector},
    {"newstring", builtin_newstring},
    {"sizeof", builtin_sizeof},
    {"fopen", builtin_fopen},
    {"fclose", builtin_fclose},
    {"getc", builtin_getc},
    {"putc", builtin_putc},
    {"print", builtin_print},
    {"getarg", builtin_getarg},
    {"system", builtin_system},
};

void kex_register_builtins() {
  for (const BuiltinRow& row : builtin_table) {
    KexEntry* e = kex_add_entry(&kex_symbols, row.name, KIND_FUNCTION);
    KexValue code;
    code.type = KEX_CODE;
    code.code = row.function;
    e->value = code;
  }
}

// --- script tasks ----------------------------------------------------------

int script_task_function(int command, void* argument, int32_t now, int32_t period) {
  if (command == TASK_START) {
    *task_data(current_task()) = argument;
    return 0;
  }
  if (command != TASK_RUN) return 0;
  Task* task = current_task();
  ScriptTaskRecord* record = static_cast<ScriptTaskRecord*>(*task_data(task));
  if (record == nullptr) return 0;
  bool ok = kex_protect([&] {
    current_segment = record->segment;
    current_time = now;
    if (record->receiver.type != KEX_KEXJECT) {
      kex_call_function(record->function);
    } else if (kex_send_by_name(as_object(record->receiver), record->function)) {
      kex_run(1);
    }
  });
  if (!ok) {
    kex_sp = kex_fp = kex_stack_top;
    // The run may have deleted its own task (DeleteTask with its handle)
    // before it failed; only a task still scheduled is deleted, so a freed
    // one is never touched again.
    Task* scheduled = find_script_task(record->handle);
    if (scheduled != nullptr) delete_task(&task_list, scheduled);
    log_printf("Deleting task... %s\n", record->function);
  }
  return 0;
}

void kex_script_tasks_mark_roots(void (*mark)(KexValue* value)) {
  for (Task* t = task_list; t != nullptr; t = t->next) {
    if (t->function == script_task_function && t->data != nullptr)
      mark(&static_cast<ScriptTaskRecord*>(t->data)->receiver);
  }
}
