// The mouse in the shell: start-up, the per-pass selection service with the
// world file's screen regions, button waits and the pointer in the world.
#include "shell/manipulation.h"

#include "devices/mouse.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/key_script.h"
#include "render/cursor.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/bindings.h"
#include "shell/body.h"
#include "shell/popups.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "world_files/split_tree.h"

// Ties the pointer device to the screen and the world. A click goes through mouse_select to the
// control bindings first, and only one they do not take picks an object and toggles its selection.
// Menu commands later reach the selected Objects through for_each_selected, a walk of the split
// tree.
PointerDriver* mouse_pointer = nullptr;
PointerDriver* current_pointer = nullptr;

void start_mouse() {
  const ScreenInfo* info = screen_info();
  // Without screen information the limits are the last column and row of a 320 by 200 screen.
  int16_t right = info ? info->right : 319, bottom = info ? info->bottom : 199;
  mouse_pointer = mouse_setup(device_settings.mouse_device_name, right, bottom);
  if (mouse_pointer != nullptr) {
    int16_t x, y;
    pointer_last_2d(mouse_pointer, &x, &y, nullptr);
    screen_cursor.x = x;
    screen_cursor.y = y;
    cursor_show(current_page);
  }
  current_pointer = mouse_pointer;
}

int mouse_available() {
  if (mouse_pointer != nullptr) return 1;
  message_box("Mouse not available");
  pause_ms(500);
  main_loop.redraw_requested = 1;
  screen_settings.screen_overwritten = 1;
  return 0;
}

void pointer_wait_idle(int device) {
  // The answer is dropped; the poll is made for its side effect.
  bios_key_waiting();
  key_script_pointer_wait(device);
  wait_retrace();
}

uint16_t mouse_wait_button(PointerDriver* mouse, uint16_t mask, int16_t* x, int16_t* y) {
  for (;;) {
    uint16_t buttons = 0;
    uint16_t flags = mouse_read_cursor(mouse, x, y, &buttons);
    // Both tests are needed: a button held since before the call does not end the wait until some
    // button changes.
    if ((flags & PTR_BUTTONS) && (buttons & mask)) return flags;
    if (mouse == nullptr) return 0;
    pointer_wait_idle(0);
  }
}

void mouse_select(PointerDriver* mouse) {
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;
  uint16_t flags = mouse_read_cursor(mouse, &x, &y, &buttons);
  if (flags == 0) return;
  // Bindings also see releases and plain motion, with 0 for the left button.
  if (dispatch_control_binding(x, y, static_cast<uint16_t>(buttons & 1))) return;
  // Motion with the button held stops here, so one press toggles once.
  if (!((buttons & 1) && (flags & PTR_BUTTONS))) return;
  int polygon = 0, vertex = 0;
  Object* o = pick_polygon(&polygon, &vertex, x, y);
  if (is_viewer_object(o)) o = nullptr;
  if (o != nullptr) {
    if (o->flags & OBJ_SELECTED) {
      unhighlight_object(o);
    } else {
      highlight_object(o);
    }
  } else {
    message_box("Not on any object");
    pause_ms(300);
    screen_settings.screen_overwritten = 1;
  }
  main_loop.redraw_requested = 1;
}

void pointer_world_position(PointerReading* r, const View* v, int32_t* x, int32_t* y, int32_t* z) {
  Matrix m;
  get_view_matrix(v, &m);
  int32_t px = r->x, py = r->y, pz = r->z;
  transform_point(&m, &px, &py, &pz);
  *x = px;
  *y = py;
  *z = pz;
  // Only the translation is written; the reading's own x, y and z stay in device coordinates.
  r->pose.t[0] = px;
  r->pose.t[1] = py;
  r->pose.t[2] = pz;
  r->pose_valid = 1;
}

void view_rotate(const View* v, int32_t* x, int32_t* y, int32_t* z) {
  Matrix m;
  get_view_matrix(v, &m);
  // No translation is applied, so differences between positions can be turned too.
  rotate_point(&m, x, y, z);
}

namespace {
// The walk passes its visitor nothing but the Object, so function and count travel here; fn must
// not call for_each_selected itself.
void (*selected_fn)(Object*) = nullptr;
int selected_count = 0;
void visit_selected(Object* o) {
  if ((o->flags & OBJ_SELECTED) == 0 || is_viewer_object(o)) return;
  ++selected_count;
  // A null function just counts.
  if (selected_fn) selected_fn(o);
}
}  // namespace

int for_each_selected(void (*fn)(Object* o)) {
  selected_fn = fn;
  selected_count = 0;
  walk_split_tree(world_split_root, visit_selected);
  selected_fn = nullptr;
  return selected_count;
}
