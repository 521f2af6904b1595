// Keyboard commands and navigation: the command of every key, the View's
// start-up values, the eye views' update and the help box.
#pragma once

#include <cstdint>

struct View;

// The View's start-up values (position, angles, zoom, hither, yon, light,
// ambient); start-up applies them before the configuration file is read.
void set_start_view(View* v);

// Runs the command of key k.
void execute_key(uint16_t k);
// When stereo is on, both eye views are set up again as at start-up.
void stereo_update();
// The help box (no wait).
void show_help();
