// The Power Glove protocol: clock and latch on the printer data port, the
// glove's data on one status line, every change followed by a delay counted
// in reads of the timer port.
#include "devices/glove.h"

#include <cstring>

#include "devices/timer.h"
#include "platform/clock.h"
#include "platform/ports.h"

// Shifts patterns out and bits in over the port, then filters each report and classifies the
// fingers. glove_init has to come first, because it calibrates the delays, sends the mode command
// and fills the gesture table that the polls rely on. From then on glove_poll does the work: a
// ready byte is followed by eight packet bytes, which go through the optional deglitch, the
// deadband and the gesture lookup before report_count rises. The main program takes results
// through accessors that hold interrupts off, so a poll cannot change the packet in the middle of
// a copy.
GlovePorts glove_ports = {0x379, 0x378, 0x03, 0, 2, 1, 3, 0x10};
uint16_t glove_base_delays[GLOVE_DELAY_COUNT] = {12, 140, 892, 2260, 7212, 10000};
uint16_t glove_delays_in_use[GLOVE_DELAY_COUNT] = {12, 140, 892, 2260, 7212, 10000};
uint8_t glove_last_output = 0;

namespace {

enum { D1, D2, D3, D4, D5, D6 };

// Inclusive [min, max] of thumb, index, middle and ring for gestures 0-10.
const uint8_t GESTURE_TEMPLATES[11][4][2] = {
    {{0, 1}, {0, 0}, {0, 0}, {0, 0}},  // FLAT
    {{2, 3}, {0, 0}, {0, 0}, {0, 1}},  // THUMB_IN
    {{0, 1}, {2, 3}, {0, 1}, {0, 1}},  // INDEX_IN
    {{0, 3}, {0, 1}, {2, 3}, {0, 1}},  // MIDDLE_IN
    {{0, 3}, {0, 1}, {0, 1}, {2, 3}},  // RING_IN
    {{1, 3}, {2, 3}, {0, 1}, {0, 1}},  // PINCH
    {{2, 3}, {2, 3}, {2, 3}, {1, 3}},  // FIST
    {{0, 1}, {2, 3}, {2, 3}, {1, 3}},  // THUMB_OUT
    {{0, 3}, {0, 1}, {2, 3}, {1, 3}},  // POINT
    {{0, 3}, {2, 3}, {0, 1}, {1, 3}},  // BADFINGER
    {{0, 3}, {2, 3}, {2, 3}, {0, 1}},  // RING_OUT
};
// Folds similar templates together: 1 counts as 0, 2 as 5, and 7 and 10 as 6. Slot 11 maps to
// itself, so unmatched finger bytes stay GESTURE_NONE.
const uint8_t GESTURE_REMAP[12] = {0, 0, 5, 3, 4, 5, 6, 6, 8, 9, 6, 11};
const uint8_t MODE_COMMAND[7] = {0x05, 0xC1, 0x08, 0x00, 0x02, 0xFF, 0x01};

uint8_t gesture_table[256];

// Shared with the main program (read under the interrupt lock).
GlovePacket packet;
uint16_t report_count = 0;
int skip_count = 0;
int polls_since_report = 0;
int timeout_count = 0;
int deglitch_flag = 0;

// Deglitch state.
int history1[2], history2[2], last_deviation[2], glitch[2], last_output[2];
int held_rotation, last_raw_rotation, rotation_counter;
// Deadband state.
int band[3];
// Gesture state.
uint32_t gesture_count = 0;
int previous_gesture = GESTURE_NONE;

void clear_deglitch() {
  for (int a = 0; a < 2; a++) history1[a] = history2[a] = last_deviation[a] = glitch[a] = last_output[a] = 0;
  held_rotation = last_raw_rotation = rotation_counter = 0;
}

void wait(int which) { port_delay(glove_delays_in_use[which]); }

int as_signed(uint8_t b) { return static_cast<int8_t>(b); }

}  // namespace

void glove_write(uint8_t pattern) {
  {
    // The merge with the last byte and the port write must not be split by a poll, or one side
    // would restore stale bits. The delay runs after the guard has ended.
    InterruptGuard guard;
    uint8_t value = static_cast<uint8_t>((pattern & glove_ports.output_mask) | (glove_last_output & ~glove_ports.output_mask));
    port_out(glove_ports.output_port, value);
    glove_last_output = value;
  }
  wait(D1);
}

