// The headless video driver through the program's driver calls: polygon
// coverage, patterns, text, cursor, block copies, pages and palettes.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "platform/bios_keyboard.h"
#include "render/video_driver.h"
#include "centre_sampling.h"

namespace {

// Shares one loaded driver between the tests and gives each a fresh start: mode 0x14, output 1,
// pages 0 to 3 cleared to 0 and page 0 to draw on. Tests may therefore leave another page, output
// or picture behind.
class VdmemDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd"), nullptr);
    ASSERT_TRUE(enter_graphics(0x14));
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so without a driver no test draws
    // through a null pointer.
    ASSERT_NE(current_video_driver, nullptr);
    ASSERT_TRUE(enter_graphics(0x14));  // a fresh display for every test
    select_output(1);
    for (int p = 0; p < 4; ++p) clear_page((int16_t)p, 0);
    set_draw_page(0);
  }
  // Returns a copy of the page as it is now, so it must be read again after further drawing. The
  // buffer holds one page of mode 0x14; a test that enters a larger mode needs a larger buffer of
  // its own.
  static std::vector<uint8_t> page(int p) {
    std::vector<uint8_t> px(PAGE_BYTES);
    read_page((int16_t)p, px.data());
    return px;
  }
};

// Corners are stored as x, y pairs, so the point count passed to the driver is half the size of
// xy.
struct PolygonCase {
  const char* name;
  std::vector<int16_t> xy;
};

TEST_F(VdmemDriver, FillCoversExactlyThePixelCentresInside) {
  const PolygonCase cases[] = {
      {"triangle", {10, 10, 200, 40, 60, 180}},
      {"thin sliver", {0, 0, 319, 3, 0, 4}},
      {"clockwise quad", {50, 20, 20, 150, 280, 190, 300, 10}},
      {"concave arrow", {100, 20, 180, 100, 100, 180, 130, 100}},
      {"partly off page", {-50, -40, 400, 60, 100, 260}},
  };
  for (const PolygonCase& c : cases) {
    clear_page(0, 0);
    // The page is cleared to 0 and filled with 7, so painted and unpainted pixels cannot be
    // confused. An empty string from first_difference means the coverage matches.
    fill_polygon((int16_t)(c.xy.size() / 2), c.xy.data(), 7);
    EXPECT_EQ(first_difference(c.xy, page(0)), "") << c.name;
  }
}

TEST_F(VdmemDriver, NeighboursSharingAnEdgeNeitherOverlapNorLeaveGaps) {
  struct Tiling {
    std::vector<std::vector<int16_t>> pieces;
    std::vector<int16_t> outline;  // the union of the pieces
  };
  const Tiling tilings[] = {
      {{{10, 10, 300, 17, 40, 190}, {300, 17, 290, 185, 40, 190}}, {10, 10, 300, 17, 290, 185, 40, 190}},
      {{{0, 0, 319, 0, 0, 199}, {319, 0, 319, 199, 0, 199}}, {0, 0, 319, 0, 319, 199, 0, 199}},
      {{{160, 100, 0, 0, 319, 0}, {160, 100, 319, 0, 319, 199}, {160, 100, 319, 199, 0, 199},
        {160, 100, 0, 199, 0, 0}},
       {0, 0, 319, 0, 319, 199, 0, 199}},
      {{{33, 7, 97, 151, 5, 113}, {33, 7, 211, 61, 97, 151}, {211, 61, 180, 170, 97, 151}},
       {33, 7, 211, 61, 180, 170, 97, 151, 5, 113}},
      {{{-40, 50, 150, 50, 150, 120}, {150, 120, -40, 120, -40, 50}, {150, 50, 400, 85, 150, 120}},
       {-40, 50, 150, 50, 400, 85, 150, 120, -40, 120}},
  };
  for (size_t t = 0; t < sizeof(tilings) / sizeof(tilings[0]); ++t) {
    // Counts for each pixel how many pieces painted it. Every piece is drawn alone on a cleared
    // page, because an overlap in one colour would not show in a joint picture.
    std::vector<int> hits(PAGE_BYTES, 0);
    set_draw_page(1);
    for (const auto& piece : tilings[t].pieces) {
      clear_page(1, 0);
      fill_polygon((int16_t)(piece.size() / 2), piece.data(), 9);
      std::vector<uint8_t> px = page(1);
      for (int i = 0; i < PAGE_BYTES; ++i) hits[i] += px[i] == 9;
    }
    clear_page(1, 0);
    fill_polygon((int16_t)(tilings[t].outline.size() / 2), tilings[t].outline.data(), 9);
    std::vector<uint8_t> whole = page(1);
    for (int i = 0; i < PAGE_BYTES; ++i) {
      ASSERT_LE(hits[i], 1) << "tiling " << t << ": overlap at " << i % 320 << "," << i / 320;
      // Compares both ways: a pixel inside the outline that no piece painted fails, and so does
      // one painted by a piece outside the outline.
      ASSERT_EQ(hits[i] == 1, whole[i] == 9) << "tiling " << t << ": gap at " << i % 320 << "," << i / 320;
    }
  }
  set_draw_page(0);
}

