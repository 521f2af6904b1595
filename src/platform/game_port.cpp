// The game port model: one-shot timers counted in port reads, so that a
// joystick reading is the same on every machine and every run.
#include "platform/game_port.h"

#include "platform/clock.h"
#include "platform/pointer_state.h"

namespace {

// Reads left before each timer bit (first x, first y, second x, second y)
// drops back to 0.
int32_t reads_left[4] = {0, 0, 0, 0};
// The button inputs as they were when the one-shots fired (1 = released).
uint8_t button_bits = 0xF0;
// When the one-shots last fired. No one-shot runs longer than 1.5 ms: a
// read later than that finds every timer run out, as a program that waits
// before reading sees on the PC.
uint64_t fired_at = 0;
constexpr uint64_t LONGEST_ONE_SHOT = CLOCK_COUNTS_PER_SECOND * 3 / 2000;

// The reads a timer stays set for at a deflection of -100..100 percent.
int32_t timer_reads(int16_t percent) { return GAME_PORT_CENTRE_READS + percent * GAME_PORT_CENTRE_READS / 100; }

}  // namespace

void game_port_write(uint8_t) {
  // The sticks are looked at once per measurement: the reads that follow
  // time this one state.
  button_bits = 0xF0;
  fired_at = clock_now();
  for (int16_t stick = 0; stick < 2; ++stick) {
    JoystickState s = joystick_state(stick);
    reads_left[2 * stick] = s.present ? timer_reads(s.x) : 0;
    reads_left[2 * stick + 1] = s.present ? timer_reads(s.y) : 0;
    if (!s.present) continue;
    // The first stick owns inputs 4-7 (four buttons), the second 6-7.
    uint8_t pressed = stick == 0 ? (uint8_t)((s.buttons & 15) << 4) : (uint8_t)((s.buttons & 3) << 6);
    button_bits &= (uint8_t)~pressed;
  }
}

uint8_t game_port_read() {
  uint8_t value = button_bits;
  if (clock_now() - fired_at > LONGEST_ONE_SHOT) {
    for (int32_t& left : reads_left) left = 0;
  }
  for (int i = 0; i < 4; ++i) {
    if (reads_left[i] > 0) {
      value |= (uint8_t)(1 << i);
      --reads_left[i];
    }
  }
  return value;
}
