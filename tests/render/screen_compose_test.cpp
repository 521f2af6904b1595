// Frame composition: colour bands, the reflection, the compass, clipped
// boxes, the page cycle and the frame rate text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/timer.h"
#include "platform/clock.h"
#include "render/frame.h"
#include "screen_test_display.h"

namespace {

TEST(ScreenBands, RampFollowsRowsAndBaseColour) {
  REQUIRE_TEST_DISPLAY();
  struct Case {
    int first, last, base;
  };
  for (Case c : {Case{0, 199, 0xB0}, Case{10, 160, 0x35}, Case{7, 40, 0x2F}}) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " base " << c.base);
    clear_page(1, 255);
    draw_bands(1, c.first, c.last, c.base);
    std::vector<uint8_t> p = page_pixels_of(1);
    int i = (c.first + (c.base & 0x0F)) % 30;
    int y = c.first;
    for (; y <= c.last; y += 2, i = (i + 1) % 30) {
      uint8_t want = static_cast<uint8_t>((c.base & 0xF0) + BAND_RAMP[i]);
      for (int x : {0, 160, 319}) {
        ASSERT_EQ(pixel_at(p, x, y), want) << "row " << y;
        if (y + 1 < 200) {
          ASSERT_EQ(pixel_at(p, x, y + 1), want) << "row " << y + 1;
        }
      }
    }
    if (y < 200) {
      EXPECT_EQ(pixel_at(p, 5, y), 255) << "rows after the last band stay";
    }
    if (c.first > 0) {
      EXPECT_EQ(pixel_at(p, 5, c.first - 1), 255);
    }
  }
}

TEST(ScreenBands, RampRisesAndFalls) {
  EXPECT_EQ(BAND_RAMP[0], 0);
  EXPECT_EQ(BAND_RAMP[15], 15);
  EXPECT_EQ(BAND_RAMP[16], 14);
  EXPECT_EQ(BAND_RAMP[29], 1);
}

TEST(ScreenReflection, BottomRowsCopyEveryThirdRowUpwards) {
  REQUIRE_TEST_DISPLAY();
  // Every row its own colour.
  for (int y = 0; y < 200; y++) fill_box(0, static_cast<int16_t>(y), 319, static_cast<int16_t>(y), 1, static_cast<int16_t>(y));
  draw_reflection(1, 160, 199, 3);
  std::vector<uint8_t> p = page_pixels_of(1);
  for (int y = 160; y <= 199; y++) {
    ASSERT_EQ(pixel_at(p, 100, y), 157 - 3 * (y - 160)) << "row " << y;
  }
  EXPECT_EQ(pixel_at(p, 100, 199), 40);
  EXPECT_EQ(pixel_at(p, 100, 159), 159);
}

// Pixels of colour c in the box x0..x1, y0..y1 of p.
int count_colour(const std::vector<uint8_t>& p, int c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) n += pixel_at(p, x, y) == c;
  return n;
}

// Draws the compass for the View at (250, 65), axis length 35, on page 1
// cleared to colour 100, and returns the page.
std::vector<uint8_t> compass_page(const View& v) {
  clear_page(1, 100);
  set_draw_page(1);
  draw_compass(250, 65, 35, &v, 15, 13, 10, 0);
  return page_pixels_of(1);
}

