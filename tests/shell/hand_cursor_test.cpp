// The 6D pointer's cursor and the select, grab and rotate state machine,
// driven by a scripted pointer device; and head_update's matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/pointer.h"
#include "geometry/matrix.h"
#include "pointer_pose.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "shell/body.h"
#include "shell/hand_cursor.h"
#include "shell/shell_state.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"
#include "world_test_support.h"

namespace {

// The scripted device: a pose and buttons the test sets.
PointerCaps test_caps;
// Elements 0 to 2 are x, y and z, and 3 to 5 are angles in 16.16 degrees. The tests write here,
// and test_entry hands the values out at the next read.
int32_t pose[6];
uint16_t pose_buttons;

// Only a read with a buffer fills in a pose. Whatever the command, the result is the address of
// test_caps, so SetUp must fill that in before pointer_init.
intptr_t test_entry(int16_t command, void* data, int16_t) {
  if (command == TVD_POINTER_READ && data != nullptr) {
    tvd_put_pose(static_cast<PointerReading*>(data), pose, pose_buttons);
  }
  return reinterpret_cast<intptr_t>(&test_caps);
}

// Builds PLG text for a cube. Bits 0, 1 and 2 of the corner number k choose the high or low side
// in x, y and z: with centre (0, 0, 1000) and half 100, corner 5 is (100, -100, 1100).
std::string cube(int cx, int cy, int cz, int half) {
  std::string s = "cube 8 6\n";
  for (int k = 0; k < 8; k++)
    s += std::to_string(cx + (k & 1 ? half : -half)) + " " + std::to_string(cy + (k & 2 ? half : -half)) + " " +
         std::to_string(cz + (k & 4 ? half : -half)) + "\n";
  // Each face lists its corner count, then the corners. 0 2 3 1, for example, are the four with
  // bit 2 clear, the low z side.
  for (const char* f : {"4 0 2 3 1", "4 4 5 7 6", "4 0 4 6 2", "4 1 3 7 5", "4 0 1 5 4", "4 2 6 7 3"})
    s += std::string("0x14FF ") + f + "\n";
  return s;
}

struct HandCursor : ::testing::Test {
  PointerDriver* device = nullptr;
  Object* box = nullptr;
  Segment* box_segment = nullptr;

