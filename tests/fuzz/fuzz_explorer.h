// What the fuzz targets that run the explorer in one process share: the
// headless display set up once, a scratch directory holding a cube and a
// figure, a fresh world and fresh settings for every input, and the run of
// a world file and a key script through the main loop's passes, with the
// tasks run after each.
#pragma once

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
#include "shell/undo_history.h"
#include "shell/world_file_place.h"
#include "shell/world_reader.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"

#include "fuzz_scratch.h"
#include "fuzz_world.h"

namespace fuzz_explorer {

// Set while the passes of an input run: a target that catches the
// program's normal end (a key script used up, or a wait it could never
// end, exits with status 0) throws NormalEnd instead, which unwinds the
// passes (each step of the way closing what it opened) to the input's end.
inline bool passes_running = false;
struct NormalEnd {};

// No window to keep alive; the shutter glasses' eye switch, which has no
// timer here, is taken as done for both eyes whenever a frame waits for it.
inline void display_pump() { stereo_status = 3; }

// Everything a world file and the keys change, back to its start values.
inline void fresh_state() {
  // The undo history reaches the Objects of the world before: it goes
  // first.
  clear_undo_history();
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

// Sets up the display, the renderer and the scratch directory; the
// scratch directory's name is made from pattern (as for mkdtemp).
inline void initialize(char* pattern) {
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
}

// The events' last ones must be a tail of tail_keys keys that ends every
// prompt and box: the passes stop before the tail runs out (a script used
// up would end the process).
// With started given, it is called once the key script has started.
inline void run(std::string world, const std::vector<KeyScriptEvent>& events, size_t tail_keys,
                void (*started)() = nullptr) {
  fuzz_world::disarm_scripts(world);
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
  if (started != nullptr) started();
  passes_running = true;
  try {
    for (uint32_t pass = 1; key_script_remaining() > tail_keys && main_loop.running && pass < 5000; pass++) {
      main_pass();
      set_ticks(pass);
      run_tasks();
    }
  } catch (const NormalEnd&) {
  }
  passes_running = false;
  stop_key_script();
  fuzz_scratch::leave();
}

}  // namespace fuzz_explorer

// Defines the program's exit for a target linked with -Wl,--wrap=exit: its
// normal end (status 0: a key script used up, or a wait it could never
// end) during an input ends the input; any other exit (the fuzzer's own, a
// failure's) is the real one. Used once in such a target.
#define FUZZ_EXPLORER_CATCH_NORMAL_EXIT()                                                    \
  extern "C" [[noreturn]] void __real_exit(int status);                                      \
  extern "C" [[noreturn]] void __wrap_exit(int status) {                                     \
    if (status == 0 && fuzz_explorer::passes_running) throw fuzz_explorer::NormalEnd{};      \
    __real_exit(status);                                                                     \
  }