TEST(ScreenCompass, AxesOfALevelViewAndMirroring) {
  REQUIRE_TEST_DISPLAY();
  compass_on = 1;
  View v = screen_view(0, 0, 0);
  std::vector<uint8_t> p = compass_page(v);
  // x axis to the right: shadow on row 65, colour line one lower and right.
  EXPECT_EQ(pixel_at(p, 270, 65), 0);
  EXPECT_EQ(pixel_at(p, 270, 66), 15);
  EXPECT_EQ(pixel_at(p, 240, 66), 100) << "nothing left of the centre";
  // y axis upwards: shadow in column 250, colour line in column 251.
  EXPECT_EQ(pixel_at(p, 250, 45), 0);
  EXPECT_EQ(pixel_at(p, 251, 45), 13);
  EXPECT_EQ(pixel_at(p, 251, 85), 100) << "nothing below the centre";
  // Labels beyond the ends of the x and y axes.
  EXPECT_GT(count_colour(p, 15, 291, 60, 300, 70), 0);
  EXPECT_GT(count_colour(p, 13, 256, 30, 266, 40), 0);

  v.orientation = MIRROR_LEFT_RIGHT;
  p = compass_page(v);
  EXPECT_EQ(pixel_at(p, 230, 65), 0);
  EXPECT_EQ(pixel_at(p, 230, 66), 15);
  EXPECT_EQ(pixel_at(p, 270, 66), 100);
  EXPECT_EQ(pixel_at(p, 249, 45), 13);

  compass_on = 0;
  p = compass_page(v);
  EXPECT_EQ(count_colour(p, 100, 0, 0, 319, 199), PAGE_BYTES);
  compass_on = 1;
}

TEST(ScreenCompass, TurnedViewTurnsTheXAxis) {
  REQUIRE_TEST_DISPLAY();
  // Panned 90 degrees right, the world's x axis points away from the eye
  // (no screen offset) and its z axis points left.
  View v = screen_view(90, 0, 0);
  std::vector<uint8_t> p = compass_page(v);
  EXPECT_EQ(pixel_at(p, 230, 66), 10);
  EXPECT_EQ(pixel_at(p, 230, 65), 0);
  EXPECT_EQ(count_colour(p, 15, 252, 66, 290, 66), 0);
}

TEST(ScreenDrawing, FillBoxClippedFillsOnlyTheVisiblePart) {
  REQUIRE_TEST_DISPLAY();
  struct Case {
    int x1, y1, x2, y2;
    int cx1, cy1, cx2, cy2;  // the part on the screen
  };
  const Case cases[] = {
      {-50, -20, 30, 40, 0, 0, 30, 40},
      {300, 190, 400, 260, 300, 190, 319, 199},
      {100, 50, 120, 60, 100, 50, 120, 60},
  };
  for (const Case& c : cases) {
    clear_page(1, 7);
    set_draw_page(1);
    fill_box_clipped(c.x1, c.y1, c.x2, c.y2, 44);
    std::vector<uint8_t> p = page_pixels_of(1);
    int area = (c.cx2 - c.cx1 + 1) * (c.cy2 - c.cy1 + 1);
    EXPECT_EQ(count_colour(p, 44, c.cx1, c.cy1, c.cx2, c.cy2), area);
    EXPECT_EQ(count_colour(p, 44, 0, 0, 319, 199), area);
  }
}

TEST(ScreenDrawing, LineToStartsAtTheLastPoint) {
  REQUIRE_TEST_DISPLAY();
  clear_page(1, 7);
  set_draw_page(1);
  move_to(10, 10);
  line_to(50, 10, 20);
  line_to(50, 40, 21);
  std::vector<uint8_t> p = page_pixels_of(1);
  EXPECT_EQ(pixel_at(p, 30, 10), 20);
  EXPECT_EQ(pixel_at(p, 50, 25), 21);
  EXPECT_EQ(pixel_at(p, 30, 25), 7);
}

TEST(ScreenSettingsRecord, ResetGivesTheStartSettings) {
  const ScreenSettings saved = screen_settings;
  screen_settings = ScreenSettings{STEREO_SWITCH, 1, 0x13, 1, {10, 20, 30, 40}, 0};
  reset_screen_settings();
  EXPECT_EQ(screen_settings.stereo_type, STEREO_OFF);
  EXPECT_EQ(screen_settings.swap_eyes, 0);
  EXPECT_EQ(screen_settings.video_mode, 0x14);
  EXPECT_EQ(screen_settings.palette_option, 0);
  const int16_t whole[4] = {0, 0, 320, 200};
  for (int i = 0; i < 4; i++) EXPECT_EQ(screen_settings.screen_rect[i], whole[i]) << i;
  EXPECT_EQ(screen_settings.screen_overwritten, 1);
  screen_settings = saved;
}

