// The mouse driver stand-in: motion counted so that the cursor follows the
// pointer one to one, and button changes kept until they are read, each at
// the point where it happened.
#include <gtest/gtest.h>

#include "platform/key_script.h"
#include "platform/pointer_state.h"

namespace {

class MouseState : public ::testing::Test {
 protected:
  void SetUp() override {
    stop_key_script();
    set_pointer_present(1);
    post_mouse(160, 100, 0);
    ASSERT_NE(mouse_reset(160, 100), 0);
    mouse_buttons();
    int16_t dx, dy;
    mouse_motion(&dx, &dy);
  }
  void TearDown() override { set_pointer_present(0); }
  // One read as the mouse driver makes it: buttons, then motion.
  void read(uint16_t* b, int16_t* dx, int16_t* dy) {
    *b = mouse_buttons();
    mouse_motion(dx, dy);
  }
};

TEST_F(MouseState, AClickBetweenTwoReadsIsSeenAsAPressAndARelease) {
  // Press at (200, 120), release after moving to (250, 150), all before
  // the program reads.
  post_mouse(200, 120, 1);
  post_mouse(250, 150, 1);
  post_mouse(250, 150, 0);
  uint16_t b;
  int16_t dx, dy;
  read(&b, &dx, &dy);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(dx, 40) << "the press is reported where it happened";
  EXPECT_EQ(dy, 20);
  read(&b, &dx, &dy);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(dx, 50);
  EXPECT_EQ(dy, 30);
  read(&b, &dx, &dy);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(dx, 0);
  // Moves without a button change queue nothing.
  post_mouse(10, 10, 0);
  post_mouse(20, 30, 0);
  read(&b, &dx, &dy);
  EXPECT_EQ(dx, 20 - 250);
  EXPECT_EQ(dy, 30 - 150);
}

TEST_F(MouseState, WithNothingPressedTheStateIsTheLatest) {
  post_mouse(5, 6, 2);
  uint16_t b;
  int16_t dx, dy;
  read(&b, &dx, &dy);
  EXPECT_EQ(b, 2);
  read(&b, &dx, &dy);
  EXPECT_EQ(b, 2) << "a held button stays held";
}

}  // namespace
