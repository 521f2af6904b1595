// The mouse and joystick as the program reads them: fed by the window's
// pointer and joystick or by key script tokens.
#pragma once

#include <cstdint>

// The mouse driver's reset: returns 0 when there is no mouse (no window
// pointer and no mouse tokens in the key script), else nonzero. Motion is
// counted from (start_x, start_y), the screen position the caller starts
// from, so that its cursor follows the pointer one to one.
int mouse_reset(int16_t start_x, int16_t start_y);
// Buttons now held: bit 0 left, bit 1 right.
uint16_t mouse_buttons();
// Motion since the last call (or the reset), in screen pixels.
void mouse_motion(int16_t* dx, int16_t* dy);

// Called by the display and the key script: the pointer is at (x, y) of
// the 320 x 200 picture with these buttons.
void post_mouse(int16_t x, int16_t y, uint16_t buttons);
void set_pointer_present(int present);

struct JoystickState {
  int16_t present;   // 0: no stick
  int16_t x, y;      // percent of full deflection, -100..100
  uint16_t buttons;  // bits 0-3, 1 = pressed
};
// The state of stick 0 or 1.
JoystickState joystick_state(int16_t stick);
// Called by the display and the key script.
void post_joystick(int16_t stick, int16_t x, int16_t y, uint16_t buttons, int16_t present);
