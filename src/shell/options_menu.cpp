// The options and extra features menus.
#include "shell/options_menu.h"

#include <cstdlib>

#include "devices/pointer.h"
#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "platform/host_files.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "render/colour.h"
#include "render/cursor.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/display.h"
#include "shell/manipulation.h"
#include "shell/popups.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/undo_history.h"

// Runs two pop-up menus that read one key and act on it: one changes display, lighting and
// movement settings, the other sets up and does polygon painting. The settings live in globals and
// in the current view. Painting rests on three shared values: the surface type and the colour
// number are chosen separately, and recompute_paint_colour must run after either changes, because
// the paint loop reads only the combined result.
int logo_on = 0;
uint16_t paint_colour = 1;
uint16_t paint_surface = 0x1000;
uint16_t paint_index = 1;

void recompute_paint_colour() {
  if (paint_surface == 0) {
    paint_colour = paint_index;
  } else {
    // The colour number sits in bits 4 to 11 between the surface bits and a fixed low digit of 10:
    // surface 0x1000 with index 5 gives 0x105A. With surface 0 the index is used bare.
    paint_colour = static_cast<uint16_t>(paint_surface | ((paint_index * 16) & 0xFF0) | 10);
  }
}

int surface_type_of_key(int key) {
  switch (key) {
    case 'N': return 0x0000;
    case 'C': return 0x1000;
    case 'M': return 0x2000;
    case 'G': return 0x3000;
    default: return -1;
  }
}

int palette_chart_index(int16_t x, int16_t y) {
  if (x < 0 || y < 0 || x >= 160 || y >= 128) return -1;
  // Cells are 10 pixels wide and 8 high, so a click at (25, 17) is column 2 of row 2 and gives 34.
  return (y / 8) * 16 + x / 10;
}

// A message left on the screen for 600 ms.
static void brief_message(const char* text) {
  message_box(text);
  pause_ms(600);
}

// Toggles an option; turning it off repaints every page so that what it
// drew goes away.
static void toggle_overlay(int* option) {
  *option = !*option;
  if (!*option) clear_all_pages();
}

// A number typed at a prompt (into PATH_TEXT_SIZE bytes); false for an
// empty answer.
static bool ask_number(const char* prompt, char* text) {
  // Esc empties the buffer in prompt_answer, so cancelling and a bare Enter both return false and
  // the caller keeps its old value.
  prompt_answer(prompt, text, PATH_TEXT_MAX);
  return text[0] != 0;
}

static void motion_step_size() {
  message_box("Space or Angle?");
  int k = read_upper_key();
  char text[PATH_TEXT_SIZE];
  if (k == 'A') {
    // The step is held in 16.16 fixed point: an answer of 1.5 is stored as 98304.
    if (ask_number("New angle step: ", text)) navigation.angle_step = trunc_to_int32(std::atof(text) * 65536.0);
  } else if (k == 'S') {
    // Only whole steps are kept: 2.5 is read as 2.
    if (ask_number("New space step: ", text)) navigation.space_step = static_cast<int16_t>(std::atoi(text));
  }
}

void options_menu() {
  static const char* const lines[] = {"Background",      "Reflection",        "Logo",         "Screen clear",
                                      "Ambient light",   "Directional light", "Horizon",      "Motion step size",
                                      "Keyboard mode",   "Position display",  "Compass display",
                                      "Frame rate display", nullptr};
  show_lines(lines);
  View* v = shell_world.current_view;
  switch (read_upper_key()) {
    case 'B':
      band_background = !band_background;
      break;
    case 'R':
      reflection_on = !reflection_on;
      // The view's bottom row follows the flag, so the two must change together.
      v->bottom = reflection_on ? 160 : 199;
      break;
    case 'L':
      toggle_overlay(&logo_on);
      break;
    case 'S':
      screen_clear = static_cast<int16_t>(!screen_clear);
      brief_message(screen_clear ? "Will clear" : "Won't clear");
      break;
    case 'A': {
      char text[PATH_TEXT_SIZE];
      // The key is tested, not the text: after Esc the empty buffer would read as 0 and overwrite
      // the ambient level. Enter on an empty field does set 0.
      if (prompt_answer("Ambient light: ", text, PATH_TEXT_MAX) == KEY_ESC) break;
      // Only the low byte is kept, so 300 becomes 44.
      v->ambient = static_cast<int16_t>(static_cast<int16_t>(std::atoi(text)) & 0xFF);
      break;
    }
    case 'D':
      v->light_type = static_cast<int16_t>(v->light_type ? 0 : 1);
      brief_message(v->light_type ? "Spotlight" : "Point Source");
      break;
    case 'H':
      toggle_overlay(&horizon_on);
      // Shown after the toggle, since switching off repaints the pages and would wipe the message.
      brief_message(horizon_on ? "Horizon" : "No Horizon");
      break;
    case 'M':
      motion_step_size();
      break;
    case 'K':
      navigation.orbit_mode = !navigation.orbit_mode;
      break;
    case 'P':
      toggle_overlay(&position_display);
      break;
    case 'C':
      toggle_overlay(&compass_on);
      break;
    case 'F':
      toggle_overlay(&show_fps);
      break;
    default:
      break;
  }
}

