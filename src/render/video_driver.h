// The video driver interface: the loaded driver file and one call per
// driver operation, all drawing of the program goes through these.
#pragma once

#include <cstdint>

#include "driver_abi.h"

// ScreenInfo (from driver_abi.h): left, top, right, bottom (inclusive),
// centre_x, centre_y, colour_count, page_count, unused, aspect.
//
// Screen units and page pixels. The program draws on a 320 x 200 screen
// in every mode: every coordinate below is in those screen units. In a
// sharp mode (0x14 + 0x100 (k - 1), k = 2..6) the driver's pages are k
// times as wide and high, and these calls scale what they are given: a
// screen pixel becomes k x k page pixels, text and the cursor are drawn k
// times as large, a line k page pixels thick. Only the world's picture
// (the renderer's polygons and the sky and ground) is drawn in page
// pixels, through the page_ calls, from a View made for the page
// (render/page_view.h).

constexpr int PAGE_WIDTH = 320;  // the screen, in screen units
constexpr int PAGE_HEIGHT = 200;
constexpr int PAGE_BYTES = PAGE_WIDTH * PAGE_HEIGHT;  // 64,000
constexpr int PALETTE_BYTES = 768;                   // 256 triples, 6-bit components
constexpr int MAX_SCREEN_SCALE = 6;

// A loaded video driver file.
struct VideoDriver {
  const TvdVideoDriver* table;  // the driver's operations
  void* handle;                 // the loaded file
  char name[100];               // the name it was loaded under
};

// The driver all calls below go to; null until load_video_driver succeeds.
extern VideoDriver* current_video_driver;

// Loads the named driver file as the current video driver. Returns it, or
// null if the file cannot be read or is not a video driver.
VideoDriver* load_video_driver(const char* name);
// Unloads the current driver (after exit_graphics).
void unload_video_driver();

// The driver operations. Without a current driver they do nothing and the
// ones with a result return 0 (screen_info: null).
const ScreenInfo* screen_info();
void wait_vsync();
void setup_drawing(int16_t mode = 0);
void end_drawing();
void clear_page(int16_t page, int16_t colour);
// Inclusive corners.
void fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour);
void copy_block(int16_t src_page, int16_t src_x, int16_t src_y, int16_t dst_page, int16_t dst_x, int16_t dst_y,
                int16_t width, int16_t height);
// count (x, y) pairs, on the draw page.
void fill_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour);
// Even rows use mask1, odd rows mask2: (0xFF, 0) or (0xAA, 0xFF).
void fill_pattern_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour, uint16_t mask1, uint16_t mask2);
// Fills count polygons in order, in one call to a driver that has the
// batch entry and one call each otherwise; in page pixels.
void fill_polygons(int32_t count, const TvdPolygon* polygons);
// Returns nonzero when graphics mode was entered, 0 when the display
// could not be opened (the driver has reported why on the error stream).
int enter_graphics(int16_t mode);
void exit_graphics();
void set_draw_page(int16_t page);
void show_page(int16_t page);
// The page last handed to show_page (0 before any).
int16_t last_shown_page();
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_point(int16_t x, int16_t y, int16_t colour);
// 8 x 8 character cells, (x, y) the top-left corner; mirror 1 for mirrored
// views draws the mirror image, running left from column x (the right edge).
void draw_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror);
void show_cursor(int16_t x, int16_t y, int16_t zero, int16_t page);
void hide_cursor(int16_t page);
// rgb: count triples of 6-bit components, or null for the built-in palette.
void load_palette(const uint8_t* rgb_or_null, int16_t count, int16_t option);
// Output selector of the stereo modes, codes 1-4.
void select_output(int16_t code);

// Page access for pictures of the screen: PAGE_BYTES bytes in linear order
// y * 320 + x. In a sharp mode a screen pixel reads as the page pixel in
// the middle of its block and is written to its whole block.
void read_page(int16_t page, uint8_t* pixels);
void write_page(int16_t page, const uint8_t* pixels);
// The whole page: page_width() x page_height() bytes in linear order
// y * page_width() + x (the same as above at mode 0x14).
void read_whole_page(int16_t page, uint8_t* pixels);
void write_whole_page(int16_t page, const uint8_t* pixels);

// The scale k of the mode entered last: page pixels across one screen unit
// (1 before graphics mode, at mode 0x14 and with a driver that has no
// sharp modes). It stays after exit_graphics, as the driver's pages do.
int screen_scale();
// The page size in page pixels: 320 k x 200 k.
int page_width();
int page_height();

// The world's picture, in page pixels (see above).
void page_fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour);
void page_fill_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour);
void page_fill_pattern_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour, uint16_t mask1,
                               uint16_t mask2);
void page_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void page_draw_point(int16_t x, int16_t y, int16_t colour);
// The palette in force: PALETTE_BYTES bytes, 6-bit components.
void read_palette(uint8_t* rgb);
