// The configuration and world file reader: the statement language, the name
// tables, surface maps, key and control bindings, palette and frame picture.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shell/startup.h"
#include "shell/tasks.h"

// Longest statement line: a longer line continues as the next line.
constexpr int WORLD_LINE_MAX = 255;
// Deepest nesting of include statements. A deeper include (a file that
// includes itself, directly or through others) is refused with a message
// instead of exhausting the stack, and the files of that chain stop being
// read; the outermost file goes on after its include.
constexpr int INCLUDE_DEPTH_MAX = 16;

// One entry of a name table: an owned copy of the name and its value (an
// Object, an Area, a first SurfaceMapEntry, or a number for surface_defs).
struct NameEntry {
  char* name;
  void* value;
  NameEntry* next;
};

// A name table is a link to its first entry; new entries go to the front.
// Lookups go through a hash index of the table kept beside it.
using NameTable = NameEntry*;

extern NameTable object_names;   // Object* by the name of an object statement
extern NameTable area_names;     // Area* (possibly null) by area name
extern NameTable surface_maps;   // first SurfaceMapEntry* of a map
extern NameTable surface_defs;   // colour word, stored as a number

// Adds name with value at the front of *table; returns the new entry, or
// null without memory.
NameEntry* add_name(NameTable* table, const char* name, void* value);
// The value of the first entry whose name equals `name` ignoring letter
// case, or null.
void* find_by_name(const NameTable& table, const char* name);
// The first entry whose name equals `name` ignoring letter case, or null
// (tells a stored value of 0 from a missing name).
NameEntry* find_name_entry(const NameTable& table, const char* name);
// The name of the first entry holding value, or null.
const char* find_by_value(const NameTable& table, const void* value);

// Frees every entry of the table with its name and empties it; with
// surface_maps the maps of the entries go too.
void free_name_table(NameTable* table);

// Numbers kept in a table's value slot.
inline void* name_value_from_number(uint32_t n) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(n));
}
inline uint32_t name_value_number(const void* value) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}

// One entry of a surface map: a PLG colour word and the name of the surface
// definition that replaces it. Entries keep the order of the statements.
struct SurfaceMapEntry {
  uint16_t key;
  char* surface_name;
  SurfaceMapEntry* next;
};

struct KeyBinding {
  uint16_t key;
  TaskFunction function;  // called with 2 (key) or 3 (button) and &value
  uint16_t value;
  KeyBinding* next;
};

struct ControlBinding {
  int16_t left, top, width, height;  // screen pixels
  uint16_t buttons;                  // button mask
  TaskFunction function;  // called with 2 (key) or 3 (button) and &value
  uint16_t value;
  ControlBinding* next;
};

extern KeyBinding* key_bindings;

// Set while the configuration file is read: only it may name a driver file
// with a directory part (videodev, mousedev, headdev, glovedev, ptrdev,
// switchdev); a world file that does is refused with a message, so that a
// folder of world files cannot bring code with it.
extern int reading_configuration;
extern ControlBinding* control_bindings;

// Frees both binding lists and empties them.
void free_bindings();

// Palette of the palette statement: 256 RGB byte triples and the number read
// (0: no palette).
extern uint8_t palette_table[768];
extern int palette_count;

// Port settings of the stereo glasses (segaport statement), read by the
// built-in glasses switcher.
struct SegaPortSettings {
  uint16_t port;           // 0x3FC
  uint16_t mask;           // 0x30
  uint16_t left_value;     // 0x30
  uint16_t right_value;    // 0x20
  uint16_t restore_value;  // 0
};
extern SegaPortSettings sega_port_settings;

// Printer-port settings of the Power Glove (pgloveport statement).
struct GlovePortSettings {
  uint16_t input_port;   // 0x379
  uint16_t output_port;  // 0x378
  uint16_t output_mask;  // 3
  uint16_t pattern_a;    // 0: clock low, latch low
  uint16_t pattern_b;    // 2: clock low, latch high
  uint16_t pattern_h;    // 1: clock high, latch low
  uint16_t pattern_l;    // 3: clock high, latch high
  uint16_t input_mask;   // 0x10
};
extern GlovePortSettings glove_port_settings;
// The glove's delays D1 (after every output) and D2 (between bytes), in port
// reads (pglovetime statement): 12 and 140.
extern int16_t glove_delays[2];

// File of the frame statement (99 characters at most), under the name it
// was found by.
extern char frame_file_name[PATH_FIELD_SIZE];

// The View window edges a window statement gave: bit 0 left, 1 top,
// 2 right, 3 bottom. Start-up sets the other edges from the screen.
extern int window_edges_given;

// Eye values of the stereoleft and stereoright statements, from which start-up
// computes each eye's view. A negative window left edge means the eye uses
// the View's window.
struct StereoEyeSettings {
  int16_t shift;       // pixels
  int16_t mirror;      // nonzero: mirrored left-right
  float angle;         // convergence angle, degrees
  int32_t window[4];   // left, top, right, bottom
};
extern StereoEyeSettings stereo_eye_settings[2];  // LEFT_EYE, RIGHT_EYE

// Opens the files that statements name for reading (palette, object,
// figure, include, kexscript); by default the DOS-name resolving opener of
// the platform layer. A harness may put one that serves fixed files only.
extern FILE* (*world_file_opener)(const char* name, const char* mode);

// Reads and executes every statement of the open text file until its end.
// `name` is the file's name, for warnings and for finding the files its
// statements name beside it; null when it has none.
void read_world_file(FILE* file, const char* name = nullptr);

// Writes a warning on the error stream: "FILE:LINE: warning: " with the
// file and line of the statement being executed, then the formatted text.
void world_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens a file that the statement being executed names: under `name` (as
// given, or with the load path in front, as the statement looks it up),
// then as `raw` in the directory of the file being read. A file found by
// neither gives a warning naming `raw`, and null. The name it opened under
// goes into `opened` (capacity bytes) when that is given.
FILE* open_named_file(const char* name, const char* raw, const char* mode, char* opened = nullptr,
                      size_t capacity = 0);
// The same search without opening: the path found, into found.
bool find_named_file(const char* name, const char* raw, char* found, size_t capacity);
// Executes one statement line (at most WORLD_LINE_MAX characters; it is
// changed in place by comment stripping) with the reader state of the file
// being read.
void execute_world_statement(char* line);

// Offers a key to the key bindings: 1 if a binding took it, else 0.
int dispatch_key_binding(uint16_t key);
// Offers a click at (x, y) with the button bits to the control bindings:
// 1 if a binding took it, else 0.
int dispatch_control_binding(int16_t x, int16_t y, uint16_t buttons);