// Frames drawn on the test display with a level View of the whole screen
// and no text overlay.
class ScreenFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    v = screen_view(0, 0, 0);
  }
  View v{};
};

TEST_F(ScreenFrames, MonoPageCycleFollowsThePageLimit) {
  screen_settings.stereo_type = STEREO_OFF;
  for (int limit : {2, 1}) {
    SCOPED_TRACE(limit);
    int16_t saved_limit = page_limit;
    page_limit = static_cast<int16_t>(limit);
    current_page = 0;
    std::vector<int> pages;
    for (int i = 0; i < 6; i++) {
      draw_frame(&v, nullptr);
      pages.push_back(current_page);
    }
    std::vector<int> want = limit == 2 ? std::vector<int>{1, 2, 0, 1, 2, 0} : std::vector<int>{1, 0, 1, 0, 1, 0};
    EXPECT_EQ(pages, want);
    page_limit = saved_limit;
  }
}

TEST_F(ScreenFrames, SwitchAndSeparateUsePagePairs) {
  for (int16_t type : {STEREO_SEPARATE}) {
    screen_settings.stereo_type = type;
    current_page = 0;
    draw_frame(&v, nullptr);
    EXPECT_EQ(current_page, 2);
    draw_frame(&v, nullptr);
    EXPECT_EQ(current_page, 0);
  }
  // SWITCH: the eye pages of the pair go to the switcher, exchanged with
  // screen_settings.swap_eyes; a frame waits for the switcher to have shown both eyes.
  screen_settings.stereo_type = STEREO_SWITCH;
  current_page = 0;
  struct Case {
    int swap;
    int16_t page, left, right;
  };
  for (Case c : {Case{0, 2, 2, 3}, Case{0, 0, 0, 1}, Case{1, 2, 3, 2}}) {
    screen_settings.swap_eyes = c.swap;
    stereo_status = 3;
    draw_frame(&v, nullptr);
    EXPECT_EQ(current_page, c.page);
    EXPECT_EQ(left_page, c.left);
    EXPECT_EQ(right_page, c.right);
    EXPECT_EQ(stereo_status, 0);
  }
  screen_settings.swap_eyes = 0;
  screen_settings.stereo_type = STEREO_OFF;
}

// The driver calls of a SEPARATE frame that choose outputs and write text,
// in order: "out N" for select_output, "text T mirror M" for draw_text.
inline std::vector<std::string> output_calls;
inline const TvdVideoDriver* output_real_table = nullptr;

void record_select_output(int16_t code) {
  output_calls.push_back("out " + std::to_string(code));
  output_real_table->select_output(code);
}

void record_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror) {
  output_calls.push_back(std::string("text ") + text + " mirror " + std::to_string(mirror));
  output_real_table->draw_text(x, y, colour, text, mirror);
}

// A copy of the test display's driver table, with the operations a test
// replaces, in force while the object lives.
struct DriverSpy {
  VideoDriver* saved = current_video_driver;
  TvdVideoDriver table = *saved->table;
  VideoDriver spy = *saved;
  DriverSpy() { output_real_table = saved->table; }
  void install() {
    spy.table = &table;
    current_video_driver = &spy;
  }
  ~DriverSpy() { current_video_driver = saved; }
  DriverSpy(const DriverSpy&) = delete;
  DriverSpy& operator=(const DriverSpy&) = delete;
};

