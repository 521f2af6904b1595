// The fast timer interrupt: tick count, per-tick and per-frame callbacks.
#include "devices/timer.h"

#include <csignal>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/script_break.h"

int16_t ticks_per_frame = 2;

static FrameCallback frame_callback = nullptr;
static TickCallback tick_callback = nullptr;
static uint16_t divisor = 0;
static int16_t stored_ticks_per_second = 0;
static uint32_t tick_count = 0;
static uint16_t joystick_ticks = 0;
static int16_t frame_countdown = 0;
static int16_t resync_countdown = 5;
static int timer_running = 0;
static int stop_registered = 0;

// The tick routine, run by the platform's interval timer with the
// interrupt lock held.
static void timer_interrupt() {
  tick_count += 1;
  joystick_ticks = static_cast<uint16_t>(joystick_ticks + 1);
  if (frame_callback != nullptr) {
    frame_callback(frame_countdown - 1);
    frame_countdown = static_cast<int16_t>(frame_countdown - 1);
    if (frame_countdown <= 0) {
      frame_countdown = ticks_per_frame;
      resync_countdown = static_cast<int16_t>(resync_countdown - 1);
      // Every sixth frame the ticks are realigned so that the next frame's
      // first tick starts at the retrace.
      if (resync_countdown < 0) {
        resync_countdown = 5;
        pit_align_to_retrace();
      }
    }
  }
  if (tick_callback != nullptr) tick_callback();
}

static void timer_stop_at_exit() { timer_stop(); }

// Handlers that were in force before the timer took the three signals; a
// signal goes on to them (the exit handler), or to the default action. The
// timer is not stopped from inside the handler: the signal may have come
// while the interrupted code held the clock's lock, and the exit that
// follows ends the timer thread with the process.
static void (*previous_abort)(int) = SIG_DFL;
static void (*previous_fpe)(int) = SIG_DFL;
static void (*previous_int)(int) = SIG_DFL;

static void timer_stop_on_signal(int sig) {
  // The break key while a script runs stops the script, not the program.
  if (break_signal_stops_script(sig)) return;
  void (*previous)(int) = sig == SIGABRT ? previous_abort : sig == SIGFPE ? previous_fpe : previous_int;
  frame_callback = nullptr;
  tick_callback = nullptr;
  if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR && previous != timer_stop_on_signal) {
    previous(sig);
    return;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

uint16_t measure_frame_period() {
  wait_retrace();
  uint64_t c1;
  {
    wait_retrace();
    c1 = clock_now();
  }
  wait_retrace();
  wait_retrace();
  uint64_t c2 = clock_now();
  return static_cast<uint16_t>((c2 - c1) / 2 - 100);
}

void timer_start(uint16_t new_divisor) {
  if (!stop_registered) {
    std::atexit(timer_stop_at_exit);
    stop_registered = 1;
  }
  previous_abort = std::signal(SIGABRT, timer_stop_on_signal);
  previous_fpe = std::signal(SIGFPE, timer_stop_on_signal);
  previous_int = std::signal(SIGINT, timer_stop_on_signal);
  uint32_t counts = new_divisor == 0 ? 65536u : new_divisor;
  {
    InterruptGuard guard;
    divisor = new_divisor;
    stored_ticks_per_second = static_cast<int16_t>(static_cast<uint32_t>(PIT_HZ) / counts);
    resync_countdown = 5;
    tick_count = 0;
  }
  if (timer_running) return;
  timer_running = 1;
  pit_start(new_divisor, timer_interrupt);
}

void timer_setup(FrameCallback frame, TickCallback tick, uint16_t max_divisor) {
  {
    InterruptGuard guard;
    frame_callback = frame;
    tick_callback = tick;
    frame_countdown = 0;
  }
  uint16_t d = max_divisor;
  if (frame != nullptr) {
    int16_t period = static_cast<int16_t>(measure_frame_period());
    if (max_divisor != 0) {
      int32_t tpf = period / static_cast<int16_t>(max_divisor);
      if (tpf < 1) tpf = 1;
      if (tpf > 20) tpf = 20;
      ticks_per_frame = static_cast<int16_t>(tpf);
      d = static_cast<uint16_t>(static_cast<int16_t>(period / ticks_per_frame));
    } else {
      d = static_cast<uint16_t>(period / 3);
    }
  }
  timer_start(d);
}

void timer_setup_plain() { timer_setup(nullptr, nullptr, 6500); }

void timer_stop() {
  if (!timer_running) return;
  timer_running = 0;
  pit_stop();
  // The signals go back to what they were before the timer took them.
  std::signal(SIGABRT, previous_abort == timer_stop_on_signal ? SIG_DFL : previous_abort);
  std::signal(SIGFPE, previous_fpe == timer_stop_on_signal ? SIG_DFL : previous_fpe);
  std::signal(SIGINT, previous_int == timer_stop_on_signal ? SIG_DFL : previous_int);
}

uint32_t get_ticks() {
  InterruptGuard guard;
  return tick_count;
}

void set_ticks(uint32_t ticks) {
  InterruptGuard guard;
  tick_count = ticks;
}

int16_t ticks_per_second() { return stored_ticks_per_second; }

void clear_joystick_ticks() {
  InterruptGuard off;
  joystick_ticks = 0;
}

uint16_t get_joystick_ticks() {
  InterruptGuard guard;
  return joystick_ticks;
}

// Latches channel 0 and reads its count, low byte first.
static uint16_t latch_timer_count() {
  port_out(0x43, 0x00);
  uint16_t low = port_in(0x40);
  uint16_t high = port_in(0x40);
  return static_cast<uint16_t>(low | (high << 8));
}

uint16_t time_port_reads(uint32_t n) {
  InterruptGuard guard;
  uint16_t first = latch_timer_count();
  port_read_timer(n);
  uint16_t second = latch_timer_count();
  return static_cast<uint16_t>(first - second);
}

uint8_t port_delay(uint32_t n) { return port_read_timer(n); }
