// The glove's filters, gesture recogniser and the pglove reading, on packets
// fed directly.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/glove.h"
#include "devices/pglove.h"

namespace {

// One raw report: x, y, z, rotation, fingers and keys in that order, then three bytes these tests
// leave at 0.
struct Packet {
  uint8_t b[9];
};

// Coordinates are cut to one byte, so negatives wrap: -10 is stored as 0xF6 and has to be read
// back through int8_t. Keys default to 0xFF, no key held.
Packet packet(int x, int y, int z, int rot, uint8_t fingers, uint8_t keys = 0xFF) {
  Packet p = {{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z), static_cast<uint8_t>(rot),
               fingers, keys, 0, 0, 0}};
  return p;
}

// Packs two bits a finger with the thumb on top: fingers(1, 2, 3, 0) is 01 10 11 00, or 0x6C.
// Arguments must stay within 0 to 3, since a larger one would spill into its neighbour's bits.
uint8_t fingers(int t, int i, int m, int r) { return static_cast<uint8_t>(t << 6 | i << 4 | m << 2 | r); }

// The filters and the recogniser carry state from report to report, so each test starts from a
// reset, with the gesture table built before a combination is looked up.
struct GloveFilters : ::testing::Test {
  void SetUp() override {
    glove_reset_state();
    build_gesture_table();
  }
};

TEST_F(GloveFilters, GestureTableLowerNumbersWinAndRemapFoldsTheTable) {
  struct Case {
    uint8_t fingers;
    int table;
  };
  const Case cases[] = {
      {fingers(0, 0, 0, 0), 0},   // FLAT
      {fingers(3, 0, 0, 1), 1},   // THUMB_IN
      {fingers(1, 3, 1, 1), 2},   // INDEX_IN (also inside PINCH: 2 wins)
      {fingers(3, 3, 0, 0), 5},   // PINCH
      {fingers(3, 3, 3, 3), 6},   // FIST
      {fingers(0, 3, 3, 2), 7},   // THUMB_OUT
      {fingers(0, 0, 3, 3), 8},   // POINT
      {fingers(0, 3, 0, 2), 9},   // BADFINGER
      {fingers(2, 3, 3, 0), 10},  // RING_OUT
      {fingers(0, 2, 2, 2), 6 + 1},  // thumb straight, others bent: THUMB_OUT
      {fingers(2, 0, 0, 3), 4},   // RING_IN
      {fingers(1, 1, 1, 2), 4},
      {fingers(2, 2, 3, 0), 10},
      {fingers(1, 0, 0, 0), 0},
      {fingers(2, 1, 0, 2), 4},
      {fingers(2, 2, 0, 0), 5},
  };
  // The cast to int makes a failure print the combination as a number; a uint8_t would be streamed
  // as a character.
  for (const Case& c : cases) EXPECT_EQ(gesture_table_entry(c.fingers), c.table) << int(c.fingers);
  // A combination inside no template: 11.
  EXPECT_EQ(gesture_table_entry(fingers(1, 1, 0, 0)), 11);
}

TEST_F(GloveFilters, AGestureIsReportedOnlyAfterNineFurtherReports) {
  Packet fist = packet(0, 0, 0, 0, fingers(3, 3, 3, 3));
  Packet flat = packet(0, 0, 0, 0, fingers(0, 0, 0, 0));
  // The first fist only starts the count, so these nine calls are one start and eight repeats. The
  // call after the loop is the ninth repeat, and it reports the fist.
  for (int i = 0; i < 9; i++) {
    glove_gesture(fist.b);
    EXPECT_EQ(glove_current_gesture(), GESTURE_NONE) << i;
  }
  glove_gesture(fist.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_FIST);
  // One report of another gesture restarts the count.
  glove_gesture(flat.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_NONE);
  // The flat report discarded the earlier fists, so nine are again too few and the tenth decides.
  for (int i = 0; i < 9; i++) glove_gesture(fist.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_NONE);
  glove_gesture(fist.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_FIST);
  // INDEX_IN reports PINCH, THUMB_OUT and RING_OUT report FIST.
  Packet index_in = packet(0, 0, 0, 0, fingers(0, 3, 0, 0));
  for (int i = 0; i < 10; i++) glove_gesture(index_in.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_PINCH);
  Packet ring_out = packet(0, 0, 0, 0, fingers(0, 3, 3, 0));
  for (int i = 0; i < 10; i++) glove_gesture(ring_out.b);
  EXPECT_EQ(glove_current_gesture(), GESTURE_FIST);
}

