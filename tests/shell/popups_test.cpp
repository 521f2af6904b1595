// Pop-up boxes: placement and painting of the panel, boxes of lines and
// prompts driven by scripted keys (Backspace, Esc, Enter, length limits).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../render/screen_test_display.h"
#include "platform/key_script.h"
#include "render/screen.h"
#include "shell/popups.h"

namespace {

// Makes text (key script tokens) the keys read next.
void script_keys(const std::string& text) {
  std::string errors;
  start_key_script(parse_key_script(text, &errors));
  ASSERT_TRUE(errors.empty()) << errors;
}

TEST(PopupPlacement, CentredOnTheScreenOnMultiplesOfEight) {
  REQUIRE_TEST_DISPLAY();
  struct Case {
    int w, h, x, y;
  };
  // A message of 10 characters is 96 x 24.
  for (Case c : {Case{96, 24, 112, 88}, Case{300, 168, 8, 16}, Case{18 * 8 + 15 * 8 + 10, 18, 16, 91}}) {
    int x = -1, y = -1;
    place_box(c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.w << " x " << c.h;
    EXPECT_EQ(y, c.y) << c.w << " x " << c.h;
    EXPECT_EQ(x % 8, 0);
  }
}

TEST(PopupPlacement, PanelWithAShadowRightAndBelow) {
  REQUIRE_TEST_DISPLAY();
  clear_page(current_page, 100);
  set_draw_page(current_page);
  int x, y;
  place_box(96, 24, &x, &y);
  std::vector<uint8_t> p = page_pixels_of(current_page);
  EXPECT_EQ(pixel_at(p, x - 5, y - 5), 4);
  EXPECT_EQ(pixel_at(p, x + 96 + 5, y + 24 + 5), 4);
  EXPECT_EQ(pixel_at(p, x + 96 + 8, y + 24 + 8), 0) << "shadow corner";
  EXPECT_EQ(pixel_at(p, x + 96 + 7, y), 0) << "shadow at the right";
  EXPECT_EQ(pixel_at(p, x, y + 24 + 7), 0) << "shadow below";
  EXPECT_EQ(pixel_at(p, x - 6, y), 100) << "no shadow at the left";
  EXPECT_EQ(pixel_at(p, x, y - 6), 100) << "no shadow above";
  EXPECT_EQ(pixel_at(p, x + 96 + 9, y + 24 + 9), 100);
  EXPECT_EQ(left_page, current_page);
  EXPECT_EQ(right_page, current_page);
}

// Colour-14 pixels in columns x0..x1 of rows y0..y0+7.
int text_pixels(const std::vector<uint8_t>& p, int x0, int x1, int y0) {
  int n = 0;
  for (int y = y0; y < y0 + 8; y++)
    for (int x = x0; x <= x1; x++) n += pixel_at(p, x, y) == 14;
  return n;
}

TEST(PopupLines, WidthOfTheLongestTextAtMost300) {
  REQUIRE_TEST_DISPLAY();
  std::string longest(50, 'W');
  const char* texts[] = {"short", longest.c_str(), nullptr};
  clear_page(current_page, 100);
  show_lines(texts);
  std::vector<uint8_t> p = page_pixels_of(current_page);
  // A 300-pixel box: text area (8, 92) to (308, 108), panel from 3 to 313,
  // shadow to 316; the long text runs on past it.
  EXPECT_EQ(pixel_at(p, 3, 111), 4);
  EXPECT_EQ(pixel_at(p, 313, 111), 4);
  EXPECT_EQ(pixel_at(p, 316, 111), 0);
  EXPECT_EQ(pixel_at(p, 317, 111), 100);
  EXPECT_EQ(pixel_at(p, 2, 111), 100);
  EXPECT_GT(text_pixels(p, 314, 319, 100), 0) << "the long text is drawn past the box";
  EXPECT_GT(text_pixels(p, 8, 48, 92), 0);
}

struct PromptCase {
  const char* keys;
  int limit;
  int result;
  const char* text;
};

const PromptCase kPromptCases[] = {
    {"\"abc\" Enter", 15, 13, "abc"},
    {"\"abc\" Backspace Enter", 15, 13, "ab"},
    {"Backspace Backspace \"x\" Enter", 15, 13, "x"},
    {"\"abc\" Esc", 15, 27, "abc"},
    {"Esc", 15, 27, ""},
    {"\"0123456789abcdef\" Enter", 15, 13, "0123456789abcde"},
    {"\"0123456789abcdef\" Backspace Enter", 15, 13, "0123456789abcd"},
    {"\"12\" Up Left F1 Tab 0x0101 \"3\" Enter", 10, 13, "123"},
    {"\"a b~\" Enter", 10, 13, "a b~"},
    {"Enter", 10, 13, ""},
};

TEST(PopupPrompt, ScriptedKeys) {
  REQUIRE_TEST_DISPLAY();
  for (const PromptCase& c : kPromptCases) {
    SCOPED_TRACE(c.keys);
    script_keys(std::string(c.keys) + " q q q");
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(prompt_text("Value? ", buffer, c.limit), c.result);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(PopupPrompt, BackspaceErasesTheLastCharacterOnScreen) {
  REQUIRE_TEST_DISPLAY();
  clear_page(current_page, 100);
  script_keys("\"ab\" Backspace Enter q q");
  char buffer[16];
  prompt_text("F: ", buffer, 10);
  std::vector<uint8_t> p = page_pixels_of(current_page);
  // Box of 3 + 10 cells + 10 pixels: text area at (96, 91), field at 120.
  const int fx = 120, y = 91;
  EXPECT_GT(text_pixels(p, 96, 119, y), 0) << "the message";
  EXPECT_GT(text_pixels(p, fx, fx + 7, y), 0) << "a stays";
  EXPECT_EQ(text_pixels(p, fx + 8, fx + 15, y), 0) << "b is erased";
  EXPECT_EQ(pixel_at(p, fx + 12, y + 4), 4);
}

// Pixels of rows y0..y0+7 from column x0 to x1, as they stand.
std::vector<uint8_t> strip_of(const std::vector<uint8_t>& p, int x0, int x1, int y0) {
  std::vector<uint8_t> out;
  for (int y = y0; y < y0 + 8; y++)
    for (int x = x0; x <= x1; x++) out.push_back(static_cast<uint8_t>(pixel_at(p, x, y)));
  return out;
}

TEST(PopupPrompt, LongTextShowsItsEndInAFieldThatFitsTheScreen) {
  REQUIRE_TEST_DISPLAY();
  const std::string typed = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";  // 46 characters
  clear_page(current_page, 100);
  script_keys("\"" + typed + "\" Backspace Enter q q");
  char buffer[64];
  EXPECT_EQ(prompt_text("F: ", buffer, 60), 13);
  EXPECT_EQ(std::string(buffer), typed.substr(0, 45)) << "the whole text is kept";
  std::vector<uint8_t> shown = page_pixels_of(current_page);
  // On 320 pixels the box holds 36 cells: the message's 3 and 33 of the
  // field, from x = 8; the box stays inside the screen.
  for (int y = 0; y < 200; y++) {
    EXPECT_EQ(pixel_at(shown, 0, y), 100) << y;
    EXPECT_EQ(pixel_at(shown, 319, y), 100) << y;
  }
  const int fx = 8 + 24, y = 91;
  // The field shows the last 33 characters typed, as drawn on a clean panel.
  clear_page(current_page, 4);
  draw_string(fx, y, 14, typed.substr(45 - 33, 33).c_str());
  std::vector<uint8_t> expected = page_pixels_of(current_page);
  EXPECT_EQ(strip_of(shown, fx, fx + 8 * 33 - 1, y), strip_of(expected, fx, fx + 8 * 33 - 1, y));
}

TEST(PopupMessage, TextWiderThanTheScreenGoesOnSeveralLines) {
  REQUIRE_TEST_DISPLAY();
  clear_page(current_page, 100);
  set_draw_page(current_page);
  message_box("Load error: -5\nsome/where/long-name.plg line 12:\na vertex line needs three numbers");
  std::vector<uint8_t> shown = page_pixels_of(current_page);
  // The longest line has 33 characters: a box 33 x 8 + 16 wide and three
  // lines high, centred, inside the screen.
  int w = 33 * 8 + 16, h = 3 * 8 + 16;
  int x = (160 - w / 2) & 0xFF8, y = 100 - h / 2;
  EXPECT_EQ(pixel_at(shown, x - 5, y - 5), 4);
  EXPECT_EQ(pixel_at(shown, x + w + 8, y + h + 8), 0) << "shadow corner";
  EXPECT_EQ(pixel_at(shown, x + w + 9, y + h + 9), 100);
  for (int line = 0; line < 3; line++) EXPECT_GT(text_pixels(shown, x + 8, x + 8 + 8 * 14, y + 8 + 8 * line), 0) << line;
  // One long line without breaks wraps at blanks and stays inside.
  clear_page(current_page, 100);
  message_box("12 objects, 36000 vertices, 12 polygons and some more words to wrap");
  shown = page_pixels_of(current_page);
  for (int yy = 0; yy < 200; yy++) {
    EXPECT_EQ(pixel_at(shown, 1, yy), 100) << yy;
    EXPECT_EQ(pixel_at(shown, 318, yy), 100) << yy;
  }
}

}  // namespace
