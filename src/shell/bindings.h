// Key and control bindings of the world files and scripts: a key, or a
// click in a screen box, that calls a function instead of its command.
#pragma once

#include <cstdint>

#include "shell/tasks.h"

// A binding calls a built-in of the named function table, with 2 (key) or
// 3 (button) and &value, or else a function of the compiled scripts by its
// name (see call_binding_script).
struct KeyBinding {
  uint16_t key;
  TaskFunction function;  // the built-in, or null
  char* script;           // without a built-in: the script function's name (owned)
  uint16_t value;
  int32_t handle;         // names the binding for remove_binding (never 0)
  KeyBinding* next;
};

struct ControlBinding {
  int16_t left, top, width, height;  // screen pixels
  uint16_t buttons;                  // button mask
  TaskFunction function;  // the built-in, or null
  char* script;           // without a built-in: the script function's name (owned)
  uint16_t value;
  int32_t handle;         // names the binding for remove_binding (never 0)
  ControlBinding* next;
};

extern KeyBinding* key_bindings;
extern ControlBinding* control_bindings;

// Frees both binding lists and empties them; the notes of binding
// statements with unknown functions go too.
void free_bindings();

// True when a binding can call the function: a built-in of the named
// function table or a function of the compiled scripts.
bool binding_function_exists(const char* name);
// Adds a binding at the front of its list, calling the built-in of that
// name or else the script function of that name. Returns the binding's
// handle, or 0 without memory.
int32_t add_key_binding(uint16_t key, const char* function, uint16_t value);
int32_t add_control_binding(int16_t left, int16_t top, int16_t width, int16_t height, uint16_t buttons,
                            const char* function, uint16_t value);
// Removes and frees the binding (of either kind) with the handle: 1, or 0
// when no binding has it.
int remove_binding(int32_t handle);

// A key or control statement may name a function of a script that a later
// statement compiles. The reader notes every binding statement whose
// function is unknown when it is read (keyword, function, and the file and
// line it stands at); once the start-up files are read, each one whose
// function is still unknown gets its warning, and the notes are dropped.
void note_binding_function(const char* keyword, const char* function);
void warn_unknown_binding_functions();

// Offers a key to the key bindings: 1 if a binding took it, else 0. A
// binding takes what it is offered only while its function exists.
int dispatch_key_binding(uint16_t key);
// Offers a click at (x, y) with the button bits to the control bindings:
// 1 if a binding took it, else 0.
int dispatch_control_binding(int16_t x, int16_t y, uint16_t buttons);