uint8_t glove_read_byte() {
  glove_write(glove_ports.pattern_h);
  glove_write(glove_ports.pattern_l);
  glove_write(glove_ports.pattern_h);
  uint8_t result = 0;
  for (int mask = 0x80; mask != 0; mask >>= 1) {
    if (port_in(glove_ports.input_port) & glove_ports.input_mask) result |= static_cast<uint8_t>(mask);
    // Bits arrive highest first. The clock pulse moves to the next bit, so none follows the last
    // one.
    if (mask != 0x01) {
      glove_write(glove_ports.pattern_a);
      glove_write(glove_ports.pattern_h);
    }
  }
  return result;
}

void glove_send_init() {
  const GlovePorts& p = glove_ports;
  glove_write(p.pattern_h);
  glove_write(p.pattern_l);
  wait(D1);
  glove_write(p.pattern_h);
  wait(D1);
  for (int i = 0; i < 4; i++) {
    glove_write(p.pattern_a);
    glove_write(p.pattern_h);
  }
  glove_write(p.pattern_h);
  wait(D5);
  glove_write(p.pattern_l);
  wait(D4);
  for (uint8_t byte : MODE_COMMAND) {
    for (int mask = 0x80; mask != 0; mask >>= 1) {
      // A 1 bit is clocked with the latch high and a 0 bit with it low, highest bit first.
      if (byte & mask) {
        glove_write(p.pattern_l);
        glove_write(p.pattern_b);
        glove_write(p.pattern_l);
      } else {
        glove_write(p.pattern_h);
        glove_write(p.pattern_a);
        glove_write(p.pattern_h);
      }
    }
    wait(D2);
  }
  wait(D3);
  glove_write(p.pattern_h);
  skip_count = 10;
}

void calibrate_glove_delays() {
  uint16_t t = time_port_reads(10000);
  // A timer that did not move would give no scale at all: keep the delays.
  float f = t == 0 ? 1.0f : 11900.0f / static_cast<float>(t);
  for (int i = 0; i < GLOVE_DELAY_COUNT; i++) {
    // Scales from the base values, so calibrating again does not compound. A measured time of 5950
    // gives a factor of 2, turning 12 reads into 24; the limits keep the result nonzero and within
    // 16 bits.
    float d = static_cast<float>(glove_base_delays[i]) * f;
    glove_delays_in_use[i] = static_cast<uint16_t>(d < 1.0f ? 1.0f : d > 60000.0f ? 60000.0f : d);
  }
}

void build_gesture_table() {
  std::memset(gesture_table, GESTURE_NONE, sizeof gesture_table);
  // Runs downwards so that the lowest-numbered template wins where ranges overlap: thumb 1, index
  // 2 and the others 0 (entry 96) fits both 5 and 2, and ends as 2.
  for (int g = 10; g >= 0; g--) {
    const uint8_t(*t)[2] = GESTURE_TEMPLATES[g];
    for (int th = t[0][0]; th <= t[0][1]; th++)
      for (int in = t[1][0]; in <= t[1][1]; in++)
        for (int mi = t[2][0]; mi <= t[2][1]; mi++)
          for (int ri = t[3][0]; ri <= t[3][1]; ri++) gesture_table[th * 64 + in * 16 + mi * 4 + ri] = static_cast<uint8_t>(g);
  }
}

int gesture_table_entry(uint8_t fingers) { return gesture_table[fingers]; }

void glove_reset_state() {
  InterruptGuard guard;
  std::memset(&packet, 0, sizeof packet);
  report_count = 0;
  skip_count = polls_since_report = timeout_count = 0;
  clear_deglitch();
  band[0] = band[1] = band[2] = 0;
  gesture_count = 0;
  previous_gesture = GESTURE_NONE;
}

void glove_init(int deglitch) {
  ports_start();
  // Channel 0 free-running in mode 3 with count 0, for the calibration.
  port_out(0x43, 0x36);
  port_out(0x40, 0x00);
  port_out(0x40, 0x00);
  deglitch_flag = deglitch;
  calibrate_glove_delays();
  glove_send_init();
  build_gesture_table();
  // Polls may already have counted reports if the timer was running, so the count is cleared with
  // interrupts off.
  InterruptGuard guard;
  report_count = 0;
}

