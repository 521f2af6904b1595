// shutter.tvd: a switcher driver for shutter glasses wired to two data
// lines of a printer port (D4 and D5, pins 6 and 7) or to any other port
// the program's port layer answers. The port is TALUMEN_SHUTTER_PORT
// (hexadecimal, default 0x378); the left eye opens with both lines up
// (0x30), the right eye with D5 alone (0x20), and both lines go down at
// exit. The other bits of the port are kept as they were.
#include <cstdlib>

#include "driver_abi.h"

namespace {

constexpr uint8_t MASK = 0x30;
constexpr uint8_t LEFT = 0x30;
constexpr uint8_t RIGHT = 0x20;

const TvdHost* host = nullptr;
uint16_t port = 0x378;

void put(uint8_t value) {
  uint8_t old = host->port_in(port);
  host->port_out(port, static_cast<uint8_t>((old & ~MASK) | (value & MASK)));
}

int16_t call(int16_t command, int16_t argument) {
  switch (command) {
    case TVD_SWITCHER_OPEN: {
      const char* text = std::getenv("TALUMEN_SHUTTER_PORT");
      if (text != nullptr) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 16);
        if (end != text && *end == '\0' && v > 0 && v <= 0xFFFF) port = static_cast<uint16_t>(v);
      }
      put(0);
      return 1;
    }
    case TVD_SWITCHER_CLOSE:
      put(0);
      return 1;
    case TVD_SWITCHER_PAGE:
      // The page is shown at once: the glasses follow at the frame's end.
      return 1;
    case TVD_SWITCHER_EYE:
      put(argument ? LEFT : RIGHT);
      return 1;
    default:
      return 0;
  }
}

const TvdSwitcherDriver TABLE = {
    {TVD_MAGIC, TVD_KIND_SWITCHER, TVD_ABI_VERSION, sizeof(TvdSwitcherDriver)},
    "Shutter glasses on printer-port lines D4 and D5",
    call,
};

}  // namespace

TVD_DRIVER_MARKER(TVD_KIND_SWITCHER);

extern "C" __attribute__((visibility("default"))) const void* talumen_switcher_driver(const TvdHost* h) {
  if (h == nullptr || h->header.size < sizeof(TvdHost)) return nullptr;
  host = h;
  return &TABLE;
}
