// The built-in mouse device behind the pointer layer, over the platform's
// mouse driver (reset, buttons, motion), and the start-up of the mouse,
// glove and head devices with their scaling.
#pragma once

#include <cstdint>

#include "devices/pointer.h"

// The "mouse" device's command function.
intptr_t mouse_entry(int16_t command, void* data, int16_t word);

// Opens the named pointer device as the mouse: ranges fitted to +-1000,
// screen limits (right, bottom of the screen), two full reads and one
// screen read; closed at exit. Null when the device cannot be opened.
PointerDriver* mouse_setup(const char* name, int16_t screen_right, int16_t screen_bottom);
// The same for the glove or 6D pointer: the six 16.16 factors instead of
// fitted ranges.
PointerDriver* glove_setup(const char* name, const int32_t factors[6], int16_t screen_right,
                           int16_t screen_bottom);
// The device mouse_setup opened, or null.
PointerDriver* mouse_device();
// The screen position the built-in mouse keeps, which follows every
// motion, full readings' too: read without taking any motion or pointer
// event. False when the device is not the built-in mouse.
bool builtin_mouse_screen_position(const PointerDriver* device, int16_t* x, int16_t* y);
