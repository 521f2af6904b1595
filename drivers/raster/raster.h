// The display model shared by the video drivers: four pages per output,
// the palette, and every drawing operation, clipped to the page.
#pragma once

#include <cstdint>

#include "driver_abi.h"

// The screen of mode 0x14. The sharp mode 0x14 + 0x100 (k - 1), k = 2 to
// RASTER_MAX_SCALE, makes every page k times as wide and high.
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int RASTER_MAX_SCALE = 6;
constexpr int RASTER_PAGES = 4;
constexpr int RASTER_OUTPUTS = 2;  // the two eye outputs of the stereo modes

// The scale k of a mode: k for 0x14 + 0x100 (k - 1), 1 for any other mode.
int raster_scale_of_mode(int mode);

// The pages of the mode entered: raster_scale times 320 x 200 pixels in
// linear order y * raster_width + x.
extern int raster_scale;
extern int raster_width;
extern int raster_height;
extern int raster_page_bytes;

// The mouse cursor shape and the background it covers on one page, the
// shape drawn raster_scale times as large.
constexpr int CURSOR_WIDTH = 8;
constexpr int CURSOR_HEIGHT = 12;
struct CursorSave {
  bool visible;
  int16_t x, y;
  uint8_t under[CURSOR_HEIGHT * RASTER_MAX_SCALE][CURSOR_WIDTH * RASTER_MAX_SCALE];
};

// One page of display memory (each page starts on a cache line).
struct RasterPage {
  uint8_t* pixels;
};

struct RasterDisplay {
  RasterPage pages[RASTER_OUTPUTS][RASTER_PAGES];
  CursorSave cursors[RASTER_OUTPUTS][RASTER_PAGES];
  uint8_t palette[768];   // 256 triples, 6-bit components
  int colour_count;       // 16 or 256
  uint8_t colour_mask;    // 0x0F or 0xFF: bits of a colour the pages keep
  int draw_page;          // 0-3
  int output;             // output that drawing and show_page go to
  int shown[RASTER_OUTPUTS];  // page shown on each output
  bool both_outputs;      // the two outputs are shown (stereo codes 3, 4)
  RasterPage* draw;       // pages[output][draw_page]
  void (*drew_on_draw)(); // the presenter's mark_dirty while the draw page is shown, else null
};

// Fills the pixels a polygon owns: a pixel belongs to the polygon when its
// centre lies inside (even-odd rule), a centre exactly on an edge belongs
// to the polygon on its right, so neighbours sharing an edge neither
// overlap nor leave a gap. Rows with even y use mask1, odd rows mask2;
// bit (7 - x mod 8) of the mask selects the pixels drawn (0xFF: all). In
// a sharp mode the pattern is raster_scale times as large: row y / k and
// bit (7 - (x / k) mod 8) for k = raster_scale.
void raster_fill_polygon(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                         uint8_t mask2);
// Fills the box with both corners included; corners in any order.
void raster_fill_box(RasterPage* page, int left, int top, int right, int bottom, uint8_t colour);
// Copies a width x height block; overlapping blocks on one page are fine.
void raster_copy_block(const RasterPage* src, int sx, int sy, RasterPage* dst, int dx, int dy, int width,
                       int height);
// A line with both end points drawn.
void raster_draw_line(RasterPage* page, int x1, int y1, int x2, int y2, uint8_t colour);
void raster_draw_point(RasterPage* page, int x, int y, uint8_t colour);
// Text in cells of 8 x 8 glyph pixels, each glyph pixel raster_scale page
// pixels square; foreground pixels only. Normally (x, y) is the top left
// corner of the first cell and the text runs right; mirrored, each glyph
// is flipped and the text runs left from column x, the right edge of the
// first cell, so it reads correctly in a mirror.
void raster_draw_text(RasterPage* page, int x, int y, const char* text, uint8_t colour, bool mirror);
// The same, drawn from the runs of pixels the text made when it was last
// drawn at that place in this mode (a few texts are kept); the glyphs are
// worked out only for a text that changed.
void raster_draw_text_runs(RasterPage* page, int x, int y, const char* text, uint8_t colour, bool mirror);
// The 8 rows of a character's glyph (bit 7 the leftmost pixel); characters
// outside 32-126 give a blank cell.
const uint8_t* raster_glyph(unsigned char c);
// Draws the cursor with its tip at (x, y), keeping what it covers.
void raster_show_cursor(RasterPage* page, CursorSave* save, int x, int y);
// Puts back what the cursor covered, if it is shown.
void raster_hide_cursor(RasterPage* page, CursorSave* save);
// The cursor shape: 0 transparent, 1 outline, 2 fill.
const uint8_t* raster_cursor_shape();

