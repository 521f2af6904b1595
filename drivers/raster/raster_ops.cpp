// Boxes, block copies, lines, points, the mouse cursor and the palettes of
// the display model, each clipped to the page.
#include <cstdio>
#include <cstring>

#include "raster/raster.h"

namespace {

// These functions draw into a RasterPage's byte-per-pixel array and turn a RasterDisplay's shown
// pages into 32-bit colours or a PPM picture. Pages hold only colour numbers; the palette, kept as
// 6-bit triples, is looked up when a picture is made, so loading a palette recolours what is
// already drawn. Boxes and blocks cut their rectangles before touching memory, while lines, points
// and the cursor go through a per-pixel bounds test. The cursor is painted into the page itself,
// so showing it saves the pixels below and hiding it needs that same page and save record.
inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline void put_pixel(RasterPage* page, int x, int y, uint8_t colour) {
  // A negative coordinate turns into a huge unsigned value, so one comparison per axis rejects
  // both sides.
  if ((unsigned)x < (unsigned)RASTER_WIDTH && (unsigned)y < (unsigned)RASTER_HEIGHT)
    page->pixels[y * RASTER_WIDTH + x] = colour;
}

// The cursor: an arrow with its tip at the top-left corner.
// 0 transparent, 1 outline (colour 0), 2 fill (the brightest colour).
const uint8_t CURSOR_SHAPE[CURSOR_HEIGHT][CURSOR_WIDTH] = {
    {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 0, 0, 0, 0, 0},
    {1, 2, 2, 1, 0, 0, 0, 0}, {1, 2, 2, 2, 1, 0, 0, 0}, {1, 2, 2, 2, 2, 1, 0, 0},
    {1, 2, 2, 2, 2, 2, 1, 0}, {1, 2, 2, 2, 2, 2, 2, 1}, {1, 2, 2, 1, 1, 1, 1, 1},
    {1, 2, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

void raster_fill_box(RasterPage* page, int left, int top, int right, int bottom, uint8_t colour) {
  if (left > right) {
    int t = left;
    left = right;
    right = t;
  }
  if (top > bottom) {
    int t = top;
    top = bottom;
    bottom = t;
  }
  // This test must come before the clamping, which would otherwise pull a box wholly off the page
  // onto its border: columns 400 to 500 would both become 319 and draw a stripe.
  if (right < 0 || bottom < 0 || left >= RASTER_WIDTH || top >= RASTER_HEIGHT) return;
  left = clamp_int(left, 0, RASTER_WIDTH - 1);
  right = clamp_int(right, 0, RASTER_WIDTH - 1);
  top = clamp_int(top, 0, RASTER_HEIGHT - 1);
  bottom = clamp_int(bottom, 0, RASTER_HEIGHT - 1);
  // Full-width rows lie end to end in memory, so one memset covers them all.
  if (left == 0 && right == RASTER_WIDTH - 1) {
    std::memset(page->pixels + top * RASTER_WIDTH, colour, (size_t)(bottom - top + 1) * RASTER_WIDTH);
    return;
  }
  for (int y = top; y <= bottom; ++y)
    std::memset(page->pixels + y * RASTER_WIDTH + left, colour, (size_t)(right - left + 1));
}

void raster_copy_block(const RasterPage* src, int sx, int sy, RasterPage* dst, int dx, int dy, int width,
                       int height) {
  // Cut the block where either rectangle leaves its page.
  if (sx < 0) { width += sx; dx -= sx; sx = 0; }
  if (sy < 0) { height += sy; dy -= sy; sy = 0; }
  // A cut at the destination's left moves the source start by the same amount, keeping pixels
  // paired: dx = -5, sx = 10, width = 20 becomes dx = 0, sx = 15, width = 15.
  if (dx < 0) { width += dx; sx -= dx; dx = 0; }
  if (dy < 0) { height += dy; sy -= dy; dy = 0; }
  if (sx + width > RASTER_WIDTH) width = RASTER_WIDTH - sx;
  if (dx + width > RASTER_WIDTH) width = RASTER_WIDTH - dx;
  if (sy + height > RASTER_HEIGHT) height = RASTER_HEIGHT - sy;
  if (dy + height > RASTER_HEIGHT) height = RASTER_HEIGHT - dy;
  // The cuts can leave a negative size, which must not reach the conversion to size_t below.
  if (width <= 0 || height <= 0) return;
  // Rows are copied bottom-up when the block moves down on the same page.
  bool upward = !(src == dst && dy > sy);
  // Row order protects source rows not yet copied when the block overlaps itself vertically;
  // memmove handles overlap within a row.
  for (int i = 0; i < height; ++i) {
    int row = upward ? i : height - 1 - i;
    std::memmove(dst->pixels + (dy + row) * RASTER_WIDTH + dx, src->pixels + (sy + row) * RASTER_WIDTH + sx,
                 (size_t)width);
  }
}

// Steps from the first end point to the second with an integer error term, so no division is
// needed. From (0, 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3,
// 1).
void raster_draw_line(RasterPage* page, int x1, int y1, int x2, int y2, uint8_t colour) {
  int dx = x2 > x1 ? x2 - x1 : x1 - x2;
  int dy = y2 > y1 ? y2 - y1 : y1 - y2;
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  // A line wholly off one side of the page draws nothing.
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= RASTER_WIDTH && x2 >= RASTER_WIDTH) ||
      (y1 >= RASTER_HEIGHT && y2 >= RASTER_HEIGHT))
    return;
  int err = dx - dy;
  int x = x1, y = y1;
  for (;;) {
    // Pixels off the page are stepped through but not written, so a partly visible line keeps its
    // exact slope.
    put_pixel(page, x, y, colour);
    if (x == x2 && y == y2) break;
    // Both tests use the error from before this step; one pass may move x, y or both.
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

void raster_draw_point(RasterPage* page, int x, int y, uint8_t colour) { put_pixel(page, x, y, colour); }

const uint8_t* raster_cursor_shape() { return &CURSOR_SHAPE[0][0]; }

void raster_show_cursor(RasterPage* page, CursorSave* save, int x, int y) {
  // Without this, the old cursor's pixels could be saved as background and would stay on the page.
  if (save->visible) raster_hide_cursor(page, save);
  save->visible = true;
  save->x = (int16_t)x;
  save->y = (int16_t)y;
  for (int r = 0; r < CURSOR_HEIGHT; ++r)
    for (int c = 0; c < CURSOR_WIDTH; ++c) {
      int px = x + c, py = y + r;
      bool inside = (unsigned)px < (unsigned)RASTER_WIDTH && (unsigned)py < (unsigned)RASTER_HEIGHT;
      // Off-page cells store 0 as a filler; put_pixel drops them again when hiding.
      save->under[r][c] = inside ? page->pixels[py * RASTER_WIDTH + px] : 0;
    }
  for (int r = 0; r < CURSOR_HEIGHT; ++r)
    for (int c = 0; c < CURSOR_WIDTH; ++c) {
      uint8_t s = CURSOR_SHAPE[r][c];
      // Entry 15 is white in both built-in palettes; a loaded palette may change it.
      if (s) put_pixel(page, x + c, y + r, s == 1 ? 0 : 15);
    }
}

// Restores just the cells the shape painted, so drawing under transparent cells survives, while
// drawing over the painted ones is replaced by the saved pixels. A second call does nothing.
void raster_hide_cursor(RasterPage* page, CursorSave* save) {
  if (!save->visible) return;
  save->visible = false;
  for (int r = 0; r < CURSOR_HEIGHT; ++r)
    for (int c = 0; c < CURSOR_WIDTH; ++c)
      if (CURSOR_SHAPE[r][c]) put_pixel(page, save->x + c, save->y + r, save->under[r][c]);
}

void raster_standard_palette_16(uint8_t* rgb) {
  // The standard 16-colour set: intensity bit adds 21, the colour bits 42;
  // colour 6 is brown (green halved).
  for (int i = 0; i < 16; ++i) {
    int base = (i & 8) ? 21 : 0;
    int r = base + ((i & 4) ? 42 : 0);
    int g = base + ((i & 2) ? 42 : 0);
    int b = base + ((i & 1) ? 42 : 0);
    // Colour 6 would otherwise be (42, 42, 0), a dark yellow.
    if (i == 6) g = 21;
    rgb[3 * i] = (uint8_t)r;
    rgb[3 * i + 1] = (uint8_t)g;
    rgb[3 * i + 2] = (uint8_t)b;
  }
}

void raster_builtin_palette_256(uint8_t* rgb) {
  // Full-brightness colour of each hue (6-bit components); hue 0 is grey.
  static const uint8_t HUES[16][3] = {
      {63, 63, 63}, {20, 30, 63}, {20, 63, 20}, {20, 63, 63}, {63, 20, 20}, {63, 20, 63},
      {63, 40, 10}, {50, 50, 56}, {40, 46, 18}, {30, 50, 63}, {40, 63, 30}, {63, 56, 40},
      {63, 40, 50}, {46, 30, 63}, {63, 63, 20}, {63, 48, 36},
  };
  for (int h = 0; h < 16; ++h)
    for (int b = 0; b < 16; ++b) {
      // Entry 16 * hue + brightness: hue 2 runs from (1, 3, 1) at entry 32 to (20, 63, 20) at
      // entry 47.
      uint8_t* p = rgb + 3 * (16 * h + b);
      for (int k = 0; k < 3; ++k) {
        // Grey runs from black to white; the hues from a dim shade up.
        int v = h == 0 ? HUES[h][k] * b / 15 : HUES[h][k] * (b + 1) / 16;
        p[k] = (uint8_t)v;
      }
    }
}

void raster_reset(RasterDisplay* d, int colour_count) {
  // Zeroing also marks every cursor hidden and clears drew_on_draw.
  std::memset(d, 0, sizeof(*d));
  d->draw = &d->pages[0][0];
  d->colour_count = colour_count;
  d->colour_mask = colour_count <= 16 ? 0x0F : 0xFF;
  // Needs colour_count already set, since a null palette is chosen by it.
  raster_load_palette(d, nullptr, colour_count, 0);
}

// A null rgb ignores count and option. Otherwise entries from count upwards keep their old
// colours.
void raster_load_palette(RasterDisplay* d, const uint8_t* rgb, int count, int option) {
  if (rgb == nullptr) {
    if (d->colour_count <= 16) {
      std::memset(d->palette, 0, sizeof(d->palette));
      raster_standard_palette_16(d->palette);
    } else {
      raster_builtin_palette_256(d->palette);
    }
    return;
  }
  if (count < 0) count = 0;
  if (count > 256) count = 256;
  for (int i = 0; i < 3 * count; ++i) {
    int v = rgb[i];
    // Eight-bit input drops its two low bits, so 255 becomes 63.
    v = option ? v >> 2 : (v > 63 ? 63 : v);
    d->palette[i] = (uint8_t)v;
  }
}

// A 6-bit component spread over 8 bits.
static inline uint32_t widen(uint8_t c6) { return (uint32_t)((c6 << 2) | (c6 >> 4)); }

void raster_to_argb(const RasterDisplay* d, int output, uint32_t* argb) {
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = 0xFF000000u | (widen(d->palette[3 * i]) << 16) | (widen(d->palette[3 * i + 1]) << 8) |
             widen(d->palette[3 * i + 2]);
  // The mask keeps the page index within 0 to 3.
  const uint8_t* px = d->pages[output][d->shown[output] & 3].pixels;
  for (int i = 0; i < RASTER_PAGE_BYTES; ++i) argb[i] = lut[px[i] & d->colour_mask];
}

bool raster_write_ppm(const RasterDisplay* d, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  int outputs = d->both_outputs ? 2 : 1;
  std::fprintf(f, "P6\n%d %d\n255\n", RASTER_WIDTH * outputs, RASTER_HEIGHT);
  // PPM stores whole picture rows, so with two outputs each row is the first output's 320 pixels
  // followed by the second's.
  for (int y = 0; y < RASTER_HEIGHT; ++y)
    for (int o = 0; o < outputs; ++o) {
      const uint8_t* row = d->pages[o][d->shown[o] & 3].pixels + y * RASTER_WIDTH;
      uint8_t rgb[3 * RASTER_WIDTH];
      for (int x = 0; x < RASTER_WIDTH; ++x) {
        const uint8_t* c = d->palette + 3 * (row[x] & d->colour_mask);
        // Repeating the top bits below makes 63 reach 255 rather than 252, and 0 stays 0.
        for (int k = 0; k < 3; ++k) rgb[3 * x + k] = (uint8_t)widen(c[k]);
      }
      std::fwrite(rgb, 1, sizeof(rgb), f);
    }
  return std::fclose(f) == 0;
}

void raster_to_anaglyph(const RasterDisplay* d, uint32_t* argb) {
  uint32_t lum[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t r = widen(d->palette[3 * i]), g = widen(d->palette[3 * i + 1]), b = widen(d->palette[3 * i + 2]);
    // The weights add up to 256, so the shift brings the sum back to 0 to 255; white gives exactly
    // 255.
    lum[i] = (r * 77 + g * 150 + b * 29) >> 8;
  }
  const uint8_t* left = d->pages[0][d->shown[0] & 3].pixels;
  const uint8_t* right = d->pages[1][d->shown[1] & 3].pixels;
  for (int i = 0; i < RASTER_PAGE_BYTES; ++i) {
    uint32_t l = lum[left[i] & d->colour_mask], r = lum[right[i] & d->colour_mask];
    argb[i] = 0xFF000000u | (l << 16) | (r << 8) | r;
  }
}
