// The BIOS keyboard stand-in: the queue of window keys behind the key
// script, the shift state, and standard input as the keyboard while no
// window is open.
#include "platform/bios_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "bios_keys.h"
#include "platform/clock.h"
#include "platform/key_script.h"

namespace {

std::mutex lock;
std::deque<uint16_t> window_keys;
uint16_t shift_flags = 0;
void (*display_pump)() = nullptr;
void (*key_wait_hook)() = nullptr;
std::atomic<bool> close_requested{false};
bool pumping = false;

// Standard input as the keyboard.
bool terminal_raw = false;
bool terminal_checked = false;
bool terminal_is_tty = false;
termios saved_terminal;
std::deque<uint16_t> terminal_keys;

[[noreturn]] void end_program() {
  std::fflush(stdout);
  std::exit(0);
}

void setup_terminal() {
  if (terminal_checked) return;
  terminal_checked = true;
  terminal_is_tty = isatty(STDIN_FILENO) != 0;
  if (!terminal_is_tty || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  termios raw = saved_terminal;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    terminal_raw = true;
    std::atexit(restore_terminal);
  }
}

// Reads one byte from standard input, waiting at most timeout_ms (-1:
// forever). Returns the byte, -1 when none came, -2 at end of input.
int read_input_byte(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return -1;
  unsigned char c;
  ssize_t got = read(STDIN_FILENO, &c, 1);
  if (got == 1) return c;
  return -2;
}

// The keys of the terminal's "ESC [ n ~" sequences, by n (0: none).
const uint16_t TILDE_KEYS[22] = {
    0, BIOS_KEY_HOME, BIOS_KEY_INS, BIOS_KEY_DEL, BIOS_KEY_END, BIOS_KEY_PGUP, BIOS_KEY_PGDN,
    BIOS_KEY_HOME, BIOS_KEY_END, 0, 0, 0, 0, 0, 0, BIOS_KEY_F5, 0, BIOS_KEY_F6, BIOS_KEY_F7,
    BIOS_KEY_F8, BIOS_KEY_F9, BIOS_KEY_F10};

// Turns the terminal's escape sequence after ESC into a key code.
uint16_t escape_sequence_key() {
  int c = read_input_byte(25);
  if (c < 0) return BIOS_KEY_ESC;
  if (c == 'O') {
    int d = read_input_byte(25);
    if (d >= 'P' && d <= 'S') return (uint16_t)(BIOS_KEY_F1 + ((d - 'P') << 8));
    if (d == 'H') return BIOS_KEY_HOME;
    if (d == 'F') return BIOS_KEY_END;
    return BIOS_KEY_ESC;
  }
  if (c != '[') return BIOS_KEY_ESC;
  int num = 0, d;
  for (;;) {
    d = read_input_byte(25);
    if (d >= '0' && d <= '9') {
      num = num * 10 + (d - '0');
      continue;
    }
    break;
  }
  switch (d) {
    case 'A': return BIOS_KEY_UP;
    case 'B': return BIOS_KEY_DOWN;
    case 'C': return BIOS_KEY_RIGHT;
    case 'D': return BIOS_KEY_LEFT;
    case 'H': return BIOS_KEY_HOME;
    case 'F': return BIOS_KEY_END;
    case '~':
      if (num >= 0 && num < 22 && TILDE_KEYS[num] != 0) return TILDE_KEYS[num];
      return BIOS_KEY_ESC;
    default:
      return BIOS_KEY_ESC;
  }
}

// Collects keys from standard input; waits for one when blocking. The end
// of the input ends the program, since no key can come any more.
void poll_terminal(bool blocking) {
  setup_terminal();
  while (terminal_keys.empty()) {
    int c = read_input_byte(blocking ? -1 : 0);
    if (c == -2) end_program();
    if (c == -1) {
      if (blocking) continue;
      return;
    }
    uint16_t code = (uint16_t)c;
    if (c == BIOS_KEY_ESC && terminal_is_tty) code = escape_sequence_key();
    else if (c == '\n') code = BIOS_KEY_ENTER;
    else if (c == 127) code = BIOS_KEY_BACKSPACE;
    terminal_keys.push_back(code);
  }
}

}  // namespace

void set_display_pump(void (*pump)()) { display_pump = pump; }
void set_key_wait_hook(void (*hook)()) { key_wait_hook = hook; }

void pump_display() {
  if (display_pump && !pumping) {
    pumping = true;
    display_pump();
    pumping = false;
  }
  if (close_requested.exchange(false)) end_program();
}

void request_close() { close_requested = true; }

void restore_terminal() {
  if (terminal_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_raw = false;
    terminal_checked = false;
  }
}

int bios_key_waiting() {
  pump_display();
  if (key_script_active()) return key_script_ready(false);
  {
    std::lock_guard<std::mutex> g(lock);
    if (!window_keys.empty()) return 1;
  }
  if (!display_pump) {
    // In virtual time nothing moves while the program only looks for keys:
    // a look that finds none when the clock has not moved since the last
    // such look waits on the terminal instead of spinning (the pass in
    // between has drawn what was asked and run the tasks that were due).
    static bool looked_in_vain = false;
    static uint64_t vain_at = 0;
    const bool is_virtual = clock_is_virtual() != 0;
    const uint64_t now = is_virtual ? clock_now() : 0;
    poll_terminal(is_virtual && looked_in_vain && now == vain_at);
    looked_in_vain = terminal_keys.empty();
    vain_at = now;
  }
  if (!terminal_keys.empty()) return 1;
  // The main loop asks for keys on every pass; in real time a poll that
  // finds none gives the processor away until the next timer tick (when
  // tasks can next fall due), at most 5 ms, so that an idle world does not
  // keep a core busy. Virtual time never sleeps.
  if (!clock_is_virtual()) {
    uint64_t counts = pit_read_count();
    if (counts == 0 || counts > CLOCK_COUNTS_PER_SECOND / 200) counts = CLOCK_COUNTS_PER_SECOND / 200;
    std::this_thread::sleep_for(std::chrono::microseconds(counts * 1000000 / CLOCK_COUNTS_PER_SECOND + 1));
  }
  return 0;
}

uint16_t bios_read_key() {
  if (key_wait_hook) key_wait_hook();
  for (;;) {
    pump_display();
    if (key_script_active()) return key_script_take();
    {
      std::lock_guard<std::mutex> g(lock);
      if (!window_keys.empty()) {
        uint16_t k = window_keys.front();
        window_keys.pop_front();
        return k;
      }
    }
    if (display_pump) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    poll_terminal(true);
    uint16_t k = terminal_keys.front();
    terminal_keys.pop_front();
    return k;
  }
}

int bios_input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

uint16_t bios_shift_state() {
  std::lock_guard<std::mutex> g(lock);
  return shift_flags;
}

void bios_flush_keys() {
  pump_display();
  std::lock_guard<std::mutex> g(lock);
  window_keys.clear();
  terminal_keys.clear();
}

void bios_post_key(uint16_t code) {
  std::lock_guard<std::mutex> g(lock);
  // The BIOS buffer holds 15 keys; more are dropped.
  if (window_keys.size() < 15) window_keys.push_back(code);
}

void bios_post_shift_state(uint16_t flags) {
  std::lock_guard<std::mutex> g(lock);
  shift_flags = flags;
}
