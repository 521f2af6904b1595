// Script functions as the targets of key and control bindings: each is
// called with the binding's value and, as far as it declares parameters,
// what the binding saw.
#pragma once

#include <cstdint>

// What a binding saw when it took a key or a click.
struct BindingEvent {
  uint16_t value;    // the binding's value
  bool click;        // a control binding's click, else a key binding's key
  uint16_t key;      // the key code (key bindings)
  uint16_t buttons;  // the buttons (control bindings)
  int16_t x, y;      // the screen point of the click, in 320 x 200 units
};

// Calls the script function: with the value as its first parameter, then
// for a key the key code, for a click the buttons, x and y; parameters
// declared beyond those get nil, and a function declaring fewer gets only
// as many. False when it is no function of the scripts or its run failed
// (the log says why).
bool call_binding_script(const char* function, const BindingEvent& event);
