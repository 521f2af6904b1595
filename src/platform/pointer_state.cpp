// The mouse and joystick state read by the pointer drivers, fed by the
// window and by key script tokens.
#include "platform/pointer_state.h"

#include <mutex>

#include "platform/key_script.h"

namespace {

std::mutex lock;
bool window_pointer = false;
bool pointer_posted = false;
int32_t pointer_x = 0, pointer_y = 0;
uint16_t pointer_buttons = 0;
int32_t counted_x = 0, counted_y = 0;  // where the last motion report left off
// Button changes not yet read, each with the point where it happened, so
// that a click shorter than the program's polls (a touchpad tap) is seen
// as a press and a release at its place. While one is being reported,
// motion counts toward its point.
struct ButtonChange {
  int32_t x, y;
  uint16_t buttons;
};
constexpr int MAX_CHANGES = 16;
ButtonChange changes[MAX_CHANGES];
int change_count = 0;
bool holding = false;
int32_t hold_x = 0, hold_y = 0;
JoystickState sticks[2] = {};

int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

}  // namespace

int mouse_reset(int16_t start_x, int16_t start_y) {
  if (!window_pointer && !key_script_has_mouse()) return 0;
  key_script_device_used(0);
  std::lock_guard<std::mutex> g(lock);
  if (!pointer_posted) {
    pointer_x = start_x;
    pointer_y = start_y;
  }
  counted_x = start_x;
  counted_y = start_y;
  return 1;
}

uint16_t mouse_buttons() {
  key_script_pointer_read(0);
  std::lock_guard<std::mutex> g(lock);
  if (change_count > 0) {
    const ButtonChange c = changes[0];
    for (int i = 1; i < change_count; ++i) changes[i - 1] = changes[i];
    --change_count;
    holding = true;
    hold_x = c.x;
    hold_y = c.y;
    return c.buttons;
  }
  holding = false;
  return pointer_buttons;
}

void mouse_motion(int16_t* dx, int16_t* dy) {
  std::lock_guard<std::mutex> g(lock);
  const int32_t tx = holding ? hold_x : pointer_x, ty = holding ? hold_y : pointer_y;
  int32_t mx = tx - counted_x, my = ty - counted_y;
  *dx = clamp16(mx);
  *dy = clamp16(my);
  counted_x += *dx;
  counted_y += *dy;
}

void post_mouse(int16_t x, int16_t y, uint16_t buttons) {
  std::lock_guard<std::mutex> g(lock);
  buttons &= 3;
  if (buttons != pointer_buttons) {
    if (change_count == MAX_CHANGES) {
      for (int i = 1; i < change_count; ++i) changes[i - 1] = changes[i];
      --change_count;
    }
    changes[change_count++] = ButtonChange{x, y, buttons};
  }
  pointer_posted = true;
  pointer_x = x;
  pointer_y = y;
  pointer_buttons = buttons;
}

void set_pointer_present(int present) {
  std::lock_guard<std::mutex> g(lock);
  window_pointer = present != 0;
}

JoystickState joystick_state(int16_t stick) {
  if (stick != 0 && stick != 1) return JoystickState{};
  // Key script tokens drive the first stick.
  if (stick == 0) {
    key_script_device_used(1);
    key_script_pointer_read(1);
  }
  std::lock_guard<std::mutex> g(lock);
  return sticks[stick];
}

void post_joystick(int16_t stick, int16_t x, int16_t y, uint16_t buttons, int16_t present) {
  if (stick != 0 && stick != 1) return;
  std::lock_guard<std::mutex> g(lock);
  JoystickState& s = sticks[stick];
  s.present = present ? 1 : 0;
  s.x = (int16_t)(x < -100 ? -100 : (x > 100 ? 100 : x));
  s.y = (int16_t)(y < -100 ? -100 : (y > 100 ? 100 : y));
  s.buttons = buttons & 15;
}
