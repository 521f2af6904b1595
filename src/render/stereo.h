// SWITCH stereo: the eye switch that the timer calls on every tick, locked
// to the video frame, and the shutter glasses it drives: the built-in Sega
// 3-D glasses on an I/O port, or a switcher driver file.
#pragma once

#include <cstdint>

// Port settings of the built-in glasses (segaport statement, /1 and /2).
struct SegaSettings {
  uint16_t port;           // 0x3FC: the first serial port's modem control register
  uint8_t mask;            // 0x30: bits of the port that belong to the glasses
  uint8_t left_value;      // 0x30
  uint8_t right_value;     // 0x20
  uint8_t restore_value;   // 0: written at exit
};
extern SegaSettings sega_settings;
extern uint8_t sega_output;  // the byte last written to the glasses' port
extern uint8_t eye_value;    // the eye pattern last selected (0 at start)

// "sega" (ignoring case) selects the built-in glasses and registers
// sega_restore for exit; any other name is loaded as a switcher driver
// file, called with (0) and closed at exit. Returns 1, or 0 after printing
// "Cannot read switcher driver %s" for a file that cannot be read (the
// caller ends the program with a failure status).
int load_switcher(const char* name);
void set_sega_port(uint16_t port);
// Writes the glasses' bits of the value with interrupts disabled, keeping
// the glove's clock and latch bits when the glasses share its port.
void sega_write(uint8_t value);
void sega_restore();
void switcher_close();
// The timer's frame callback in SWITCH stereo: at r = 1 the other eye's page
// is shown, at r = 0 the glasses follow and the status is updated.
void eye_switch(int remaining);
// Nonzero while a switcher driver file is in use.
int switcher_loaded();
