// Fuzz target: the O (options), X (extras) and Z (object) menus and their
// saves, driven by the mouse, the joystick and keys, in one process on the
// headless driver. The world holds a cube, a figure of two parts and a
// named object; the input's bytes choose a key script from tokens that open
// the menus and answer them: menu letters, y, digits, Enter and Esc,
// mouse moves and clicks and joystick positions at points the next bytes
// give (also at the ends of their ranges). Names typed into the save
// prompts are made of those letters and digits, so every save is a plain
// name in the scratch directory, which is emptied of them after each input.
//
// A wait for the mouse that the script could never end ends the program
// (as a used-up script does, with status 0); here it ends the input: the
// program's exit is caught (linked with -Wl,--wrap=exit) and the passes
// end. Every key is preceded by the joystick tokens the bytes chose and by
// three clicks of the first mouse button, one of them on the palette
// chart, so that most waits end with the clicks that were meant for them.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_explorer.h"
#include "shell/joystick_navigation.h"
#include "shell/manipulation.h"

namespace {

constexpr size_t KEYS_MAX = 120;
constexpr size_t TAIL_KEYS = 1000;

const char* const WORLD =
    "start 0,0,-300 0,0,0 1\n"
    "object a=cube 2,2,2 0,0,0 0,0,0\n"
    "object cube 1,1,1 0,0,0 60,0,0\n"
    "figure arm 1,1,1 0,0,0 -60,0,0\n";

// The keys the bytes choose from: the three menus, their entries, the
// answers to their questions.
const char KEYS[] = "OXZOXZOXZ" "MRTAPISDUHJFNCG" "YyN0123456789+-^" "\r\x1b ";

// Reads the next byte of the input, 0 past its end.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool more() const { return at < size; }
};

KeyScriptEvent pointer(KeyScriptKind kind, int x, int y, int buttons) {
  KeyScriptEvent e{};
  e.kind = kind;
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  e.buttons = static_cast<uint16_t>(buttons);
  return e;
}

KeyScriptEvent key(uint16_t code) {
  KeyScriptEvent e{};
  e.kind = SCRIPT_KEY;
  e.code = code;
  return e;
}

// A screen point from two bytes: mostly on the screen, sometimes at the
// ends of the 16-bit range.
void screen_point(Bytes* b, int* x, int* y) {
  uint8_t u = b->next(), v = b->next();
  *x = u == 255 ? 32767 : (u == 254 ? -32768 : u * 320 / 254);
  *y = v == 255 ? 32767 : (v == 254 ? -32768 : v * 200 / 254);
}

// Before every key, and in the tail: two clicks of the mouse at the point
// and one on the palette chart (its 160 x 128 corner), where choosing a
// colour waits for one.
void clicks(std::vector<KeyScriptEvent>* out, int x, int y) {
  const int points[3][2] = {{x, y}, {x, y}, {(x & 0x7FFF) % 160, (y & 0x7FFF) % 128}};
  for (const auto& p : points) {
    out->push_back(pointer(SCRIPT_MOUSE, p[0], p[1], 1));
    out->push_back(pointer(SCRIPT_MOUSE, p[0], p[1], 0));
  }
}

std::vector<KeyScriptEvent> script_of(Bytes b) {
  std::vector<KeyScriptEvent> out, joystick;
  out.push_back(pointer(SCRIPT_MOUSE, 160, 100, 0));
  size_t keys = 0;
  int x = 160, y = 100;
  while (b.more() && keys < KEYS_MAX) {
    uint8_t c = b.next();
    if (c < 32) {
      // The mouse moves with buttons (both, for the Z axis).
      screen_point(&b, &x, &y);
      out.push_back(pointer(SCRIPT_MOUSE, x, y, c & 3));
    } else if (c < 48) {
      // The joystick, as far as it goes and beyond; held back to just
      // before the next key, where no mouse wait can be held up by it.
      int jx = static_cast<int8_t>(b.next()), jy = static_cast<int8_t>(b.next());
      joystick.push_back(pointer(SCRIPT_JOY, jx, jy, c & 3));
    } else if (c < 56) {
      screen_point(&b, &x, &y);
    } else {
      out.insert(out.end(), joystick.begin(), joystick.end());
      joystick.clear();
      clicks(&out, x, y);
      out.push_back(key(static_cast<uint8_t>(KEYS[c % (sizeof KEYS - 1)])));
      keys++;
    }
  }
  for (size_t i = 0; i < TAIL_KEYS; i++) {
    clicks(&out, 0, 0);
    out.push_back(key(KEY_ENTER));
  }
  return out;
}

// The devices the script drives: the mouse opened once, the joystick
// found again for every input.
void open_devices() {
  if (mouse_pointer == nullptr) start_mouse();
  probe_joysticks();
}

// Removes what the saves of an input wrote into the scratch directory.
void remove_saved_files() {
  int fd = dup(fuzz_scratch::scratch_fd);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    if (fd >= 0) close(fd);
    return;
  }
  rewinddir(d);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == "cube.plg" || name == "arm.fig") continue;
    unlinkat(fuzz_scratch::scratch_fd, name.c_str(), 0);
  }
  closedir(d);
}

}  // namespace

FUZZ_EXPLORER_CATCH_NORMAL_EXIT()

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/talumen-menus-fuzz-XXXXXX";
  fuzz_explorer::initialize(pattern);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<KeyScriptEvent> events = script_of(Bytes{data, size});
  fuzz_explorer::run(WORLD, events, TAIL_KEYS * 7, open_devices);
  remove_saved_files();
  return 0;
}
