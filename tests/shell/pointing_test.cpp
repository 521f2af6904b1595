// The shell's pointing arithmetic: the paint colour and palette chart of
// the extras menu, joystick navigation by its formulas, the pointer's world
// position, and the screen regions taking clicks before selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "../render/screen_test_display.h"
#include "devices/joystick.h"
#include "geometry/fixed_point.h"
#include "render/frame.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/joystick_navigation.h"
#include "shell/manipulation.h"
#include "shell/options_menu.h"
#include "shell/shell_state.h"

namespace {

TEST(PaintColour, TheSurfaceTypeAndTheChartNumberMakeTheColourWord) {
  struct Case {
    uint16_t surface, index, colour;
  } cases[] = {{0x2000, 37, 0x225A}, {0x0000, 37, 37}, {0x1000, 1, 0x101A}, {0x3000, 255, 0x3FFA}, {0x0000, 0, 0}};
  for (const Case& c : cases) {
    paint_surface = c.surface;
    paint_index = c.index;
    recompute_paint_colour();
    EXPECT_EQ(paint_colour, c.colour) << c.surface << " " << c.index;
  }
  paint_surface = 0x1000;
  paint_index = 1;
  recompute_paint_colour();
}

TEST(PaletteChart, OnlyClicksOnTheSixteenBySixteenCellsChooseAColour) {
  struct Case {
    int16_t x, y;
    int index;
  } cases[] = {{159, 127, 255}, {0, 0, 0}, {55, 20, 37}, {160, 10, -1}, {165, 10, -1}, {10, 128, -1}, {-1, 5, -1}};
  for (const Case& c : cases) EXPECT_EQ(palette_chart_index(c.x, c.y), c.index) << c.x << "," << c.y;
}

class JoystickWalk : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = shell_world.current_view;
    start_afresh();
  }
  // The view and the steps as the fixture sets them, again within a test:
  // the view to put back at the end stays the one saved by SetUp.
  void start_afresh() {
    view_ = View{};
    view_.pan = 30 * 65536;
    view_.zoom = 65536;
    shell_world.current_view = &view_;
    navigation.step_multiplier = 5;
    navigation.space_step = 10;
    navigation.angle_step = 2 * 65536;
    frame_ticks = 3;
    main_loop.redraw_requested = 0;
  }
  void TearDown() override {
    shell_world.current_view = saved_;
    frame_ticks = 1;
  }
  View view_{};
  View* saved_ = nullptr;
};

Joystick stick(int16_t x, int16_t y, uint16_t buttons) {
  Joystick j = {x, y, buttons, 0, 0, 0, 0, 100, 0};
  return j;
}

// The stick held for many frames, or with step sizes near the top of their
// range, keeps the angles within one turn and the height at the end of its
// range instead of overflowing.
TEST_F(JoystickWalk, HeldStickStaysWithinTheRanges) {
  navigation.angle_step = INT32_MAX / 4;
  navigation.space_step = INT32_MAX / 4;
  frame_ticks = 1000;
  for (uint16_t buttons : {0, 1, 2, 3}) {
    for (int i = 0; i < 50; i++) {
      Joystick j = stick(100, 100, buttons);
      joystick_navigate(&j);
    }
  }
  for (int32_t angle : {view_.pan, view_.tilt, view_.roll}) {
    EXPECT_GT(angle, -180 * 65536);
    EXPECT_LE(angle, 180 * 65536);
  }
  EXPECT_EQ(INT32_MIN, view_.position[1]);
}

TEST_F(JoystickWalk, TheDeadZoneMovesNothing) {
  for (auto [x, y] : {std::pair{9, 9}, std::pair{-9, 0}, std::pair{0, -9}}) {
    Joystick j = stick(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    joystick_navigate(&j);
  }
  EXPECT_EQ(view_.pan, 30 * 65536);
  EXPECT_EQ(view_.position[2], 0);
  EXPECT_EQ(main_loop.redraw_requested, 0);
}

TEST_F(JoystickWalk, EachButtonCombinationMovesByItsFormula) {
  // d = 50, a step of 2 degrees x 5, T = 3; pan 30 degrees.
  const float s = std::sin(static_cast<float>(30 * 3.14159262 / 180.0));
  const float c = std::cos(static_cast<float>(30 * 3.14159262 / 180.0));
  {
    // x = 10 gives x' = 0; y = 50 gives y' = 40: backwards, no turn.
    Joystick j = stick(10, 50, 0);
    joystick_navigate(&j);
    EXPECT_EQ(view_.pan, 30 * 65536);
    EXPECT_EQ(view_.position[0], static_cast<int32_t>(-40.0f * 50.0f * s / 100.0f * 3.0f));
    EXPECT_EQ(view_.position[2], static_cast<int32_t>(-40.0f * 50.0f * c / 100.0f * 3.0f));
    EXPECT_EQ(main_loop.redraw_requested, 1);
  }
  start_afresh();
  {
    Joystick j = stick(-30, 0, 0);  // x' = -20: turn left
    joystick_navigate(&j);
    EXPECT_EQ(view_.pan, 30 * 65536 + (-20 * 131072 * 5 / 1200) * 3);
  }
  start_afresh();
  {
    Joystick j = stick(50, -50, 1);  // x' = 40, y' = -40: tilt up, step right
    joystick_navigate(&j);
    EXPECT_EQ(view_.tilt, -((-40 * 131072 * 5 / 2000) * 3));
    EXPECT_EQ(view_.position[0], static_cast<int32_t>(-40.0f * 50.0f * c / 400.0f * 3.0f));
    EXPECT_EQ(view_.position[2], static_cast<int32_t>(40.0f * 50.0f * s / 400.0f * 3.0f));
  }
  start_afresh();
  {
    Joystick j = stick(0, -50, 2);  // y' = -40: up
    joystick_navigate(&j);
    EXPECT_EQ(view_.position[1], -((-40 * 10 * 5 / 400) * 3));
  }
  start_afresh();
  {
    Joystick j = stick(50, 50, 3);  // roll and zoom
    joystick_navigate(&j);
    EXPECT_EQ(view_.roll, (40 * 131072 * 5 / 400) * 3);
    EXPECT_EQ(view_.zoom, 65536 + (40 * 65536 / 4000) * 3);
  }
  start_afresh();
  {
    Joystick j = stick(50, 50, 4);  // a third button alone: nothing
    joystick_navigate(&j);
    EXPECT_EQ(view_.roll, 0);
    EXPECT_EQ(view_.zoom, 65536);
    EXPECT_EQ(view_.position[0], 0);
  }
}

TEST(PointerWorld, TheReadingTurnsIntoTheWorldThroughTheCamera) {
  REQUIRE_TEST_DISPLAY();
  View v = screen_view(90, 0, 0);
  v.position[0] = 100;
  v.position[1] = 200;
  v.position[2] = 300;
  compute_view(&v);
  set_view_angles(&v);
  PointerReading r;
  reset_reading(&r);
  r.x = 50;  // to the camera's right: with pan 90 that is world -z
  int32_t x, y, z;
  pointer_world_position(&r, &v, &x, &y, &z);
  EXPECT_NEAR(x, 100, 1);
  EXPECT_NEAR(y, 200, 1);
  EXPECT_NEAR(z, 250, 1);
  EXPECT_EQ(r.pose_valid, 1);
  EXPECT_EQ(+r.pose.t[2], z);
  int32_t a = 1000, b = 0, c = 0;
  view_rotate(&v, &a, &b, &c);
  EXPECT_NEAR(a, 0, 1);
  EXPECT_NEAR(c, -1000, 1);
}

}  // namespace
