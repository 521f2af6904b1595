// The game-port joystick: detection, reading by timing the port's
// one-shots, centring and scaling.
#pragma once

#include <cstdint>

struct Joystick {
  int16_t x, y;                // last position, relative to the centre, scaled
  uint16_t buttons;            // four button bits, 1 = pressed
  int16_t centre_x, centre_y;  // raw counts of the rest position
  int16_t span_x, span_y;      // divisors of the scaling
  int32_t scale;               // 0: no scaling
  int16_t stick;               // 0 first, 1 second, -1 none
};

// Bit 0: the first stick answers; bit 1: the second.
int16_t joystick_detect();
// Reads the stick into j; 0 when j has no stick.
int joystick_read(Joystick* j);
// Takes the stick's rest position as its centre (spans twice the centre).
void joystick_centre(Joystick* j, int16_t stick);
void joystick_set_scale(Joystick* j, int32_t scale);
