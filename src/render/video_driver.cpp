// The video driver interface: loading the driver file and one call per
// driver operation.
#include "render/video_driver.h"

#include <cstddef>
#include <cstring>

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/driver_files.h"

// Routes the program's drawing calls through the function table of one loaded driver file.
// load_video_driver fills the single static record and points current_video_driver at it; the
// forwarding calls then reach the table through ops(), which yields null while no driver is loaded
// and so turns them into no-ops. enter_graphics hands driver functions to the key-wait code, and
// both exit_graphics and unload_video_driver take them back.
VideoDriver* current_video_driver = nullptr;

namespace {

VideoDriver loaded;
DriverFile loaded_file;

inline const TvdVideoDriver* ops() { return current_video_driver ? current_video_driver->table : nullptr; }

// The scale of the mode entered (see screen_scale).
int scale = 1;

// A screen coordinate in page pixels, kept within the 16 bits the driver
// takes (the driver clips to its page, so a far point stays off it).
inline int16_t to_page(int v) {
  int p = v * scale;
  return static_cast<int16_t>(p < -32768 ? -32768 : (p > 32767 ? 32767 : p));
}
// The last page pixel of the screen pixel v.
inline int16_t to_page_end(int v) { return to_page(v + 1) == 32767 ? 32767 : static_cast<int16_t>(to_page(v + 1) - 1); }

}  // namespace

int screen_scale() { return scale; }
int page_width() { return PAGE_WIDTH * scale; }
int page_height() { return PAGE_HEIGHT * scale; }

VideoDriver* load_video_driver(const char* name) {
  DriverFile file;
  if (!load_driver_file(name, TVD_KIND_VIDEO, &file)) return nullptr;
  if (file.table->size < TVD_VIDEO_BASE_SIZE) {
    unload_driver_file(&file);
    return nullptr;
  }
  if (current_video_driver) unload_video_driver();
  scale = 1;
  loaded_file = file;
  loaded.table = reinterpret_cast<const TvdVideoDriver*>(file.table);
  loaded.handle = file.handle;
  std::memset(loaded.name, 0, sizeof(loaded.name));
  std::strncpy(loaded.name, name, sizeof(loaded.name) - 1);
  current_video_driver = &loaded;
  clock_select((loaded.table->flags & TVD_VIDEO_HEADLESS) != 0);
  return current_video_driver;
}

void unload_video_driver() {
  if (!current_video_driver) return;
  // Both hooks may point at functions inside the driver file, so they are cleared before it is
  // unloaded.
  set_display_pump(nullptr);
  set_key_wait_hook(nullptr);
  current_video_driver = nullptr;
  unload_driver_file(&loaded_file);
}

const ScreenInfo* screen_info() { return ops() ? ops()->screen_info() : nullptr; }
void wait_vsync() {
  if (ops()) ops()->wait_vsync();
}
void setup_drawing(int16_t mode) {
  if (ops()) ops()->setup_drawing(mode);
}
void end_drawing() {
  if (ops()) ops()->end_drawing();
}
void clear_page(int16_t page, int16_t colour) {
  if (ops()) ops()->clear_page(page, colour);
}
void page_fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour) {
  if (ops()) ops()->fill_box(left, top, right, bottom, page, colour);
}
void fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour) {
  if (scale == 1) {
    page_fill_box(left, top, right, bottom, page, colour);
    return;
  }
  // The corners are put in order first, so that each screen pixel of the
  // box becomes its whole block of page pixels.
  int16_t l = left < right ? left : right, r = left < right ? right : left;
  int16_t t = top < bottom ? top : bottom, b = top < bottom ? bottom : top;
  page_fill_box(to_page(l), to_page(t), to_page_end(r), to_page_end(b), page, colour);
}
void copy_block(int16_t src_page, int16_t src_x, int16_t src_y, int16_t dst_page, int16_t dst_x, int16_t dst_y,
                int16_t width, int16_t height) {
  if (ops())
    ops()->copy_block(src_page, to_page(src_x), to_page(src_y), dst_page, to_page(dst_x), to_page(dst_y),
                      to_page(width), to_page(height));
}
void page_fill_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour) {
  if (ops()) ops()->fill_polygon(count, xy_pairs, colour);
}
void page_fill_pattern_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour, uint16_t mask1,
                               uint16_t mask2) {
  if (ops()) ops()->fill_pattern_polygon(count, xy_pairs, colour, mask1, mask2);
}

namespace {

// Calls fill with the polygon's points in page pixels (as they are at
// scale 1); outlines of more points than fit here are left undrawn.
template <typename Fill>
void with_page_points(int16_t count, const int16_t* xy_pairs, Fill fill) {
  if (scale == 1 || count <= 0 || xy_pairs == nullptr) {
    fill(xy_pairs);
    return;
  }
  constexpr int MOST = 64;
  if (count > MOST) return;
  int16_t xy[2 * MOST];
  for (int i = 0; i < 2 * count; i++) xy[i] = to_page(xy_pairs[i]);
  fill(xy);
}

}  // namespace

