// The pointer layer, the built-in mouse, a pointer driver file and the
// game-port joystick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../scratch_dir.h"
#include "devices/joystick.h"
#include "devices/mouse.h"
#include "devices/pointer.h"
#include "platform/clock.h"
#include "platform/key_script.h"
#include "platform/pointer_state.h"

namespace {

// A device the tests drive: its caps and the raw reading its next full
// read returns (none when fresh is false).
PointerCaps test_caps;
// Tests edit this between reads. test_entry hands it out unscaled and unfiltered, so any
// difference between it and the result of pointer_read is the pointer layer's work.
PointerReading raw;
bool fresh = true;
int closed = 0;

// Stands in for a device driver. Every command is answered with the address of test_caps, except a
// full read while fresh is false, which gives 0. Because the address is of the live record, a test
// can still change capabilities after pointer_init.
intptr_t test_entry(int16_t command, void* data, int16_t word) {
  if (command == TVD_POINTER_READ) {
    PointerReading* r = static_cast<PointerReading*>(data);
    // A screen read fills in only x, y and buttons, and it ignores fresh: only full reads can
    // report that nothing new has arrived.
    if (word == TVD_READ_SCREEN) {
      r->x = raw.x;
      r->y = raw.y;
      r->buttons = raw.buttons;
      return reinterpret_cast<intptr_t>(&test_caps);
    }
    // The caller's reading is left untouched here; the 0 is the only sign that there is no data.
    if (!fresh) return 0;
    *r = raw;
  }
  if (command == TVD_POINTER_CLOSE) closed++;
  return reinterpret_cast<intptr_t>(&test_caps);
}

// Opens a driver on test_entry for each test. A test sets raw, test_caps or the driver's own
// factors, then reads through d and checks what the layer made of it.
class PointerLayer : public ::testing::Test {
 protected:
  // The device's state is global and outlives a test, so all of it is put back here before the
  // driver is opened; otherwise one test's capabilities or raw values would leak into the next.
  void SetUp() override {
    std::memset(&test_caps, 0, sizeof test_caps);
    // Only x, y and rx are offered as axes. The tests rely on z being missing, and on
    // TVD_CAP_SCREEN being off until a test turns it on.
    test_caps.flags = TVD_CAP_X | TVD_CAP_Y | TVD_CAP_RX | 0x3;
    // 0x10000 is 1.0 in 16.16 fixed point, so raw values come through unchanged unless a test
    // picks another factor.
    for (int i = 0; i < 3; ++i) test_caps.position_factor[i] = test_caps.rotation_factor[i] = 0x10000;
    reset_reading(&raw);
    fresh = true;
    closed = 0;
    // The name has to be registered first, since pointer_init finds the entry function by it.
    register_builtin_pointer("testdev", test_entry);
    d = pointer_init(48, "testdev");
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override { pointer_close(d); }
  PointerDriver* d = nullptr;
  PointerReading r;
};

// Halves go towards positive infinity, not away from zero: 1.5 * 3 = 4.5 gives 5, but 1.5 * -3 =
// -4.5 gives -4.
TEST_F(PointerLayer, ScalesEachAxisAndRoundsHalfUp) {
  struct Case {
    int32_t factor, raw, want;
  } cases[] = {{0x10000, 3, 3}, {0x18000, 3, 5}, {0x18000, -3, -4}, {0x8000, 7, 4}, {0x10000, -1000, -1000}};
  for (const Case& c : cases) {
    // Set directly in the driver, so the device's default factors and pointer_set_scales play no
    // part in the result.
    d->position_factor[0] = c.factor;
    raw.x = c.raw;
    reset_reading(&r);
    pointer_read(d, &r);
    EXPECT_EQ(r.x, c.want) << c.factor << " x " << c.raw;
  }
}

TEST_F(PointerLayer, ReportsWhatChangedAndKeepsTheLastChangingReading) {
  raw.x = 10;
  raw.rx = 5;
  raw.z = 99;  // no z capability: always 0
  // The driver starts from a reading of zeros, so the very first read already counts as a change,
  // with dx = 10 - 0.
  EXPECT_EQ(pointer_read(d, &r), PTR_POSITION | PTR_ROTATION);
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.dx, 10);
  EXPECT_EQ(r.pose_valid, 0);
  // The same reading again changes nothing.
  r.pose_valid = 1;
  EXPECT_EQ(pointer_read(d, &r), 0);
  PointerReading last;
  // The return value is 0 because asking for the stored reading is not itself a change. The
  // reading that comes back still carries the dx of the read that moved.
  EXPECT_EQ(pointer_last_reading(d, &last), 0);
  EXPECT_EQ(last.x, 10);
  EXPECT_EQ(last.dx, 10) << "the stored reading is the one that changed something";
  // Buttons count only where the device has them.
  raw.buttons = 0x5;
  // 0x5 has bits 0 and 2 set; bit 2 is masked off and bit 0 stays. Position and rotation are as
  // before, so neither is flagged.
  EXPECT_EQ(pointer_read(d, &r), PTR_BUTTONS);
  EXPECT_EQ(r.buttons, 0x1);
  // A read with no new reading copies the last one with no flags.
  fresh = false;
  raw.x = 77;
  // test_entry returns 0 before copying raw, so the 77 never reaches the layer and x stays at 10.
  EXPECT_EQ(pointer_read(d, &r), 0);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.changed, 0);
}

