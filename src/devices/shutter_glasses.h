// The shutter glasses of SWITCH stereo: the built-in Sega 3-D glasses on an
// I/O port (sharing it with the glove when both are on one port), or a
// switcher driver file; and which eye they let see.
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
// Nonzero while a switcher driver file is in use.
int switcher_loaded();

// What the eye switch asks of the glasses, one tick before the frame end:
// the other eye's pattern is selected; true when it is the right eye's.
bool glasses_select_other_eye();
// Whether the page of the eye just selected is to be shown now: the
// switcher driver's answer, always for the built-in glasses.
bool glasses_page_now(bool right_eye);
// At the frame's last tick: the glasses open the selected eye.
void glasses_follow_eye();
