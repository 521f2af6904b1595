// Time: the virtual or real clock in timer counts, the interval-timer
// thread that runs the tick routine, the interrupt lock and the waits.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/bios_keyboard.h"
#include "platform/script_break.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// "Interrupts disabled". Timed so that the timer thread can give up when the
// program is ending while someone holds the lock.
std::recursive_timed_mutex irq_lock;
thread_local int irq_depth = 0;
thread_local bool running_tick = false;

// The clock and the interval timer's programming. state_lock guards all of
// these; the tick routine itself runs under irq_lock only.
std::mutex state_lock;
std::condition_variable state_changed;
// Until a display is chosen, time is virtual unless real time is asked for.
bool real_time_asked() {
  const char* mode = std::getenv("TALUMEN_CLOCK");
  return mode && std::strcmp(mode, "real") == 0;
}
bool virtual_time = !real_time_asked();
uint64_t virtual_now = 0;
const SteadyClock::time_point real_start = SteadyClock::now();
uint64_t epoch = 0;            // time the current divisor was programmed
uint32_t ticks_at_epoch = 0;   // ticks counted before that
uint32_t divisor = 65536;
void (*tick_routine)() = nullptr;
uint64_t next_routine_tick = 0;  // time of the next tick the routine is due at
bool tick_pending = false;       // a tick arrived while interrupts were off

std::thread timer_thread;
bool thread_started = false;
std::atomic<bool> thread_stop{false};
std::thread::id main_thread = std::this_thread::get_id();

uint64_t real_counts() {
  auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - real_start).count();
  return (uint64_t)((unsigned __int128)d * CLOCK_COUNTS_PER_SECOND / 1000000000u);
}

SteadyClock::time_point real_time_of(uint64_t counts) {
  auto ns = (int64_t)((unsigned __int128)counts * 1000000000u / CLOCK_COUNTS_PER_SECOND);
  return real_start + std::chrono::nanoseconds(ns);
}

uint64_t now_locked() { return virtual_time ? virtual_now : real_counts(); }

// Ticks counted at time t (the epoch may lie just ahead after an alignment).
uint32_t ticks_at_locked(uint64_t t) { return ticks_at_epoch + (t >= epoch ? (uint32_t)((t - epoch) / divisor) : 0); }

// The first tick boundary strictly after time t.
uint64_t next_boundary_locked(uint64_t t) {
  if (t < epoch) return epoch + divisor;
  return epoch + ((t - epoch) / divisor + 1) * divisor;
}

// Runs the tick routine with interrupts disabled, marking the thread.
void run_tick_routine(void (*routine)()) {
  interrupts_disable();
  running_tick = true;
  routine();
  running_tick = false;
  interrupts_enable();
}

void stop_timer_thread() {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(state_lock);
    if (!thread_started) return;
    thread_started = false;
    thread_stop = true;
    t = std::move(timer_thread);
  }
  state_changed.notify_all();
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else if (t.joinable())
    t.join();
}

// The real-time interval timer: sleeps until each tick is due and runs the
// routine; ticks that fell far behind are dropped as a busy PC would.
void timer_thread_main() {
  std::unique_lock<std::mutex> g(state_lock);
  while (!thread_stop) {
    if (virtual_time || tick_routine == nullptr) {
      state_changed.wait(g);
      continue;
    }
    uint64_t due = next_routine_tick;
    uint64_t now = real_counts();
    if (now < due) {
      state_changed.wait_until(g, real_time_of(due));
      continue;
    }
    if (now > due + 4 * (uint64_t)divisor) due = now - (now - epoch) % divisor;
    next_routine_tick = due + divisor;
    void (*routine)() = tick_routine;
    g.unlock();
    // Wait for interrupts to be enabled, giving up when the program ends.
    bool got = false;
    while (!thread_stop && !(got = irq_lock.try_lock_for(std::chrono::milliseconds(10)))) {
    }
    if (got) {
      ++irq_depth;
      running_tick = true;
      routine();
      running_tick = false;
      --irq_depth;
      irq_lock.unlock();
    }
    // A script running in real time looks at the window on every tick, so
    // that its break key and close button are seen.
    if (script_running()) script_poll_due.store(1, std::memory_order_relaxed);
    g.lock();
  }
}

void ensure_timer_thread_locked() {
  if (thread_started || virtual_time) return;
  thread_stop = false;
  thread_started = true;
  timer_thread = std::thread(timer_thread_main);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(stop_timer_thread);
  }
}

void reprogram_locked(uint32_t new_divisor, void (*routine)()) {
  uint64_t now = now_locked();
  ticks_at_epoch = ticks_at_locked(now);
  epoch = now;
  divisor = new_divisor;
  tick_routine = routine;
  next_routine_tick = epoch + divisor;
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

}  // namespace

void interrupts_disable() {
  irq_lock.lock();
  ++irq_depth;
}

void interrupts_enable() {
  if (irq_depth <= 0) return;
  --irq_depth;
  irq_lock.unlock();
  // A tick that came due while interrupts were off runs now, once.
  if (irq_depth == 0 && !running_tick) {
    void (*routine)() = nullptr;
    {
      std::lock_guard<std::mutex> g(state_lock);
      if (tick_pending && virtual_time) routine = tick_routine;
      tick_pending = false;
    }
    if (routine) run_tick_routine(routine);
  }
}

