// The game port (I/O port 0x201) as the joystick driver reads it: a model
// of the four one-shot timers and the button inputs, driven by the
// joystick state of the window or of key script tokens.
#pragma once

#include <cstdint>

// Port reads a centred stick's timer stays set for after the one-shots
// fire; full deflection gives 0 or twice this.
constexpr int GAME_PORT_CENTRE_READS = 200;

// Any write fires the one-shots: each present stick's x and y timer bits
// go to 1 and stay so for a number of reads that follows its deflection.
void game_port_write(uint8_t value);
// Bits 0-1: first stick's x, y timers; 2-3: the second stick's; 4-7: the
// button inputs as they were when the one-shots fired, 0 = pressed (the
// first stick's buttons 1-4 on inputs 4-7, the second stick's buttons 1-2
// on inputs 6-7). Without a stick its timer bits read 0 and its buttons 1.
uint8_t game_port_read();