  void SetUp() override {
    fresh_split_tree();
    set_move_hook(refile_object);
    std::memset(&test_caps, 0, sizeof test_caps);
    test_caps.flags = 0x0007 | TVD_CAP_X | TVD_CAP_Y | TVD_CAP_Z | TVD_CAP_RX | TVD_CAP_RY | TVD_CAP_RZ;
    test_caps.flags2 = TVD_CAP2_ALL_ROTATIONS;
    // 0x10000 is 1.0 in 16.16 fixed point, so a pose x of 150 means 150 world units.
    for (int i = 0; i < 3; i++) test_caps.position_factor[i] = test_caps.rotation_factor[i] = 0x10000;
    std::memset(pose, 0, sizeof pose);
    pose_buttons = 0;
    register_builtin_pointer("scripted", test_entry);
    device = pointer_init(48, "scripted");
    ASSERT_NE(device, nullptr);
    make_body();
    device_settings.pointer_mode = 1;
    device_settings.glove_enabled = 1;
    // The pointer hangs from the body, so make_body has to come first.
    pointer_segment = new_segment(body_segment);
    manipulation_state = MANIP_IDLE;
    manipulated_object = nullptr;
    // A box of side 200 around (0, 0, 1000): the cursor's rest point.
    std::string text = cube(0, 0, 1000, 100);
    // The stream reads the string's own buffer, so text must outlive f. Mode "r" never writes,
    // which makes the const_cast harmless.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    set_load_shift(0, 0, 0);
    set_load_scale(1.0f, 1.0f, 1.0f);
    box = load_plg(f);
    std::fclose(f);
    ASSERT_NE(box, nullptr);
    box_segment = new_segment(nullptr);
    attach_object(box_segment, box);
    set_object_owner(box, box_segment);
    update_tree(box_segment);
    // The cursor is placed by the first reading that moves.
    pass(1, 1, 1, 0);
  }
  // The settings and pointer_segment are globals that outlive the fixture, so they are put back
  // here.
  void TearDown() override {
    pointer_close(device);
    device_settings.pointer_mode = 0;
    device_settings.glove_enabled = 0;
    pointer_segment = nullptr;
  }
  // One main pass of the pointer: read, move the cursor, act on the buttons.
  void pass(int x, int y, int z, uint16_t buttons) {
    // Only the position changes; the angles keep the zeros from SetUp.
    pose[0] = x;
    pose[1] = y;
    pose[2] = z;
    pose_buttons = buttons;
    PointerReading r;
    // The cursor moves before the buttons act, so a select or grab uses the tip's place in this
    // same pass.
    pointer_cursor_update(device, &r);
    manipulate(device, button_action(r.buttons));
  }
  // Gives the centre of the bounding sphere. For the cube that is its own centre, which a turn
  // about that centre leaves in place.
  void box_world(int32_t* x, int32_t* y, int32_t* z) {
    int32_t cx, cy, cz;
    get_object_sphere(box, &cx, &cy, &cz);
    *x = cx;
    *y = cy;
    *z = cz;
  }
};

TEST_F(HandCursor, PointingSelectsTheObjectAtTheTipAndEmptySpaceDeselectsIt) {
  pass(0, 0, 0, 1);  // button 1: select, the tip at (0, 0, 1000)
  EXPECT_EQ(manipulation_state, MANIP_POINTING);
  EXPECT_EQ(manipulated_object, box);
  EXPECT_NE(box->flags & OBJ_SELECTED, 0);
  pass(900, 0, 0, 1);  // the tip leaves the box
  EXPECT_EQ(manipulated_object, nullptr);
  EXPECT_EQ(box->flags & OBJ_SELECTED, 0);
}

TEST_F(HandCursor, AGrabCarriesTheObjectAndReleaseReturnsItToItsParentAtTheNewPose) {
  Segment* parent = new_segment(nullptr);
  set_joint_position(parent, 0, 0, 0);
  update_tree(parent);
  attach_segment(box_segment, parent);
  update_tree(parent);
  pass(0, 0, 0, 1);
  ASSERT_EQ(manipulated_object, box);
  pass(0, 0, 0, 2);  // button 2: grab
  EXPECT_EQ(manipulation_state, MANIP_GRABBING);
  EXPECT_EQ(parent_segment(box_segment), pointer_segment);
  pass(150, -40, 60, 2);
  int32_t x, y, z;
  box_world(&x, &y, &z);
  // The grab began with pose 0 and the box at (0, 0, 1000), so the hand's move is simply added: z
  // is 1000 + 60 = 1060.
  EXPECT_NEAR(x, 150, 1);
  EXPECT_NEAR(y, -40, 1);
  EXPECT_NEAR(z, 1060, 1);
  pass(150, -40, 60, 0);  // released
  EXPECT_EQ(manipulation_state, MANIP_IDLE);
  EXPECT_EQ(parent_segment(box_segment), parent);
  box_world(&x, &y, &z);
  EXPECT_NEAR(x, 150, 1);
  EXPECT_NEAR(z, 1060, 1);
  // The hand moving on leaves it there.
  pass(-300, 0, 0, 0);
  box_world(&x, &y, &z);
  EXPECT_NEAR(x, 150, 1);
}

TEST_F(HandCursor, FromGrabStraightToRotateReleasesAndStartsTheTurnInTheSamePass) {
  pass(0, 0, 0, 1);
  pass(0, 0, 0, 2);
  ASSERT_EQ(manipulation_state, MANIP_GRABBING);
  // No pass with the buttons up comes between, so this one pass must both end the grab and move
  // the box from pointer_segment to grab_pivot.
  pass(0, 0, 0, 3);  // buttons 3: rotate
  EXPECT_EQ(manipulation_state, MANIP_ROTATING);
  EXPECT_EQ(parent_segment(box_segment), grab_pivot);
  // Moving the hand round the pivot turns the box about its centre.
  pass(0, 0, 0, 3);
  int32_t x0, y0, z0;
  box_world(&x0, &y0, &z0);
  // A copy, because world_matrix returns a pointer and the next pass may change what it points to.
  Matrix before = *world_matrix(box_segment);
  pass(300, 0, -200, 3);
  int32_t x1, y1, z1;
  box_world(&x1, &y1, &z1);
  EXPECT_NEAR(x1, x0, 2);
  EXPECT_NEAR(z1, z0, 2);
  const Matrix* after = world_matrix(box_segment);
  EXPECT_NE(std::memcmp(before.r, after->r, sizeof before.r), 0) << "the box turned";
  pass(300, 0, -200, 0);
  EXPECT_EQ(manipulation_state, MANIP_IDLE);
  // The box had no parent before the grab, so release must leave it with none.
  EXPECT_EQ(parent_segment(box_segment), nullptr);
}

TEST_F(HandCursor, HeadUpdateTurnsTheHeadByTheReadingWithTheOffsetAppliedFirst) {
  device_settings.pointer_mode = 0;
  device_settings.glove_enabled = 0;
  // The last pass of SetUp left 1, 1, 1 in the position.
  std::memset(pose, 0, sizeof pose);
  pose[0] = 100;
  pose[4] = 30 * 65536;
  // Offset 50 up, no turn.
  ASSERT_NE(head_setup("scripted", 0, 50, 0, 0, 0, 0), nullptr);
  Matrix m, offset, want;
  rotation_matrix(&m, 0, 30 * 65536, 0, 100, 0, 0, ORDER_YXZ);
  standard_matrix(&offset, 0, 0, 0, 0, 50, 0);
  matrix_product(&m, &offset, &want);
  const Matrix* got = joint_matrix(head_segment);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(got->t[i], want.t[i]) << i;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(got->r[i][j], want.r[i][j], 4) << i << "," << j;
  }
  // The eye: 100 up and 100 ahead of the head, turned 30 degrees.
  update_tree(body_segment);
  int32_t x, y, z;
  get_world_position(eye_segment, &x, &y, &z);
  // The head is at (100, 50, 0), since a turn about y leaves the upward offset alone. The 100
  // ahead turns into 100 sin 30 = 50 in x and 100 cos 30 = 87 in z, giving (100 + 50, 50 + 100,
  // 87).
  EXPECT_NEAR(x, 150, 1);
  EXPECT_NEAR(y, 150, 1);
  EXPECT_NEAR(z, 87, 1);
  // No change: no redraw.
  main_loop.redraw_requested = 0;
  // The pose is still the one head_setup applied, so this call must not ask for a redraw; the
  // changed z below must.
  head_update();
  EXPECT_EQ(main_loop.redraw_requested, 0);
  pose[2] = 10;
  head_update();
  EXPECT_EQ(main_loop.redraw_requested, 1);
}

}  // namespace
