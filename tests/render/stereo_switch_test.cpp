// SWITCH stereo in virtual time: the timer's eye switch shows one page of
// the pair per video frame and the glasses model sees the matching eye
// open; glasses on the glove's printer port leave its clock and latch bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devices/glove.h"
#include "devices/shutter_glasses.h"
#include "devices/timer.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "render/screen.h"
#include "render/stereo.h"
#include "render/video_driver.h"

namespace {

struct SwitchStereo : ::testing::Test {
  void SetUp() override {
    clock_select(true);
    sega_settings = {0x3FC, 0x30, 0x30, 0x20, 0};
    eye_value = 0;
    sega_output = 0;
  }
  void TearDown() override {
    timer_stop();
    unsetenv("TALUMEN_COM1");
    unsetenv("TALUMEN_LPT1");
    ports_reset();
  }
  // Runs the timer with the eye switch for the frames and returns the page
  // shown at each frame's retrace.
  std::vector<int> run_frames(int frames) {
    interrupts_disable();
    left_page = 0;
    right_page = 1;
    stereo_status = 0;
    interrupts_enable();
    timer_setup(eye_switch, nullptr, 6500);
    std::vector<int> pages;
    for (int f = 0; f < frames; f++) {
      wait_retrace();
      pages.push_back(last_shown_page());
    }
    return pages;
  }
};

TEST_F(SwitchStereo, EachFrameShowsTheOtherEyesPageWithThatEyeOpen) {
  setenv("TALUMEN_COM1", "glasses", 1);
  ports_reset();
  load_switcher("sega");
  std::vector<int> pages = run_frames(40);
  std::vector<char> eyes = glasses_model_frames();
  ASSERT_GE(eyes.size(), 30u);
  // Leave the frames before the timer's first realignment to the retrace.
  size_t skip = 10;
  size_t offset = pages.size() - eyes.size();  // frames before the first glasses write
  for (size_t i = skip; i < eyes.size(); i++) {
    int page = pages[i + offset];
    EXPECT_EQ(eyes[i], page == 0 ? 'L' : 'R') << "frame " << i;
    EXPECT_NE(page, pages[i + offset - 1]) << "frame " << i;
  }
  // Every shown page was one of the pair.
  for (int p : pages) EXPECT_TRUE(p == 0 || p == 1);
  interrupts_disable();
  int status = stereo_status;
  interrupts_enable();
  EXPECT_EQ(status, 3);
}

TEST_F(SwitchStereo, GlassesOnTheGlovePortKeepTheClockAndLatchBits) {
  sega_settings.port = 0x378;
  glove_ports.output_port = 0x378;
  glove_last_output = 0x03;
  sega_write(sega_settings.left_value);
  EXPECT_EQ(glove_last_output, 0x33);
  EXPECT_EQ(port_in(0x378), 0x33);
  sega_write(sega_settings.right_value);
  EXPECT_EQ(glove_last_output, 0x23);
  sega_restore();
  EXPECT_EQ(glove_last_output, 0x03);
}

TEST_F(SwitchStereo, OneTickPerFrameNeverAlternates) {
  // A frame shorter than the divisor: r is always 0, so neither the pages
  // nor the glasses alternate.
  interrupts_disable();
  left_page = 0;
  right_page = 1;
  interrupts_enable();
  timer_setup(eye_switch, nullptr, 20000);
  EXPECT_EQ(ticks_per_frame, 1);
  int16_t before = last_shown_page();
  for (int f = 0; f < 20; f++) wait_retrace();
  EXPECT_EQ(last_shown_page(), before);
  EXPECT_EQ(eye_value, 0);
}

TEST_F(SwitchStereo, TheShutterDriverFileIsLoadedAndDrivesTheGlasses) {
  setenv("TALUMEN_LPT1", "glasses", 1);
  ports_reset();
  load_switcher("shutter.tvd");
  ASSERT_TRUE(switcher_loaded());
  std::vector<int> pages = run_frames(40);
  std::vector<char> eyes = glasses_model_frames();
  ASSERT_GE(eyes.size(), 30u);
  size_t offset = pages.size() - eyes.size();
  for (size_t i = 10; i < eyes.size(); i++) EXPECT_EQ(eyes[i], pages[i + offset] == 0 ? 'L' : 'R') << "frame " << i;
  switcher_close();
  EXPECT_FALSE(switcher_loaded());
  EXPECT_EQ(port_in(0x378) & 0x30, 0);
}

}  // namespace