// Plain 32-bit subtraction would wrap and turn the sign round. From 10 to -32767 units the
// difference is -32777 * 65536, just below INT32_MIN; from INT32_MIN to INT32_MAX it is 2^32 - 1,
// which would wrap to -1.
TEST_F(PointerLayer, ChangesBetweenFarApartReadingsStopAtTheRangesEnds) {
  // Finite readings from opposite ends of the range: the change is as large
  // as 32 bits hold, with the sign of the real difference.
  struct Case {
    int32_t first, second, change;
  } cases[] = {{10 * 65536, -32767 * 65536, INT32_MIN},
               {INT32_MIN, INT32_MAX, INT32_MAX},
               {-5, 7, 12}};
  for (const Case& c : cases) {
    raw.rx = c.first;
    // Sets the starting point only. Its own change is measured from the previous case's second
    // value, so it is not checked.
    pointer_read(d, &r);
    raw.rx = c.second;
    EXPECT_EQ(pointer_read(d, &r), PTR_ROTATION) << c.first << " then " << c.second;
    EXPECT_EQ(r.rx, c.second);
    EXPECT_EQ(r.drx, c.change) << c.first << " then " << c.second;
  }
}

TEST_F(PointerLayer, ScreenReadsNeedTheScreenCapabilityAndFlagMovesAndButtons) {
  raw.x = 5;
  EXPECT_EQ(pointer_read_2d(d, nullptr, nullptr, nullptr), 0) << "no screen position";
  test_caps.flags |= TVD_CAP_SCREEN;
  int16_t x = 0, y = 0;
  uint16_t b = 0;
  EXPECT_EQ(pointer_read_2d(d, &x, &y, &b), PTR_POSITION);
  EXPECT_EQ(x, 5);
  raw.buttons = 1;
  // raw.x is still 5, so only the button is flagged; the read after it finds nothing new at all.
  EXPECT_EQ(pointer_read_2d(d, &x, &y, &b), PTR_BUTTONS);
  EXPECT_EQ(pointer_read_2d(d, &x, &y, &b), 0);
  EXPECT_EQ(pointer_last_2d(d, &x, &y, &b), 0);
  EXPECT_EQ(b, 1);
}

// Factors multiply in 16.16: 5.0 * 2.0 = 10.0 for x, and -15.0 * 0.5 = -7.5 for z. The sign of the
// device's default survives, so a device can reverse an axis.
TEST_F(PointerLayer, ScalesAreTheProductWithTheDevicesDefaults) {
  test_caps.position_factor[0] = 5 * 65536;
  test_caps.position_factor[2] = -15 * 65536;
  pointer_set_scales(d, 0x20000, 0x10000, 0x8000, 0x10000, 0x10000, 0x10000);
  EXPECT_EQ(d->position_factor[0], 10 * 65536);
  EXPECT_EQ(d->position_factor[2], static_cast<int32_t>(-7.5 * 65536));
}

