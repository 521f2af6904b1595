// Keyboard commands: the movement and orbit tables, the orbit centre keys,
// view and step keys, zoom and world scale, the stereo keys, prompts of the
// G and C commands, quitting, repeating, key bindings and the PLG file
// commands L, M and S with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../render/screen_test_display.h"
#include "geometry/object.h"
#include "platform/key_script.h"
#include "platform/bios_keyboard.h"
#include "render/screen.h"
#include "shell/bindings.h"
#include "shell/display.h"
#include "shell/keyboard.h"
#include "shell/options_menu.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/world_reader.h"
#include "world_test_support.h"

namespace {

// One degree: the View and orbit angles are 16.16 fixed-point degrees.
constexpr int32_t DEG = 65536;
constexpr int32_t A = 5 * 2 * DEG;  // step multiplier 5 x angle step 2 degrees

// Sets up the keys that prompts will read, so it must be called before the execute_key that opens
// the prompt. Four q keys are added for anything that waits for a key after the given ones.
void script_keys(const std::string& text) {
  std::string errors;
  start_key_script(parse_key_script(text + " q q q q", &errors));
  // The assertion can only leave this helper, not the test that called it, which is also why the
  // helper returns void.
  ASSERT_TRUE(errors.empty()) << errors;
}

// Fresh navigation state, a main View and a default View.
class Keys : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_test_display());
    saved_view_ = shell_world.current_view;
    saved_default_ = shell_world.default_view;
    reset();
  }
  // The start state of every case: the View, the navigation state, stereo
  // off, running.
  void reset() {
    view_ = screen_view(30, 0, 0);
    view_.position[0] = 1000;
    view_.position[1] = 200;
    view_.position[2] = -500;
    view_.zoom = 65536;
    def_ = view_;
    def_.pan = 5 * DEG;
    def_.tilt = 6 * DEG;
    def_.roll = 7 * DEG;
    def_.position[0] = 42;
    shell_world.current_view = &view_;
    shell_world.default_view = &def_;
    reset_navigation();
    screen_settings.stereo_type = STEREO_OFF;
    stereo_params = StereoParams{};
    main_loop.running = 1;
  }
  void TearDown() override {
    shell_world.current_view = saved_view_;
    shell_world.default_view = saved_default_;
    screen_settings.stereo_type = STEREO_OFF;
    reset_navigation();
  }
  View view_{}, def_{};
  View* saved_view_ = nullptr;
  View* saved_default_ = nullptr;
};

// Expected state after one key; fields not listed keep their start values.
struct MoveCase {
  uint16_t key;
  // 0 runs the key with orbit mode off, 1 with it on, where most movement keys act on the orbit
  // instead of the View.
  int orbit;
  // The View after the key, with angles and zoom in 65536ths.
  int32_t x, y, z, pan, tilt, roll, zoom;
  // The orbit angles and the orbit distance after the key.
  int32_t opan, otilt, oroll, odist;
};

// Start: x 1000, y 200, z -500, pan 30 degrees (sin computed with the
// program's pi slightly below the true one, so 50 sin 30 is 24.99...).
const MoveCase kMoveCases[] = {
    {KEY_UP, 0, 1024, 200, -456, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_DOWN, 0, 975, 200, -543, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_LEFT, 0, 1000, 200, -500, 30 * DEG - A, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_RIGHT, 0, 1000, 200, -500, 30 * DEG + A, 0, 0, 65536, 0, -A, 0, 10000},
    {KEY_PGUP, 0, 1000, 200, -500, 30 * DEG, A, 0, 65536, 0, 0, 0, 10000},
    {KEY_PGDN, 0, 1000, 200, -500, 30 * DEG, -A, 0, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_LEFT, 0, 956, 200, -475, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_RIGHT, 0, 1043, 200, -524, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_PGUP, 0, 1000, 250, -500, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_PGDN, 0, 1000, 150, -500, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_HOME, 0, 1000, 200, -500, 30 * DEG, 0, -A, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_END, 0, 1000, 200, -500, 30 * DEG, 0, A, 65536, 0, 0, 0, 10000},
    {'+', 0, 1000, 200, -500, 30 * DEG, 0, 0, 72089, 0, 0, 0, 10000},
    {'-', 0, 1000, 200, -500, 30 * DEG, 0, 0, 59578, 0, 0, 0, 10000},
    {KEY_UP, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, A, 0, 10000},
    {KEY_DOWN, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, -A, 0, 10000},
    {KEY_LEFT, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, -A, 0, 0, 10000},
    {KEY_RIGHT, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, A, -A, 0, 10000},
    {KEY_PGUP, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, 0, 0, 10050},
    {KEY_PGDN, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, 0, 0, 9950},
    {KEY_CTRL_LEFT, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, 0, -A, 10000},
    {KEY_CTRL_RIGHT, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536, 0, 0, A, 10000},
    {KEY_CTRL_PGUP, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536 + 32768, 0, 0, 0, 10000},
    {KEY_CTRL_PGDN, 1, 1000, 200, -500, 30 * DEG, 0, 0, 65536 - 32768, 0, 0, 0, 10000},
    {KEY_CTRL_HOME, 1, 1000, 200, -500, 30 * DEG, 0, -A, 65536, 0, 0, 0, 10000},
    {KEY_CTRL_END, 1, 1000, 200, -500, 30 * DEG, 0, A, 65536, 0, 0, 0, 10000},
    {'+', 1, 1000, 200, -500, 30 * DEG, 0, 0, 72089, 0, 0, 0, 10000},
};