void fill_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour) {
  with_page_points(count, xy_pairs, [&](const int16_t* xy) { page_fill_polygon(count, xy, colour); });
}
void fill_pattern_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour, uint16_t mask1, uint16_t mask2) {
  with_page_points(count, xy_pairs,
                   [&](const int16_t* xy) { page_fill_pattern_polygon(count, xy, colour, mask1, mask2); });
}
void fill_polygons(int32_t count, const TvdPolygon* polygons) {
  const TvdVideoDriver* t = ops();
  if (!t) return;
  if (TVD_VIDEO_HAS(t, fill_polygons)) {
    t->fill_polygons(count, polygons);
    return;
  }
  // A driver without the batch entry gets the polygons one by one.
  for (int32_t i = 0; i < count; i++) {
    const TvdPolygon* p = &polygons[i];
    if (p->mask1 == 0xFF && p->mask2 == 0xFF)
      t->fill_polygon(p->count, p->xy, p->colour);
    else
      t->fill_pattern_polygon(p->count, p->xy, p->colour, p->mask1, p->mask2);
  }
}
int enter_graphics(int16_t mode) {
  if (!ops()) return 0;
  // The pages the driver keeps from here on, whether or not the display
  // came up, are those of the scale it reports.
  const int16_t entered = ops()->enter_graphics(mode);
  scale = 1;
  if (TVD_VIDEO_HAS(ops(), page_scale)) {
    int k = ops()->page_scale();
    scale = k >= 1 && k <= MAX_SCREEN_SCALE ? k : 1;
  }
  if (!entered) return 0;
  // A display with a window of its own is kept alive by the key waits.
  if (!(ops()->flags & TVD_VIDEO_HEADLESS)) set_display_pump(ops()->pump_events);
  set_key_wait_hook(ops()->key_wait);
  return 1;
}
void exit_graphics() {
  set_display_pump(nullptr);
  set_key_wait_hook(nullptr);
  if (ops()) ops()->exit_graphics();
  restore_terminal();
}
void set_draw_page(int16_t page) {
  if (ops()) ops()->set_draw_page(page);
}
static volatile int16_t shown_page = 0;
int16_t last_shown_page() { return shown_page; }
void show_page(int16_t page) {
  shown_page = page;
  if (ops()) ops()->show_page(page);
}
void page_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (ops()) ops()->draw_line(x1, y1, x2, y2, colour);
}
void page_draw_point(int16_t x, int16_t y, int16_t colour) {
  if (ops()) ops()->draw_point(x, y, colour);
}
// A screen line is the page line between the first page pixels of its end
// points drawn with a k x k brush: k times as thick, as a screen pixel is
// k page pixels wide.
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const int16_t a = to_page(x1), b = to_page(y1), c = to_page(x2), d = to_page(y2);
  for (int i = 0; i < scale; i++)
    for (int j = 0; j < scale; j++)
      page_draw_line(static_cast<int16_t>(a + i), static_cast<int16_t>(b + j), static_cast<int16_t>(c + i),
                     static_cast<int16_t>(d + j), colour);
}
void draw_point(int16_t x, int16_t y, int16_t colour) {
  const int16_t a = to_page(x), b = to_page(y);
  for (int j = 0; j < scale; j++)
    for (int i = 0; i < scale; i++) page_draw_point(static_cast<int16_t>(a + i), static_cast<int16_t>(b + j), colour);
}
// Text cells are k times as large in the driver; a mirrored text's x is
// the right edge of its first cell, the last page column of that pixel.
void draw_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror) {
  if (ops()) ops()->draw_text(mirror ? to_page_end(x) : to_page(x), to_page(y), colour, text, mirror);
}
void show_cursor(int16_t x, int16_t y, int16_t zero, int16_t page) {
  if (ops()) ops()->show_cursor(to_page(x), to_page(y), zero, page);
}
void hide_cursor(int16_t page) {
  if (ops()) ops()->hide_cursor(page);
}
void load_palette(const uint8_t* rgb_or_null, int16_t count, int16_t option) {
  if (ops()) ops()->load_palette(rgb_or_null, count, option);
}
void select_output(int16_t code) {
  if (ops()) ops()->select_output(code);
}
void read_whole_page(int16_t page, uint8_t* pixels) {
  if (ops()) ops()->read_page(page, pixels);
}
void write_whole_page(int16_t page, const uint8_t* pixels) {
  if (ops()) ops()->write_page(page, pixels);
}

// A whole page of the largest sharp mode, for the screen's pictures.
static uint8_t sharp_page[PAGE_BYTES * MAX_SCREEN_SCALE * MAX_SCREEN_SCALE];

void read_page(int16_t page, uint8_t* pixels) {
  if (scale == 1) {
    read_whole_page(page, pixels);
    return;
  }
  if (!ops() || pixels == nullptr) return;
  read_whole_page(page, sharp_page);
  const int width = page_width(), middle = scale / 2;
  for (int y = 0; y < PAGE_HEIGHT; y++) {
    const uint8_t* row = sharp_page + static_cast<ptrdiff_t>(y * scale + middle) * width + middle;
    for (int x = 0; x < PAGE_WIDTH; x++) pixels[y * PAGE_WIDTH + x] = row[x * scale];
  }
}
void write_page(int16_t page, const uint8_t* pixels) {
  if (scale == 1) {
    write_whole_page(page, pixels);
    return;
  }
  if (!ops() || pixels == nullptr) return;
  const int width = page_width();
  for (int y = 0; y < PAGE_HEIGHT * scale; y++) {
    uint8_t* row = sharp_page + static_cast<ptrdiff_t>(y) * width;
    const uint8_t* from = pixels + (y / scale) * PAGE_WIDTH;
    for (int x = 0; x < width; x++) row[x] = from[x / scale];
  }
  write_whole_page(page, sharp_page);
}
void read_palette(uint8_t* rgb) {
  if (ops()) ops()->read_palette(rgb);
}