TEST_F(PointerLayer, FittedRangesUseTheYRangeForZWhenTheDeviceSaysSo) {
  test_caps.max_raw[0] = 320;
  test_caps.min_raw[0] = -320;
  test_caps.max_raw[1] = 200;
  test_caps.min_raw[1] = -200;
  test_caps.max_raw[2] = 10;
  test_caps.min_raw[2] = -10;
  test_caps.flags2 = TVD_CAP2_Z_USES_Y;
  // Each axis is stretched to run from -1000 to 1000. For x that is 2000 units over 640 raw steps,
  // or 3.125 (204800 in 16.16). Y gets 2000 / 400 = 5.0, and z takes that too; its own range of 20
  // would have given 100.0.
  pointer_fit_ranges(d, 1000, 1000, 1000);
  EXPECT_EQ(d->position_offset[0], -320);
  EXPECT_EQ(d->position_factor[0], 1000 * 131072 / 640);
  EXPECT_EQ(d->position_factor[2], d->position_factor[1]);
  // Raw x 0 and 640 land on -1000 and 1000.
  for (int32_t x : {0, 640}) {
    raw.x = x;
    pointer_read(d, &r);
    // The offset is added before scaling: (0 - 320) * 3.125 = -1000 and (640 - 320) * 3.125 =
    // 1000.
    EXPECT_EQ(r.x, x == 0 ? -1000 : 1000);
  }
}

TEST_F(PointerLayer, ResetReadingLeavesAnIdentityPose) {
  // Filled with a non-zero pattern first, so that a checked field which reset_reading failed to
  // set would show.
  std::memset(&r, 0x5A, sizeof r);
  reset_reading(&r);
  // 0x20000000 stands for 1.0 in the pose matrix. The unary plus passes a copy of the element, so
  // the macro does not bind a reference to it.
  EXPECT_EQ(+r.pose.m[0][0], 0x20000000);
  EXPECT_EQ(+r.pose.m[1][1], 0x20000000);
  EXPECT_EQ(+r.pose.m[0][1], 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.changed, 0);
}

// Here 48 goes with the name of a built-in pointer and 256 with the path of a driver file.
TEST(PointerInit, UnknownBuiltInsAndMissingFilesGiveNull) {
  EXPECT_EQ(pointer_init(2, nullptr), nullptr);
  EXPECT_EQ(pointer_init(48, "PGLOVE"), nullptr) << "the glove protocol is not part of this program";
  EXPECT_EQ(pointer_init(256, "no_such_driver.tvd"), nullptr);
  // A driver file of another kind is not a pointer driver.
  EXPECT_EQ(pointer_init(256, (std::string(TALUMEN_BIN_DIR) + "/vdmem.tvd").c_str()), nullptr);
}