TEST_F(Keys, MovementTables) {
  for (const MoveCase& c : kMoveCases) {
    reset();
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key << (c.orbit ? " orbit" : " normal"));
    navigation.orbit_mode = c.orbit;
    main_loop.redraw_requested = 0;
    navigation.current_key = c.key;
    execute_key(c.key);
    EXPECT_EQ(view_.position[0], c.x);
    EXPECT_EQ(view_.position[1], c.y);
    EXPECT_EQ(view_.position[2], c.z);
    EXPECT_EQ(view_.pan, c.pan);
    EXPECT_EQ(view_.tilt, c.tilt);
    EXPECT_EQ(view_.roll, c.roll);
    EXPECT_EQ(view_.zoom, c.zoom);
    EXPECT_EQ(navigation.orbit_angles.pan, c.opan);
    EXPECT_EQ(navigation.orbit_angles.tilt, c.otilt);
    EXPECT_EQ(navigation.orbit_angles.roll, c.oroll);
    EXPECT_EQ(navigation.orbit_distance, c.odist);
    EXPECT_EQ(main_loop.redraw_requested, 1);
    EXPECT_EQ(navigation.current_key, c.key) << "movement keys can be repeated";
  }
}

TEST_F(Keys, MovementUsesWholeDegreesOfPan) {
  struct Case {
    double pan;
    int32_t x, z;
  };
  // 45.9 counts as 45: 50 sin 45 = 35.4 gives x 1035 and z -464. At 46 the cosine part shrinks to
  // 34.7, so z is -465.27, cut to -465.
  for (Case c : {Case{45.9, 1035, -464}, Case{45.0, 1035, -464}, Case{46.0, 1035, -465}}) {
    reset();
    // Converts degrees to fixed point, keeping the fraction that the movement is then expected to
    // ignore.
    view_.pan = static_cast<int32_t>(c.pan * DEG);
    execute_key(KEY_UP);
    EXPECT_EQ(view_.position[0], c.x) << c.pan;
    EXPECT_EQ(view_.position[2], c.z) << c.pan;
  }
}

TEST_F(Keys, OrbitCentreKeysFollowTheOrbitMatrix) {
  struct Case {
    uint16_t key;
    int32_t orbit_pan;
    int32_t cx, cy, cz, dist;
  };
  // e = d / 10 = 5.
  const Case cases[] = {
      {KEY_SHIFT_LEFT, 0, 5, 0, 0, 10000},   {KEY_SHIFT_RIGHT, 0, -5, 0, 0, 10000},
      {KEY_SHIFT_UP, 0, 0, -5, 0, 10000},    {KEY_SHIFT_DOWN, 0, 0, 5, 0, 10000},
      {KEY_SHIFT_PGUP, 0, 0, 0, 5, 10000},   {KEY_SHIFT_PGDN, 0, 0, 0, -5, 10000},
      {KEY_SHIFT_LEFT, 90 * DEG, 0, 0, 0, 10005}, {KEY_SHIFT_PGUP, 90 * DEG, 0, 0, 5, 10000},
  };
  // The same expectations hold with orbit mode off and on, so these keys don't depend on the mode.
  for (int mode : {0, 1}) {
    for (const Case& c : cases) {
      reset();
      navigation.orbit_mode = mode;
      // The step is turned by the orbit angles. At pan 0, Shift+Left moves the centre by 5 in x;
      // at pan 90 the same step runs along the viewing depth and shows up in the distance, 10000 +
      // 5.
      navigation.orbit_angles.pan = c.orbit_pan;
      execute_key(c.key);
      SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key << " orbit pan " << std::dec << c.orbit_pan
                                      << " mode " << mode);
      EXPECT_EQ(navigation.orbit_centre[0], c.cx);
      EXPECT_EQ(navigation.orbit_centre[1], c.cy);
      EXPECT_EQ(navigation.orbit_centre[2], c.cz);
      EXPECT_EQ(navigation.orbit_distance, c.dist);
      EXPECT_EQ(view_.position[0], 1000) << "the View does not move";
    }
  }
}

