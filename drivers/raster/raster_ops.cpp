// Boxes, block copies, lines, points, the mouse cursor and the palettes of
// the display model, each clipped to the page.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "raster/raster.h"

#include "builtin_palette.h"

int raster_scale = 1;
int raster_width = SCREEN_WIDTH;
int raster_height = SCREEN_HEIGHT;
int raster_page_bytes = SCREEN_WIDTH * SCREEN_HEIGHT;

int raster_scale_of_mode(int mode) {
  int k = ((mode - 0x14) >> 8) + 1;
  return (mode & 0xFF) == 0x14 && k >= 1 && k <= RASTER_MAX_SCALE ? k : 1;
}

namespace {

// These functions draw into a RasterPage's byte-per-pixel array and turn a RasterDisplay's shown
// pages into 32-bit colours or a PPM picture. Pages hold only colour numbers; the palette, kept as
// 6-bit triples, is looked up when a picture is made, so loading a palette recolours what is
// already drawn. Boxes and blocks cut their rectangles before touching memory, while lines, points
// and the cursor go through a per-pixel bounds test. The cursor is painted into the page itself,
// so showing it saves the pixels below and hiding it needs that same page and save record.
inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline void put_pixel(RasterPage* page, int x, int y, uint8_t colour) {
  if ((unsigned)x < (unsigned)raster_width && (unsigned)y < (unsigned)raster_height)
    page->pixels[y * raster_width + x] = colour;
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
  if (right < 0 || bottom < 0 || left >= raster_width || top >= raster_height) return;
  left = clamp_int(left, 0, raster_width - 1);
  right = clamp_int(right, 0, raster_width - 1);
  top = clamp_int(top, 0, raster_height - 1);
  bottom = clamp_int(bottom, 0, raster_height - 1);
  if (left == 0 && right == raster_width - 1) {
    std::memset(page->pixels + top * raster_width, colour, (size_t)(bottom - top + 1) * raster_width);
    return;
  }
  for (int y = top; y <= bottom; ++y)
    std::memset(page->pixels + y * raster_width + left, colour, (size_t)(right - left + 1));
}

void raster_copy_block(const RasterPage* src, int sx, int sy, RasterPage* dst, int dx, int dy, int width,
                       int height) {
  // Cut the block where either rectangle leaves its page.
  if (sx < 0) { width += sx; dx -= sx; sx = 0; }
  if (sy < 0) { height += sy; dy -= sy; sy = 0; }
  if (dx < 0) { width += dx; sx -= dx; dx = 0; }
  if (dy < 0) { height += dy; sy -= dy; dy = 0; }
  if (sx + width > raster_width) width = raster_width - sx;
  if (dx + width > raster_width) width = raster_width - dx;
  if (sy + height > raster_height) height = raster_height - sy;
  if (dy + height > raster_height) height = raster_height - dy;
  if (width <= 0 || height <= 0) return;
  // Rows are copied bottom-up when the block moves down on the same page.
  bool upward = !(src == dst && dy > sy);
  for (int i = 0; i < height; ++i) {
    int row = upward ? i : height - 1 - i;
    std::memmove(dst->pixels + (dy + row) * raster_width + dx, src->pixels + (sy + row) * raster_width + sx,
                 (size_t)width);
  }
}

void raster_draw_line(RasterPage* page, int x1, int y1, int x2, int y2, uint8_t colour) {
  int dx = x2 > x1 ? x2 - x1 : x1 - x2;
  int dy = y2 > y1 ? y2 - y1 : y1 - y2;
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  // A line wholly off one side of the page draws nothing.
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= raster_width && x2 >= raster_width) ||
      (y1 >= raster_height && y2 >= raster_height))
    return;
  int err = dx - dy;
  int x = x1, y = y1;
  for (;;) {
    put_pixel(page, x, y, colour);
    if (x == x2 && y == y2) break;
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

// The cursor is drawn raster_scale times as large: row r and column c of
// its page pixels show entry (r / k, c / k) of the shape.
void raster_show_cursor(RasterPage* page, CursorSave* save, int x, int y) {
  if (save->visible) raster_hide_cursor(page, save);
  const int k = raster_scale;
  save->visible = true;
  save->x = (int16_t)x;
  save->y = (int16_t)y;
  for (int r = 0; r < CURSOR_HEIGHT * k; ++r)
    for (int c = 0; c < CURSOR_WIDTH * k; ++c) {
      int px = x + c, py = y + r;
      bool inside = (unsigned)px < (unsigned)raster_width && (unsigned)py < (unsigned)raster_height;
      save->under[r][c] = inside ? page->pixels[py * raster_width + px] : 0;
    }
  for (int r = 0; r < CURSOR_HEIGHT * k; ++r)
    for (int c = 0; c < CURSOR_WIDTH * k; ++c) {
      uint8_t s = CURSOR_SHAPE[r / k][c / k];
      if (s) put_pixel(page, x + c, y + r, s == 1 ? 0 : 15);
    }
}

void raster_hide_cursor(RasterPage* page, CursorSave* save) {
  if (!save->visible) return;
  const int k = raster_scale;
  save->visible = false;
  for (int r = 0; r < CURSOR_HEIGHT * k; ++r)
    for (int c = 0; c < CURSOR_WIDTH * k; ++c)
      if (CURSOR_SHAPE[r / k][c / k]) put_pixel(page, save->x + c, save->y + r, save->under[r][c]);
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

void raster_builtin_palette_256(uint8_t* rgb) { builtin_palette_256(rgb); }

namespace {

// The memory of every page of both outputs.
uint8_t* page_memory = nullptr;

// The pages go with the driver file when it is unloaded (a program may
// change its video driver), and at exit only after every exit handler of
// the program, which may still switch the display back to text.
__attribute__((destructor)) void give_back_page_memory() {
  std::free(page_memory);
  page_memory = nullptr;
}

}  // namespace

bool raster_reset(RasterDisplay* d, int colour_count, int scale) {
  if (scale < 1 || scale > RASTER_MAX_SCALE) scale = 1;
  const size_t page_bytes = (size_t)SCREEN_WIDTH * SCREEN_HEIGHT * scale * scale;
  // Every reset takes a fresh block instead of clearing the one it has:
  // memory fresh from the system is clear already and is given page by
  // page as it is first drawn on, while a clear would write every page of
  // both outputs, mostly never drawn (the driver resets once when it is
  // loaded and again when graphics mode is entered).
  uint8_t* memory = (uint8_t*)std::calloc(RASTER_OUTPUTS * RASTER_PAGES * page_bytes + 63, 1);
  if (memory == nullptr) return false;
  std::free(page_memory);
  page_memory = memory;
  raster_scale = scale;
  raster_width = SCREEN_WIDTH * scale;
  raster_height = SCREEN_HEIGHT * scale;
  raster_page_bytes = (int)page_bytes;
  // The display record is cleared but for the pixels the cursors keep:
  // they are written whenever a cursor is shown and read only while it is,
  // and clearing them would write pages of memory that nothing reads.
  std::memset(d->pages, 0, sizeof d->pages);
  for (auto& output : d->cursors)
    for (CursorSave& cursor : output) {
      cursor.visible = false;
      cursor.x = cursor.y = 0;
    }
  const size_t after_cursors = offsetof(RasterDisplay, cursors) + sizeof d->cursors;
  std::memset(reinterpret_cast<char*>(d) + after_cursors, 0, sizeof(*d) - after_cursors);
  uint8_t* first = (uint8_t*)(((uintptr_t)page_memory + 63) & ~(uintptr_t)63);
  for (int o = 0; o < RASTER_OUTPUTS; ++o)
    for (int p = 0; p < RASTER_PAGES; ++p) d->pages[o][p].pixels = first + (o * RASTER_PAGES + p) * page_bytes;
  d->draw = &d->pages[0][0];
  d->colour_count = colour_count;
  d->colour_mask = colour_count <= 16 ? 0x0F : 0xFF;
  raster_load_palette(d, nullptr, colour_count, 0);
  return true;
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
  const uint8_t* px = d->pages[output][d->shown[output] & 3].pixels;
  for (int i = 0; i < raster_page_bytes; ++i) argb[i] = lut[px[i] & d->colour_mask];
}

// The picture goes to a temporary file beside the target, which replaces
// the target only when every byte was written: a full disk or a file size
// limit never leaves a cut picture under the name.
bool raster_write_ppm(const RasterDisplay* d, const char* path) {
  const std::string temp = std::string(path) + "." + std::to_string(static_cast<long>(getpid())) + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  int outputs = d->both_outputs ? 2 : 1;
  std::fprintf(f, "P6\n%d %d\n255\n", raster_width * outputs, raster_height);
  for (int y = 0; y < raster_height; ++y)
    for (int o = 0; o < outputs; ++o) {
      const uint8_t* row = d->pages[o][d->shown[o] & 3].pixels + y * raster_width;
      uint8_t rgb[3 * SCREEN_WIDTH * RASTER_MAX_SCALE];
      for (int x = 0; x < raster_width; ++x) {
        const uint8_t* c = d->palette + 3 * (row[x] & d->colour_mask);
        for (int k = 0; k < 3; ++k) rgb[3 * x + k] = (uint8_t)widen(c[k]);
      }
      std::fwrite(rgb, 1, (size_t)3 * raster_width, f);
    }
  const bool written = std::ferror(f) == 0 && std::fflush(f) == 0;
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

void raster_to_anaglyph(const RasterDisplay* d, uint32_t* argb) {
  uint32_t lum[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t r = widen(d->palette[3 * i]), g = widen(d->palette[3 * i + 1]), b = widen(d->palette[3 * i + 2]);
    lum[i] = (r * 77 + g * 150 + b * 29) >> 8;
  }
  const uint8_t* left = d->pages[0][d->shown[0] & 3].pixels;
  const uint8_t* right = d->pages[1][d->shown[1] & 3].pixels;
  for (int i = 0; i < raster_page_bytes; ++i) {
    uint32_t l = lum[left[i] & d->colour_mask], r = lum[right[i] & d->colour_mask];
    argb[i] = 0xFF000000u | (l << 16) | (r << 8) | r;
  }
}