// The surface type box of the extras menu.
static void choose_surface() {
  static const char* const lines[] = {"Absolute", "Cosine-lit", "Metal", "Glass", nullptr};
  show_lines(lines);
  screen_settings.screen_overwritten = 1;
  int type = surface_type_of_key(read_upper_key());
  // Any other key gives -1 and leaves the surface type as it was.
  if (type >= 0) paint_surface = static_cast<uint16_t>(type);
  recompute_paint_colour();
  redraw_screen();
}

// The palette chart, then clicks until one falls on a cell.
static void choose_colour() {
  show_palette();
  show_palette();
  screen_settings.screen_overwritten = 1;
  for (;;) {
    int16_t x = 0, y = 0;
    mouse_wait_button(mouse_pointer, 1, &x, &y);
    int index = palette_chart_index(x, y);
    if (index >= 0) {
      paint_index = static_cast<uint16_t>(index);
      break;
    }
  }
  recompute_paint_colour();
  redraw_screen();
}

// Painting: while the first button is down the polygon under the pointer
// takes the paint colour; the second button or a key ends it.
static void paint_polygons() {
  // This local lives until the function returns, so one undo step spans the whole painting
  // session.
  UndoStep step("Paint polygons");
  redraw_screen();
  for (;;) {
    if (bios_key_waiting()) {
      read_key();  // the key that ends painting is no command
      break;
    }
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    uint16_t flags = mouse_read_cursor(mouse_pointer, &x, &y, &buttons);
    if (flags == 0) {
      // Waits a retrace before polling again instead of spinning.
      wait_retrace();
      continue;
    }
    // Tested before the first button, so holding both ends painting.
    if (buttons & 2) break;
    if (buttons & 1) {
      int polygon = 0, vertex = 0;
      // Picking redraws the picture to find the polygon, and gives null where the pointer is over
      // none.
      Object* o = pick_polygon(&polygon, &vertex, x, y);
      if (o != nullptr) {
        // Must come before the colour changes, so that undo can still see the old one.
        undo_touch(o);
        set_polygon_colour(o, polygon, paint_colour);
        redraw_screen();
      }
    }
  }
}

void extras_menu() {
  // Choosing a colour and painting both need the pointer, so without a mouse the menu does not
  // open.
  if (!mouse_available()) return;
  static const char* const lines[] = {"Select Surface type", "Choose Color", "Paint Polys", nullptr};
  show_lines(lines);
  screen_settings.screen_overwritten = 1;
  switch (read_upper_key()) {
    case 'S':
      choose_surface();
      break;
    case 'C':
      choose_colour();
      break;
    case 'P':
      paint_polygons();
      break;
    default:
      break;
  }
}

void show_palette() {
  int16_t page = cursor_hide();
  for (int r = 0; r < 16; r++) {
    // The cell size and row order must match palette_chart_index, or a click would choose another
    // colour than the one shown.
    for (int c = 0; c < 16; c++) fill_box_clipped(10 * c, 8 * r, 10 * c + 9, 8 * r + 8, 16 * r + c);
  }
  cursor_show(page);
  screen_settings.screen_overwritten = 1;
}