TEST_F(Keys, StepAndViewKeysAreNotRepeatable) {
  struct Case {
    uint16_t key;
    int16_t multiplier;
  };
  // The digit becomes the step multiplier, with '0' standing for 10, so that no key can set a step
  // of zero.
  for (Case c : {Case{'0', 10}, Case{'7', 7}, Case{'1', 1}, Case{'9', 9}}) {
    navigation.current_key = c.key;
    execute_key(c.key);
    EXPECT_EQ(navigation.step_multiplier, c.multiplier);
    // Cleared, so the digit doesn't count as a key to repeat.
    EXPECT_EQ(navigation.current_key, 0);
  }
  // The digits above changed the multiplier, so the start state is restored before the view keys.
  reset();
  navigation.current_key = 'u';
  execute_key('u');
  // 30 + 180 degrees, taken within one turn.
  EXPECT_EQ(view_.pan, 30 * DEG + 11796480 - 360 * DEG);
  EXPECT_EQ(navigation.current_key, 0);
  // W copies only the three angles of the default View; the '*' further down copies all of it,
  // position included.
  execute_key('W');
  EXPECT_EQ(view_.pan, 5 * DEG);
  EXPECT_EQ(view_.tilt, 6 * DEG);
  EXPECT_EQ(view_.roll, 7 * DEG);
  EXPECT_EQ(view_.position[0], 1000) << "W keeps the position";
  execute_key('*');
  EXPECT_EQ(view_.position[0], 42) << "* restores the whole default View";
}

TEST_F(Keys, StarInOrbitModeResetsTheOrbitAndTheMainView) {
  // The main View is the one start-up gave its start-up values.
  static View main_for_test;
  set_start_view(&main_for_test);
  EXPECT_EQ(main_for_test.zoom, 3 * 65536);
  EXPECT_EQ(main_for_test.position[2], -4000);
  navigation.orbit_mode = 1;
  navigation.orbit_distance = 3;
  navigation.orbit_centre[1] = 9;
  navigation.orbit_angles = OrbitAngles{1, 2, 3};
  execute_key('*');
  EXPECT_EQ(shell_world.current_view, &main_for_test);
  EXPECT_EQ(navigation.orbit_distance, 10000);
  EXPECT_EQ(navigation.orbit_centre[1], 0);
  EXPECT_EQ(navigation.orbit_angles.pan, 0);
  EXPECT_EQ(navigation.orbit_angles.tilt, 0);
  EXPECT_EQ(navigation.orbit_angles.roll, 0);
}

TEST_F(Keys, WorldScaleKeysWithStereoOn) {
  screen_settings.stereo_type = STEREO_SPLIT;
  stereo_params.world_scale = 0x10000;
  execute_key('+');
  EXPECT_EQ(stereo_params.world_scale, 72089);
  EXPECT_EQ(view_.zoom, 65536);
  stereo_params.world_scale = 12;
  execute_key('-');
  EXPECT_EQ(stereo_params.world_scale, 11) << "never 10 or less";
  stereo_params.world_scale = 100;
  execute_key('-');
  EXPECT_EQ(stereo_params.world_scale, 90);
}

