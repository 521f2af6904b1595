// The built-in "pglove" pointer device: the Power Glove read through the
// pointer layer. Its start-up installs the timer with the glove poll and
// waits for the first report.
#pragma once

#include <cstdint>

#include "devices/pointer.h"
#include "devices/timer.h"

// What the glove start-up needs from above: the "Waiting for glove..." box,
// drawing one frame, the frame callback of SWITCH stereo (null otherwise)
// and the glasses' restore at exit.
struct GloveStartHooks {
  void (*show_waiting)();
  void (*draw_frame)();
  FrameCallback frame_callback;
  void (*restore_at_exit)();
};
void set_glove_start_hooks(const GloveStartHooks& hooks);

// glove_init (1), the timer with glove_poll on every tick, the wait for the
// first report; 0, or -3 when a key was pressed while waiting (the key is
// read).
int glove_start();
// The device function of "pglove" (commands of the pointer layer).
intptr_t pglove_entry(int16_t command, void* data, int16_t word);
// Registers "pglove" with the pointer layer.
void register_pglove();
// The glove's PointerCaps ("Default Powerglove Driver").
const PointerCaps* pglove_caps();
// Fills a full reading from a packet's bytes with the given gesture.
void pglove_fill_reading(const uint8_t* packet, int gesture, PointerReading* r);
