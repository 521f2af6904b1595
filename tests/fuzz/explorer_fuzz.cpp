// Fuzz target: the explorer in one process on the headless driver. The
// input is a world file, optionally followed by a line "%%" and a key
// script. The world file is read (its files served from memory), start-up's
// view and eye set-up follow, a frame is drawn, and the key script is
// delivered as TALUMEN_KEYS delivers it (keys and pointer events), through
// the main loop's passes with the tasks run after each. Keys that commands
// wait for come from the script too; a tail of Enter keys after it ends
// every prompt and box, and the passes stop before the tail runs out (a
// script used up would end the process). Tick pauses are left out: no time
// passes here but what the frames wait.
//
// The save commands (S, ^) are left out of the keys: they write files under
// typed names. Every other file the commands open goes through fopen, which
// here opens only plain names in a scratch directory holding a cube and a
// figure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_explorer.h"

namespace {

constexpr size_t EVENTS_MAX = 200;
// Enough Enter keys after the script for the waits of one more pass (R
// repeats a command that waits a hundred times).
constexpr size_t ENTER_TAIL = 1000;


// The events of the script text: the save commands and tick pauses left
// out, at most EVENTS_MAX, then the tail of Enter keys.
std::vector<KeyScriptEvent> script_events(const std::string& text) {
  std::vector<KeyScriptEvent> out;
  for (const KeyScriptEvent& e : parse_key_script(text, nullptr)) {
    if (e.kind == SCRIPT_TICKS) continue;
    if (e.kind == SCRIPT_KEY && (e.code == 'S' || e.code == 's' || e.code == '^')) continue;
    out.push_back(e);
    if (out.size() == EVENTS_MAX) break;
  }
  KeyScriptEvent enter{};
  enter.kind = SCRIPT_KEY;
  enter.code = KEY_ENTER;
  out.insert(out.end(), ENTER_TAIL, enter);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/talumen-explorer-fuzz-XXXXXX";
  fuzz_explorer::initialize(pattern);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string world = input, script;
  size_t mark = input.find("\n%%\n");
  if (mark != std::string::npos) {
    world = input.substr(0, mark + 1);
    script = input.substr(mark + 4);
  }
  fuzz_explorer::run(world, script_events(script), ENTER_TAIL);
  return 0;
}