TEST_F(Keys, StereoKeysMoveEyeShiftsAndRecomputeTheEyes) {
  screen_settings.stereo_type = STEREO_SPLIT;
  for (int eye = 0; eye < 2; eye++) {
    world_settings.stereo_eye_settings[eye].shift = 0;
    world_settings.stereo_eye_settings[eye].mirror = 0;
    world_settings.stereo_eye_settings[eye].angle = 0;
    eye_views[eye].window[0] = 0;
    eye_views[eye].window[1] = 0;
    eye_views[eye].window[2] = 159;
    eye_views[eye].window[3] = 199;
  }
  stereo_update();
  int16_t left0 = eye_views[LEFT_EYE].shift, right0 = eye_views[RIGHT_EYE].shift;
  execute_key('[');
  EXPECT_EQ(world_settings.stereo_eye_settings[LEFT_EYE].shift, -1);
  EXPECT_EQ(world_settings.stereo_eye_settings[RIGHT_EYE].shift, 1);
  EXPECT_EQ(eye_views[LEFT_EYE].shift, left0 - 1);
  EXPECT_EQ(eye_views[RIGHT_EYE].shift, right0 + 1);
  execute_key(']');
  execute_key(']');
  EXPECT_EQ(world_settings.stereo_eye_settings[LEFT_EYE].shift, 1);
  EXPECT_EQ(world_settings.stereo_eye_settings[RIGHT_EYE].shift, -1);
  world_settings.stereo_eye_settings[LEFT_EYE].mirror = 1;
  world_settings.stereo_eye_settings[LEFT_EYE].shift = 0;
  world_settings.stereo_eye_settings[RIGHT_EYE].shift = 0;
  execute_key('[');
  EXPECT_EQ(world_settings.stereo_eye_settings[LEFT_EYE].shift, 1) << "a mirrored eye moves the other way";
  EXPECT_EQ(world_settings.stereo_eye_settings[RIGHT_EYE].shift, 1);
  execute_key('{');
  EXPECT_EQ(stereo_params.screen_width, 241);
  EXPECT_EQ(eye_views[LEFT_EYE].zoom, (600 << 17) / 241);
  execute_key('}');
  execute_key('}');
  EXPECT_EQ(stereo_params.screen_width, 239);
  EXPECT_EQ(eye_views[RIGHT_EYE].zoom, (600 << 17) / 239);
  EXPECT_EQ(eye_views[RIGHT_EYE].window[2], 159) << "the eyes keep their windows";
}

TEST_F(Keys, GoToPromptSetsTheGivenCoordinates) {
  struct Case {
    const char* keys;
    int32_t x, y, z;
  };
  const Case cases[] = {
      {"\"100,200\" Enter", 100, 200, -500},
      {"\"-7,8,9\" Enter", -7, 8, 9},
      {"Enter", 1000, 200, -500},
      {"\"5\" Esc", 1000, 200, -500},  // Esc cancels: the view stays
  };
  for (const Case& c : cases) {
    reset();
    script_keys(c.keys);
    execute_key('g');
    EXPECT_EQ(view_.position[0], c.x) << c.keys;
    EXPECT_EQ(view_.position[1], c.y) << c.keys;
    EXPECT_EQ(view_.position[2], c.z) << c.keys;
    EXPECT_EQ(screen_settings.screen_overwritten, 1);
    EXPECT_EQ(main_loop.redraw_requested, 1);
  }
}

TEST_F(Keys, ClippingDialogue) {
  struct Case {
    const char* keys;
    int32_t hither_before, hither, yon;
  };
  const Case cases[] = {
      {"h \"25.9\" Enter", 10, 25, 100000},
      {"h Enter", 0, 1, 100000},
      {"y \"5000\" Enter", 10, 10, 5000},
      {"Y Enter", 10, 10, 100000},
      {"x", 10, 10, 100000},
      // Values that would clip away the whole world are refused (a key
      // dismisses the reason) and leave both distances as they were.
      {"H \"0\" Enter", 10, 10, 100000},
      {"h \"200000\" Enter", 10, 10, 100000},
      {"h \"100000\" Enter", 10, 10, 100000},
      {"y \"-5\" Enter", 10, 10, 100000},
      {"y \"10\" Enter", 10, 10, 100000},
  };
  for (const Case& c : cases) {
    reset();
    view_.hither = c.hither_before;
    script_keys(c.keys);
    execute_key('c');
    EXPECT_EQ(view_.hither, c.hither) << c.keys;
    EXPECT_EQ(view_.yon, c.yon) << c.keys;
  }
}

TEST_F(Keys, QuitNeedsYes) {
  for (const char* answer : {"n", "Esc", "Y", "y"}) {
    reset();
    script_keys(answer);
    execute_key(KEY_ESC);
    bool yes = answer[0] == 'Y' || answer[0] == 'y';
    EXPECT_EQ(main_loop.running, yes ? 0 : 1) << answer;
  }
  main_loop.running = 1;
}

