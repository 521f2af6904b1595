// The pointer device layer: opening devices by name, scaling readings and
// working out their change flags.
#include "devices/pointer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "devices/mouse.h"
#include "platform/log.h"

// Opens pointing devices by name and turns their raw readings into scaled ones with change flags.
// pointer_init picks a command function from the built-in table or a driver file, and the reads,
// the resets and the close then go through it. The scaling set by pointer_set_scales or
// pointer_fit_ranges is applied by pointer_read alone; pointer_read_2d hands on the driver's
// screen values unscaled. Both compare against the record's last reading and share its buttons and
// change flags, so a change taken by one is not reported again by the other.
static_assert(sizeof(PointerReading) == 138, "a reading is exchanged with drivers");
// scale_axes reaches the axes by byte offset: position, its change, rotation and its change take
// 12 bytes each, which puts the buttons at 48.
static_assert(offsetof(PointerReading, buttons) == 48 && offsetof(PointerReading, flex) == 54 &&
                  offsetof(PointerReading, changed) == 86 && offsetof(PointerReading, pose) == 90,
              "reading layout");
static_assert(offsetof(PointerCaps, screen_limit_x) == 72 && offsetof(PointerCaps, flags) == 76 &&
                  offsetof(PointerCaps, flex_count) == 82 && offsetof(PointerCaps, flags2) == 90 &&
                  offsetof(PointerCaps, name) == 92,
              "caps layout");

namespace {

// The name pointer is kept, not copied, so the string must outlive the table.
struct Builtin {
  const char* name;
  PointerEntry entry;
};
// Slots fill from the front and a null name marks a free one. Once all four are taken, a further
// new name is not stored.
Builtin builtins[4] = {};

// ((raw + offset) * factor) / 65536 rounded half up, the sum wrapping as
// a machine word.
int32_t scaled(int32_t factor, int32_t raw, int32_t offset) {
  // Added as unsigned because signed overflow would be undefined.
  int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(raw) + static_cast<uint32_t>(offset));
  // The 64-bit product keeps large values intact. With factor 0x8000 (0.5), a sum of 3 gives
  // 131072 >> 16 = 2, and -3 gives -65536 >> 16 = -1: halves round upwards.
  return static_cast<int32_t>((static_cast<int64_t>(sum) * factor + 0x8000) >> 16);
}

// The 16.16 factor that maps the span lo..hi onto 2 * range.
int32_t fit_factor(int32_t hi, int32_t lo, int32_t range) {
  // An empty range gives factor 0, which holds the axis at 0 and avoids a division by zero.
  if (hi == lo) return 0;
  int32_t span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
  // 131072 is 2 * 65536, for both halves of the output range in 16.16. A span of 0..1000 with
  // range 500 gives 500 * 131072 / 1000 = 65536, which is 1.0.
  return static_cast<int32_t>(static_cast<int64_t>(range) * 131072 / span);
}

// a - b, held to the 32-bit range: finite readings from far apart (a yaw
// of 10 degrees, then one of -32767) must not overflow.
int32_t saturated_difference(int32_t a, int32_t b) {
  int64_t d = static_cast<int64_t>(a) - b;
  return static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : d));
}

intptr_t call(PointerDriver* d, int16_t command, void* data, int16_t word) {
  return d->entry(command, data, word);
}

// 32-bit fields of a packed reading, by byte offset.
int32_t get32(const PointerReading* r, size_t offset) {
  // Copied through memcpy because a field of the packed record need not be aligned for a direct
  // 32-bit access.
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(r) + offset, sizeof v);
  return v;
}
void put32(PointerReading* r, size_t offset, int32_t v) {
  std::memcpy(reinterpret_cast<char*>(r) + offset, &v, sizeof v);
}

// Scales the three axes starting at offset (position 0, rotation 24; the
// changes follow 12 bytes later) for the capability bits starting at
// first_cap; returns flag when any axis changed.
uint16_t scale_axes(PointerDriver* d, PointerReading* r, size_t offset, uint16_t first_cap,
                    const int32_t* factor, const int32_t* shift, uint16_t flag) {
  uint16_t flags = 0;
  for (size_t i = 0; i < 3; ++i) {
    size_t at = offset + 4 * i;
    // The capability bits of the three axes must be consecutive, as axis i is tested by shifting
    // the first bit.
    if (d->caps->flags & (first_cap << i)) {
      int32_t value = scaled(factor[i], get32(r, at), shift[i]);
      // The last reading holds scaled values, so the comparison has to come after scaling. New
      // factors can therefore raise a change flag although the device has not moved.
      int32_t change = saturated_difference(value, get32(&d->last, at));
      put32(r, at, value);
      put32(r, at + 12, change);
      if (change != 0) flags = flag;
    } else {
      // An axis the device lacks reads as 0, whatever the driver left there, and raises no flag.
      put32(r, at, 0);
    }
  }
  return flags;
}

}  // namespace

