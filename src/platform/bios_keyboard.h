// The BIOS keyboard stand-in: one queue of key codes fed by the key
// script and the window, the shift state, and the waits on them.
#pragma once

#include <cstdint>

// Shift-state bits (the BIOS ones).
constexpr uint16_t SHIFT_RIGHT = 0x01;
constexpr uint16_t SHIFT_LEFT = 0x02;
constexpr uint16_t SHIFT_CTRL = 0x04;
constexpr uint16_t SHIFT_ALT = 0x08;

// Nonzero when a key is waiting. Pumps the display's events first. When
// the key script is used up, the program ends here (exit status 0). While
// no window is open, standard input is the keyboard; its end also ends the
// program, since no key can come any more.
int bios_key_waiting();
// Waits for the next key and returns its code: the ASCII code, or the scan
// code x 256 (+1 with Shift) for keys without one, Ctrl combinations as
// the BIOS gives them. The display stays alive while waiting.
uint16_t bios_read_key();
// Nonzero when standard input is a terminal, where a person can type.
int bios_input_is_terminal();
// The shift-state bits now held.
uint16_t bios_shift_state();
// Discards the keys the window has queued (the key script is not touched).
void bios_flush_keys();

// Called by the display: one key code into the window queue / the shift
// state now held.
void bios_post_key(uint16_t code);
void bios_post_shift_state(uint16_t flags);

// The display's event pump, run whenever keys are looked for (null: none).
void set_display_pump(void (*pump)());
// Called each time a key is read: the display brings its picture up to
// date (null: none).
void set_key_wait_hook(void (*hook)());
// Runs the display's event pump once; ends the program through the normal
// exit path if the window was closed.
void pump_display();
// Called by the display when the user closes the window.
void request_close();
// Puts the terminal back as it was if key reading changed it (keys are
// read from standard input while no window is open).
void restore_terminal();
