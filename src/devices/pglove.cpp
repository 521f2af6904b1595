// The built-in "pglove" device: glove packets turned into pointer readings.
#include "devices/pglove.h"

#include <cstdlib>
#include <cstring>

#include "devices/glove.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"

namespace {

// Adapts the glove's packets to the pointer layer's command interface. An init command runs
// glove_start, which sets up the glove, installs glove_poll on the timer and waits for a first
// report or a key press. Read commands then fetch the newest packet into latest and turn it into
// either a full reading or a screen position. The hooks have to be set before init, since
// glove_start is where they are used.
PointerCaps caps;
GloveStartHooks start_hooks = {nullptr, nullptr, nullptr, nullptr};
GlovePacket latest = {};
bool restore_registered = false;

const int16_t T1[4] = {0, 40, 90, 127};
const int16_t T2[4] = {0, 25, 72, 127};
const int16_t T3[4] = {0, 35, 80, 127};

void set_caps() {
  std::memset(&caps, 0, sizeof caps);
  caps.position_factor[0] = 5 << 16;
  caps.position_factor[1] = 5 << 16;
  // Multiplied instead of shifted, because shifting a negative number left is undefined before
  // C++20.
  caps.position_factor[2] = -15 * 65536;
  for (int i = 0; i < 3; i++) {
    caps.max_raw[i] = 120;
    caps.min_raw[i] = -120;
  }
  caps.rotation_factor[1] = -30 * 65536;
  caps.rotation_range_b[0] = 120;
  caps.rotation_range_b[1] = 11;
  caps.rotation_range_b[2] = 120;
  caps.screen_limit_x = 320;
  caps.screen_limit_y = 200;
  caps.flags = 0x1EB8;
  caps.reserved1[0] = 3;
  caps.reserved1[1] = 255;
  caps.flex_count = 11;
  caps.reserved2[0] = 2;
  caps.reserved2[1] = 50;
  caps.reserved2[2] = 20;
  caps.flags2 = 21;
  // The copy stops one short of the array, so the zero left by the memset ends the name.
  std::strncpy(caps.name, "Default Powerglove Driver", sizeof caps.name - 1);
}

int32_t round_scaled(int32_t numerator) {
  // round-half-up of numerator / 256
  return static_cast<int32_t>((static_cast<int64_t>(numerator) + 128) >> 8);
}

int32_t clamp(int32_t v, int32_t limit) { return v < 0 ? 0 : v > limit ? limit : v; }

}  // namespace

void set_glove_start_hooks(const GloveStartHooks& hooks) { start_hooks = hooks; }

const PointerCaps* pglove_caps() {
  // Nonzero flags mark the structure as filled, so set_caps must keep setting them.
  if (caps.flags == 0) set_caps();
  return &caps;
}

int glove_start() {
  // Comes before the timer setup, so that no poll from it drives the lines during calibration or
  // the mode command.
  glove_init(1);
  timer_setup(start_hooks.frame_callback, glove_poll, 6500);
  if (start_hooks.frame_callback != nullptr && start_hooks.restore_at_exit != nullptr && !restore_registered) {
    restore_registered = true;
    std::atexit(start_hooks.restore_at_exit);
  }
  if (start_hooks.show_waiting) start_hooks.show_waiting();
  pause_ms(1000);
  while (glove_status() == 0) {
    if (bios_key_waiting()) {
      bios_read_key();
      return -3;
    }
    wait_retrace();
  }
  if (start_hooks.draw_frame) start_hooks.draw_frame();
  // Takes the first report, which also zeroes the count: the next full read waits for a newer one.
  glove_get_packet(&latest);
  return 0;
}

void pglove_fill_reading(const uint8_t* p, int gesture, PointerReading* r) {
  r->x = static_cast<int8_t>(p[0]);
  r->y = static_cast<int8_t>(p[1]);
  r->z = static_cast<int8_t>(p[2]);
  r->rx = 0;
  r->ry = static_cast<int8_t>(p[3]) * 65536;
  r->rz = 0;
  r->buttons = 0;
  // Sign-extends the keys byte: 0x82 becomes 0xFF82, while 0x05 stays 0x0005.
  r->keys = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(p[5])));
  int t = p[4] >> 6, i = (p[4] >> 4) & 3, m = (p[4] >> 2) & 3, g = p[4] & 3;
  // Each two-bit finger field picks a bend value. Byte 0x60 has thumb 1 and index 2, giving 25,
  // 35, 90, 90 and then zeros; the lowest field fills the last four entries.
  const int16_t flex[10] = {T2[t], T3[t], T1[i], T1[i], T1[m], T1[m], T1[g], T1[g], T1[g], T1[g]};
  for (int k = 0; k < 10; k++) r->flex[k] = flex[k];
  r->gesture = static_cast<int16_t>(gesture);
}

intptr_t pglove_entry(int16_t command, void* data, int16_t word) {
  pglove_caps();
  if (command == TVD_POINTER_INIT) {
    glove_start();
    return reinterpret_cast<intptr_t>(&caps);
  }
  if (command == TVD_POINTER_READ && data != nullptr) {
    PointerReading* r = static_cast<PointerReading*>(data);
    if (word == TVD_READ_FULL) {
      // Without a new report the caller's reading is left untouched and 0 is returned, whereas a
      // screen read reuses the latest packet.
      if (glove_status() == 0) return 0;
      glove_get_packet(&latest);
      pglove_fill_reading(latest.bytes, glove_current_gesture(), r);
    } else if (word == TVD_READ_SCREEN) {
      if (glove_status() != 0) glove_get_packet(&latest);
      int gesture = glove_current_gesture();
      // An x of 0 gives 127 * 320 / 256, rounded to 159; -128 would give -1 and is clamped to 0.
      // The y axis is flipped, so larger glove values lie nearer row 0.
      r->x = clamp(round_scaled((static_cast<int8_t>(latest.bytes[0]) + 127) * caps.screen_limit_x), caps.screen_limit_x);
      r->y = clamp(round_scaled((127 - static_cast<int8_t>(latest.bytes[1])) * caps.screen_limit_y), caps.screen_limit_y);
      r->gesture = static_cast<int16_t>(gesture);
      r->buttons = gesture == GESTURE_FIST ? 1 : 0;
    }
  }
  return reinterpret_cast<intptr_t>(&caps);
}

void register_pglove() { register_builtin_pointer("pglove", pglove_entry); }
