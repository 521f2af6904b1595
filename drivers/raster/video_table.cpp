// The video driver operations over the display model, shared by every
// video driver file; each driver adds how the pages are presented.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "raster/raster.h"

// Fills in a table of plain functions through which a program draws, flips pages, sets colours and
// waits for keys, all working on the one raster_display. raster_video_table must come first: it
// sets the presenter that the operations use without a null check. Drawing operations write colour
// numbers into page memory and then report the page drawn on, while flips, palette loads and
// output changes go through changed(). The presenter turns the pages into a visible picture in its
// own time.
RasterDisplay raster_display;
const TvdHost* raster_host = nullptr;
void (*raster_mark_dirty)() = nullptr;

namespace {

const RasterPresenter* presenter = nullptr;
ScreenInfo info;
TvdVideoDriver table;

// Only the low two bits of the page number count, so page 5 is page 1, and the page is always one
// of the output now selected.
inline RasterPage* page_of(int16_t page) { return &raster_display.pages[raster_display.output][page & 3]; }
inline uint8_t colour_of(int16_t colour) { return (uint8_t)(colour & raster_display.colour_mask); }
// The draw page is tracked again first, since the callers may have moved the output or the shown
// page it is compared with.
inline void changed() {
  raster_track_draw_page();
  if (presenter->pages_changed) presenter->pages_changed();
}

const ScreenInfo* op_screen_info() { return &info; }

void op_wait_vsync() {
  if (presenter->wait_vsync)
    presenter->wait_vsync();
  else if (raster_host && raster_host->wait_retrace)
    raster_host->wait_retrace();
}

void op_setup_drawing(int16_t) {}
void op_end_drawing() {}

void op_clear_page(int16_t page, int16_t colour) {
  std::memset(page_of(page)->pixels, colour_of(colour), raster_page_bytes);
  raster_drew_on(page);
}

void op_fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour) {
  raster_fill_box(page_of(page), left, top, right, bottom, colour_of(colour));
  raster_drew_on(page);
}

void op_copy_block(int16_t src_page, int16_t sx, int16_t sy, int16_t dst_page, int16_t dx, int16_t dy, int16_t w,
                   int16_t h) {
  raster_copy_block(page_of(src_page), sx, sy, page_of(dst_page), dx, dy, w, h);
  raster_drew_on(dst_page);
}

// Where each key read leaves the picture (TALUMEN_SCREEN_DUMP), taken from
// the environment when graphics mode is entered rather than at every read.
std::string dump_prefix;

// The pages are set up before the presenter opens, because an open may present at once, as the SDL
// window's does. A 0 return means that either step failed.
int16_t op_enter_graphics(int16_t mode) {
  const char* prefix = std::getenv("TALUMEN_SCREEN_DUMP");
  // A std::string cannot be assigned a null pointer, which getenv returns for an unset variable.
  dump_prefix = prefix ? prefix : "";
  if (!raster_reset(&raster_display, presenter->colour_count, raster_scale_of_mode(mode))) {
    std::fprintf(stderr, "%s: no memory for the pages of mode %X\n", presenter->name, (unsigned)(uint16_t)mode);
    return 0;
  }
  raster_track_draw_page();
  if (presenter->open && !presenter->open(mode)) return 0;
  changed();
  return 1;
}

void op_exit_graphics() {
  if (presenter->close) presenter->close();
}

void op_set_draw_page(int16_t page) {
  raster_display.draw_page = page & 3;
  raster_track_draw_page();
}

void op_show_page(int16_t page) {
  // Runs while the old page is still the shown one, so that a presenter can put a flip not yet
  // seen on the screen before it is replaced.
  if (presenter->before_show) presenter->before_show();
  raster_display.shown[raster_display.output] = page & 3;
  changed();
}

void op_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  raster_draw_line(page_of((int16_t)raster_display.draw_page), x1, y1, x2, y2, colour_of(colour));
  raster_drew_on_draw_page();
}

void op_draw_point(int16_t x, int16_t y, int16_t colour) {
  raster_draw_point(page_of((int16_t)raster_display.draw_page), x, y, colour_of(colour));
  raster_drew_on_draw_page();
}

// The colour is no part of what the run cache compares, so the same text in another colour reuses
// its runs.
void op_draw_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror) {
  raster_draw_text_runs(page_of((int16_t)raster_display.draw_page), x, y, text, colour_of(colour), mirror != 0);
  raster_drew_on_draw_page();
}

// Cursor state is kept for each page of each output, so a hide must name the same page, with the
// same output selected, as the show it undoes.
void op_show_cursor(int16_t x, int16_t y, int16_t, int16_t page) {
  raster_show_cursor(page_of(page), &raster_display.cursors[raster_display.output][page & 3], x, y);
  raster_drew_on(page);
}

void op_hide_cursor(int16_t page) {
  raster_hide_cursor(page_of(page), &raster_display.cursors[raster_display.output][page & 3]);
  raster_drew_on(page);
}

// Pages hold colour numbers, so a new palette changes the picture with nothing drawn; changed()
// gets it presented.
void op_load_palette(const uint8_t* rgb, int16_t count, int16_t option) {
  raster_load_palette(&raster_display, rgb, count, option);
  changed();
}

