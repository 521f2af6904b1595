// The fast timer interrupt: tick count, per-tick and per-frame callbacks
// locked to the video retrace.
#pragma once

#include <cstdint>

constexpr int32_t PIT_HZ = 1190000;

// Called on each tick with the ticks left in the current video frame
// (reaching 0 at the frame's last tick).
typedef void (*FrameCallback)(int remaining);
typedef void (*TickCallback)();

extern int16_t ticks_per_frame;  // 1..20, default 2

// Stores the callbacks, chooses the divisor (from the measured frame period
// when a frame callback is given) and starts the timer.
void timer_setup(FrameCallback frame_callback, TickCallback tick_callback, uint16_t max_divisor);
// timer_setup without callbacks and divisor 6500: about 183 ticks a second.
void timer_setup_plain();
// Starts the timer with the divisor; registers timer_stop for exit.
void timer_start(uint16_t divisor);
// Stops the timer; the tick count stays readable.
void timer_stop();
// PIT counts per video frame minus 100, measured over two retraces.
uint16_t measure_frame_period();

// The tick count since timer_start, read and written with interrupts off.
uint32_t get_ticks();
void set_ticks(uint32_t ticks);
// PIT_HZ / divisor; 0 while no timer was started.
int16_t ticks_per_second();
// A second tick counter read by the joystick driver.
uint16_t get_joystick_ticks();
void clear_joystick_ticks();

// Port timing for the glove protocol. With interrupts disabled: latches and
// reads channel 0, reads port 0x40 n times, latches and reads again; returns
// the first count minus the second.
uint16_t time_port_reads(uint32_t n);
// Reads port 0x40 n times (a delay of n bus reads); returns the last byte.
uint8_t port_delay(uint32_t n);