TEST_F(Keys, RepeatRunsTheLastKeyAHundredTimes) {
  // The repeat takes its key from last_key, not from current_key, which holds the R itself. A
  // hundred steps of 10 degrees from 30 give -970, and adding three turns gives 110.
  navigation.last_key = KEY_LEFT;
  navigation.current_key = 'r';
  execute_key('r');
  // 30 - 1000 degrees, taken within one turn.
  EXPECT_EQ(view_.pan, 110 * DEG);
  EXPECT_EQ(navigation.last_key, KEY_LEFT);
  EXPECT_EQ(navigation.current_key, KEY_LEFT) << "R keeps last_key";
  // 0 stands for no key yet, so R has nothing to run.
  navigation.last_key = 0;
  execute_key('R');
  EXPECT_EQ(view_.pan, 110 * DEG) << "nothing to repeat";
}

TEST_F(Keys, WorldKeyBindingTakesTheKeyFirst) {
  char line[] = "key 1b clickfn 7";
  execute_world_statement(line);
  bios_post_key('z');  // the key clickfn waits for after its box
  execute_key(KEY_ESC);
  EXPECT_EQ(main_loop.running, 1) << "the built-in quit command never saw Esc";
  KeyBinding* added = key_bindings;
  ASSERT_NE(added, nullptr);
  key_bindings = added->next;
  std::free(added);
}

// A box drawn now on a page cleared to colour 100 and the same region of the
// current page: true if the panels are identical (the box is what the page
// shows).
bool page_shows_message(const char* text) {
  // Taken first, because the comparison draws over the same page.
  std::vector<uint8_t> shown = page_pixels_of(current_page);
  int16_t page = current_page;
  clear_page(page, 100);
  set_draw_page(page);
  message_box(text);
  std::vector<uint8_t> alone = page_pixels_of(page);
  // Eight pixels for each character plus 16 for the sides. "Could not load file" has 19, so w is
  // 168, and x is 160 - 84 = 76, lowered to 72, a multiple of 8.
  int w = 8 * static_cast<int>(std::strlen(text)) + 16;
  int x = (160 - w / 2) & 0xFF8, y = 100 - 12;
  // Goes 4 pixels past the box on all sides, so that its surroundings are compared as well as the
  // text.
  for (int yy = y - 4; yy <= y + 24 + 4; yy++)
    for (int xx = x - 4; xx <= x + w + 4; xx++)
      if (pixel_at(shown, xx, yy) != pixel_at(alone, xx, yy)) return false;
  return true;
}

class FileKeys : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    // A failed assertion in the base SetUp only ends that function, so the failure has to be
    // checked here before the work goes on.
    if (HasFatalFailure()) return;
    saved_dir_ = std::filesystem::current_path();
    // A directory of its own, so that tests running side by side (also from
    // other build directories) never share one.
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("talumen_keyboard_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    // The file names typed at the prompts are relative, so they end up in this directory.
    std::filesystem::current_path(dir_);
    // Starts with no objects, as the tests compare the counts of the whole world.
    fresh_split_tree();
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so the process never stands in one that is gone.
    std::filesystem::current_path(saved_dir_);
    std::filesystem::remove_all(dir_);
    fresh_split_tree();
    Keys::TearDown();
  }
  std::filesystem::path saved_dir_, dir_;
};

// Two flat shapes in spite of the name: a square with 4 vertices and a triangle with 3, one
// polygon each.
const char kTwoCubes[] =
    "a 4 1\n0 0 0\n100 0 0\n100 100 0\n0 100 0\n0x1F0F 4 0 1 2 3\n"
    "b 3 1\n500 0 0\n600 0 0\n600 100 0\n0x1F0F 3 0 1 2\n";

// One object in two representations: a square of two triangles, and a single triangle for the
// coarse one.
const char kMulti[] =
    "#MULTI\nfine_50 4 2\n0 0 0\n1000 0 0\n1000 1000 0\n0 1000 0\n0x1F0F 3 0 1 2\n0x1F0F 3 0 2 3\n"
    "coarse_0 3 1\n0 0 0\n1000 0 0\n1000 1000 0\n0x1F0F 3 0 1 2\n";

// The temporary stream is closed at the end of the statement, so the file is complete before a key
// command opens it.
void write_file(const char* name, const char* text) { std::ofstream(name) << text; }

