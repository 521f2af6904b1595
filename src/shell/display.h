// The display: the picture drawn on request and the keys read from the
// keyboard in front of it. redraw_screen is the one way a frame is drawn:
// the main loop calls it when a frame was requested, and a command that
// must show its effect at once calls it itself.
#pragma once

#include <cstdint>

#include "bios_keys.h"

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

// Waits for the next key and returns its code. Before graphics mode it
// waits only for a key script or a terminal (saying so on the error
// stream); with neither it returns 0 at once.
uint16_t read_key();

// The next key in upper case (0 for keys without an ASCII code).
int read_upper_key();

// Draws a frame now from the current View (or from the body's eye while
// the glove or the head tracker is in use; the orbit camera first places
// the View) with the overlay set by set_frame_overlay, and clears
// main_loop.redraw_requested.
void redraw_screen();
// The text overlay drawn on every frame (null: none).
void set_frame_overlay(void (*overlay)());