TEST_F(VdmemDriver, PolygonCoveringThePageFillsEveryPixel) {
  // The sides are 60000 long, more than a signed 16-bit difference can hold, so the fill has to
  // work out its edges in wider arithmetic.
  const int16_t huge[] = {-30000, -30000, 30000, -30000, 30000, 30000, -30000, 30000};
  fill_polygon(4, huge, 5);
  for (uint8_t v : page(0)) ASSERT_EQ(v, 5);
  // The right and bottom edges lie one past the last column 319 and row 199, and those pixels must
  // still be filled.
  const int16_t exact[] = {0, 0, 320, 0, 320, 200, 0, 200};
  clear_page(0, 0);
  fill_polygon(4, exact, 6);
  for (uint8_t v : page(0)) ASSERT_EQ(v, 6);
}

TEST_F(VdmemDriver, PolygonsOutsideThePageWriteNothing) {
  const std::vector<int16_t> outside[] = {
      {-32768, -32768, -1000, -32768, -32768, -1000},
      {320, 0, 32767, 0, 32767, 199},
      {0, 200, 319, 200, 160, 32767},
      {-500, 10, 0, 10, 0, 50},  // ends exactly at the left edge: no centre inside
  };
  // All four pages get a non-zero value and are checked afterwards, so a write that misses page 0
  // and lands in another page is noticed too.
  for (int p = 0; p < 4; ++p) clear_page((int16_t)p, 3);
  for (const auto& xy : outside) fill_polygon((int16_t)(xy.size() / 2), xy.data(), 11);
  for (int p = 0; p < 4; ++p)
    for (uint8_t v : page(p)) ASSERT_EQ(v, 3);
}

TEST_F(VdmemDriver, PatternFillUsesOneMaskForEvenRowsAndTheOtherForOdd) {
  const int16_t box[] = {0, 0, 320, 0, 320, 200, 0, 200};
  struct Case {
    uint16_t m1, m2;
  } cases[] = {{0xFF, 0x00}, {0xAA, 0xFF}};
  for (const Case& c : cases) {
    clear_page(0, 0);
    fill_pattern_polygon(4, box, 4, c.m1, c.m2);
    std::vector<uint8_t> px = page(0);
    for (int y = 0; y < PAGE_HEIGHT; ++y)
      for (int x = 0; x < PAGE_WIDTH; ++x) {
        uint16_t mask = (y & 1) ? c.m2 : c.m1;
        // The high bit of the mask belongs to the leftmost pixel of each group of eight. With
        // 0xAA, x = 0 tests 0x80 and is painted, while x = 1 tests 0x40 and is left alone.
        bool want = (mask & (0x80 >> (x & 7))) != 0;
        ASSERT_EQ(px[y * PAGE_WIDTH + x] == 4, want) << x << "," << y << " masks " << c.m1 << "," << c.m2;
      }
  }
}