void register_builtin_pointer(const char* name, PointerEntry entry) {
  for (Builtin& b : builtins) {
    // Because slots fill in order, reaching a free one proves the name is not registered yet. A
    // known name gets its entry replaced.
    if (b.name == nullptr || strcasecmp(b.name, name) == 0) {
      b.name = name;
      b.entry = entry;
      return;
    }
  }
}

PointerDriver* pointer_init(int16_t init_word, const char* name) {
  log_printf("pointer init: %d %s\n", init_word, name ? name : "(null)");
  if (name == nullptr) return nullptr;
  PointerEntry entry = strcasecmp(name, "mouse") == 0 ? mouse_entry : nullptr;
  bool builtin_name = strcasecmp(name, "mouse") == 0 || strcasecmp(name, "pglove") == 0;
  for (const Builtin& b : builtins) {
    // A registered function takes precedence over the default, even for "mouse".
    if (b.name != nullptr && strcasecmp(b.name, name) == 0) entry = b.entry;
  }
  DriverFile file = {nullptr, nullptr};
  if (entry == nullptr) {
    // A built-in device that is not part of this program is absent; it is
    // never looked for as a file.
    if (builtin_name) return nullptr;
    if (!load_driver_file(name, TVD_KIND_POINTER, &file)) return nullptr;
    // The size is checked before the cast, since a shorter table would have no command field to
    // read.
    if (file.table->size < sizeof(TvdPointerDriver)) {
      unload_driver_file(&file);
      return nullptr;
    }
    entry = reinterpret_cast<const TvdPointerDriver*>(file.table)->command;
    if (entry == nullptr) {
      unload_driver_file(&file);
      return nullptr;
    }
  }
  // Zeroed memory also starts the stored screen position at 0, 0.
  PointerDriver* d = static_cast<PointerDriver*>(std::calloc(1, sizeof(PointerDriver)));
  if (d == nullptr) {
    if (file.handle) unload_driver_file(&file);
    return nullptr;
  }
  d->entry = entry;
  d->file = file;
  // The init command answers with the address of the device's capabilities, not a status. The
  // record keeps that pointer, so later writes to caps change the very block the driver handed
  // out.
  d->caps = reinterpret_cast<PointerCaps*>(call(d, TVD_POINTER_INIT, nullptr, init_word));
  // A null answer means the device did not start. The file and the record are released here
  // because the caller gets nothing to close.
  if (d->caps == nullptr) {
    if (file.handle) unload_driver_file(&d->file);
    std::free(d);
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    d->position_factor[i] = d->rotation_factor[i] = 0x10000;
    d->position_offset[i] = d->rotation_offset[i] = 0;
  }
  // The first full reading is compared with zeros, so a device that starts away from zero reports
  // a change at once.
  reset_reading(&d->last);
  return d;
}

uint16_t pointer_read(PointerDriver* d, PointerReading* r) {
  if (d == nullptr || r == nullptr) return 0;
  // Zero from the driver means no new reading: the caller gets the previous one with its change
  // flags cleared, and whatever the driver wrote into r is overwritten.
  if (call(d, TVD_POINTER_READ, r, TVD_READ_FULL) == 0) {
    *r = d->last;
    r->changed = 0;
    r->pose_valid = 0;
    d->last.changed = 0;
    return 0;
  }
  const uint16_t caps = d->caps->flags;
  uint16_t flags = scale_axes(d, r, offsetof(PointerReading, x), TVD_CAP_X, d->position_factor,
                              d->position_offset, PTR_POSITION);
  flags |= scale_axes(d, r, offsetof(PointerReading, rx), TVD_CAP_RX, d->rotation_factor, d->rotation_offset,
                      PTR_ROTATION);
  // The button capability bits serve directly as the mask, so a button the device does not declare
  // reads as released.
  r->buttons = static_cast<uint16_t>(r->buttons & (caps & TVD_CAP_BUTTONS));
  if ((caps & TVD_CAP_BUTTONS) != 0 && r->buttons != d->last.buttons) flags |= PTR_BUTTONS;
  if ((caps & TVD_CAP_GESTURE) && r->gesture != d->last.gesture) flags |= PTR_GESTURE;
  if ((caps & TVD_CAP_KEYS) && r->keys != d->last.keys) flags |= PTR_KEYS;
  if (caps & TVD_CAP_FLEX) {
    int n = d->caps->flex_count;
    // Keeps the loop to 16 entries, whatever count the driver declares.
    if (n > 16) n = 16;
    for (int i = 0; i < n; ++i) {
      if (r->flex[i] != d->last.flex[i]) flags |= PTR_FLEX;
    }
  }
  // The baseline moves only when a compared field differs. A reading that differs in the pose
  // alone is returned to the caller but not stored.
  if (flags != 0) {
    d->last = *r;
    r->pose_valid = 0;
  }
  r->changed = flags;
  // Stored even when 0, so that pointer_last_reading reports the flags of the latest read and not
  // those of the last change.
  d->last.changed = flags;
  return flags;
}

