// The Power Glove on a printer port: the bit-banged line protocol with its
// timing, the mode command, the filters and the gesture recogniser. The
// timer polls it on every tick; the built-in "pglove" pointer device
// (devices/pglove.h) reads what it found.
#pragma once

#include <cstdint>

// Printer-port wiring (pgloveport statement).
struct GlovePorts {
  uint16_t input_port;   // 0x379: printer status port
  uint16_t output_port;  // 0x378: printer data port
  uint8_t output_mask;   // 0x03: data-port bits the glove uses
  uint8_t pattern_a;     // 0: clock low, latch low
  uint8_t pattern_b;     // 2: clock low, latch high
  uint8_t pattern_h;     // 1: clock high, latch low
  uint8_t pattern_l;     // 3: clock high, latch high
  uint8_t input_mask;    // 0x10: status bit of the glove's data
};
extern GlovePorts glove_ports;

// Delays D1..D6 in port reads as configured (D1 and D2 by the pglovetime
// statement), and as rescaled by calibrate_glove_delays.
constexpr int GLOVE_DELAY_COUNT = 6;
extern uint16_t glove_base_delays[GLOVE_DELAY_COUNT];  // 12, 140, 892, 2260, 7212, 10000
extern uint16_t glove_delays_in_use[GLOVE_DELAY_COUNT];

// The byte last written to the output port (shared with the glasses when
// they are on the same port); written with interrupts disabled.
extern uint8_t glove_last_output;

// Packet bytes: 0-2 x, y, z (signed), 3 rotation, 4 fingers, 5 keys, 6-7
// kept, 8: 0x3F after a report or the first byte of the next poll.
struct GlovePacket {
  uint8_t bytes[9];
  uint16_t reports;  // in a copy: reports received since the previous copy
};

// Gesture numbers.
constexpr int GESTURE_FLAT = 0;
constexpr int GESTURE_PINCH = 5;
constexpr int GESTURE_FIST = 6;
constexpr int GESTURE_POINT = 8;
constexpr int GESTURE_NONE = 11;

// Writes (pattern AND mask) OR (last byte AND NOT mask) with interrupts
// disabled, remembers it, waits D1.
void glove_write(uint8_t pattern);
uint8_t glove_read_byte();
// The mode command sequence; then the next 10 polls are skipped.
void glove_send_init();
void calibrate_glove_delays();
void build_gesture_table();
// Programs the timer's channel 0, stores the flag, calibrates, sends the
// mode command, builds the gesture table, zeroes the report count.
void glove_init(int deglitch);
// The timer's per-tick callback.
void glove_poll();
// Copies the packet and its report count with interrupts disabled and
// zeroes the count; returns the count.
int glove_get_packet(GlovePacket* copy);
// 0: no report since the last glove_get_packet; 1: no poll since the
// newest report; 2 otherwise.
int glove_status();
// The recognised gesture if it has held for more than 8 reports, else 11.
int glove_current_gesture();

// Filters, exposed for tests: they act on a packet's bytes.
void glove_deglitch(uint8_t* packet);
void glove_deadband(uint8_t* packet);
void glove_gesture(const uint8_t* packet);
// Clears the poll, filter and gesture state (a fresh glove).
void glove_reset_state();
// The gesture table entry for a finger byte (before the remap).
int gesture_table_entry(uint8_t fingers);