TEST_F(VdmemDriver, BoxesLinesAndPointsStayInsideThePage) {
  // Both corners are inclusive, so the visible part is 10 columns by 5 rows.
  fill_box(-10, -10, 9, 4, 0, 2);  // clipped to 0..9 x 0..4
  std::vector<uint8_t> px = page(0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(px[y * PAGE_WIDTH + x] == 2, x <= 9 && y <= 4) << x << "," << y;
  clear_page(0, 0);
  draw_line(-100, 50, 400, 50, 8);  // a row across the page, both ends outside
  draw_point(319, 199, 9);
  // Without a check on x this point would wrap to column 0 of row 11, and the next one to column
  // 319 of row 9. The count of set pixels below would then be too high.
  draw_point(320, 10, 9);
  draw_point(-1, 10, 9);
  draw_line(5, 5, 5, 5, 10);
  px = page(0);
  for (int x = 0; x < PAGE_WIDTH; ++x) EXPECT_EQ(px[50 * PAGE_WIDTH + x], 8);
  EXPECT_EQ(px[199 * PAGE_WIDTH + 319], 9);
  EXPECT_EQ(px[5 * PAGE_WIDTH + 5], 10);
  int set = 0;
  for (uint8_t v : px) set += v != 0;
  // The 320 pixels of the row, the corner point and the line of zero length, which still draws its
  // one pixel.
  EXPECT_EQ(set, PAGE_WIDTH + 2);
  // Both end points of a diagonal are drawn.
  clear_page(0, 0);
  draw_line(10, 20, 40, 35, 1);
  px = page(0);
  EXPECT_EQ(px[20 * PAGE_WIDTH + 10], 1);
  EXPECT_EQ(px[35 * PAGE_WIDTH + 40], 1);
}

TEST_F(VdmemDriver, TextDrawsGlyphsAndTheirMirrorImages) {
  draw_text(100, 50, 12, "-", 0);
  std::vector<uint8_t> px = page(0);
  // The minus sign is one row of five pixels in the cell's columns 1-5.
  for (int y = 50; y < 58; ++y)
    for (int x = 100; x < 108; ++x)
      EXPECT_EQ(px[y * PAGE_WIDTH + x] == 12, y == 53 && x >= 101 && x <= 105) << x << "," << y;

  clear_page(0, 0);
  clear_page(1, 0);
  draw_text(100, 50, 12, "Rk7", 0);
  set_draw_page(1);
  draw_text(123, 50, 12, "Rk7", 1);  // mirrored: runs left from column 123
  set_draw_page(0);
  std::vector<uint8_t> plain = page(0), mirrored = page(1);
  int lit = 0;
  for (int y = 50; y < 58; ++y)
    for (int i = 0; i < 24; ++i) {
      // Three cells of eight make 24 columns. Column 100 + i of the plain text must equal column
      // 123 - i of the mirrored one, so 100 pairs with 123 and 123 with 100.
      EXPECT_EQ(plain[y * PAGE_WIDTH + 100 + i], mirrored[y * PAGE_WIDTH + 123 - i]) << i << "," << y;
      lit += plain[y * PAGE_WIDTH + 100 + i] != 0;
    }
  // Two blank pages would also be mirror images of each other, so some pixels must be lit.
  EXPECT_GT(lit, 20);

  // Every printable character has a glyph of its own inside its cell;
  // other characters leave their cell blank.
  std::vector<std::vector<uint8_t>> glyphs;
  for (int c = 33; c < 127; ++c) {
    clear_page(0, 0);
    char s[2] = {(char)c, 0};
    draw_text(0, 0, 1, s, 0);
    px = page(0);
    std::vector<uint8_t> cell;
    int count = 0;
    for (int y = 0; y < PAGE_HEIGHT; ++y)
      for (int x = 0; x < PAGE_WIDTH; ++x) {
        bool on = px[y * PAGE_WIDTH + x] != 0;
        // Collects the 64 pixels of the cell as an on/off picture for comparison with the other
        // glyphs; a lit pixel elsewhere on the page fails at once.
        if (x < 8 && y < 8) {
          cell.push_back(on);
        } else {
          ASSERT_FALSE(on) << "character " << c << " leaves its cell";
        }
        count += on;
      }
    EXPECT_GT(count, 0) << "character " << c;
    // Glyphs are stored in order from character 33, so entry g belongs to character 33 + g.
    for (size_t g = 0; g < glyphs.size(); ++g) EXPECT_NE(glyphs[g], cell) << c << " looks like " << (33 + g);
    glyphs.push_back(cell);
  }
  clear_page(0, 0);
  // A space, a control character, 127 and a byte above 127.
  draw_text(0, 0, 1, " \x01\x7f\xe9", 0);
  for (uint8_t v : page(0)) ASSERT_EQ(v, 0);
  // Text running off the page is cut at its edges.
  draw_text(316, 196, 1, "WWWW", 0);
  // Mirrored text runs left from column 3, so only four columns of its first cell are on the page,
  // as with the plain text starting at column 316.
  draw_text(3, 196, 1, "WWWW", 1);
}

TEST_F(VdmemDriver, CursorShownThenHiddenRestoresTheBackground) {
  std::vector<uint8_t> pattern(PAGE_BYTES);
  // Neighbouring pixels differ by 7 along a row and by 193 (2241 modulo 256) down a column, so a
  // background put back one pixel out of place would show.
  for (int i = 0; i < PAGE_BYTES; ++i) pattern[i] = (uint8_t)(i * 7 + i / 320);
  const int16_t spots[][2] = {{100, 100}, {0, 0}, {315, 195}, {-3, -3}, {319, 199}};
  for (const auto& s : spots) {
    write_page(2, pattern.data());
    show_cursor(s[0], s[1], 0, 2);
    // Near or past the edges little or nothing of the cursor may be visible, so a change is
    // demanded only at (100, 100) and (0, 0).
    if (s[0] >= 0 && s[0] < 300 && s[1] >= 0 && s[1] < 180) {
      EXPECT_NE(page(2), pattern) << s[0] << "," << s[1];
    }
    // The second call must not save the cursor's own pixels as the background, or hiding would put
    // the cursor back instead of the pattern.
    show_cursor(s[0], s[1], 0, 2);  // shown again at the same place
    hide_cursor(2);
    EXPECT_EQ(page(2), pattern) << s[0] << "," << s[1];
    hide_cursor(2);  // hiding twice changes nothing
    EXPECT_EQ(page(2), pattern);
  }
  // Cursors on two pages are kept apart.
  write_page(0, pattern.data());
  write_page(1, pattern.data());
  // Each page needs its own saved background: hiding on page 0 must neither use nor discard what
  // was saved for page 1.
  show_cursor(10, 10, 0, 0);
  show_cursor(50, 50, 0, 1);
  hide_cursor(0);
  EXPECT_EQ(page(0), pattern);
  EXPECT_NE(page(1), pattern);
  hide_cursor(1);
  EXPECT_EQ(page(1), pattern);
}

TEST_F(VdmemDriver, CopyBlockMovesPixelsAndClipsAtThePageEdges) {
  std::vector<uint8_t> pattern(PAGE_BYTES);
  // Values run from 1 to 251 and are never 0, so a copied pixel always differs from the cleared
  // page. Rows are 320 long, so each row is also shifted against the one above.
  for (int i = 0; i < PAGE_BYTES; ++i) pattern[i] = (uint8_t)(1 + (i % 251));
  write_page(3, pattern.data());
  copy_block(3, 0, 0, 0, 0, 0, 320, 200);
  EXPECT_EQ(page(0), pattern);

  clear_page(1, 0);
  // The arguments are source page, x and y, target page, x and y, then width and height.
  copy_block(3, 10, 20, 1, 100, 150, 30, 40);  // rows 150-189
  std::vector<uint8_t> px = page(1);
  for (int y = 0; y < PAGE_HEIGHT; ++y)
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      bool inside = x >= 100 && x < 130 && y >= 150 && y < 190;
      // Maps a target pixel back to its source: (100, 150) came from (10, 20), hence the offsets
      // 90 and 130.
      uint8_t want = inside ? pattern[(y - 130) * PAGE_WIDTH + (x - 90)] : 0;
      ASSERT_EQ(px[y * PAGE_WIDTH + x], want) << x << "," << y;
    }

  // Destination partly off the page: only the visible part arrives.
  clear_page(1, 0);
  // Clipping must drop the source pixels along with the target ones. The first five source rows
  // fall above the page, so row 0 shows source row 5, and only 20 of the 50 columns fit.
  copy_block(3, 0, 0, 1, 300, -5, 50, 10);
  px = page(1);
  for (int y = 0; y < 10; ++y)
    for (int x = 290; x < 320; ++x) {
      bool inside = x >= 300 && y < 5;
      ASSERT_EQ(px[y * PAGE_WIDTH + x], inside ? pattern[(y + 5) * PAGE_WIDTH + (x - 300)] : 0);
    }

  // Rows copied downward on the same page, as the reflection does.
  write_page(0, pattern.data());
  // Source rows 10 to 59 overlap target rows 11 to 60. A plain copy from the top down would read
  // rows it had already overwritten and repeat row 10 all the way.
  copy_block(0, 0, 10, 0, 0, 11, 320, 50);
  px = page(0);
  for (int y = 11; y < 61; ++y)
    ASSERT_EQ(std::memcmp(&px[y * PAGE_WIDTH], &pattern[(y - 1) * PAGE_WIDTH], PAGE_WIDTH), 0) << y;
}

