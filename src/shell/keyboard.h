// Keyboard commands and navigation: key codes, the command of every key,
// the step sizes, orbit mode, the palette chart and the help box.
#pragma once

#include <cstdint>

struct Matrix;
struct View;

// Key codes: ASCII, or scan code x 256 (+1 with shift).
constexpr uint16_t KEY_ENTER = 13;
constexpr uint16_t KEY_ESC = 27;
constexpr uint16_t KEY_BACKSPACE = 8;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;
constexpr uint16_t KEY_CTRL_PGUP = 0x8400;
constexpr uint16_t KEY_CTRL_PGDN = 0x7600;
constexpr uint16_t KEY_CTRL_HOME = 0x7700;
constexpr uint16_t KEY_CTRL_END = 0x7500;
constexpr uint16_t KEY_SHIFT_LEFT = 0x4B01;
constexpr uint16_t KEY_SHIFT_RIGHT = 0x4D01;
constexpr uint16_t KEY_SHIFT_UP = 0x4801;
constexpr uint16_t KEY_SHIFT_DOWN = 0x5001;
constexpr uint16_t KEY_SHIFT_PGUP = 0x4901;
constexpr uint16_t KEY_SHIFT_PGDN = 0x5101;

// Navigation state.
struct OrbitAngles {
  int32_t pan, tilt, roll;  // angle units
};
extern int16_t step_multiplier;  // 1-10, default 5
extern int32_t space_step;       // world units per movement unit, default 10
extern int32_t angle_step;       // angle units per turn unit, default 2 degrees
extern int orbit_mode;           // keys drive the orbit camera
extern int32_t orbit_centre[3];
extern int32_t orbit_distance;   // default 10000
extern OrbitAngles orbit_angles;
extern uint16_t current_key;     // the key being executed (0: not repeatable)
extern uint16_t last_key;        // the key executed last, repeated by R

// The View's start-up values (position, angles, zoom, hither, yon, light,
// ambient); start-up applies them before the configuration file is read.
void set_start_view(View* v);

// Waits for the next key and returns its code.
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
