// The binding lists, bindings made and removed, the offer of a key or a
// click to them, and the warnings about functions that no script has.
#include "shell/bindings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/kex_call.h"
#include "shell/binding_calls.h"
#include "shell/tasks.h"
#include "shell/world_file_place.h"

KeyBinding* key_bindings = nullptr;
ControlBinding* control_bindings = nullptr;

// Handle of the next binding made.
static int32_t next_binding_handle = 1;

static int32_t take_binding_handle() {
  int32_t h = next_binding_handle++;
  if (next_binding_handle <= 0) next_binding_handle = 1;
  return h;
}

bool binding_function_exists(const char* name) {
  return find_named_function(name) != nullptr || kex_is_function(name);
}

// A new binding at the front of *list with its target (the built-in of
// that name, or a copy of the name for a script function), value and
// handle; the caller fills in the rest. Null without memory.
template <class Binding>
static Binding* new_binding(Binding** list, const char* function, uint16_t value) {
  Binding* b = static_cast<Binding*>(std::calloc(1, sizeof(Binding)));
  if (b == nullptr) return nullptr;
  b->function = find_named_function(function);
  if (b->function == nullptr) {
    b->script = strdup(function);
    if (b->script == nullptr) {
      std::free(b);
      return nullptr;
    }
  }
  b->value = value;
  b->handle = take_binding_handle();
  b->next = *list;
  *list = b;
  return b;
}

int32_t add_key_binding(uint16_t key, const char* function, uint16_t value) {
  KeyBinding* b = new_binding(&key_bindings, function, value);
  if (b == nullptr) return 0;
  b->key = key;
  return b->handle;
}

int32_t add_control_binding(int16_t left, int16_t top, int16_t width, int16_t height, uint16_t buttons,
                            const char* function, uint16_t value) {
  ControlBinding* b = new_binding(&control_bindings, function, value);
  if (b == nullptr) return 0;
  b->left = left;
  b->top = top;
  b->width = width;
  b->height = height;
  b->buttons = buttons;
  return b->handle;
}

// Unlinks and frees the binding of the list with the handle; true if found.
template <class Binding>
static bool remove_from(Binding** list, int32_t handle) {
  for (Binding** link = list; *link != nullptr; link = &(*link)->next) {
    if ((*link)->handle == handle) {
      Binding* b = *link;
      *link = b->next;
      std::free(b->script);
      std::free(b);
      return true;
    }
  }
  return false;
}

int remove_binding(int32_t handle) {
  if (handle == 0) return 0;
  return remove_from(&key_bindings, handle) || remove_from(&control_bindings, handle) ? 1 : 0;
}

// A binding naming a script function that no script defines (yet) lets
// what it is offered pass.
template <class Binding>
static bool binding_live(const Binding* b) {
  return b->function != nullptr || kex_is_function(b->script);
}

// Calls the binding's target. The binding may be removed by the function
// it calls: what the call needs is copied first.
template <class Binding>
static void call_binding(Binding* b, int command, const BindingEvent& event) {
  if (b->function != nullptr) {
    uint16_t value = b->value;
    b->function(command, &value, 0, 0);
    return;
  }
  const std::string function = b->script;
  call_binding_script(function.c_str(), event);
}

int dispatch_key_binding(uint16_t key) {
  for (KeyBinding* b = key_bindings; b != nullptr; b = b->next) {
    if (b->key == key && binding_live(b)) {
      call_binding(b, BINDING_KEY, BindingEvent{b->value, false, key, 0, 0, 0});
      return 1;
    }
  }
  return 0;
}

int dispatch_control_binding(int16_t x, int16_t y, uint16_t buttons) {
  for (ControlBinding* b = control_bindings; b != nullptr; b = b->next) {
    if (b->left <= x && x < b->left + b->width && b->top <= y && y < b->top + b->height &&
        (b->buttons & buttons) != 0 && binding_live(b)) {
      call_binding(b, BINDING_BUTTON, BindingEvent{b->value, true, 0, buttons, x, y});
      return 1;
    }
  }
  return 0;
}

// Binding statements whose function was unknown when they were read.
struct UnknownBindingFunction {
  std::string keyword, function, file;
  bool has_file;
  int line;
};
static std::vector<UnknownBindingFunction>& unknown_binding_functions() {
  // Never destroyed: the exit handler frees the world after static objects
  // are gone.
  static auto* list = new std::vector<UnknownBindingFunction>;
  return *list;
}

void note_binding_function(const char* keyword, const char* function) {
  if (binding_function_exists(function)) return;
  const WorldFilePlace& place = world_file_place;
  unknown_binding_functions().push_back(UnknownBindingFunction{
      keyword, function, place.file_name != nullptr ? place.file_name : "", place.file_name != nullptr, place.line});
}

void warn_unknown_binding_functions() {
  for (const UnknownBindingFunction& u : unknown_binding_functions()) {
    if (binding_function_exists(u.function.c_str())) continue;
    world_warning_at(u.has_file ? u.file.c_str() : nullptr, u.line,
                     "%s: no function named \"%s\" (neither built in nor in a script)", u.keyword.c_str(),
                     u.function.c_str());
  }
  unknown_binding_functions().clear();
}

void free_bindings() {
  unknown_binding_functions().clear();
  while (KeyBinding* k = key_bindings) {
    key_bindings = k->next;
    std::free(k->script);
    std::free(k);
  }
  while (ControlBinding* c = control_bindings) {
    control_bindings = c->next;
    std::free(c->script);
    std::free(c);
  }
}
