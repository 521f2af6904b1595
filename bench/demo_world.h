// The headless display with the demo world's PLG files and the start view
// fitted to the screen, opened once for the benchmarks that draw frames.
#pragma once

#include <cstdio>
#include <string>

#include "geometry/object.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/display.h"
#include "shell/keyboard.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

// False when the driver or a demo world file is missing, or graphics mode
// cannot be entered.
inline bool open_demo_display() {
  static const bool ok = [] {
    if (load_video_driver("vdmem.tvd") == nullptr) return false;
    screen_settings.video_mode = 0x14;
    init_renderer(RENDERER_GROW, RENDERER_GROW);
    init_split_tree();
    for (const char* name : {"plaza.plg", "shapes.plg", "pillars.plg"}) {
      std::string path = std::string(TALUMEN_SOURCE_DIR) + "/worlds/demo/" + name;
      FILE* f = std::fopen(path.c_str(), "r");
      if (f == nullptr) return false;
      set_load_shift(0, 0, 0);
      set_load_scale(1, 1, 1);
      while (Object* o = load_plg(f)) file_object(world_split_root, o);
      std::fclose(f);
    }
    if (start_graphics() == 0) return false;
    const ScreenInfo* si = screen_info();
    max_colour_index = static_cast<int16_t>(si->colour_count - 1);
    set_default_colours();
    set_start_view(shell_world.current_view);
    set_frame_overlay(draw_info_overlay);
    shell_world.current_view->left = si->left;
    shell_world.current_view->top = si->top;
    shell_world.current_view->right = si->right;
    shell_world.current_view->bottom = si->bottom;
    shell_world.current_view->aspect = si->aspect;
    return true;
  }();
  return ok;
}
