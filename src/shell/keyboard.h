// Keyboard commands and navigation: key codes, the command of every key,
// the step sizes, orbit mode, the palette chart and the help box.
#pragma once

#include <cstdint>

#include "bios_keys.h"

struct Matrix;
struct View;

// Key codes of the commands (the BIOS key table): ASCII, or scan code x 256
// (+1 with shift).
constexpr uint16_t KEY_ENTER = BIOS_KEY_ENTER;
constexpr uint16_t KEY_ESC = BIOS_KEY_ESC;
constexpr uint16_t KEY_BACKSPACE = BIOS_KEY_BACKSPACE;
constexpr uint16_t KEY_UP = BIOS_KEY_UP;
constexpr uint16_t KEY_DOWN = BIOS_KEY_DOWN;
constexpr uint16_t KEY_LEFT = BIOS_KEY_LEFT;
constexpr uint16_t KEY_RIGHT = BIOS_KEY_RIGHT;
constexpr uint16_t KEY_PGUP = BIOS_KEY_PGUP;
constexpr uint16_t KEY_PGDN = BIOS_KEY_PGDN;
constexpr uint16_t KEY_CTRL_LEFT = BIOS_KEY_CTRL_LEFT;
constexpr uint16_t KEY_CTRL_RIGHT = BIOS_KEY_CTRL_RIGHT;
constexpr uint16_t KEY_CTRL_PGUP = BIOS_KEY_CTRL_PGUP;
constexpr uint16_t KEY_CTRL_PGDN = BIOS_KEY_CTRL_PGDN;
constexpr uint16_t KEY_CTRL_HOME = BIOS_KEY_CTRL_HOME;
constexpr uint16_t KEY_CTRL_END = BIOS_KEY_CTRL_END;
constexpr uint16_t KEY_SHIFT_LEFT = BIOS_SHIFTED(BIOS_KEY_LEFT);
constexpr uint16_t KEY_SHIFT_RIGHT = BIOS_SHIFTED(BIOS_KEY_RIGHT);
constexpr uint16_t KEY_SHIFT_UP = BIOS_SHIFTED(BIOS_KEY_UP);
constexpr uint16_t KEY_SHIFT_DOWN = BIOS_SHIFTED(BIOS_KEY_DOWN);
constexpr uint16_t KEY_SHIFT_PGUP = BIOS_SHIFTED(BIOS_KEY_PGUP);
constexpr uint16_t KEY_SHIFT_PGDN = BIOS_SHIFTED(BIOS_KEY_PGDN);

struct OrbitAngles {
  int32_t pan, tilt, roll;  // angle units
};

// Navigation state: the step sizes that scale every movement, the orbit
// camera, and the keys being executed and repeated.
struct Navigation {
  int16_t step_multiplier;   // 1-10, default 5
  int32_t space_step;        // world units per movement unit, default 10
  int32_t angle_step;        // angle units per turn unit, default 2 degrees
  int orbit_mode;            // keys drive the orbit camera
  int32_t orbit_centre[3];   // the point the orbit camera looks at
  int32_t orbit_distance;    // default 10000
  OrbitAngles orbit_angles;  // direction of the orbit camera
  uint16_t current_key;      // the key being executed (0: not repeatable)
  uint16_t last_key;         // the key executed last, repeated by R
};
extern Navigation navigation;
// Puts the navigation state back to its start values.
void reset_navigation();

// The View's start-up values (position, angles, zoom, hither, yon, light,
// ambient); start-up applies them before the configuration file is read.
void set_start_view(View* v);

// Waits for the next key and returns its code. Before graphics mode it
// waits only for a key script or a terminal (saying so on the error
// stream); with neither it returns 0 at once.
uint16_t read_key();
// Runs the command of key k.
void execute_key(uint16_t k);
// The orbit rotation: standard_matrix of the orbit tilt, pan and roll with
// no translation.
void orbit_matrix(Matrix* m);
// When stereo is on, both eye views are set up again as at start-up.
void stereo_update();
// The palette chart: 16 x 16 boxes of colours 0-255.
void show_palette();
// The help box (no wait).
void show_help();
