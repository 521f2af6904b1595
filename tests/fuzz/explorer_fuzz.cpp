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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/timer.h"
#include "geometry/fixed_point.h"
#include "geometry/segment.h"
#include "platform/bios_keyboard.h"
#include "platform/key_script.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/display.h"
#include "shell/keyboard.h"
#include "shell/script_bindings.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/status.h"
#include "shell/tasks.h"
#include "shell/world_file_place.h"
#include "shell/world_reader.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"
#include "fuzz_scratch.h"
#include "fuzz_world.h"

namespace {

constexpr size_t EVENTS_MAX = 200;
// Enough Enter keys after the script for the waits of one more pass (R
// repeats a command that waits a hundred times).
constexpr size_t ENTER_TAIL = 1000;


// No window to keep alive; the shutter glasses' eye switch, which has no
// timer here, is taken as done for both eyes whenever a frame waits for it.
void display_pump() { stereo_status = 3; }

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

// Everything a world file and the keys change, back to its start values.
void fresh_state() {
  fuzz_world::fresh_world();
  reset_navigation();
  reset_screen_settings();
  reset_plg_load();
  reset_figure_loading();
  set_start_view(shell_world.current_view);
  stereo_params = StereoParams{};
  for (StereoEyeSettings& s : world_settings.stereo_eye_settings) s = {0, 0, 0.0f, {-1, 0, 0, 0}};
  main_loop.running = 1;
  main_loop.redraw_requested = 1;
  set_ticks(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/talumen-explorer-fuzz-XXXXXX";
  fuzz_scratch::make(pattern);
  if (fchdir(fuzz_scratch::scratch_fd) != 0) std::abort();
  for (const char* name : {"cube.plg", "arm.fig"}) {
    FILE* f = __real_fopen(name, "w");
    if (f == nullptr) std::abort();
    std::fputs(std::strcmp(name, "cube.plg") == 0 ? fuzz_world::CUBE_PLG : fuzz_world::ARM_FIG, f);
    std::fclose(f);
  }
  if (fchdir(fuzz_scratch::home_fd) != 0) std::abort();

  build_math_tables();
  if (load_video_driver("vdmem.tvd") == nullptr) std::abort();
  const ScreenInfo* info = screen_info();
  max_colour_index = static_cast<int16_t>(info->colour_count - 1);
  set_default_colours();
  screen_settings.video_mode = 0x14;
  if (start_graphics() == 0) std::abort();
  program_state.graphics_entered = 1;
  init_renderer(40, 800);
  init_split_tree(&world_split_root);
  set_move_hook(refile_object);
  shell_world.world_objlist = new_objlist();
  world_file_opener = fuzz_world::serve_file;
  set_frame_overlay(draw_info_overlay);
  set_event_loop_pass(main_pass);
  set_display_pump(display_pump);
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
  fuzz_world::disarm_scripts(world);
  std::vector<KeyScriptEvent> events = script_events(script);
  bios_flush_keys();

  fuzz_scratch::enter();
  fresh_state();
  if (FILE* f = fmemopen(world.data(), world.size(), "r")) {
    read_world_file(f, "fuzz.wld");
    std::fclose(f);
  }
  // Start-up after the files: the window from the screen, the default
  // view, the derived values and, with stereo, the eyes.
  take_screen_info(screen_info());
  *shell_world.default_view = *shell_world.current_view;
  compute_view(shell_world.current_view);
  set_view_angles(shell_world.current_view);
  if (screen_settings.stereo_type != STEREO_OFF) set_up_eyes();
  redraw_screen();
  start_key_script(events);
  for (uint32_t pass = 1; key_script_remaining() > ENTER_TAIL && main_loop.running && pass < 5000; pass++) {
    main_pass();
    set_ticks(pass);
    run_tasks();
  }
  stop_key_script();
  fuzz_scratch::leave();
  return 0;
}