void clock_select(bool headless_display) {
  bool want_virtual = headless_display && !real_time_asked();
  {
    std::lock_guard<std::mutex> g(state_lock);
    if (want_virtual == virtual_time) return;
    // Carry the tick count across the switch.
    uint64_t now = now_locked();
    ticks_at_epoch = ticks_at_locked(now);
    virtual_time = want_virtual;
    uint64_t fresh = now_locked();
    virtual_now = fresh;
    epoch = fresh;
    next_routine_tick = epoch + divisor;
    if (tick_routine) ensure_timer_thread_locked();
  }
  state_changed.notify_all();
}

int clock_is_virtual() {
  std::lock_guard<std::mutex> g(state_lock);
  return virtual_time;
}

uint64_t clock_now() {
  std::lock_guard<std::mutex> g(state_lock);
  return now_locked();
}

void pit_start(uint16_t d, void (*routine)()) {
  {
    std::lock_guard<std::mutex> g(state_lock);
    reprogram_locked(d == 0 ? 65536u : d, routine);
    if (routine) ensure_timer_thread_locked();
  }
  state_changed.notify_all();
}

void pit_stop() {
  {
    std::lock_guard<std::mutex> g(state_lock);
    reprogram_locked(65536u, nullptr);
    tick_pending = false;
  }
  stop_timer_thread();
}

uint32_t pit_ticks() {
  std::lock_guard<std::mutex> g(state_lock);
  return ticks_at_locked(now_locked());
}

void pit_align_to_retrace() {
  {
    std::lock_guard<std::mutex> g(state_lock);
    uint64_t now = now_locked();
    ticks_at_epoch = ticks_at_locked(now);
    epoch = (now / RETRACE_COUNTS + 1) * RETRACE_COUNTS;
    next_routine_tick = epoch + divisor;
  }
  state_changed.notify_all();
}

uint32_t pit_divisor() {
  std::lock_guard<std::mutex> g(state_lock);
  return divisor;
}

uint16_t pit_read_count() {
  std::lock_guard<std::mutex> g(state_lock);
  uint64_t now = now_locked();
  if (now < epoch) return (uint16_t)(divisor + (epoch - now));
  return (uint16_t)(divisor - (now - epoch) % divisor);
}

uint16_t pit_count_at(uint64_t t) {
  std::lock_guard<std::mutex> g(state_lock);
  if (t < epoch) return (uint16_t)(divisor + (epoch - t));
  return (uint16_t)(divisor - (t - epoch) % divisor);
}

void pit_reprogram(uint16_t d) {
  {
    std::lock_guard<std::mutex> g(state_lock);
    reprogram_locked(d == 0 ? 65536u : d, tick_routine);
  }
  state_changed.notify_all();
}

int in_timer_tick() { return running_tick; }

void clock_advance(uint64_t counts) {
  uint64_t target;
  {
    std::lock_guard<std::mutex> g(state_lock);
    if (!virtual_time) return;
    target = virtual_now + counts;
  }
  for (;;) {
    void (*routine)() = nullptr;
    {
      std::lock_guard<std::mutex> g(state_lock);
      uint64_t b = next_boundary_locked(virtual_now);
      if (b > target) {
        virtual_now = target;
        return;
      }
      virtual_now = b;
      if (tick_routine) {
        // Ticks do not nest, and wait while interrupts are off.
        if (running_tick) {
        } else if (irq_depth > 0) {
          tick_pending = true;
        } else {
          routine = tick_routine;
        }
      }
    }
    if (routine) run_tick_routine(routine);
  }
}

void wait_retrace() {
  bool pump = on_main_thread() && !running_tick;
  uint64_t now = clock_now();
  uint64_t next = (now / RETRACE_COUNTS + 1) * RETRACE_COUNTS;
  if (clock_is_virtual()) {
    clock_advance(next - now);
  } else {
    std::this_thread::sleep_until(real_time_of(next));
  }
  if (pump) pump_display();
}

void wait_ticks(uint32_t n) {
  uint32_t start = pit_ticks();
  while (pit_ticks() - start < n) {
    if (clock_is_virtual()) {
      uint64_t step;
      {
        std::lock_guard<std::mutex> g(state_lock);
        step = next_boundary_locked(virtual_now) - virtual_now;
      }
      clock_advance(step);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (on_main_thread() && !running_tick) pump_display();
    }
  }
}

void pause_ms(int32_t ms) {
  if (ms <= 0) return;
  uint64_t counts = (uint64_t)ms * CLOCK_COUNTS_PER_SECOND / 1000;
  if (clock_is_virtual()) {
    clock_advance(counts);
    return;
  }
  uint64_t end = clock_now() + counts;
  bool pump = on_main_thread() && !running_tick;
  for (;;) {
    uint64_t now = clock_now();
    if (now >= end) break;
    uint64_t slice = end - now;
    if (slice > CLOCK_COUNTS_PER_SECOND / 100) slice = CLOCK_COUNTS_PER_SECOND / 100;
    std::this_thread::sleep_until(real_time_of(now + slice));
    if (pump) pump_display();
  }
}