TEST_F(VdmemDriver, PagesReadAndWriteRoundTripAndStayApart) {
  std::vector<uint8_t> pages[4];
  for (int p = 0; p < 4; ++p) {
    pages[p].resize(PAGE_BYTES);
    // The factor p + 3 gives each page a different slope. All pages are written before any is read
    // back, so pages sharing memory would show the last pattern.
    for (int i = 0; i < PAGE_BYTES; ++i) pages[p][i] = (uint8_t)(i * (p + 3) >> 3);
    write_page((int16_t)p, pages[p].data());
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(page(p), pages[p]) << p;
  clear_page(2, 77);
  EXPECT_EQ(page(1), pages[1]);
  EXPECT_EQ(page(3), pages[3]);
  for (uint8_t v : page(2)) ASSERT_EQ(v, 77);
}

TEST_F(VdmemDriver, TheSecondOutputHoldsPagesOfItsOwn) {
  // Outputs 1 and 3 reach one set of pages, 2 and 4 the other: what is cleared through 3 is read
  // through 1, and what is cleared through 4 is read through 2.
  select_output(3);
  clear_page(0, 1);
  select_output(4);
  clear_page(0, 2);
  std::vector<uint8_t> right = page(0);
  select_output(1);
  std::vector<uint8_t> left = page(0);
  EXPECT_EQ(left[0], 1);
  EXPECT_EQ(right[0], 2);
  select_output(2);
  EXPECT_EQ(page(0)[0], 2);
  select_output(1);
}

TEST_F(VdmemDriver, PalettesInSixBitComponents) {
  const ScreenInfo* info = screen_info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->colour_count, 256);
  EXPECT_GE(info->page_count, 3);
  EXPECT_EQ(info->right - info->left + 1, 320);
  EXPECT_EQ(info->bottom - info->top + 1, 200);

  // A null palette loads the driver's default colours, which the checks below describe.
  load_palette(nullptr, 256, 0);
  uint8_t rgb[PALETTE_BYTES];
  read_palette(rgb);
  // Hue 0 is a grey ramp from black to white; every hue row brightens.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  // Byte 45 is the first component of entry 15, the bright end of hue 0; 63 is the largest six-bit
  // value.
  EXPECT_EQ(rgb[45], 63);
  for (int h = 0; h < 16; ++h)
    for (int b = 0; b < 16; ++b) {
      const uint8_t* c = rgb + 3 * (16 * h + b);
      for (int k = 0; k < 3; ++k) ASSERT_LE(c[k], 63);
      if (h == 0) {
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
      }
      // The first entry of a row has no darker neighbour in its hue, and for entry 0 the negative
      // indices would read before the array.
      if (b > 0) {
        EXPECT_GT(c[0] + c[1] + c[2], c[-3] + c[-2] + c[-1]) << h << "," << b;
      }
    }

  uint8_t mine[6] = {1, 2, 3, 60, 70, 255};
  load_palette(mine, 2, 0);
  read_palette(rgb);
  // Six-bit components above 63 are limited to 63, not wrapped: 70 and 255 both become 63.
  const uint8_t six_bit[6] = {1, 2, 3, 60, 63, 63};
  EXPECT_EQ(std::memcmp(rgb, six_bit, 6), 0);
  load_palette(mine, 2, 1);  // option: 8-bit components
  read_palette(rgb);
  // Eight-bit components are divided by four and rounded down: 3 gives 0, 70 gives 17 and 255
  // gives 63.
  const uint8_t scaled[6] = {0, 0, 0, 15, 17, 63};
  EXPECT_EQ(std::memcmp(rgb, scaled, 6), 0);
  load_palette(nullptr, 256, 0);
}

