// Load path, switches and argument handling of the start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/shutter_glasses.h"
#include "geometry/object.h"
#include "platform/host_files.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

namespace {

TEST(ApplyLoadPath, PrefixesOnlyBareNames) {
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  };
  // A bare name is joined to the path with a forward slash, even when the path itself uses
  // backslashes. A name holding either kind of slash already says where it is and comes back
  // unchanged, and an empty load path adds no slash.
  const Case cases[] = {
      {"C:\\WORLDS", "room.wld", "C:\\WORLDS/room.wld"},
      {"/home/me/worlds", "room.wld", "/home/me/worlds/room.wld"},
      {"C:\\WORLDS", "sub\\room.wld", "sub\\room.wld"},
      {"C:\\WORLDS", "a/b.plg", "a/b.plg"},
      {"", "room.wld", "room.wld"},
  };
  for (const Case& c : cases) {
    copy_field(load_path, PATH_FIELD_SIZE, c.path);
    EXPECT_STREQ(apply_load_path(c.name), c.expected) << c.path << " + " << c.name;
  }
  // The load path is a global, so it is emptied again; otherwise later lookups of bare names in
  // this program would get the last case's prefix.
  load_path[0] = '\0';
}

TEST(ApplyLoadPath, ResultHoldsAWholePath) {
  // The joined text has 95 + 1 + 12 = 108 characters. The 95 must themselves fit the load path's
  // field with their terminator, or copy_field would cut them and the comparison would fail.
  std::string long_path(95, 'p');
  copy_field(load_path, PATH_FIELD_SIZE, long_path.c_str());
  const char* result = apply_load_path("longname.wld");
  // Longer than the load path's own field: a name is never cut into
  // another file's name.
  EXPECT_EQ(std::string(result), long_path + "/longname.wld");
  std::string long_name(PATH_TEXT_MAX + 20, 'n');
  // PATH_TEXT_MAX counts characters without the terminator: a longer result is cut to exactly that
  // length and still ends properly.
  EXPECT_EQ(std::strlen(apply_load_path(long_name.c_str())), static_cast<size_t>(PATH_TEXT_MAX));
  load_path[0] = '\0';
}

TEST(CopyField, CutsToCapacity) {
  char field[NAME_FIELD_SIZE];
  std::string text(60, 'x');
  copy_field(field, NAME_FIELD_SIZE, text.c_str());
  // The capacity includes the terminating zero, so 60 characters leave NAME_FIELD_SIZE - 1 in the
  // field.
  EXPECT_EQ(std::strlen(field), static_cast<size_t>(NAME_FIELD_SIZE - 1));
}

TEST(Switches, StereoSelectionIgnoresCaseAndTrailingLetters) {
  struct Case {
    const char* arg;
    int16_t stereo;
  };
  const Case cases[] = {{"-x", STEREO_SWITCH}, {"/Xyz", STEREO_SWITCH}, {"/m", STEREO_SPLIT},
                        {"-W", STEREO_SEPARATE}, {"/Q", STEREO_OFF}};
  for (const Case& c : cases) {
    // Starting each case from STEREO_OFF keeps the previous case's mode from satisfying the next
    // check.
    screen_settings.stereo_type = STEREO_OFF;
    // The result tells the caller how many following arguments were used up: 0 for these switches,
    // 1 for a switch that took its value.
    EXPECT_EQ(apply_switch(c.arg, nullptr), 0) << c.arg;
    EXPECT_EQ(screen_settings.stereo_type, c.stereo) << c.arg;
  }
  screen_settings.stereo_type = STEREO_OFF;
}

TEST(Switches, StereoPresetsSetTheirParameters) {
  StereoParams saved = stereo_params;
  apply_switch("/M", nullptr);
  EXPECT_EQ(stereo_params.screen_distance, 200);
  EXPECT_EQ(stereo_params.convergence_distance, 700);
  EXPECT_EQ(stereo_params.screen_width, 120);
  EXPECT_EQ(stereo_params.pixel_width, 160);
  apply_switch("/W", nullptr);
  EXPECT_EQ(stereo_params.screen_distance, 50);
  EXPECT_EQ(stereo_params.convergence_distance, 1200);
  EXPECT_EQ(stereo_params.screen_width, 115);
  EXPECT_EQ(stereo_params.pixel_width, 320);
  stereo_params = saved;
  screen_settings.stereo_type = STEREO_OFF;
}

TEST(Switches, ValueSwitchesTakeTheNextArgument) {
  StereoParams saved = stereo_params;
  EXPECT_EQ(apply_switch("/C", "300"), 1);
  EXPECT_EQ(stereo_params.screen_distance, 300);
  EXPECT_EQ(apply_switch("-e", "65"), 1);
  EXPECT_EQ(stereo_params.eye_spacing, 65);
  EXPECT_EQ(apply_switch("/s", "1.5"), 1);
  // The scale is stored in 16.16 fixed point: 1.5 * 65536 = 98304, and -0.25 * 65536 = -16384
  // below.
  EXPECT_EQ(stereo_params.world_scale, 98304);
  // The value begins with a minus sign, as a switch may, yet it is taken as the value because it
  // follows /S.
  EXPECT_EQ(apply_switch("/S", "-0.25"), 1);
  EXPECT_EQ(stereo_params.world_scale, -16384);
  // Given last, with no value, they change nothing.
  StereoParams before = stereo_params;
  EXPECT_EQ(apply_switch("/C", nullptr), 0);
  EXPECT_EQ(apply_switch("/E", nullptr), 0);
  EXPECT_EQ(apply_switch("/S", nullptr), 0);
  // Comparing the whole record catches a change to any parameter, not just the three these
  // switches set.
  EXPECT_EQ(std::memcmp(&before, &stereo_params, sizeof before), 0);
  stereo_params = saved;
}

TEST(Switches, ObjectFlagsAndOptions) {
  uint16_t saved = default_object_flags;
  default_object_flags = 0x001;
  apply_switch("/A", nullptr);
  apply_switch("-j", nullptr);
  // The two switches add 0x102 between them and must keep the 0x001 that was already set.
  EXPECT_EQ(default_object_flags, 0x103);
  default_object_flags = 0xFFFF;
  apply_switch("/p", nullptr);
  // Starting with every bit set shows what /p clears: 0xFFFF - 0xFEFC = 0x103, the same bits as
  // above, with the rest untouched.
  EXPECT_EQ(default_object_flags, 0xFEFC);
  default_object_flags = saved;

  struct Case {
    const char* arg;
    int* flag;
  };
  const Case cases[] = {{"/B", &screen_settings.palette_option},
                        {"/g", &device_settings.glove_enabled},
                        {"/H", &device_settings.head_enabled},
                        {"-r", &screen_settings.swap_eyes}};
  for (const Case& c : cases) {
    *c.flag = 0;
    apply_switch(c.arg, nullptr);
    EXPECT_EQ(*c.flag, 1) << c.arg;
    *c.flag = 0;
  }
  // The second port is chosen first, so the check after /1 needs a real change of the port.
  apply_switch("/2", nullptr);
  EXPECT_EQ(sega_settings.port, 0x2FC);
  apply_switch("/1", nullptr);
  EXPECT_EQ(sega_settings.port, 0x3FC);
}

}  // namespace
