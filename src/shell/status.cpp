// Status and information displays: the status box of the View, the box of
// world counts and the position and area overlay of every frame.
#include "shell/status.h"

#include <cstdio>
#include <cstring>

#include "devices/glove.h"
#include "geometry/object.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/display.h"
#include "shell/hand_cursor.h"
#include "shell/joystick_navigation.h"
#include "shell/names.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "world_files/split_tree.h"

// Turns live state into short texts and puts them on the screen in two ways. The modal boxes
// format their text first, draw it, set screen_overwritten and then block in read_key. The overlay
// does not wait: it redraws its texts at fixed places on each call while position_display is
// nonzero. Object totals pass through one file-level accumulator, because the tree walk hands its
// callback nothing but the Object.
int position_display = 1;

const char* gesture_name(int code) {
  static const char* const names[12] = {"FLAT",  "THUMB_IN", "INDEX_IN",  "MIDDLE_IN", "RING_IN",  "PINCH",
                                        "FIST",  "THUMB_OUT", "POINT",    "BADFINGER", "RING_OUT", "??????"};
  if (code < 0 || code > 11) code = 11;
  return names[code];
}

int status_lines(const View* v, char lines[7][80]) {
  int n = 0;
  std::snprintf(lines[n++], 80, "STATUS");
  lines[n++][0] = 0;
  std::snprintf(lines[n++], 80, "X = %ld  Y = %ld  Z = %ld", static_cast<long>(v->position[0]),
                static_cast<long>(v->position[1]), static_cast<long>(v->position[2]));
  std::snprintf(lines[n++], 80, "Pan = %ld   Tilt = %ld   Roll = %ld  ", static_cast<long>(v->pan / 65536),
                static_cast<long>(v->tilt / 65536), static_cast<long>(v->roll / 65536));
  // The zoom with two decimals, truncated: the zoom keys change it in
  // steps far finer than a whole number.
  const int64_t hundredths = static_cast<int64_t>(v->zoom) * 100 / 65536;
  std::snprintf(lines[n++], 80, "Zoom = %s%ld.%02ld", hundredths < 0 ? "-" : "",
                static_cast<long>((hundredths < 0 ? -hundredths : hundredths) / 100),
                static_cast<long>((hundredths < 0 ? -hundredths : hundredths) % 100));
  std::snprintf(lines[n++], 80, "Hither = %ld  Yon = %ld", static_cast<long>(v->hither), static_cast<long>(v->yon));
  if (device_settings.joystick_present != 0) {
    joystick_read(&joystick);
    std::snprintf(lines[n++], 80, "Joystick = %d,%d", joystick.x, joystick.y);
  }
  // Centre every line in the width of the longest of the value lines.
  int width = 0;
  for (int i = 2; i < n; i++) {
    int len = static_cast<int>(std::strlen(lines[i]));
    if (len > width) width = len;
  }
  for (int i = 0; i < n; i++) {
    int len = static_cast<int>(std::strlen(lines[i]));
    if (len == 0 || len >= width) continue;
    int pad = (width - len) / 2;
    std::memmove(lines[i] + pad, lines[i], static_cast<size_t>(len) + 1);
    std::memset(lines[i], ' ', static_cast<size_t>(pad));
  }
  return n;
}

void show_status(const View* v) {
  char lines[7][80];
  int n = status_lines(v, lines);
  const char* texts[8];
  for (int i = 0; i < n; i++) texts[i] = lines[i];
  texts[n] = nullptr;
  show_lines(texts);
  screen_settings.screen_overwritten = 1;
  read_key();
}

void add_object_counts(ObjectCounts* c, const Object* o) {
  int16_t nv = 0, np = 0;
  get_rep_counts(o, &nv, &np);
  c->objects += 1;
  c->vertices += nv;
  c->polygons += np;
}

// Totals of the world counts walk.
static ObjectCounts world_counts;

static void count_object(Object* o) { add_object_counts(&world_counts, o); }

void world_counts_text(char* text) {
  // The totals outlive the call, so without this reset a second call would add the world to the
  // earlier result.
  world_counts = ObjectCounts{0, 0, 0};
  walk_split_tree(world_split_root, count_object);
  const ObjectCounts& c = world_counts;
  std::snprintf(text, WORLD_COUNTS_TEXT_SIZE, "%ld object%s, %ld vertice%s, %ld polygon%s",
                static_cast<long>(c.objects), c.objects == 1 ? "" : "s", static_cast<long>(c.vertices),
                c.vertices == 1 ? "" : "s", static_cast<long>(c.polygons), c.polygons == 1 ? "" : "s");
}

void show_world_counts() {
  char text[WORLD_COUNTS_TEXT_SIZE];
  world_counts_text(text);
  // Too long for one line of the box, the three counts go on three lines.
  if (static_cast<int>(std::strlen(text)) > box_columns(16)) {
    for (char* comma = std::strchr(text, ','); comma != nullptr; comma = std::strchr(comma + 1, ',')) {
      if (comma[1] == ' ') comma[1] = '\n';
    }
  }
  message_box(text);
  screen_settings.screen_overwritten = 1;
  read_key();
}

// A text over a copy of itself one pixel up and to the left: white under
// dark colours (8 or less), black under the others.
static void overlay_text(int x, int y, int colour, const char* text) {
  // The contrasting copy has to be drawn first, or it would cover parts of the coloured text.
  draw_text(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(colour <= 8 ? 15 : 0), text, 0);
  draw_text(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(colour), text, 0);
}

void overlay_area_text(const View* v, char* text) {
  const void* area = find_area(world_split_root, v->position[0], v->position[1], v->position[2]);
  // A null area must not be looked up: an area statement whose point lies in no Area registers its
  // name with a null value, and that name would be found here.
  const char* name = area ? find_by_value(area_names, area) : nullptr;
  if (name) {
    std::snprintf(text, 80, "Area: %s", name);
  } else {
    std::snprintf(text, 80, "Not in any area");
  }
}

void draw_info_overlay() {
  if (!position_display) return;
  const View* v = shell_world.current_view;
  char text[80];
  std::snprintf(text, sizeof text, "Pos(x,z): %ld,%ld", static_cast<long>(v->position[0]),
                static_cast<long>(v->position[2]));
  overlay_text(2, 3, 15, text);
  overlay_area_text(v, text);
  overlay_text(2, 15, 15, text);
  if (device_settings.glove_enabled) {
    PointerReading r;
    reset_reading(&r);
    r.gesture = GESTURE_NONE;
    pointer_last_reading(glove_device, &r);
    std::snprintf(text, sizeof text, "Glove: %s", gesture_name(r.gesture));
    overlay_text(static_cast<int>(300 - 8 * std::strlen(text)), 3, 15, text);
  }
}
