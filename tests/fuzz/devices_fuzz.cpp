// Fuzz target: the device statements (glovedev, ptrdev, headdev,
// pgloveport, pglovetime, segaport) with the software glove's hand file on
// the printer port, in one process on the headless driver. The input is
// the statements, a line "%%", the hand file, and optionally a line "%%"
// and the pose stream of the 6D pointer driver (posefile.tvd). Start-up
// opens the head tracker and the glove or pointer with its cursor (a small
// hand figure or the cube) as /G and /H would, and main-loop passes then
// read them and run the hand's state machine over a cube and a figure;
// message boxes are answered by a tail of Enter keys, and a wait the keys
// could never end ends the input. Lines of the statements part that are
// not device statements are dropped.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_explorer.h"
#include "shell/body.h"
#include "shell/hand_cursor.h"
#include "shell/manipulation.h"
#include "platform/ports.h"
#include "platform/shipped_files.h"

namespace {

constexpr size_t TAIL_KEYS = 300;
constexpr size_t PASS_KEYS = 40;

// A hand of three segments: a palm and two finger joints at the entries
// the hand's motions use.
const char* const HAND_FIG =
    "{ name = palm; plgfile = cube.plg; segnum = 0;\n"
    "  { name = f1; pos = 0,0,20; segnum = 3; plgfile = cube.plg scale 0.5,0.5,1;\n"
    "    { name = f2; pos = 0,0,20; segnum = 4; plgfile = cube.plg scale 0.4,0.4,1; } } }\n";

const char* const DEVICE_WORDS[] = {"glovedev", "ptrdev", "headdev", "pgloveport", "pglovetime", "segaport",
                                    "glovecursor", "ptrcursor"};

// The device statements of the text; every other line is dropped.
std::string device_statements(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    for (const char* word : DEVICE_WORDS) {
      if (line.compare(0, std::strlen(word), word) == 0) {
        out += line + "\n";
        break;
      }
    }
    start = end + 1;
  }
  return out;
}

// Writes a file of the scratch directory with the fuzzer's own fopen.
void write_scratch(const char* name, const std::string& text) {
  if (fchdir(fuzz_scratch::scratch_fd) != 0) std::abort();
  FILE* f = __real_fopen(name, "wb");
  if (f == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (fchdir(fuzz_scratch::home_fd) != 0) std::abort();
}

// Start-up's device steps, as /G and /H ask for them.
void open_devices() {
  device_settings.glove_enabled = 1;
  device_settings.head_enabled = 1;
  if (device_settings.cursor_file_name[0] == '\0') copy_field(device_settings.cursor_file_name, NAME_FIELD_SIZE, "hand.fig");
  start_head_device();
  start_glove_device();
}

void drop_object(Object* o) {
  remove_from_objlist(o);
  free_object(o);
}

// The cursors go with their Objects, so that the next world starts
// without them; the devices stay open until the next input replaces them.
void close_cursors() {
  end_manipulation();
  manipulated_object = nullptr;
  manipulation_state = MANIP_IDLE;
  if (glove_segments[GLOVE_WRIST] != nullptr) delete_segment(glove_segments[GLOVE_WRIST], drop_object);
  if (pointer_segment != nullptr) delete_segment(pointer_segment, drop_object);
  for (Segment*& s : glove_segments) s = nullptr;
  pointer_segment = nullptr;
  glove_device = nullptr;
  current_pointer = mouse_pointer;
}

}  // namespace

FUZZ_EXPLORER_CATCH_NORMAL_EXIT()

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/talumen-devices-fuzz-XXXXXX";
  fuzz_explorer::initialize(pattern);
  write_scratch("hand.fig", HAND_FIG);
  setenv("TALUMEN_LPT1", "glove:hand.txt", 1);
  setenv("TALUMEN_POSE_FILE", "poses.txt", 1);
  make_body();
  // The fuzzer counts coverage in the pose driver's own counters, which
  // go with the file when a run closes its last use of the driver (a
  // device statement that replaces the head tracker, say): the target
  // holds the file for the whole process, so they stay where they are.
  static void* const pose_driver =
      dlopen((program_directory() + "posefile.tvd").c_str(), RTLD_NOW | RTLD_NODELETE);
  if (pose_driver == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string statements = input, hand, poses;
  size_t mark = input.find("\n%%\n");
  if (mark != std::string::npos) {
    statements = input.substr(0, mark + 1);
    hand = input.substr(mark + 4);
    size_t second = hand.find("\n%%\n");
    if (second != std::string::npos) {
      poses = hand.substr(second + 4);
      hand.erase(second + 1);
    }
  }
  write_scratch("hand.txt", hand);
  write_scratch("poses.txt", poses);
  ports_reset();
  reset_device_settings();
  copy_field(device_settings.cursor_file_name, NAME_FIELD_SIZE, "hand.fig");
  std::string world = "object cube 3,3,3 0,0,0 0,0,1000\nfigure arm 4,4,4 0,0,0 100,0,1000\n" +
                      device_statements(statements);
  // A pass for each of the keys, then the tail that answers every box.
  std::vector<KeyScriptEvent> events;
  KeyScriptEvent key{};
  key.kind = SCRIPT_KEY;
  key.code = '`';  // no command: a pass that only reads the devices
  events.insert(events.end(), PASS_KEYS, key);
  key.code = KEY_ENTER;
  events.insert(events.end(), TAIL_KEYS, key);
  fuzz_explorer::run(world, events, TAIL_KEYS, open_devices);
  close_cursors();
  ports_reset();
  return 0;
}