TEST_F(GloveFilters, DeglitchReplacesAOneReportJumpAndPassesRotationAtItsThirdReport) {
  int xs[] = {0, 0, 0, 20, 0, 0, 0};
  int want[] = {0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 7; i++) {
    Packet p = packet(xs[i], 5, 0, 0, 0);
    glove_deglitch(p.b);
    EXPECT_EQ(static_cast<int8_t>(p.b[0]), want[i]) << i;
  }
  // Rotation 4 from now on: held until its third consecutive report.
  int rotations[] = {4, 4, 4, 4};
  // The old rotation 0 is given out for two reports while the new value proves itself.
  int passed[] = {0, 0, 4, 4};
  for (int i = 0; i < 4; i++) {
    Packet p = packet(0, 5, 0, rotations[i], 0);
    glove_deglitch(p.b);
    EXPECT_EQ(p.b[3], passed[i]) << i;
  }
  // A steady ramp is no glitch.
  for (int i = 0; i < 10; i++) {
    // Rotation stays at the accepted 4 and y at 5, so x alone is in motion. Checking begins at the
    // third report, where x is 6.
    Packet p = packet(i * 3, 5, 0, 4, 0);
    glove_deglitch(p.b);
    if (i > 1) {
      EXPECT_EQ(static_cast<int8_t>(p.b[0]), i * 3) << i;
    }
  }
}

TEST_F(GloveFilters, DeadbandMovesZOutsideOneAndXYOutsideTwo) {
  struct Step {
    int x, z, fx, fz;
  };
  // The output moves only as far as needed to stay within the band, and carries over from step to
  // step. For x: 2 keeps 0, 3 pulls it to 1, 1 keeps 1, -2 pulls it to 0 and -5 to -3. For z the
  // band is 1, so 2 gives 1 and -3 gives -2.
  const Step steps[] = {{2, 1, 0, 0}, {3, 2, 1, 1}, {1, 0, 1, 1}, {-2, -1, 0, 0}, {-5, -3, -3, -2}};
  for (const Step& s : steps) {
    Packet p = packet(s.x, 0, s.z, 0, 0);
    glove_deadband(p.b);
    EXPECT_EQ(static_cast<int8_t>(p.b[0]), s.fx);
    EXPECT_EQ(static_cast<int8_t>(p.b[2]), s.fz);
  }
  // Keys 0 resets the filter state.
  Packet reset = packet(10, 0, 10, 0, 0, 0);
  glove_deadband(reset.b);
  // The output trails a rising input by the width of the band: 10 - 2 for x, 10 - 1 for z.
  EXPECT_EQ(static_cast<int8_t>(reset.b[0]), 8);
  EXPECT_EQ(static_cast<int8_t>(reset.b[2]), 9);
}

TEST(PgloveReading, FullReadingCarriesPositionRotationKeysAndFlex) {
  PointerReading r;
  reset_reading(&r);
  Packet p = packet(-10, 20, -3, 7, fingers(1, 2, 3, 0), 0xFF);
  pglove_fill_reading(p.b, GESTURE_POINT, &r);
  EXPECT_EQ(r.x, -10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.z, -3);
  // The rotation step goes into ry as 16.16 fixed point.
  EXPECT_EQ(r.ry, 7 * 65536);
  EXPECT_EQ(r.rx, 0);
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.gesture, GESTURE_POINT);
  // Each finger fills two neighbouring flex entries: thumb 1 gives 25 and 35, index 2 gives 90
  // twice, middle 3 gives 127 twice, and ring 0 gives zeros, as does the last pair.
  const int16_t flex[10] = {25, 35, 90, 90, 127, 127, 0, 0, 0, 0};
  for (int i = 0; i < 10; i++) EXPECT_EQ(r.flex[i], flex[i]) << i;
  const PointerCaps* caps = pglove_caps();
  EXPECT_STREQ(caps->name, "Default Powerglove Driver");
  EXPECT_EQ(caps->flags, 0x1EB8);
  EXPECT_EQ(caps->flex_count, 11);
  EXPECT_EQ(caps->position_factor[2], -15 * 65536);
  EXPECT_EQ(caps->rotation_factor[1], -30 * 65536);
}

}  // namespace