TEST_F(FileKeys, LoadFilesEveryObjectWithASegment) {
  write_file("two.plg", kTwoCubes);
  script_keys("\"two.plg\" Enter");
  execute_key('L');
  char text[80];
  world_counts_text(text);
  // 4 + 3 vertices and 1 + 1 polygons from the two shapes.
  EXPECT_STREQ(text, "2 objects, 7 vertices, 2 polygons");
  EXPECT_EQ(navigation.space_step, 10) << "L leaves the step size";
  EXPECT_EQ(navigation.current_key, 0);
}

TEST_F(FileKeys, LoadOfAMissingFileSaysSoAndWaits) {
  // The x after Enter is the key that the error message waits for.
  script_keys("\"missing.plg\" Enter x");
  execute_key('l');
  // The message is still on the page after the command returns. The check draws over that page, so
  // it can be made once for each message.
  EXPECT_TRUE(page_shows_message("Could not load file"));
  char text[80];
  world_counts_text(text);
  EXPECT_STREQ(text, "0 objects, 0 vertices, 0 polygons");
}

TEST_F(FileKeys, EmptyAnswerLoadsNothing) {
  write_file("two.plg", kTwoCubes);
  script_keys("Enter");
  execute_key('L');
  char text[80];
  world_counts_text(text);
  EXPECT_STREQ(text, "0 objects, 0 vertices, 0 polygons");
  EXPECT_EQ(main_loop.redraw_requested, 1);
}

TEST_F(FileKeys, MultiResolutionLoadIsOneObjectAtItsCoarsestRep) {
  write_file("multi.plg", kMulti);
  script_keys("\"multi.plg\" Enter");
  execute_key('M');
  char text[80];
  world_counts_text(text);
  // The counts are those of the coarse triangle alone, which also shows the singular forms for a
  // count of 1.
  EXPECT_STREQ(text, "1 object, 3 vertices, 1 polygon");
  // The diagonal of the 1000 by 1000 shape is 1414, so its radius is 707, and a fifth of that,
  // 141, is more than the present step of 10.
  EXPECT_EQ(navigation.space_step, 707 / 5) << "radius / 5 raises the step size";
}

// Every Object of the tree, in walk order.
std::vector<Object*> tree_objects;
// The walk takes a plain function, so the objects are gathered in a vector outside it, which has
// to be cleared before each walk.
void collect(Object* o) { tree_objects.push_back(o); }

TEST_F(FileKeys, SaveWritesTheSelectedObjectsAndCountsThem) {
  write_file("two.plg", kTwoCubes);
  script_keys("\"two.plg\" Enter");
  execute_key('L');
  tree_objects.clear();
  walk_split_tree(world_split_root, collect);
  // An assertion rather than an expectation, because the lines below index both elements.
  ASSERT_EQ(tree_objects.size(), 2u);
  highlight_object(tree_objects[0]);
  script_keys("\"one.plg\" Enter");
  execute_key('s');
  EXPECT_TRUE(page_shows_message("1 object saved"));
  // The first object is still highlighted, so the next save writes both.
  highlight_object(tree_objects[1]);
  script_keys("\"both.plg\" Enter");
  execute_key('S');
  EXPECT_TRUE(page_shows_message("2 objects saved"));
  std::ifstream both("both.plg");
  std::string all((std::istreambuf_iterator<char>(both)), std::istreambuf_iterator<char>());
  // Searching for each header by its vertex and polygon counts makes the check independent of the
  // order in which the objects were written.
  EXPECT_NE(all.find("SAVED 4 1"), std::string::npos) << all;
  EXPECT_NE(all.find("SAVED 3 1"), std::string::npos) << all;
  EXPECT_EQ(all.find("0x8"), std::string::npos) << "colours are saved without the highlight bit";
}

TEST_F(FileKeys, SaveToAnImpossibleNameSaysSo) {
  // The directories in the name don't exist, so the file can't be created; the x answers the
  // message.
  script_keys("\"no/such/dir.plg\" Enter x");
  execute_key('S');
  EXPECT_TRUE(page_shows_message("Could not open file"));
}

TEST_F(FileKeys, EscapedPromptsTouchNoFile) {
  // Esc backs out of a prompt: the typed name is neither written nor read.
  write_file("keep.plg", kTwoCubes);
  script_keys("\"keep.plg\" Esc");
  execute_key('S');
  std::ifstream kept("keep.plg");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  // The file is still whole, so the save did not even open it for writing, which would have
  // emptied it.
  EXPECT_EQ(text, kTwoCubes);
  script_keys("\"keep.plg\" Esc");
  execute_key('L');
  tree_objects.clear();
  walk_split_tree(world_split_root, collect);
  // The file exists and could be loaded, so an empty tree shows that Esc stopped the load.
  EXPECT_EQ(tree_objects.size(), 0u);
}