TEST(PointerDriverFile, ThePoseStreamDriverReadsOnePoseALine) {
  ScratchDir dir;
  std::string poses = dir.write("poses", "10 20 30 1 2 3 1\nnot a pose\n-5 0 0 0 90 0 2\n");
  // Must be set before pointer_init, which gives null for this driver when no stream is named, as
  // the end of the test shows.
  setenv("TALUMEN_POSE_FILE", poses.c_str(), 1);
  PointerDriver* p = pointer_init(256, (std::string(TALUMEN_BIN_DIR) + "/posefile.tvd").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->caps->name, "Pose Stream Pointer");
  EXPECT_EQ(p->caps->flags2 & TVD_CAP2_ALL_ROTATIONS, TVD_CAP2_ALL_ROTATIONS);
  pointer_set_scales(p, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000);
  PointerReading r;
  reset_reading(&r);
  EXPECT_EQ(pointer_read(p, &r), PTR_POSITION | PTR_ROTATION | PTR_BUTTONS);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.z, 30);
  EXPECT_EQ(r.rz, 3 * 65536);
  EXPECT_EQ(r.buttons, 1);
  EXPECT_EQ(pointer_read(p, &r), PTR_POSITION | PTR_ROTATION | PTR_BUTTONS) << "the line that is no pose is passed over";
  // Measured from the last pose accepted: -5 - 10 = -15.
  EXPECT_EQ(r.dx, -15);
  EXPECT_EQ(r.ry, 90 * 65536);
  EXPECT_EQ(pointer_read(p, &r), 0) << "no new line: no change";
  pointer_close(p);
  // Angles beyond what angle units hold stop at the ends of the range;
  // positions beyond 32 bits likewise.
  dir.write("far", "99999999999 0 0 0 40000 0 0\n0 0 -99999999999 0 -40000 0 0\n");
  setenv("TALUMEN_POSE_FILE", dir.file("far").c_str(), 1);
  p = pointer_init(256, (std::string(TALUMEN_BIN_DIR) + "/posefile.tvd").c_str());
  ASSERT_NE(p, nullptr);
  pointer_set_scales(p, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000);
  reset_reading(&r);
  pointer_read(p, &r);
  EXPECT_EQ(r.x, INT32_MAX);
  EXPECT_EQ(r.ry, 32767 * 65536);
  pointer_read(p, &r);
  EXPECT_EQ(r.z, INT32_MIN);
  EXPECT_EQ(r.ry, -32768 * 65536);
  // The turn from 32767 to -32768 units is -65535 * 65536, so the change is held at INT32_MIN as
  // well.
  EXPECT_EQ(r.dry, INT32_MIN);
  pointer_close(p);
  unsetenv("TALUMEN_POSE_FILE");
  EXPECT_EQ(pointer_init(256, (std::string(TALUMEN_BIN_DIR) + "/posefile.tvd").c_str()), nullptr)
      << "without a stream the device is absent";
}

class MouseDevice : public ::testing::Test {
 protected:
  // The presence flag and the starting position must be in place before a test calls mouse_setup,
  // which gives null without a pointer and takes its first position from the one posted.
  void SetUp() override {
    stop_key_script();
    set_pointer_present(1);
    post_mouse(100, 50, 0);
  }
  void TearDown() override { set_pointer_present(0); }
};

TEST_F(MouseDevice, FollowsThePointerOneToOneWithinTheScreen) {
  PointerDriver* m = mouse_setup("mouse", 319, 199);
  ASSERT_NE(m, nullptr);
  int16_t x, y;
  // No read has been made yet: the position comes from setup itself. A null may be passed for a
  // value that is not wanted.
  pointer_last_2d(m, &x, &y, nullptr);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  post_mouse(319, 0, 1);
  uint16_t b = 0;
  EXPECT_EQ(pointer_read_2d(m, &x, &y, &b), PTR_POSITION | PTR_BUTTONS);
  EXPECT_EQ(x, 319);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(b, 1);
  // Far beyond the edges the position stays on the screen.
  post_mouse(-5000, 9000, 0);
  pointer_read_2d(m, &x, &y, &b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 199);
}

TEST_F(MouseDevice, TheRightButtonMovesInZAndIsNotReported) {
  PointerDriver* m = mouse_setup("mouse", 319, 199);
  ASSERT_NE(m, nullptr);
  PointerReading r;
  reset_reading(&r);
  pointer_read(m, &r);
  const int32_t y0 = r.y, z0 = r.z;
  // The press and the move arrive in one read, and the button state of that read decides the axis
  // for the whole move. 64 pixels at 2000 / 400 = 5 units each make 320.
  post_mouse(100, 50 + 64, 2);
  pointer_read(m, &r);
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.y, y0) << "y stays";
  EXPECT_EQ(r.z - z0, -64 * 1000 * 2 / 400) << "64 pixels down with the right button: z falls";
  post_mouse(100, 50, 0);
  pointer_read(m, &r);
  // The release also counts for its whole read, so the 64 pixels go to y. Screen y grows downwards
  // and the reading's y upwards, hence the plus sign.
  EXPECT_EQ(r.y, y0 + 64 * 1000 * 2 / 400) << "moving up without it raises y";
}

