// A fixture of the window tests: the window video driver opened once per
// suite on SDL's offscreen display, each test skipped when it cannot be.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "render/video_driver.h"

// The window opened in the given mode for the suite (0x14, or a sharp
// mode).
template <int16_t MODE>
class OffscreenWindowIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (load_video_driver("vd256.tvd") == nullptr) return;
    if (enter_graphics(MODE) == 0) return;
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

using OffscreenWindow = OffscreenWindowIn<0x14>;

// The window lies within the usable area of its display and has the shape
// width / height = ratio.
inline void expect_within_display(SDL_Window* window, double ratio) {
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_LE(w, usable.w);
  EXPECT_LE(h, usable.h);
  EXPECT_NEAR(static_cast<double>(w) / h, ratio, 0.02) << w << " x " << h;
}
