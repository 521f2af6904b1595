// The display: drawing a frame on request and reading keys.
#include "shell/display.h"

#include <cctype>
#include <cstdio>

#include "geometry/matrix.h"
#include "platform/bios_keyboard.h"
#include "platform/key_script.h"
#include "render/frame.h"
#include "render/view.h"
#include "shell/body.h"
#include "shell/shell_state.h"

static void (*frame_overlay)() = nullptr;

void set_frame_overlay(void (*overlay)()) { frame_overlay = overlay; }

// Before graphics mode nothing is on screen to answer: a key script still
// supplies the key, a person at a terminal is told that one is awaited,
// and any other standard input (a pipe, a closed stream) is not waited on,
// so that a failing start never holds the program.
uint16_t read_key() {
  if (!program_state.graphics_entered && !key_script_active()) {
    if (!bios_input_is_terminal()) return 0;
    std::fprintf(stderr, "Press a key to go on.\n");
  }
  return bios_read_key();
}

int read_upper_key() {
  uint16_t k = read_key();
  return k < 256 ? std::toupper(k) : 0;
}

void redraw_screen() {
  View* v = shell_world.current_view;
  if (navigation.orbit_mode) {
    Matrix m;
    orbit_matrix(&m);
    int32_t x = 0, y = 0, z = -navigation.orbit_distance;
    rotate_point(&m, &x, &y, &z);
    v->position[0] = navigation.orbit_centre[0] + x;
    v->position[1] = navigation.orbit_centre[1] + y;
    v->position[2] = navigation.orbit_centre[2] + z;
    int32_t lx = 1000, ly = 15000, lz = -5000;
    rotate_point(&m, &lx, &ly, &lz);
    v->light_pos[0] = lx;
    v->light_pos[1] = ly;
    v->light_pos[2] = lz;
    v->pan = navigation.orbit_angles.pan;
    v->tilt = navigation.orbit_angles.tilt;
    v->roll = navigation.orbit_angles.roll;
  }
  compute_view(v);
  if (body_view_active()) {
    View eye;
    body_view(v, &eye);
    draw_frame(&eye, frame_overlay);
  } else {
    set_view_angles(v);
    draw_frame(v, frame_overlay);
  }
  main_loop.redraw_requested = 0;
}
