// A fixture of the window tests: the window video driver opened once per
// suite on SDL's offscreen display, each test skipped when it cannot be.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/video_driver.h"

class OffscreenWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (load_video_driver("vd256.tvd") == nullptr) return;
    if (enter_graphics(0x14) == 0) return;
    opened = true;
  }
  static void TearDownTestSuite() {
    if (opened) exit_graphics();
    opened = false;
    unload_video_driver();
  }
  void SetUp() override {
    if (!opened) GTEST_SKIP() << "SDL's offscreen display is not available";
  }
  static inline bool opened = false;
};
