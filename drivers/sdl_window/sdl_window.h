// The SDL2 window that presents the display model: 4:3 scaling with
// square-edged pixels, full screen toggle, and the window's keyboard,
// mouse and joystick turned into BIOS keys and pointer state.
#pragma once

#include "raster/raster.h"

// Opens the window for a driver; 0 (with a line on the error stream) when
// no display can be opened.
int16_t sdl_window_open(const char* driver_name);
void sdl_window_close();
// A shown page or the palette changed: presented at the next refresh.
void sdl_window_pages_changed();
// Another page is about to be shown on the output: a flip of that output
// not yet presented is presented first, at the next refresh (on the
// window's own thread).
void sdl_window_before_show();
// A shown page was drawn on: presented at the next pump.
void sdl_window_mark_dirty();
// Handles the window's events and presents if something changed.
void sdl_window_pump();
// Returns at the next retrace, keeping the window alive.
void sdl_window_wait_vsync();
// The driver table of a window video driver named driver_name with the
// given number of colours, presenting through this window.
const TvdVideoDriver* sdl_window_video_table(const char* driver_name, int colour_count, const TvdHost* host);