// While a command moves objects by full readings, the screen position the
// mouse keeps follows the same motion, so the screen cursor can be kept on
// the pointer without a screen read taking motion from the next reading.
TEST_F(MouseDevice, TheScreenPositionFollowsFullReadingsWithoutTakingTheirMotion) {
  PointerDriver* m = mouse_setup("mouse", 319, 199);
  ASSERT_NE(m, nullptr);
  PointerReading r;
  reset_reading(&r);
  pointer_read(m, &r);
  const int32_t x0 = r.x;
  post_mouse(140, 70, 0);
  pointer_read(m, &r);
  int16_t x = 0, y = 0;
  ASSERT_TRUE(builtin_mouse_screen_position(m, &x, &y));
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 70);
  // Asking took nothing: the next full reading sees only its own motion.
  const int32_t x1 = r.x;
  post_mouse(180, 70, 0);
  pointer_read(m, &r);
  // 100 to 140 and 140 to 180 are equal steps. Had the position query used up motion, the second
  // step would come out different.
  EXPECT_EQ(r.x - x1, x1 - x0) << "40 pixels right each time";
  ASSERT_TRUE(builtin_mouse_screen_position(m, &x, &y));
  EXPECT_EQ(x, 180);
  EXPECT_FALSE(builtin_mouse_screen_position(nullptr, &x, &y));
}

TEST(MouseAbsent, WithNoPointerAndNoMouseTokensThereIsNoMouse) {
  // A running script could supply mouse tokens, which would count as a mouse, so it is stopped
  // first.
  stop_key_script();
  set_pointer_present(0);
  EXPECT_EQ(mouse_setup("mouse", 319, 199), nullptr);
}

class GamePortJoystick : public ::testing::Test {
 protected:
  void SetUp() override {
    stop_key_script();
    clock_select(true);
    post_joystick(1, 0, 0, 0, 0);
    post_joystick(0, 0, 0, 0, 1);
  }
  void TearDown() override { post_joystick(0, 0, 0, 0, 0); }
};

TEST_F(GamePortJoystick, DetectionFindsOnlyTheSticksThatArePlugged) {
  // The result is a bit mask: bit 0 for stick 0 and bit 1 for stick 1, so both together give 3.
  EXPECT_EQ(joystick_detect(), 1);
  post_joystick(1, 0, 0, 0, 1);
  EXPECT_EQ(joystick_detect(), 3);
  post_joystick(0, 0, 0, 0, 0);
  post_joystick(1, 0, 0, 0, 0);
  EXPECT_EQ(joystick_detect(), 0);
  Joystick none = {0, 0, 0, 0, 0, 0, 0, 0, -1};
  EXPECT_EQ(joystick_read(&none), 0);
}

TEST_F(GamePortJoystick, CentredAndScaledItReadsZeroAtRestAndAboutFiftyAtTheStops) {
  Joystick j;
  // Must run while the stick is at rest, because the position found now becomes zero. The span
  // that the scale works with is twice this centre.
  joystick_centre(&j, 0);
  joystick_set_scale(&j, 100);
  EXPECT_EQ(j.span_x, 2 * j.centre_x);
  ASSERT_EQ(joystick_read(&j), 1);
  EXPECT_EQ(j.x, 0);
  EXPECT_EQ(j.y, 0);
  struct Case {
    int16_t px, py;
    uint16_t buttons;
    int16_t x, y;
  } cases[] = {{100, -100, 0, 50, -50}, {-100, 100, 3, -50, 50}, {20, 0, 9, 10, 0}};
  for (const Case& c : cases) {
    post_joystick(0, c.px, c.py, c.buttons, 1);
    joystick_read(&j);
    EXPECT_EQ(j.x, c.x);
    EXPECT_EQ(j.y, c.y);
    EXPECT_EQ(j.buttons, c.buttons);
  }
}

}  // namespace
