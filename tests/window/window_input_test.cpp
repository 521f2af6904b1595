// The window driver's input on SDL's offscreen display: pointer events of a
// window of another shape than 4:3 land one to one on the 320 x 200 picture
// (black bars are no part of it), a click shorter than one read is still a
// press and a release, and a joystick of the window library walks the view
// through the game-port model after calibration.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/joystick.h"
#include "offscreen_window.h"
#include "devices/mouse.h"
#include "devices/pointer.h"
#include "platform/bios_keyboard.h"
#include "platform/pointer_state.h"
#include "render/frame.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/joystick_navigation.h"
#include "shell/shell_state.h"

namespace {

class WindowInput : public OffscreenWindow {
 protected:
  static void pump() {
    pump_display();
  }
};

// The window the driver opened.
SDL_Window* driver_window() {
  for (Uint32 id = 1; id < 16; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

void push_motion(int x, int y, Uint32 state) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(driver_window());
  e.motion.x = x;
  e.motion.y = y;
  e.motion.state = state;
  SDL_PushEvent(&e);
}

void push_button(int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(driver_window());
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

TEST_F(WindowInput, PointerEventsLandOnThePictureThroughTheBarsOfAWideWindow) {
  SDL_Window* w = driver_window();
  ASSERT_NE(w, nullptr);
  SDL_SetWindowSize(w, 1000, 400);
  pump();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  ASSERT_EQ(ww, 1000);
  // The picture keeps the 4:3 shape: 533 x 400 in the middle, bars at the
  // sides.
  const int pw = wh * 4 / 3, px = (ww - pw) / 2;
  PointerDriver* m = mouse_setup("mouse", 319, 199);
  ASSERT_NE(m, nullptr);
  struct Case {
    int x, y;
  } points[] = {{0, 0}, {319, 199}, {160, 100}, {37, 151}, {300, 12}};
  for (const Case& c : points) {
    // The middle of picture pixel (x, y) in window coordinates.
    int wx = px + (c.x * pw + pw / 2) / 320, wy = (c.y * wh + wh / 2) / 200;
    push_motion(wx, wy, 0);
    pump();
    int16_t x = -1, y = -1;
    pointer_read_2d(m, &x, &y, nullptr);
    EXPECT_EQ(x, c.x) << "window " << wx << "," << wy;
    EXPECT_EQ(y, c.y);
  }
  // In the bars the pointer stands at the picture's edge.
  push_motion(px / 2, 200, 0);
  pump();
  int16_t x = -1, y = -1;
  pointer_read_2d(m, &x, &y, nullptr);
  EXPECT_EQ(x, 0);
  push_motion(ww - 2, 200, 0);
  pump();
  pointer_read_2d(m, &x, &y, nullptr);
  EXPECT_EQ(x, 319);
  // A click whose press and release come in one pump: two reads see it.
  const int cx = px + (100 * pw + pw / 2) / 320, cy = (50 * wh + wh / 2) / 200;
  push_button(cx, cy, true);
  push_button(cx, cy, false);
  pump();
  uint16_t b = 0;
  EXPECT_EQ(pointer_read_2d(m, &x, &y, &b) & PTR_BUTTONS, PTR_BUTTONS);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(pointer_read_2d(m, &x, &y, &b) & PTR_BUTTONS, PTR_BUTTONS);
  EXPECT_EQ(b, 0);
}

TEST_F(WindowInput, AVirtualJoystickWalksTheViewAfterCalibration) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(index);
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualAxis(j, 0, 0);
  SDL_JoystickSetVirtualAxis(j, 1, 0);
  pump();
  EXPECT_EQ(joystick_detect() & 1, 1) << "the stick answers on the game port";
  Joystick stick;
  joystick_centre(&stick, 0);
  joystick_set_scale(&stick, 100);
  // Fully forward: y = -50 after calibration, y' = -40.
  SDL_JoystickSetVirtualAxis(j, 1, -32767);
  pump();
  ASSERT_EQ(joystick_read(&stick), 1);
  EXPECT_EQ(stick.x, 0);
  EXPECT_EQ(stick.y, -50);
  View v{};
  v.zoom = 65536;
  View* saved = shell_world.current_view;
  shell_world.current_view = &v;
  frame_ticks = 2;
  joystick_navigate(&stick);
  // 40 x d (5 x 10) / 100 x T (2) forward at pan 0.
  EXPECT_EQ(v.position[2], 40);
  EXPECT_EQ(v.position[0], 0);
  // The first button held: the same push tilts instead.
  SDL_JoystickSetVirtualButton(j, 0, SDL_PRESSED);
  pump();
  joystick_read(&stick);
  EXPECT_EQ(stick.buttons, 1);
  joystick_navigate(&stick);
  EXPECT_EQ(v.tilt, -((-40 * navigation.angle_step * navigation.step_multiplier / 2000) * 2));
  shell_world.current_view = saved;
  frame_ticks = 1;
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(index);
  pump();
}

}  // namespace
