// The built-in mouse: the accumulated position for full readings, the
// screen position for screen reads, from the mouse driver's buttons and
// motion.
#include "devices/mouse.h"

#include <cstdlib>
#include <cstring>

#include "platform/pointer_state.h"

namespace {

PointerCaps caps;
int32_t acc_x = 0, acc_y = 0, acc_z = 0;
int32_t screen_x = 0, screen_y = 0;
PointerDriver* opened_mouse = nullptr;
PointerDriver* opened_glove = nullptr;

void set_caps() {
  std::memset(&caps, 0, sizeof caps);
  caps.position_factor[0] = caps.position_factor[1] = caps.position_factor[2] = 1;
  caps.max_raw[0] = 320;
  caps.max_raw[1] = caps.max_raw[2] = 200;
  caps.min_raw[0] = -320;
  caps.min_raw[1] = caps.min_raw[2] = -200;
  caps.screen_limit_x = 640;
  caps.screen_limit_y = 480;
  caps.flags = 0x103B;
  caps.reserved1[0] = 3;
  caps.reserved2[0] = 1;
  caps.reserved2[1] = 10;
  caps.reserved2[2] = 60;
  caps.flags2 = 3;
  std::strncpy(caps.name, "Default Mouse Driver", sizeof caps.name - 1);
}

int32_t clamp(int32_t v, int32_t limit) { return v < 0 ? 0 : (v > limit ? limit : v); }

// Tells the mouse driver to count motion from the screen position, so
// that the position follows the pointer one to one.
void recount() { mouse_reset(static_cast<int16_t>(screen_x), static_cast<int16_t>(screen_y)); }

void close_mouse_at_exit() {
  pointer_close(opened_mouse);
  opened_mouse = nullptr;
}
void close_glove_at_exit() {
  pointer_close(opened_glove);
  opened_glove = nullptr;
}

}  // namespace

intptr_t mouse_entry(int16_t command, void* data, int16_t word) {
  switch (command) {
    case 0:
    case 1:
      set_caps();
      screen_x = caps.screen_limit_x / 2;
      screen_y = caps.screen_limit_y / 2;
      if (mouse_reset(static_cast<int16_t>(screen_x), static_cast<int16_t>(screen_y)) == 0) return 0;
      acc_x = acc_y = acc_z = 0;
      break;
    case 2: {
      PointerReading* r = static_cast<PointerReading*>(data);
      uint16_t buttons = mouse_buttons();
      int16_t dx, dy;
      mouse_motion(&dx, &dy);
      // The screen position follows every motion, also the motion a full
      // reading takes, so that it stays on the window's pointer.
      screen_x = clamp(screen_x + dx, caps.screen_limit_x);
      screen_y = clamp(screen_y + dy, caps.screen_limit_y);
      if (word == TVD_READ_FULL) {
        acc_x += dx;
        if (buttons & 2) {
          acc_z -= dy;
          buttons = static_cast<uint16_t>(buttons & ~2);
        } else {
          acc_y -= dy;
        }
        r->x = acc_x;
        r->y = acc_y;
        r->z = acc_z;
        r->buttons = buttons;
      } else if (word == TVD_READ_SCREEN) {
        r->x = screen_x;
        r->y = screen_y;
        r->buttons = buttons;
      }
      break;
    }
    case 3:
      if (word & TVD_RESET_APPLY) {
        if (word & TVD_RESET_CENTRE) {
          screen_x = caps.screen_limit_x / 2;
          screen_y = caps.screen_limit_y / 2;
          recount();
        }
        if (word & TVD_RESET_ZERO) acc_x = acc_y = acc_z = 0;
      }
      break;
    default:
      break;
  }
  return reinterpret_cast<intptr_t>(&caps);
}

// The steps shared by the mouse and glove start-up.
static PointerDriver* open_device(int16_t init_word, const char* name, const int32_t* factors,
                                  int16_t screen_right, int16_t screen_bottom) {
  PointerDriver* d = pointer_init(init_word, name);
  if (d == nullptr) return nullptr;
  PointerReading r;
  reset_reading(&r);
  if (factors == nullptr) {
    pointer_fit_ranges(d, 1000, 1000, 1000);
  } else {
    pointer_set_scales(d, factors[0], factors[1], factors[2], factors[3], factors[4], factors[5]);
  }
  pointer_set_2d_limits(d, screen_right, screen_bottom);
  pointer_read(d, &r);
  pointer_read(d, &r);
  pointer_read_2d(d, nullptr, nullptr, nullptr);
  return d;
}

// Keeps the device in its slot, closing the one it replaces; the first one
// registers the close at exit.
static PointerDriver* remember(PointerDriver** slot, PointerDriver* d, void (*close_at_exit)()) {
  if (d == nullptr) return nullptr;
  if (*slot == nullptr) std::atexit(close_at_exit);
  else pointer_close(*slot);
  *slot = d;
  return d;
}

PointerDriver* mouse_setup(const char* name, int16_t screen_right, int16_t screen_bottom) {
  return remember(&opened_mouse, open_device(2, name, nullptr, screen_right, screen_bottom), close_mouse_at_exit);
}

PointerDriver* glove_setup(const char* name, const int32_t factors[6], int16_t screen_right,
                           int16_t screen_bottom) {
  return remember(&opened_glove, open_device(48, name, factors, screen_right, screen_bottom), close_glove_at_exit);
}

bool builtin_mouse_screen_position(const PointerDriver* device, int16_t* x, int16_t* y) {
  if (device == nullptr || device->entry != mouse_entry) return false;
  *x = static_cast<int16_t>(screen_x);
  *y = static_cast<int16_t>(screen_y);
  return true;
}

PointerDriver* mouse_device() { return opened_mouse; }
