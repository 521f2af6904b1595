// The joystick in the shell: the probe and calibration of start-up and the
// navigation applied on every main-loop pass.
#pragma once

#include "devices/joystick.h"

// The one joystick record of the program (stick -1 until calibrated).
extern Joystick joystick;

// Start-up step 10: joystick_present from the game-port probe.
void probe_joysticks();
// Start-up step 26: centres the first stick found, scale 100.
void calibrate_joystick();
// Moves the current View by the reading (x, y about -50..50, buttons) for
// a frame of frame_ticks ticks.
void joystick_navigate(const Joystick* j);
// Main-pass step 2.
void service_joystick();
