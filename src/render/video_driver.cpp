// The video driver interface: loading the driver file and one call per
// driver operation.
#include "render/video_driver.h"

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

}  // namespace

VideoDriver* load_video_driver(const char* name) {
  // The new file is opened into a local, so a failed load leaves the current driver loaded and
  // usable.
  DriverFile file;
  if (!load_driver_file(name, TVD_KIND_VIDEO, &file)) return nullptr;
  // The forwarding calls use the base entries without testing for them, so a table shorter than
  // the base size is refused here.
  if (file.table->size < TVD_VIDEO_BASE_SIZE) {
    unload_driver_file(&file);
    return nullptr;
  }
  // Must come before loaded_file is overwritten, because unload_video_driver releases whatever
  // file that variable holds.
  if (current_video_driver) unload_video_driver();
  loaded_file = file;
  loaded.table = reinterpret_cast<const TvdVideoDriver*>(file.table);
  loaded.handle = file.handle;
  std::memset(loaded.name, 0, sizeof(loaded.name));
  // Copies at most 99 bytes; the memset above leaves the last byte zero, so a longer name is cut
  // but still terminated.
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
void fill_box(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t page, int16_t colour) {
  if (ops()) ops()->fill_box(left, top, right, bottom, page, colour);
}
void copy_block(int16_t src_page, int16_t src_x, int16_t src_y, int16_t dst_page, int16_t dst_x, int16_t dst_y,
                int16_t width, int16_t height) {
  if (ops()) ops()->copy_block(src_page, src_x, src_y, dst_page, dst_x, dst_y, width, height);
}
void fill_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour) {
  if (ops()) ops()->fill_polygon(count, xy_pairs, colour);
}
void fill_pattern_polygon(int16_t count, const int16_t* xy_pairs, int16_t colour, uint16_t mask1, uint16_t mask2) {
  if (ops()) ops()->fill_pattern_polygon(count, xy_pairs, colour, mask1, mask2);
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
    // Only the pair (0xFF, 0xFF) counts as solid; (0xFF, 0), for example, takes the pattern call.
    if (p->mask1 == 0xFF && p->mask2 == 0xFF)
      t->fill_polygon(p->count, p->xy, p->colour);
    else
      t->fill_pattern_polygon(p->count, p->xy, p->colour, p->mask1, p->mask2);
  }
}
int enter_graphics(int16_t mode) {
  if (!ops()) return 0;
  if (!ops()->enter_graphics(mode)) return 0;
  // A display with a window of its own is kept alive by the key waits.
  if (!(ops()->flags & TVD_VIDEO_HEADLESS)) set_display_pump(ops()->pump_events);
  // Set for headless drivers too, unlike the display pump, and only once the driver has entered
  // graphics mode.
  set_key_wait_hook(ops()->key_wait);
  return 1;
}
void exit_graphics() {
  // The hooks go first, so no key wait calls into the driver once it has left graphics mode.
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
  // Recorded even without a driver, so last_shown_page reports the last request, not what a
  // display shows.
  shown_page = page;
  if (ops()) ops()->show_page(page);
}
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (ops()) ops()->draw_line(x1, y1, x2, y2, colour);
}
void draw_point(int16_t x, int16_t y, int16_t colour) {
  if (ops()) ops()->draw_point(x, y, colour);
}
void draw_text(int16_t x, int16_t y, int16_t colour, const char* text, int16_t mirror) {
  if (ops()) ops()->draw_text(x, y, colour, text, mirror);
}
void show_cursor(int16_t x, int16_t y, int16_t zero, int16_t page) {
  if (ops()) ops()->show_cursor(x, y, zero, page);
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
void read_page(int16_t page, uint8_t* pixels) {
  if (ops()) ops()->read_page(page, pixels);
}
void write_page(int16_t page, const uint8_t* pixels) {
  if (ops()) ops()->write_page(page, pixels);
}
void read_palette(uint8_t* rgb) {
  if (ops()) ops()->read_palette(rgb);
}
