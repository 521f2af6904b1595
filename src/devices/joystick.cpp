// The game-port joystick: each axis is an RC one-shot fired by a write to
// port 0x201; the time its bit stays set, counted in port reads, measures
// the stick's deflection.
#include "devices/joystick.h"

#include "devices/timer.h"
#include "platform/clock.h"
#include "platform/game_port.h"

namespace {

// Reads after which a bit that is still set counts as a stick that never
// answers (an open input): the count stops there.
constexpr int32_t MAX_COUNT = 30000;

// Written by the busy wait so that its loop is not optimised away.
volatile int busy_sink = 0;

struct Counts {
  int32_t x, y;
  uint16_t buttons;
};

// One measurement: fire the one-shots, count the reads while the stick's
// x or y timer bit is set.
Counts measure(int16_t stick) {
  int shift = stick == 1 ? 2 : 0;
  game_port_write(0xFF);
  uint8_t value = static_cast<uint8_t>(game_port_read() >> shift);
  Counts c = {0, 0, static_cast<uint16_t>((static_cast<uint8_t>(~value) >> 4) & 0x0F)};
  for (int32_t count = 1; (value & 3) != 0 && count < MAX_COUNT; ++count) {
    if (value & 1) c.x = count;
    if (value & 2) c.y = count;
    value = static_cast<uint8_t>(game_port_read() >> shift);
  }
  return c;
}

}  // namespace

int16_t joystick_detect() {
  InterruptGuard off;
  game_port_write(0xFF);
  game_port_read();
  game_port_read();
  uint8_t first = game_port_read();
  pause_ms(2);
  uint8_t later = game_port_read();
  int16_t found = 0;
  if (((first ^ later) & 0x03) != 0) found |= 1;
  if (((first ^ later) & 0x0C) != 0) found |= 2;
  return found;
}

int joystick_read(Joystick* j) {
  if (j == nullptr || j->stick == -1) return 0;
  clear_joystick_ticks();
  Counts c;
  bool ticked = false;
  for (;;) {
    if (ticked) {
      for (int i = 0; i < 1000; ++i) busy_sink = i;
    }
    clear_joystick_ticks();
    c = measure(j->stick);
    // A tick during the count lengthened it: measure again.
    if (get_joystick_ticks() == 0) break;
    ticked = true;
  }
  j->buttons = c.buttons;
  int32_t x = c.x - j->centre_x, y = c.y - j->centre_y;
  if (j->scale != 0) {
    x = j->span_x != 0 ? x * j->scale / j->span_x : 0;
    y = j->span_y != 0 ? y * j->scale / j->span_y : 0;
  }
  j->x = static_cast<int16_t>(x);
  j->y = static_cast<int16_t>(y);
  return 1;
}

void joystick_centre(Joystick* j, int16_t stick) {
  j->centre_x = j->centre_y = 0;
  j->scale = 0;
  j->stick = stick;
  joystick_read(j);
  j->centre_x = j->x;
  j->centre_y = j->y;
  j->span_x = static_cast<int16_t>(2 * j->centre_x);
  j->span_y = static_cast<int16_t>(2 * j->centre_y);
}

void joystick_set_scale(Joystick* j, int32_t scale) { j->scale = scale; }
