// The shell's state records: each reset puts its record back to the start
// values the program begins with, whatever was changed before.
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/view.h"

namespace {

// Keeps the records as they were around each test of this program.
class ShellState : public ::testing::Test {
 protected:
  // Whole records are copied by value, so a test may write to the globals directly and needs no
  // undo code of its own.
  void SetUp() override {
    loop_ = main_loop;
    program_ = program_state;
    devices_ = device_settings;
    world_ = shell_world;
    settings_ = world_settings;
    navigation_ = navigation;
  }
  void TearDown() override {
    // The fixture runs this after a failed check too, so records changed here do not reach other
    // tests in the same program.
    main_loop = loop_;
    program_state = program_;
    device_settings = devices_;
    shell_world = world_;
    world_settings = settings_;
    navigation = navigation_;
  }
  MainLoop loop_;
  ProgramState program_;
  DeviceSettings devices_;
  ShellWorld world_;
  WorldSettings settings_;
  Navigation navigation_;
};

TEST_F(ShellState, EachResetRestoresTheStartValues) {
  // Both fields start at 0, the opposite of the expected 1, so the checks below pass only if the
  // reset writes them.
  main_loop = {0, 0};
  reset_main_loop();
  EXPECT_EQ(main_loop.running, 1);
  EXPECT_EQ(main_loop.redraw_requested, 1);

  std::strcpy(program_state.program_name, "other");
  program_state.graphics_entered = 1;
  program_state.exit_status = 3;
  reset_program_state();
  EXPECT_STREQ(program_state.program_name, "demo");
  EXPECT_EQ(program_state.graphics_entered, 0);
  EXPECT_EQ(program_state.exit_status, 0);

  std::strcpy(device_settings.video_driver_name, "x.tvd");
  std::strcpy(device_settings.cursor_file_origin, "w.wld:3");
  device_settings.glove_scales[2] = 9.0f;
  device_settings.glove_enabled = device_settings.head_enabled = device_settings.pointer_mode = 1;
  device_settings.joystick_present = 3;
  reset_device_settings();
  const struct {
    const char* field;
    const char* start;
  } names[] = {
      {device_settings.video_driver_name, "vd256.tvd"}, {device_settings.switcher_name, "sega"},
      {device_settings.mouse_device_name, "mouse"},     {device_settings.glove_device_name, "pglove"},
      {device_settings.cursor_file_name, "handsm.fig"}, {device_settings.cursor_file_origin, ""},
      {device_settings.head_device_name, "none"},
  };
  // The field pointers refer to the live record, filled in after the reset, so the loop reads what
  // the reset left there.
  for (const auto& n : names) EXPECT_STREQ(n.field, n.start);
  // The third scale starts at 2.0 while the others start at 1.0. It is also the one set to 9.0
  // above, so a reset that fills the array with a single value would fail here.
  const float glove_scales[6] = {1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(device_settings.glove_scales[i], glove_scales[i]) << i;
    EXPECT_EQ(device_settings.head_offsets[i], 0.0f) << i;
  }
  EXPECT_EQ(device_settings.glove_enabled + device_settings.head_enabled + device_settings.pointer_mode, 0);
  EXPECT_EQ(device_settings.joystick_present, 0);

  // The start view is taken from the record itself, so this part needs current_view to be still
  // unchanged when the test begins.
  View* main_view = shell_world.current_view;
  View other{};
  // Both pointers go to a local View that ends with the test. The reset replaces them, and
  // TearDown then puts back the saved ones, so neither outlives its target.
  shell_world.current_view = shell_world.default_view = &other;
  reset_shell_world();
  EXPECT_EQ(shell_world.current_view, main_view);
  // The two views must be separate objects after the reset: sharing one View would let a change to
  // the current view alter the default as well.
  EXPECT_NE(shell_world.default_view, main_view);
  EXPECT_NE(shell_world.default_view, &other);

  world_settings.palette_count = 5;
  world_settings.window_edges_given = 15;
  std::strcpy(world_settings.frame_file_name, "f.pcx");
  // Each eye gets a different changed field, window in eye 1 and shift in eye 0. The loop below
  // checks both fields in both eyes, so a reset that handles just one eye is caught.
  world_settings.stereo_eye_settings[1].window[0] = 20;
  world_settings.stereo_eye_settings[0].shift = 4;
  reset_world_settings();
  EXPECT_EQ(world_settings.palette_count, 0);
  EXPECT_EQ(world_settings.window_edges_given, 0);
  EXPECT_STREQ(world_settings.frame_file_name, "");
  for (const StereoEyeSettings& eye : world_settings.stereo_eye_settings) {
    EXPECT_EQ(eye.window[0], -1);  // the eye uses the View's window
    EXPECT_EQ(eye.shift, 0);
    EXPECT_EQ(eye.mirror, 0);
  }

  navigation.step_multiplier = 9;
  navigation.orbit_mode = 1;
  navigation.orbit_distance = 1;
  reset_navigation();
  EXPECT_EQ(navigation.step_multiplier, 5);
  EXPECT_EQ(navigation.space_step, 10);
  // Angles are 16.16 fixed point with 65536 to the degree, so the step of 131072 is 2 degrees.
  EXPECT_EQ(navigation.angle_step, 2 * 65536);
  EXPECT_EQ(navigation.orbit_mode, 0);
  EXPECT_EQ(navigation.orbit_distance, 10000);
}

}  // namespace
