// The pointer device layer: every pointing device (mouse, glove, 6D
// pointer, head tracker) behind one PointerDriver record that scales the
// device's raw readings and reports what changed since the last one.
#pragma once

#include <cstdint>

#include "driver_abi.h"
#include "platform/driver_files.h"

// The records exchanged with drivers have fixed layouts (driver_abi.h).
typedef TvdPointerReading PointerReading;
typedef TvdPointerCaps PointerCaps;
// A device's command function: command, data (a reading for reads), word
// (the init word, the read mode or the reset flags).
typedef intptr_t (*PointerEntry)(int16_t command, void* data, int16_t word);

constexpr uint16_t PTR_POSITION = TVD_CHANGED_POSITION;
constexpr uint16_t PTR_ROTATION = TVD_CHANGED_ROTATION;
constexpr uint16_t PTR_BUTTONS = TVD_CHANGED_BUTTONS;
constexpr uint16_t PTR_GESTURE = TVD_CHANGED_GESTURE;
constexpr uint16_t PTR_KEYS = TVD_CHANGED_KEYS;
constexpr uint16_t PTR_FLEX = TVD_CHANGED_FLEX;

struct PointerDriver {
  PointerEntry entry;
  PointerCaps* caps;
  int32_t position_factor[3];  // 16.16, default 1.0
  int32_t position_offset[3];
  int32_t rotation_factor[3];
  int32_t rotation_offset[3];
  int16_t screen_x, screen_y;  // last screen position
  PointerReading last;         // the last reading that changed something
  DriverFile file;             // the driver file, for loaded devices
};

// A built-in device function, found by name before driver files are
// looked for. "mouse" is always built in; "pglove" is the glove protocol's
// once that registers itself, and absent until then.
void register_builtin_pointer(const char* name, PointerEntry entry);

// Opens the named device with the init word: a built-in name ("mouse",
// "pglove", ignoring case) or a pointer driver file. Null for a null name,
// an absent device, an unreadable driver file or missing memory.
PointerDriver* pointer_init(int16_t init_word, const char* name);
// A full reading, scaled; returns the change flags.
uint16_t pointer_read(PointerDriver* d, PointerReading* r);
// A screen-position reading; returns flags 0x01 (moved) and 0x04 (buttons
// changed), 0 for a device without a screen position. Outputs may be null.
uint16_t pointer_read_2d(PointerDriver* d, int16_t* x, int16_t* y, uint16_t* buttons);
// The stored screen position and buttons, and the last change flags.
uint16_t pointer_last_2d(PointerDriver* d, int16_t* x, int16_t* y, uint16_t* buttons);
// Sets the screen-position limits, centres the position and reads it.
void pointer_set_2d_limits(PointerDriver* d, int16_t x_limit, int16_t y_limit);
// Factors = the given 16.16 factors times the device's defaults; offsets 0.
void pointer_set_scales(PointerDriver* d, int32_t fx, int32_t fy, int32_t fz, int32_t frx, int32_t fry,
                        int32_t frz);
// Maps each axis's raw range onto -h..h.
void pointer_fit_ranges(PointerDriver* d, int32_t hx, int32_t hy, int32_t hz);
// Closes the device (command 5) and releases the record.
void pointer_close(PointerDriver* d);
// All fields zero, the pose the identity.
void reset_reading(PointerReading* r);
// Copies the stored last reading; returns its change flags.
uint16_t pointer_last_reading(PointerDriver* d, PointerReading* r);