// The built-in 256-colour palette (16 hues of 16 entries, dark to bright,
// hue 0 grey) and the standard 16-colour set, as 6-bit triples.
void raster_builtin_palette_256(uint8_t* rgb768);
void raster_standard_palette_16(uint8_t* rgb48);

// Resets the display: pages of the given scale (1 to RASTER_MAX_SCALE)
// made and cleared, built-in palette, page 0 drawn and shown
// (raster_track_draw_page still to be called). False, with the display
// left as it was, when the memory for the pages cannot be had.
bool raster_reset(RasterDisplay* display, int colour_count, int scale = 1);
// Loads count triples (null: the built-in palette). Components are 6-bit
// (values above 63 read as 63); with option set they are 8-bit and scaled.
void raster_load_palette(RasterDisplay* display, const uint8_t* rgb, int count, int option);
// Writes the shown picture (both outputs side by side when both are shown)
// as a binary PPM file; false if it cannot be written.
bool raster_write_ppm(const RasterDisplay* display, const char* path);
// Converts the shown page of an output to 0xAARRGGBB pixels.
void raster_to_argb(const RasterDisplay* display, int output, uint32_t* argb);
// The shown pages of both outputs as a red/cyan picture: red from the
// first output's brightness, green and blue from the second's.
void raster_to_anaglyph(const RasterDisplay* display, uint32_t* argb);

// How a driver presents the display. Every entry may be null.
struct RasterPresenter {
  const char* name;
  uint32_t flags;        // TVD_VIDEO_*
  int colour_count;      // 16 or 256
  int16_t (*open)(int16_t mode);   // 1: display up, 0: cannot be opened
  void (*close)();
  void (*pages_changed)();  // a shown page or the palette changed
  void (*mark_dirty)();     // a shown page was drawn on: present at the next pump
  void (*pump)();           // handle events, present
  void (*wait_vsync)();     // returns at the next retrace
  void (*before_show)();    // another page is about to be shown on the output
};

// The display all raster_video_table operations work on.
extern RasterDisplay raster_display;
// The presenter's mark_dirty, or null.
extern void (*raster_mark_dirty)();
// Drawing on a page that is being shown: the picture must be presented
// again.
inline void raster_drew_on(int page) {
  if ((page & 3) == raster_display.shown[raster_display.output] && raster_mark_dirty) raster_mark_dirty();
}
inline void raster_drew_on_draw_page() {
  if (raster_display.drew_on_draw) raster_display.drew_on_draw();
}
// Sets draw and drew_on_draw after the draw page, the output or the shown
// page changed.
void raster_track_draw_page();

// The polygon fills: raster_fill_polygon's fill on a page, and the
// entries of the driver table on the draw page of raster_display (colours
// cut to the display's colour bits). Built once for any machine and, on
// x86-64, again for AVX2 and for AVX-512; every build fills the same
// pixels.
struct RasterFillEntries {
  void (*polygon_on_page)(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                          uint8_t mask2);
  void (*fill_polygon)(int16_t count, const int16_t* xy, int16_t colour);
  void (*fill_pattern_polygon)(int16_t count, const int16_t* xy, int16_t colour, uint16_t mask1, uint16_t mask2);
  void (*fill_polygons)(int32_t count, const TvdPolygon* polygons);
};
constexpr int RASTER_FILL_BASELINE = 0;
constexpr int RASTER_FILL_AVX2 = 1;
constexpr int RASTER_FILL_AVX512 = 2;
constexpr int RASTER_FILL_BEST = RASTER_FILL_AVX512;
// The best build of the fills this machine runs, up to the build most.
const RasterFillEntries* raster_fill_entries(int most);
// The host services of the loading program.
extern const TvdHost* raster_host;
// Builds the driver table whose operations draw into raster_display and
// present through the presenter, with the best polygon fills up to the
// build fill_build (RASTER_FILL_*).
const TvdVideoDriver* raster_video_table(const RasterPresenter* presenter, const TvdHost* host,
                                         int fill_build = RASTER_FILL_BEST);

#define TVD_EXPORT extern "C" __attribute__((visibility("default")))
