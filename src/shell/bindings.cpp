// The binding lists and the offer of a key or a click to them.
#include "shell/bindings.h"
#include "shell/tasks.h"

#include <cstdlib>

KeyBinding* key_bindings = nullptr;
ControlBinding* control_bindings = nullptr;

int dispatch_key_binding(uint16_t key) {
  for (KeyBinding* b = key_bindings; b != nullptr; b = b->next) {
    if (b->key == key) {
      b->function(BINDING_KEY, &b->value, 0, 0);
      return 1;
    }
  }
  return 0;
}

int dispatch_control_binding(int16_t x, int16_t y, uint16_t buttons) {
  for (ControlBinding* b = control_bindings; b != nullptr; b = b->next) {
    if (b->left <= x && x < b->left + b->width && b->top <= y && y < b->top + b->height &&
        (b->buttons & buttons) != 0) {
      b->function(BINDING_BUTTON, &b->value, 0, 0);
      return 1;
    }
  }
  return 0;
}

void free_bindings() {
  while (KeyBinding* k = key_bindings) {
    key_bindings = k->next;
    std::free(k);
  }
  while (ControlBinding* c = control_bindings) {
    control_bindings = c->next;
    std::free(c);
  }
}
