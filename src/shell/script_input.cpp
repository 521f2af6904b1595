// Script built-ins for input that does not stop the world, and for bindings
// made and removed at run time.
#include "shell/script_input.h"

#include <vector>

#include "devices/pointer.h"
#include "geometry/object.h"
#include "script/kex_builtins.h"
#include "script/kex_driver.h"
#include "script/kex_host.h"
#include "script/kex_interp.h"
#include "shell/bindings.h"
#include "shell/manipulation.h"
#include "shell/names.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"

// Keys read by the main loop that no script has asked for yet, oldest first.
static uint16_t key_queue[SCRIPT_KEY_QUEUE];
static int key_count = 0;

void note_key_for_scripts(uint16_t key) {
  if (key_count == SCRIPT_KEY_QUEUE) {
    for (int i = 1; i < SCRIPT_KEY_QUEUE; i++) key_queue[i - 1] = key_queue[i];
    key_count--;
  }
  key_queue[key_count++] = key;
}

// PollKey (): the oldest key the world read that the scripts have not had,
// or 0; never waits.
static void builtin_pollkey(int32_t argc) {
  kex_check_argc(argc, 0);
  int32_t key = 0;
  if (key_count > 0) {
    key = key_queue[0];
    for (int i = 1; i < key_count; i++) key_queue[i - 1] = key_queue[i];
    key_count--;
  }
  kex_give_result(argc, kex_integer(key));
}

// A VECTOR of the integers, as the call's result.
static void give_integers(int32_t argc, const std::vector<int32_t>& values) {
  KexVector* v = kex_new_vector(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); i++) v->values[i] = kex_integer(values[i]);
  kex_give_result(argc, kex_ref(KEX_VECTOR, v));
}

// GetMouse (): a vector of the mouse's screen point (x, y, in 320 x 200
// units) and its buttons (bit 0 left, bit 1 right) as the main loop last
// read them; nil without a mouse.
static void builtin_getmouse(int32_t argc) {
  kex_check_argc(argc, 0);
  if (mouse_pointer == nullptr) {
    kex_give_result(argc, kex_nil());
    return;
  }
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;
  pointer_last_2d(mouse_pointer, &x, &y, &buttons);
  give_integers(argc, {x, y, buttons});
}

// The name under which an Object is registered ("" for none), as a value.
static KexValue object_name_value(const Object* object) {
  const char* name = find_by_value(object_names, object);
  return kex_ref(KEX_STRING, kex_string_from_c(name != nullptr ? name : ""));
}

static std::vector<Object*>* selection = nullptr;
static void collect_selected(Object* o) { selection->push_back(o); }

// GetSelected (): a vector of the names of the selected objects ("" for an
// object without a name), empty when none is selected.
static void builtin_getselected(int32_t argc) {
  kex_check_argc(argc, 0);
  std::vector<Object*> selected;
  selection = &selected;
  for_each_selected(collect_selected);
  selection = nullptr;
  // The vector waits on the stack while its names are made: a collection
  // they start may move it.
  KexValue* slot = kex_push(kex_ref(KEX_VECTOR, kex_new_vector(static_cast<int32_t>(selected.size()))));
  for (size_t i = 0; i < selected.size(); i++) {
    KexValue name = object_name_value(selected[i]);
    kex_as_vector(*slot)->values[i] = name;
  }
  KexValue result = *slot;
  kex_pop();
  kex_give_result(argc, result);
}

// PickObject (x, y): the name of the object drawn frontmost at the screen
// point (x, y, in 320 x 200 units; "" for an object without a name), or
// nil when none is there. It draws a frame in pick mode; before the window
// is open nothing is drawn and the result is nil.
static void builtin_pickobject(int32_t argc) {
  kex_check_argc(argc, 2);
  int32_t x = kex_integer_argument(1), y = kex_integer_argument(0);
  Object* object = nullptr;
  if (program_state.graphics_entered && x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX) {
    int polygon = 0, vertex = 0;
    object = pick_polygon(&polygon, &vertex, static_cast<int16_t>(x), static_cast<int16_t>(y));
  }
  kex_give_result(argc, object != nullptr ? object_name_value(object) : kex_nil());
}

// The function name argument k places below the top (checked).
static void function_name_at(int32_t k, char* name, int32_t size) {
  kex_check_type(k, KEX_STRING);
  kex_string_to_c(name, size, &kex_sp[k]);
}

// Gives the handle of a binding just made, or 0 with a note when its
// function does not exist.
static bool binding_function_known(int32_t argc, const char* builtin, const char* function) {
  if (binding_function_exists(function)) return true;
  kex_note("%s: no function '%s'", builtin, function);
  kex_give_result(argc, kex_integer(0));
  return false;
}

// BindKey (key, function, value): a key binding at the front, calling the
// built-in or script function with the value (and the key). The binding's
// handle, or 0 when the function does not exist.
static void builtin_bindkey(int32_t argc) {
  kex_check_argc(argc, 3);
  int32_t key = kex_integer_argument(2);
  char function[40];
  function_name_at(1, function, sizeof function);
  int32_t value = kex_integer_argument(0);
  if (!binding_function_known(argc, "BindKey", function)) return;
  int32_t handle = add_key_binding(static_cast<uint16_t>(key), function, static_cast<uint16_t>(value));
  kex_give_result(argc, kex_integer(handle));
}

// BindControl (x, y, width, height, buttons, function, value): a control
// binding at the front, in 320 x 200 units; its handle, or 0.
static void builtin_bindcontrol(int32_t argc) {
  kex_check_argc(argc, 7);
  int32_t left = kex_integer_argument(6), top = kex_integer_argument(5), width = kex_integer_argument(4), height = kex_integer_argument(3);
  int32_t buttons = kex_integer_argument(2);
  char function[40];
  function_name_at(1, function, sizeof function);
  int32_t value = kex_integer_argument(0);
  if (!binding_function_known(argc, "BindControl", function)) return;
  int32_t handle = add_control_binding(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                       static_cast<int16_t>(width), static_cast<int16_t>(height),
                                       static_cast<uint16_t>(buttons), function, static_cast<uint16_t>(value));
  kex_give_result(argc, kex_integer(handle));
}

// Unbind (handle): removes the binding BindKey or BindControl made (or any
// binding with that handle): 1, or 0 when there is none.
static void builtin_unbind(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_give_result(argc, kex_integer(remove_binding(kex_integer_argument(0))));
}

void register_script_input() {
  kex_host_register(KEX_HOST_POLLKEY, builtin_pollkey);
  kex_host_register(KEX_HOST_GETMOUSE, builtin_getmouse);
  kex_host_register(KEX_HOST_GETSELECTED, builtin_getselected);
  kex_host_register(KEX_HOST_PICKOBJECT, builtin_pickobject);
  kex_host_register(KEX_HOST_BINDKEY, builtin_bindkey);
  kex_host_register(KEX_HOST_BINDCONTROL, builtin_bindcontrol);
  kex_host_register(KEX_HOST_UNBIND, builtin_unbind);
}
