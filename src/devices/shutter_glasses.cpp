// The shutter glasses: the built-in glasses' port byte and the switcher
// driver file's calls.
#include "devices/shutter_glasses.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "devices/glove.h"
#include "platform/clock.h"
#include "platform/driver_files.h"
#include "platform/ports.h"

// Switches the shutter glasses between the eyes, through a port byte or a loaded switcher driver.
// A null switcher pointer selects the port path. For a page flip, glasses_select_other_eye changes
// eye_value, glasses_page_now asks whether to show the page, and glasses_follow_eye then sends the
// eye chosen earlier.
SegaSettings sega_settings = {0x3FC, 0x30, 0x30, 0x20, 0};
uint8_t sega_output = 0;
uint8_t eye_value = 0;

namespace {

DriverFile switcher_file = {nullptr, nullptr};
const TvdSwitcherDriver* switcher = nullptr;
bool restore_registered = false;

void sega_restore_at_exit() { sega_restore(); }
void switcher_close_at_exit() { switcher_close(); }

}  // namespace

void set_sega_port(uint16_t port) { sega_settings.port = port; }

void sega_write(uint8_t value) {
  // The merge and the port write must not be split by an interrupt, or another writer's bits could
  // be lost.
  InterruptGuard guard;
  uint8_t mask = sega_settings.mask;
  if (sega_settings.port == glove_ports.output_port) {
    // With mask 0x30, value 0x20 and a glove byte of 0x13, this gives 0x20 | 0x03 = 0x23.
    uint8_t v = static_cast<uint8_t>((value & mask) | (glove_last_output & ~mask));
    glove_last_output = v;
    sega_output = v;
  } else {
    sega_output = static_cast<uint8_t>((value & mask) | (sega_output & ~mask));
  }
  port_out(sega_settings.port, sega_output);
}

void sega_restore() { sega_write(sega_settings.restore_value); }

void switcher_close() {
  if (switcher == nullptr) return;
  const TvdSwitcherDriver* s = switcher;
  // Cleared before the call, so a second close does nothing.
  switcher = nullptr;
  s->call(TVD_SWITCHER_CLOSE, 0);
}

int switcher_loaded() { return switcher != nullptr; }

int load_switcher(const char* name) {
  // The ports close after the glasses are put back.
  ports_start();
  if (strcasecmp(name, "sega") == 0) {
    if (!restore_registered) {
      restore_registered = true;
      std::atexit(sega_restore_at_exit);
    }
    return 1;
  }
  DriverFile file;
  if (!load_driver_file(name, TVD_KIND_SWITCHER, &file) || file.table->size < sizeof(TvdSwitcherDriver)) {
    if (file.table != nullptr) unload_driver_file(&file);
    std::fprintf(stderr, "Cannot read switcher driver %s\n", name);
    return 0;
  }
  switcher_file = file;
  switcher = reinterpret_cast<const TvdSwitcherDriver*>(file.table);
  switcher->call(TVD_SWITCHER_OPEN, 0);
  std::atexit(switcher_close_at_exit);
  return 1;
}

bool glasses_select_other_eye() {
  // From the initial 0 the left eye comes first: 0 becomes 0x30 (false), then 0x20 (true), then
  // 0x30 again.
  bool to_right = eye_value == sega_settings.left_value;
  eye_value = to_right ? sega_settings.right_value : sega_settings.left_value;
  return to_right;
}

bool glasses_page_now(bool right_eye) {
  // The driver is told 1 for left and 0 for right, as in glasses_follow_eye.
  return switcher == nullptr || switcher->call(TVD_SWITCHER_PAGE, right_eye ? 0 : 1) != 0;
}

void glasses_follow_eye() {
  if (switcher != nullptr) switcher->call(TVD_SWITCHER_EYE, eye_value == sega_settings.left_value ? 1 : 0);
  else sega_write(eye_value);
}
