// Saving the shown picture and picking through a redraw.
#include "shell/screen_commands.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "geometry/object.h"
#include "platform/host_files.h"
#include "render/cursor.h"
#include "render/depth_sort.h"
#include "render/pcx.h"
#include "render/screen.h"
#include "shell/display.h"
#include "shell/popups.h"
#include "shell/shell_state.h"

static int (*png_writer)(FILE* file, int page) = nullptr;

void set_png_writer(int (*write)(FILE* file, int page)) { png_writer = write; }

// True when the name ends in ".png", letter case ignored.
static bool is_png_name(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".png") == 0;
}

void pcx_save_command() {
  char name[PATH_TEXT_SIZE];
  redraw_screen();
  prompt_answer("File to save to? ", name, PATH_TEXT_MAX);
  if (name[0] != 0) {
    redraw_screen();
    SafeFile out;
    if (safe_create(name, "wb", &out) == nullptr) {
      message_box("Could not open file");
      read_key();
    } else {
      int16_t page = cursor_hide();
      // A name ending in ".png" asks for a PNG picture, any other for PCX.
      bool made = png_writer != nullptr && is_png_name(name) ? png_writer(out.file, current_page) == 0
                                                           : pcx_save(out.file, current_page) == 0;
      cursor_show(page);
      if (!made) {
        safe_abandon(&out);
        message_box("Could not write file");
        read_key();
      } else if (!safe_commit(&out)) {
        message_box("Could not write file");
        read_key();
      } else {
        // The confirmation stays up until something asks for a frame.
        confirm_saved(name);
        return;
      }
    }
  }
  main_loop.redraw_requested = 1;
}

Object* pick_polygon(int* polygon_index, int* vertex_index, int16_t x, int16_t y) {
  // The point must be set before the redraw, which finds the hit while drawing; picked_polygon()
  // is read only after clear_pick().
  set_pick_point(x, y);
  redraw_screen();
  clear_pick();
  if (vertex_index) *vertex_index = 0;
  Polygon* p = picked_polygon();
  // On a miss *polygon_index keeps the caller's value.
  if (!p) return nullptr;
  if (polygon_index) {
    int index = polygon_index_in_owner(p);
    *polygon_index = index < 0 ? 0 : index;
  }
  return p->owner;
}