// A text drawn again unchanged comes from the pixel runs the driver keeps
// for it: the third and later draws give the picture of the first, in
// either direction, clipped at the page's edges, in another colour over
// other pixels, and after the mode changes under it.
TEST_F(VdmemDriver, TextDrawnAgainLooksTheSame) {
  struct Case {
    int16_t x, y, mirror, mode;
    const char* text;
  };
  // The first and last cases have the same text and place but different modes, so pixel runs kept
  // for one mode must not be used in the other.
  const Case cases[] = {{2, 3, 0, 0x14, "Pos(x,z): 120,-340"}, {300, 60, 1, 0x14, "Area: plaza"},
                        {-5, -3, 0, 0x14, "cut at the corner"}, {290, 195, 0, 0x14, "edge"},
                        {2, 3, 0, 0x114, "Pos(x,z): 120,-340"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(enter_graphics(c.mode));
    set_draw_page(0);
    std::vector<std::vector<uint8_t>> pictures;
    for (int draw = 0; draw < 4; ++draw) {
      // The page under the text differs from draw to draw; the colour of
      // the last draw too.
      clear_page(0, static_cast<int16_t>(draw));
      draw_text(c.x, c.y, draw == 3 ? 9 : 12, c.text, c.mirror);
      // Room for the page of the sharpest mode.
      std::vector<uint8_t> px(PAGE_BYTES * 36);
      read_page(0, px.data());
      // Reduces the page to text or not text, so pictures with different backgrounds and colours
      // compare equal. The backgrounds 0 to 3 never match a text colour, and the unused end of the
      // buffer stays 0.
      for (uint8_t& v : px) v = v == (draw == 3 ? 9 : 12) ? 1 : 0;
      pictures.push_back(px);
    }
    // Four blank pictures would agree as well, so the first must hold some text.
    EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), 1), 20);
    for (int draw = 1; draw < 4; ++draw) EXPECT_EQ(pictures[draw], pictures[0]) << "draw " << draw;
  }
  ASSERT_TRUE(enter_graphics(0x14));
  // Another text at the same place is drawn as itself.
  std::vector<uint8_t> pictures[2];
  for (int k = 0; k < 2; ++k) {
    clear_page(0, 0);
    // The two texts have the same length, place and colour and differ in the last character only,
    // so kept runs must be matched by the characters themselves.
    draw_text(2, 3, 12, k == 0 ? "Pos(x,z): 1,2" : "Pos(x,z): 1,3", 0);
    pictures[k] = page(0);
  }
  // Draws both again in turn, now that each has been drawn before, and expects each one's own
  // picture.
  for (int k = 0; k < 2; ++k) {
    clear_page(0, 0);
    draw_text(2, 3, 12, k == 0 ? "Pos(x,z): 1,2" : "Pos(x,z): 1,3", 0);
    EXPECT_EQ(page(0), pictures[k]) << k;
  }
  EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(VdmemDriver, EachKeyReadCanLeaveThePictureInAFile) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/talumen-dump-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string prefix = std::string(tmpl) + "/shot";
  setenv("TALUMEN_SCREEN_DUMP", prefix.c_str(), 1);
  // The display takes the prefix when graphics mode is entered.
  ASSERT_TRUE(enter_graphics(0x14));
  clear_page(1, 0);
  fill_box(0, 0, 0, 0, 1, 15);    // white top-left pixel
  fill_box(319, 199, 319, 199, 1, 0x4F);  // bright hue 4 bottom-right
  show_page(1);
  // Both keys are queued first; each read then takes one key and leaves one numbered picture of
  // the shown page.
  bios_post_key('a');
  bios_post_key('b');
  EXPECT_EQ(bios_read_key(), 'a');
  EXPECT_EQ(bios_read_key(), 'b');
  // Graphics mode is entered again before the next test, and the display then finds no prefix and
  // writes no more files.
  unsetenv("TALUMEN_SCREEN_DUMP");
  show_page(0);
  uint8_t palette[PALETTE_BYTES];
  read_palette(palette);
  for (const char* n : {"0001", "0002"}) {
    FILE* f = std::fopen((prefix + n + ".ppm").c_str(), "rb");
    ASSERT_NE(f, nullptr) << n;
    char magic[3] = {0};
    int w = 0, h = 0, maxval = 0;
    ASSERT_EQ(std::fscanf(f, "%2s %d %d %d", magic, &w, &h, &maxval), 4);
    // Takes the single whitespace byte that ends the PPM header; left in place, it would shift
    // every colour byte by one.
    std::fgetc(f);
    EXPECT_STREQ(magic, "P6");
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(maxval, 255);
    std::vector<uint8_t> rgb(3 * PAGE_BYTES);
    EXPECT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[3], 0);
    const uint8_t* last = &rgb[3 * (PAGE_BYTES - 1)];
    // Widens six bits to eight by repeating the top two bits at the bottom, so 0 stays 0 and 63
    // becomes 252 + 3 = 255, as the white pixel shows.
    EXPECT_EQ(last[0], (palette[3 * 0x4F] << 2) | (palette[3 * 0x4F] >> 4));
  }
  std::remove((prefix + "0001.ppm").c_str());
  std::remove((prefix + "0002.ppm").c_str());
  // rmdir removes only an empty directory, so both pictures have to be deleted first.
  rmdir(tmpl);
}

}  // namespace