TEST_F(ScreenFrames, SeparateEyesGoToTheirOutputsExchangedBySwapEyes) {
  DriverSpy driver;
  driver.table.select_output = record_select_output;
  driver.table.draw_text = record_text;
  driver.install();
  screen_settings.stereo_type = STEREO_SEPARATE;
  show_fps = 0;
  compass_on = 0;  // its axis labels are text too
  struct Case {
    int swap;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, {"out 3", "text L mirror 0", "out 4", "text R mirror 1", "out 3", "out 2", "out 4", "out 1"}},
      {1, {"out 4", "text L mirror 0", "out 3", "text R mirror 1", "out 3", "out 2", "out 4", "out 1"}},
  };
  for (const Case& c : cases) {
    screen_settings.swap_eyes = c.swap;
    output_calls.clear();
    draw_frame(&v, nullptr);
    EXPECT_EQ(output_calls, c.calls) << "swap_eyes " << c.swap;
  }
  show_fps = 1;
  compass_on = 1;
  screen_settings.swap_eyes = 0;
  screen_settings.stereo_type = STEREO_OFF;
}

TEST_F(ScreenFrames, FrameRateTextOnTheShownPageAfterTheFlip) {
  screen_settings.stereo_type = STEREO_OFF;
  horizon_on = 0;
  screen_clear = 1;
  screen_clear_colour = 3;
  for (int fps : {1, 0}) {
    show_fps = fps;
    draw_frame(&v, nullptr);
    std::vector<uint8_t> p = page_pixels_of(current_page);
    EXPECT_EQ(count_colour(p, 15, 5, 170, 130, 177) > 0, fps == 1);
    EXPECT_GE(frame_ticks, 1);
  }
  show_fps = 1;
  horizon_on = 1;
}

// The frame rate texts of the frames drawn, in order.
inline std::vector<std::string> rate_texts;

void record_rate_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror) {
  if (std::strncmp(text, "Frames/sec: ", 12) == 0) rate_texts.push_back(text);
  output_real_table->draw_text(x, y, colour, text, mirror);
}

TEST_F(ScreenFrames, FrameRateInRealTimeComesFromTheFramesNotACountOfThem) {
  DriverSpy driver;
  driver.table.draw_text = record_rate_text;
  driver.install();
  screen_settings.stereo_type = STEREO_OFF;
  compass_on = 0;
  rate_texts.clear();
  // Real time: a few frames of an empty page drawn one after another in
  // far less than a quarter second show the rate their ticks allow, as
  // virtual time does, never the 1, 2, 3 of a count of the frames of the
  // last second.
  clock_select(false);
  for (int i = 0; i < 4; i++) draw_frame(&v, nullptr);
  // Virtual time: the timer's ticks per second over the frame's ticks.
  clock_select(true);
  draw_frame(&v, nullptr);
  const std::string virtual_rate = "Frames/sec: " + std::to_string(ticks_per_second() / frame_ticks);
  ASSERT_EQ(rate_texts.size(), 5u);
  EXPECT_EQ(rate_texts, std::vector<std::string>(5, virtual_rate));
  compass_on = 1;
}

TEST_F(ScreenFrames, ClearAllPagesCopiesTheFramePicture) {
  screen_settings.screen_rect[0] = 0;
  screen_settings.screen_rect[1] = 0;
  screen_settings.screen_rect[2] = 320;
  screen_settings.screen_rect[3] = 200;
  clear_page(3, 9);
  fill_box(10, 10, 20, 20, 3, 50);
  frame_picture_loaded = 1;
  clear_all_pages();
  for (int page = 0; page < 3; page++) {
    EXPECT_EQ(page_pixels_of(page), page_pixels_of(3)) << page;
  }
  frame_picture_loaded = 0;
  screen_clear_colour = 33;
  clear_all_pages();
  for (int page = 0; page < 4; page++) {
    std::vector<uint8_t> p = page_pixels_of(page);
    EXPECT_EQ(count_colour(p, 33, 0, 0, 319, 199), PAGE_BYTES) << page;
  }
}

}  // namespace