// Codes 1 and 3 select output 0, codes 2 and 4 output 1; 3 and 4 also turn on both_outputs, which
// codes 1 and 2 leave as it is. Other codes are ignored.
void op_select_output(int16_t code) {
  if (code < 1 || code > 4) return;
  raster_display.output = (code == 2 || code == 4) ? 1 : 0;
  if (code >= 3) raster_display.both_outputs = true;
  changed();
}

void op_read_page(int16_t page, uint8_t* pixels) {
  if (pixels) std::memcpy(pixels, page_of(page)->pixels, raster_page_bytes);
}

void op_write_page(int16_t page, const uint8_t* pixels) {
  if (!pixels) return;
  uint8_t* dst = page_of(page)->pixels;
  // Masked pixel by pixel, where a plain copy could bring in colour numbers beyond the mode's
  // mask.
  for (int i = 0; i < raster_page_bytes; ++i) dst[i] = pixels[i] & raster_display.colour_mask;
  raster_drew_on(page);
}

void op_read_palette(uint8_t* rgb) {
  if (rgb) std::memcpy(rgb, raster_display.palette, sizeof(raster_display.palette));
}

int16_t op_page_scale() { return (int16_t)raster_scale; }

void op_pump_events() {
  if (presenter->pump) presenter->pump();
}

int dump_count = 0;

// Pumping first lets a window show its latest picture before the program waits. The dump number is
// not reset on entering graphics again, so later pictures go on from the last: a prefix of shot
// gives shot0001.ppm, then shot0002.ppm.
void op_key_wait() {
  if (presenter->pump) presenter->pump();
  if (dump_prefix.empty()) return;
  char path[4096];
  std::snprintf(path, sizeof(path), "%s%04d.ppm", dump_prefix.c_str(), ++dump_count);
  raster_write_ppm(&raster_display, path);
}

}  // namespace

// Must be called after any change to output, draw_page or shown, since it stores a pointer and a
// callback worked out from them. With draw page 1 and page 0 shown the callback is null, so
// drawing on the hidden page marks nothing dirty; once page 1 is shown it becomes
// raster_mark_dirty.
void raster_track_draw_page() {
  RasterDisplay* d = &raster_display;
  d->draw = &d->pages[d->output][d->draw_page & 3];
  d->drew_on_draw = (d->draw_page & 3) == d->shown[d->output] ? raster_mark_dirty : nullptr;
}

// Keeps the presenter and host by pointer, so both must outlive the table. The table is a single
// static one, and a second call refills it for the new presenter.
const TvdVideoDriver* raster_video_table(const RasterPresenter* p, const TvdHost* host, int fill_build) {
  presenter = p;
  raster_host = host;
  // Set before raster_track_draw_page, which copies this pointer's value.
  raster_mark_dirty = p->mark_dirty;
  raster_reset(&raster_display, p->colour_count);
  raster_track_draw_page();
  info.left = 0;
  info.top = 0;
  // The screen the program sees is 320 x 200 in every mode; a sharp mode
  // only has more page pixels to each of its pixels (page_scale).
  info.right = SCREEN_WIDTH - 1;
  info.bottom = SCREEN_HEIGHT - 1;
  info.centre_x = SCREEN_WIDTH / 2;
  info.centre_y = SCREEN_HEIGHT / 2;
  info.colour_count = (int16_t)p->colour_count;
  info.page_count = RASTER_PAGES;
  info.unused = 0;
  // Vertical over horizontal scale in 16.16: a 320 x 200 picture on a 4:3
  // screen has pixels 1.2 times as tall as wide.
  info.aspect = 54613;

  std::memset(&table, 0, sizeof(table));
  table.header.magic = TVD_MAGIC;
  table.header.kind = TVD_KIND_VIDEO;
  table.header.abi_version = TVD_ABI_VERSION;
  table.header.size = sizeof(table);
  table.flags = p->flags;
  table.name = p->name;
  table.screen_info = op_screen_info;
  table.wait_vsync = op_wait_vsync;
  table.setup_drawing = op_setup_drawing;
  table.end_drawing = op_end_drawing;
  table.clear_page = op_clear_page;
  table.fill_box = op_fill_box;
  table.copy_block = op_copy_block;
  // The polygon fills go into the table directly, with no wrapper here, from the set that
  // fill_build picks.
  const RasterFillEntries* fills = raster_fill_entries(fill_build);
  table.fill_polygon = fills->fill_polygon;
  table.fill_pattern_polygon = fills->fill_pattern_polygon;
  table.enter_graphics = op_enter_graphics;
  table.exit_graphics = op_exit_graphics;
  table.set_draw_page = op_set_draw_page;
  table.show_page = op_show_page;
  table.draw_line = op_draw_line;
  table.draw_point = op_draw_point;
  table.draw_text = op_draw_text;
  table.show_cursor = op_show_cursor;
  table.hide_cursor = op_hide_cursor;
  table.load_palette = op_load_palette;
  table.select_output = op_select_output;
  table.read_page = op_read_page;
  table.write_page = op_write_page;
  table.read_palette = op_read_palette;
  table.pump_events = op_pump_events;
  table.key_wait = op_key_wait;
  table.fill_polygons = fills->fill_polygons;
  table.page_scale = op_page_scale;
  return &table;
}
