// The window driver in a sharp mode on SDL's offscreen display: the window
// opens at the mode's width in the 4:3 shape, never larger than the
// display, and shows the whole larger page, a screen pixel drawn as its
// block of page pixels.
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

class WindowSharp : public OffscreenWindowIn<0x314> {
 protected:
  void SetUp() override {
    OffscreenWindowIn<0x314>::SetUp();
    if (IsSkipped()) return;
    for (Uint32 id = 1; id < 16 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
  }
  SDL_Window* window = nullptr;
};

TEST_F(WindowSharp, OpensAtTheModesWidthIn4By3WithinTheDisplay) {
  EXPECT_EQ(screen_scale(), 4);
  EXPECT_EQ(page_width(), 1280);
  EXPECT_EQ(page_height(), 800);
  expect_within_display(window, 4.0 / 3.0);
  // As wide as the mode where the display has room, else as large as fits.
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const int room = usable.w < usable.h * 4 / 3 ? usable.w : usable.h * 4 / 3;
  EXPECT_NEAR(w, room < 1280 ? room : 1280, 2) << "display " << usable.w << " x " << usable.h;
}

TEST_F(WindowSharp, ShowsTheWholePageWithScreenPixelsAsBlocks) {
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  if (renderer != nullptr) {
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
    if (std::strcmp(info.name, "software") != 0) GTEST_SKIP() << "renderer " << info.name;
  }
  clear_page(0, 0);
  show_page(0);
  set_draw_page(0);
  // One screen pixel near the bottom right corner, and one page pixel
  // beside it: both must show where they lie in the window.
  fill_box(310, 190, 310, 190, 0, 15);
  page_fill_box(20, 20, 20, 20, 0, 15);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  pump_display();
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  if (renderer == nullptr) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    w = s->w;
    h = s->h;
    pixels.resize(static_cast<size_t>(w * h));
    ASSERT_EQ(SDL_ConvertPixels(w, h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                                pixels.data(), w * 4),
              0);
  } else {
    SDL_GetRendererOutputSize(renderer, &w, &h);
    pixels.resize(static_cast<size_t>(w * h));
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0);
  }
  // The page is shown in the 4:3 shape of the screen it stands for, which
  // fills the 4:3 window.
  const int picture_h = w * 3 / 4, top = (h - picture_h) / 2;
  auto at_page = [&](double px, double py) {
    int x = static_cast<int>(px * w / 1280), y = top + static_cast<int>(py * picture_h / 800);
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF;
  };
  const uint32_t white = 0xFFFFFF;
  EXPECT_EQ(at_page(310 * 4 + 2, 190 * 4 + 2), white) << "the screen pixel's block";
  EXPECT_NE(at_page(310 * 4 + 6, 190 * 4 + 2), white) << "the next block is left alone";
  if (w >= 1280) {
    EXPECT_EQ(at_page(20.5, 20.5), white) << "a single page pixel";
  }
}

}  // namespace