// Works in place. A keys byte of 0 restarts the filter. A new rotation is passed on only at its
// third equal report in a row; until then the held one is repeated.
void glove_deglitch(uint8_t* p) {
  if (p[5] == 0) clear_deglitch();
  int r = as_signed(p[3]);
  if (r != last_raw_rotation) {
    rotation_counter = 0;
    last_raw_rotation = r;
  } else if (rotation_counter < 1) {
    rotation_counter += 1;
  } else {
    held_rotation = r;
  }
  p[3] = static_cast<uint8_t>(held_rotation);
  for (int a = 0; a < 2; a++) {
    int v = as_signed(p[a]);
    // Compares x and y with the mean of the two raw values before. Steady at 10, a jump to 30
    // deviates by 20 and is suppressed; if 30 stays, the fourth such report passes.
    int d = v - ((history1[a] + history2[a]) >> 1);
    history2[a] = history1[a];
    history1[a] = v;
    int change = last_deviation[a] - d;
    if (change > 8 || change < -8) glitch[a] = 1;
    last_deviation[a] = d;
  }
  for (int a = 0; a < 2; a++) {
    if (glitch[a]) {
      p[a] = static_cast<uint8_t>(last_output[a]);
      glitch[a] = 0;
    }
  }
  // Stored after the substitution, so a run of glitches keeps repeating the last accepted value.
  last_output[0] = as_signed(p[0]);
  last_output[1] = as_signed(p[1]);
}

void glove_deadband(uint8_t* p) {
  if (p[5] == 0) band[0] = band[1] = band[2] = 0;
  static const int MARGIN[3] = {2, 2, 1};
  for (int a = 0; a < 3; a++) {
    int v = as_signed(p[a]);
    // The output moves only when the input leaves the margin, and then trails it by that margin:
    // from 0, an input of 5 gives 3, and inputs from 1 to 5 then leave it at 3.
    if (v - band[a] > MARGIN[a]) {
      band[a] = v - MARGIN[a];
    } else if (band[a] - v > MARGIN[a]) {
      band[a] = v + MARGIN[a];
    }
    p[a] = static_cast<uint8_t>(band[a]);
  }
}

void glove_gesture(const uint8_t* p) {
  gesture_count += 1;
  int g = GESTURE_REMAP[gesture_table[p[4]]];
  if (g != previous_gesture) gesture_count = 0;
  previous_gesture = g;
}

void glove_poll() {
  if (skip_count > 0) {
    skip_count -= 1;
    return;
  }
  polls_since_report += 1;
  uint8_t b = glove_read_byte();
  if (b != 0xA0) {
    // Only the first failed poll after a report records its byte; later ones just count towards
    // the timeout, and the 201st failure in a row sends the mode command again.
    if (polls_since_report == 1) packet.bytes[8] = b;
    timeout_count += 1;
    if (timeout_count > 200) {
      timeout_count = 0;
      glove_send_init();
    }
    return;
  }
  wait(D2);
  timeout_count = 0;
  for (int i = 0; i < 8; i++) {
    packet.bytes[i] = glove_read_byte();
    wait(D2);
  }
  polls_since_report = 0;
  packet.bytes[8] = 0x3F;
  if (deglitch_flag) glove_deglitch(packet.bytes);
  glove_deadband(packet.bytes);
  glove_gesture(packet.bytes);
  report_count = static_cast<uint16_t>(report_count + 1);
}

int glove_get_packet(GlovePacket* copy) {
  InterruptGuard guard;
  *copy = packet;
  // The stored packet's own reports field is not kept up to date, so the count is filled in here,
  // after the structure copy.
  copy->reports = report_count;
  int n = report_count;
  report_count = 0;
  return n;
}

int glove_status() {
  InterruptGuard guard;
  if (report_count == 0) return 0;
  return polls_since_report == 0 ? 1 : 2;
}

int glove_current_gesture() {
  InterruptGuard guard;
  // The count is 0 on the report that changes the gesture, so it takes ten equal reports in a row
  // to pass 8.
  return gesture_count > 8 ? previous_gesture : GESTURE_NONE;
}
