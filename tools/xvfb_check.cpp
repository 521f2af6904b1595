// A check of a window video driver under a real X server: draws pages,
// the palette, text and polygons, then echoes the BIOS codes of the keys
// typed into the window (one hex code a line) until 'q' or a time limit.
// Build: see tools/xvfb_check.sh.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver_abi.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/driver_files.h"
#include "platform/pointer_state.h"

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "vd256.tvd";
  int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  DriverFile file;
  if (!load_driver_file(name, TVD_KIND_VIDEO, &file)) {
    std::printf("cannot read video driver %s\n", name);
    return 1;
  }
  const TvdVideoDriver* v = reinterpret_cast<const TvdVideoDriver*>(file.table);
  clock_select(v->flags & TVD_VIDEO_HEADLESS);
  if (!v->enter_graphics(0x14)) {
    std::printf("could not enter graphics mode\n");
    return 1;
  }
  set_display_pump(v->pump_events);
  const ScreenInfo* info = v->screen_info();
  int colours = info->colour_count;
  v->load_palette(nullptr, (int16_t)colours, 0);
  v->set_draw_page(1);
  v->clear_page(1, 0);
  // Palette chart: 16 x 16 boxes at the left.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      v->fill_box((int16_t)(8 * c), (int16_t)(8 * r), (int16_t)(8 * c + 6), (int16_t)(8 * r + 6), 1,
                  (int16_t)((16 * r + c) % colours));
  // A white square frame at the right: it must look square on screen.
  int16_t sq = 60;
  v->draw_line(200, 10, (int16_t)(200 + sq * 6 / 5), 10, 15);
  v->draw_line(200, (int16_t)(10 + sq), (int16_t)(200 + sq * 6 / 5), (int16_t)(10 + sq), 15);
  v->draw_line(200, 10, 200, (int16_t)(10 + sq), 15);
  v->draw_line((int16_t)(200 + sq * 6 / 5), 10, (int16_t)(200 + sq * 6 / 5), (int16_t)(10 + sq), 15);
  // Filled polygons: two triangles sharing an edge, and a patterned quad.
  const int16_t t1[] = {140, 80, 190, 90, 150, 130};
  const int16_t t2[] = {190, 90, 185, 140, 150, 130};
  v->fill_polygon(3, t1, colours == 256 ? 0x4C : 12);
  v->fill_polygon(3, t2, colours == 256 ? 0x2C : 10);
  const int16_t q[] = {210, 90, 300, 95, 290, 140, 220, 135};
  v->fill_pattern_polygon(4, q, colours == 256 ? 0x9E : 9, 0xAA, 0xFF);
  v->draw_text(4, 140, 15, "Talumen 0123456789 !?#*+-", 0);
  v->draw_text(4, 150, 14, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0);
  v->draw_text(4, 160, 13, "abcdefghijklmnopqrstuvwxyz", 0);
  v->draw_text(315, 172, 11, "mirrored", 1);
  v->draw_text(4, 184, 10, "page 1", 0);
  v->show_cursor(300, 60, 0, 1);
  // Page 2 holds another picture, shown after the key 'n'.
  v->clear_page(2, colours == 256 ? 0x13 : 1);
  v->set_draw_page(2);
  v->draw_text(100, 96, 15, "this is page 2", 0);
  v->set_draw_page(1);
  v->show_page(1);
  mouse_reset(160, 100);
  std::printf("ready\n");
  std::fflush(stdout);
  uint64_t end = clock_now() + (uint64_t)seconds * CLOCK_COUNTS_PER_SECOND;
  int16_t mx = 160, my = 100;
  while (clock_now() < end) {
    v->wait_vsync();
    int16_t dx, dy;
    mouse_motion(&dx, &dy);
    if (dx || dy) {
      mx = (int16_t)(mx + dx);
      my = (int16_t)(my + dy);
      std::printf("mouse %d %d buttons %d\n", mx, my, mouse_buttons());
      std::fflush(stdout);
    }
    if (!bios_key_waiting()) continue;
    uint16_t k = bios_read_key();
    std::printf("key 0x%04X\n", k);
    std::fflush(stdout);
    if (k == 'n') v->show_page(2);
    if (k == 's') {
      // Two eye outputs: a red disc-like square left, a cyan one shifted right.
      v->select_output(3);
      v->clear_page(3, 0);
      v->fill_box(120, 60, 200, 140, 3, 15);
      v->set_draw_page(3);
      v->draw_text(10, 10, 15, "L", 0);
      v->show_page(3);
      v->select_output(4);
      v->clear_page(3, 0);
      v->fill_box(130, 60, 210, 140, 3, 15);
      v->draw_text(10, 10, 15, "R", 0);
      v->show_page(3);
      v->select_output(1);
    }
    if (k == 'q') break;
  }
  set_display_pump(nullptr);
  v->exit_graphics();
  std::printf("done\n");
  return 0;
}