TEST_F(Keys, ZoomRepeatedPastItsRangeStaysPositive) {
  // One hundred zooms by 1.1 pass the 32-bit range of the zoom word; the
  // conversion saturates instead of wrapping to a negative zoom.
  for (int i = 0; i < 300; i++) execute_key('+');
  EXPECT_GT(shell_world.current_view->zoom, 0);
  for (int i = 0; i < 600; i++) execute_key('-');
  EXPECT_GE(shell_world.current_view->zoom, 0);
}

TEST_F(Keys, PaletteChartShowsEveryColour) {
  clear_page(current_page, 0);
  set_draw_page(current_page);
  show_palette();
  std::vector<uint8_t> p = page_pixels_of(current_page);
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) ASSERT_EQ(pixel_at(p, 10 * c + 4, 8 * r + 4), 16 * r + c) << r << "," << c;
  EXPECT_EQ(screen_settings.screen_overwritten, 1);
}

// The reset gives the start values of every navigation field, whatever the
// keys changed before.
TEST_F(Keys, ResetNavigationRestoresTheStartValues) {
  // The names are turned into key codes as in a key script. Between them the keys change the step
  // multiplier, the View and the orbit centre.
  for (const char* keys : {"7", "Left", "Shift+Left", "PgUp"}) execute_key(static_cast<uint16_t>(key_token_code(keys)));
  navigation.orbit_mode = 1;
  // In orbit mode this key changes the orbit tilt, so that an orbit angle is off its start value
  // too.
  execute_key(KEY_UP);
  // Set directly, so that fields the keys above leave alone also differ from their start values.
  navigation.space_step = 77;
  navigation.angle_step = 3;
  navigation.current_key = navigation.last_key = KEY_UP;
  reset_navigation();
  EXPECT_EQ(navigation.step_multiplier, 5);
  EXPECT_EQ(navigation.space_step, 10);
  EXPECT_EQ(navigation.angle_step, 2 * DEG);
  EXPECT_EQ(navigation.orbit_mode, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(navigation.orbit_centre[i], 0);
  EXPECT_EQ(navigation.orbit_distance, 10000);
  EXPECT_EQ(navigation.orbit_angles.pan, 0);
  EXPECT_EQ(navigation.orbit_angles.tilt, 0);
  EXPECT_EQ(navigation.orbit_angles.roll, 0);
  EXPECT_EQ(navigation.current_key, 0);
  EXPECT_EQ(navigation.last_key, 0);
}

}  // namespace

