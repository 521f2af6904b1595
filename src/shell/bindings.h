// Key and control bindings of the world files: a key, or a click in a
// screen box, that calls a named function instead of its command.
#pragma once

#include <cstdint>

#include "shell/tasks.h"

struct KeyBinding {
  uint16_t key;
  TaskFunction function;  // called with 2 (key) or 3 (button) and &value
  uint16_t value;
  KeyBinding* next;
};

struct ControlBinding {
  int16_t left, top, width, height;  // screen pixels
  uint16_t buttons;                  // button mask
  TaskFunction function;  // called with 2 (key) or 3 (button) and &value
  uint16_t value;
  ControlBinding* next;
};

extern KeyBinding* key_bindings;
extern ControlBinding* control_bindings;

// Frees both binding lists and empties them.
void free_bindings();

// Offers a key to the key bindings: 1 if a binding took it, else 0.
int dispatch_key_binding(uint16_t key);
// Offers a click at (x, y) with the button bits to the control bindings:
// 1 if a binding took it, else 0.
int dispatch_control_binding(int16_t x, int16_t y, uint16_t buttons);
