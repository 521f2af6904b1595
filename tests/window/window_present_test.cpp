// The window driver's presentation on SDL's offscreen display: the window
// shows the shown page as display memory did, so a page flip followed by
// text drawn on the shown page (the frame rate text) is never seen without
// that text, and flips are presented no faster than the display refreshes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "offscreen_window.h"
#include "platform/bios_keyboard.h"
#include "render/video_driver.h"

namespace {

class WindowPresent : public OffscreenWindow {
 protected:
  void SetUp() override {
    OffscreenWindow::SetUp();
    if (IsSkipped()) return;
    window = nullptr;
    for (Uint32 id = 1; id < 16 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    // The picture is read back from the window's surface, or from a
    // software renderer; an accelerated one keeps no readable picture.
    renderer = SDL_GetRenderer(window);
    if (renderer != nullptr) {
      SDL_RendererInfo info;
      ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
      if (std::strcmp(info.name, "software") != 0) GTEST_SKIP() << "renderer " << info.name;
    }
  }
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

  // The picture the window shows now, as ARGB pixels of its output.
  std::vector<uint32_t> shown(int* w, int* h) {
    if (renderer == nullptr) {
      SDL_Surface* s = SDL_GetWindowSurface(window);
      *w = s->w;
      *h = s->h;
      std::vector<uint32_t> pixels(static_cast<size_t>(*w * *h));
      EXPECT_EQ(SDL_ConvertPixels(*w, *h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                                  pixels.data(), *w * 4),
                0);
      return pixels;
    }
    SDL_GetRendererOutputSize(renderer, w, h);
    std::vector<uint32_t> pixels(static_cast<size_t>(*w * *h));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), *w * 4), 0);
    return pixels;
  }
  // The window pixel at the middle of picture pixel (x, y) (the picture
  // fills the 4:3 window).
  uint32_t at(int x, int y) {
    int w, h;
    std::vector<uint32_t> p = shown(&w, &h);
    return p[static_cast<size_t>((y * h + h / 2) / 200 * w + (x * w + w / 2) / 320)] & 0xFFFFFF;
  }
  static void wait_refresh() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
};

TEST_F(WindowPresent, AFlipIsSeenWithTheTextDrawnOnItAfterwards) {
  // Colour 15 is white in the built-in palette, colour 0 black. Page 0
  // shown with its text.
  clear_page(0, 0);
  set_draw_page(0);
  show_page(0);
  draw_text(5, 170, 15, "##########", 0);
  wait_refresh();
  pump_display();
  const uint32_t white = at(8, 172);
  ASSERT_NE(white, 0u);
  for (int round = 0; round < 6; round++) {
    int16_t page = static_cast<int16_t>(round % 3 == 2 ? 0 : 1 + round % 3);
    clear_page(page, 0);
    set_draw_page(page);
    show_page(page);
    // Right after the flip, before its text is drawn, the window still
    // shows the page before with its text, never the new page without:
    // the flip is presented at the next refresh, with what the page holds
    // then.
    EXPECT_EQ(at(8, 172), white) << "round " << round;
    draw_text(5, 170, 15, "##########", 0);
    wait_refresh();
    pump_display();
    EXPECT_EQ(at(8, 172), white) << "round " << round;
  }
}

TEST_F(WindowPresent, ASecondFlipWaitsForTheRefreshThatShowsTheFirst) {
  show_page(0);
  wait_refresh();
  pump_display();
  // Flips as fast as they can be made: each waits for the refresh that
  // shows the one before, so 15 flips take at least 12 refresh periods.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 15; i++) {
    show_page(static_cast<int16_t>(i % 3));
    pump_display();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::microseconds(12 * 1000000 / 70));
}

}  // namespace

namespace {

// The two outputs of the separate-outputs stereo mode side by side make
// the window twice as wide, but never wider or taller than the display.
TEST_F(WindowPresent, TwoOutputsSideBySideStayWithinTheDisplay) {
  select_output(3);
  show_page(0);
  select_output(4);
  show_page(0);
  select_output(1);
  wait_refresh();
  pump_display();
  // It keeps the shape of two 4:3 pictures side by side.
  expect_within_display(window, 8.0 / 3.0);
}

}  // namespace