uint16_t pointer_read_2d(PointerDriver* d, int16_t* x, int16_t* y, uint16_t* buttons) {
  if (d == nullptr || (d->caps->flags & TVD_CAP_SCREEN) == 0) return 0;
  PointerReading r;
  // The driver's return value is not looked at here; a field it leaves alone reads as zero.
  reset_reading(&r);
  call(d, TVD_POINTER_READ, &r, TVD_READ_SCREEN);
  uint16_t flags = 0;
  int16_t nx = static_cast<int16_t>(r.x), ny = static_cast<int16_t>(r.y);
  if (nx != d->screen_x || ny != d->screen_y) flags |= PTR_POSITION;
  if (r.buttons != d->last.buttons) flags |= PTR_BUTTONS;
  d->screen_x = nx;
  d->screen_y = ny;
  d->last.buttons = r.buttons;
  if (x) *x = nx;
  if (y) *y = ny;
  if (buttons) *buttons = r.buttons;
  d->last.changed = flags;
  return flags;
}

uint16_t pointer_last_2d(PointerDriver* d, int16_t* x, int16_t* y, uint16_t* buttons) {
  if (d == nullptr) return 0;
  if (x) *x = d->screen_x;
  if (y) *y = d->screen_y;
  if (buttons) *buttons = d->last.buttons;
  return d->last.changed;
}

void pointer_set_2d_limits(PointerDriver* d, int16_t x_limit, int16_t y_limit) {
  if (d == nullptr) return;
  d->caps->screen_limit_x = x_limit;
  d->caps->screen_limit_y = y_limit;
  // The limits must be in caps before this call, because the reset passes no data that could carry
  // them.
  call(d, TVD_POINTER_RESET, nullptr, TVD_RESET_APPLY | TVD_RESET_CENTRE);
  // Brings the stored screen position up to date after the centring; the outputs are not wanted.
  pointer_read_2d(d, nullptr, nullptr, nullptr);
}

void pointer_set_scales(PointerDriver* d, int32_t fx, int32_t fy, int32_t fz, int32_t frx, int32_t fry,
                        int32_t frz) {
  if (d == nullptr) return;
  const int32_t given[6] = {fx, fy, fz, frx, fry, frz};
  for (int i = 0; i < 3; ++i) {
    // With raw 0, scaled becomes a plain 16.16 product: 0x8000 (0.5) times a device default of
    // 0x20000 (2.0) gives 0x10000 (1.0).
    d->position_factor[i] = scaled(given[i], 0, d->caps->position_factor[i]);
    d->rotation_factor[i] = scaled(given[3 + i], 0, d->caps->rotation_factor[i]);
    d->position_offset[i] = d->rotation_offset[i] = 0;
  }
}

void pointer_fit_ranges(PointerDriver* d, int32_t hx, int32_t hy, int32_t hz) {
  if (d == nullptr) return;
  const int32_t h[3] = {hx, hy, hz};
  for (int i = 0; i < 3; ++i) {
    // Some devices take the raw range of the third axis from the second; the target range stays
    // the third one's own.
    int axis = (i == 2 && d->caps->flags2 == TVD_CAP2_Z_USES_Y) ? 1 : i;
    int32_t hi = d->caps->max_raw[axis], lo = d->caps->min_raw[axis];
    d->position_factor[i] = fit_factor(hi, lo, h[i]);
    d->position_offset[i] = (lo - hi) / 2;
  }
}

void pointer_close(PointerDriver* d) {
  if (d == nullptr) return;
  // The close command must run before the file is unloaded, as the entry function may live in that
  // file.
  call(d, TVD_POINTER_CLOSE, nullptr, 0);
  if (d->file.handle) unload_driver_file(&d->file);
  std::free(d);
}

void reset_reading(PointerReading* r) {
  if (r == nullptr) return;
  std::memset(r, 0, sizeof *r);
  // 0x20000000 is 1.0 in 2.29 fixed point.
  r->pose.m[0][0] = r->pose.m[1][1] = r->pose.m[2][2] = 0x20000000;
}

uint16_t pointer_last_reading(PointerDriver* d, PointerReading* r) {
  if (d == nullptr) return 0;
  // Works from the record alone and does not call the driver. A null r asks for the flags only.
  if (r) *r = d->last;
  return d->last.changed;
}
