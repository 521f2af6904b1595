// Time: the virtual or real clock, the interval-timer thread with its tick
// routine, the process-wide interrupt lock and timed pauses.
#pragma once

#include <cstdint>

// Timer input frequency as the program counts it; time is kept in these
// counts.
constexpr uint32_t CLOCK_COUNTS_PER_SECOND = 1190000;
// Counts of one vertical retrace period (70 Hz).
constexpr uint32_t RETRACE_COUNTS = CLOCK_COUNTS_PER_SECOND / 70;

// "Interrupts disabled": one process-wide lock, held by the tick routine
// while it runs. Nested disabling is allowed.
void interrupts_disable();
void interrupts_enable();
struct InterruptGuard {
  InterruptGuard() { interrupts_disable(); }
  ~InterruptGuard() { interrupts_enable(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Chooses the clock for the display in use: virtual for a headless display
// unless TALUMEN_CLOCK=real, real otherwise.
void clock_select(bool headless_display);
// Nonzero when time is virtual (advances only while the program waits).
int clock_is_virtual();
// Time now in counts since the program started.
uint64_t clock_now();

// Starts calling tick_routine at 1,190,000 / divisor Hz (divisor 0 means
// 65536), replacing any earlier routine; null routine: ticks are counted
// only. In virtual time the routine runs as the clock is advanced.
void pit_start(uint16_t divisor, void (*tick_routine)());
// Restarts the tick phase at the next 70 Hz retrace: the next tick comes one
// divisor after it, so the ticks of each video frame start at the retrace.
// Does not wait (safe inside the tick routine).
void pit_align_to_retrace();
// Stops calling the tick routine; ticks go on being counted at the 65536
// rate of the PC's own timer.
void pit_stop();
// Ticks counted since the program started, at the current rate.
uint32_t pit_ticks();
// The divisor in force (65536 when none was set).
uint32_t pit_divisor();
// Channel 0's down-counter now: the counts left in the current tick.
uint16_t pit_read_count();
// Channel 0's down-counter at time t (counts since the program started).
uint16_t pit_count_at(uint64_t t);
// Loads a new divisor into channel 0 (0 means 65536), keeping the tick
// routine.
void pit_reprogram(uint16_t divisor);
// Nonzero while the calling thread runs the tick routine.
int in_timer_tick();

// Waits for the start of the next 70 Hz retrace (virtual time: advances to
// it). Keeps the display's events pumped when called outside the tick.
void wait_retrace();
// Waits until n more ticks have been counted (virtual time: advances).
void wait_ticks(uint32_t n);
// A timed pause of the given milliseconds (messages left on screen); in
// virtual time the clock advances instead of sleeping.
void pause_ms(int32_t ms);
// Virtual time only: advances the clock by counts, running due ticks.
void clock_advance(uint64_t counts);