namespace {

// Angles stay within one turn whatever the keys do, so that a whole number
// of turns leaves the direction as it was: with a 32-bit sum, 183 U-turns
// would pass 2^31 and the wrap (2^32 is no multiple of 360 degrees) would
// leave the view 16 degrees off course.
TEST_F(Keys, AnglesStayWithinOneTurn) {
  // Each case names one angle, either of the View or of the orbit; the other member pointer is
  // null.
  struct Case {
    const char* name;
    uint16_t key;
    int times;
    int orbit;
    int32_t View::*angle;      // the View angle that moves, or null
    int32_t OrbitAngles::*orbit_angle;  // the orbit angle that moves, or null
    // For Right, 30 + 200000 = 200030 degrees is 555 turns and 230 degrees, written as -130.
    int32_t expected;          // after the presses, from 30 degrees pan (0 elsewhere)
  };
  // 30 + 183 * 180 = 32970 degrees = 91 turns + 210 degrees: -150.
  const Case cases[] = {
      {"U 183 times", 'U', 183, 0, &View::pan, nullptr, -150 * DEG},
      {"U 184 times", 'U', 184, 0, &View::pan, nullptr, 30 * DEG},
      // 30 + 200000 degrees; 30 - 200000.
      {"Right 20000 times", KEY_RIGHT, 20000, 0, &View::pan, nullptr, -130 * DEG},
      {"Left 20000 times", KEY_LEFT, 20000, 0, &View::pan, nullptr, -170 * DEG},
      // 30000 degrees; -30000; 30010.
      {"PgUp 3000 times", KEY_PGUP, 3000, 0, &View::tilt, nullptr, 120 * DEG},
      {"Ctrl+End 3000 times", KEY_CTRL_END, 3000, 0, &View::roll, nullptr, 120 * DEG},
      {"orbit Left 3000 times", KEY_LEFT, 3000, 1, nullptr, &OrbitAngles::pan, -120 * DEG},
      {"orbit Up 3001 times", KEY_UP, 3001, 1, nullptr, &OrbitAngles::tilt, 130 * DEG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    navigation.orbit_mode = c.orbit;
    for (int i = 0; i < c.times; i++) execute_key(c.key);
    // Reads the chosen angle through whichever member pointer is set.
    int32_t got = c.angle ? view_.*c.angle : navigation.orbit_angles.*c.orbit_angle;
    EXPECT_EQ(c.expected, got);
    // The range is open at -180 and closed at 180, so half a turn has a single form.
    EXPECT_GT(got, -180 * DEG);
    EXPECT_LE(got, 180 * DEG);
  }
}

// Positions, distances, zoom and eye values stop at the edge of their
// range instead of overflowing into the other side.
TEST_F(Keys, PositionsZoomAndStereoValuesSaturate) {
  // G near the top of the range, then up by the step: the top, not the bottom.
  script_keys("\"0,2147483000\" Enter");
  execute_key('G');
  stop_key_script();
  EXPECT_EQ(2147483000, view_.position[1]);
  navigation.step_multiplier = 10;
  navigation.space_step = 1000;
  execute_key(KEY_CTRL_PGUP);
  EXPECT_EQ(INT32_MAX, view_.position[1]);
  // A step size whose product with the multiplier leaves 32 bits.
  navigation.space_step = INT32_MAX / 2;
  execute_key(KEY_CTRL_PGDN);
  execute_key(KEY_CTRL_PGDN);
  execute_key(KEY_CTRL_PGDN);
  EXPECT_EQ(INT32_MIN, view_.position[1]);
  // G with values beyond 32 bits (the prompt holds 15 characters).
  script_keys("\"9999999999\" Enter");
  execute_key('G');
  script_keys("\",-9999999999\" Enter");
  execute_key('G');
  stop_key_script();
  EXPECT_EQ(INT32_MAX, view_.position[0]);
  EXPECT_EQ(INT32_MIN, view_.position[1]);

  // The zoom keys keep the zoom within the range the view uses.
  reset();
  for (int i = 0; i < 200; i++) execute_key('+');
  EXPECT_EQ(ZOOM_MAX, view_.zoom);
  for (int i = 0; i < 200; i++) execute_key('-');
  EXPECT_EQ(ZOOM_MIN, view_.zoom);
  reset();
  navigation.orbit_mode = 1;
  for (int i = 0; i < 100000; i++) execute_key(KEY_CTRL_PGUP);
  EXPECT_EQ(ZOOM_MAX, view_.zoom);

  // The stereo screen width and the eye shifts.
  reset();
  stereo_params.screen_width = INT32_MAX;
  execute_key('{');
  EXPECT_EQ(INT32_MAX, stereo_params.screen_width);
  world_settings.stereo_eye_settings[LEFT_EYE].mirror = world_settings.stereo_eye_settings[RIGHT_EYE].mirror = 0;
  world_settings.stereo_eye_settings[LEFT_EYE].shift = INT16_MIN;
  world_settings.stereo_eye_settings[RIGHT_EYE].shift = INT16_MAX;
  execute_key('[');
  EXPECT_EQ(INT16_MIN, world_settings.stereo_eye_settings[LEFT_EYE].shift);
  EXPECT_EQ(INT16_MAX, world_settings.stereo_eye_settings[RIGHT_EYE].shift);
  world_settings.stereo_eye_settings[LEFT_EYE].shift = world_settings.stereo_eye_settings[RIGHT_EYE].shift = 0;
}

// The C dialogue takes hither and yon no farther than the projection's
// depths reach (4 x the distance within 32 bits).
TEST_F(Keys, ClippingDialogueSaturatesHitherAndYon) {
  // A huge hither saturates, and is then refused as lying beyond yon.
  script_keys("H \"9e9\" Enter");
  execute_key('C');
  EXPECT_EQ(10, view_.hither);
  script_keys("Y \"600000000\" Enter");
  execute_key('C');
  EXPECT_EQ(VIEW_DEPTH_MAX, view_.yon);
  script_keys("Y \"250000\" Enter");
  execute_key('C');
  EXPECT_EQ(250000, view_.yon);
  stop_key_script();
}

}  // namespace
