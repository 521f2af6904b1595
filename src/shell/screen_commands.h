// Commands that draw a frame first and then act on what it shows: saving
// the picture (the ^ command) and picking the polygon under a screen point.
#pragma once

#include <cstdint>
#include <cstdio>

struct Object;

// The ^ command: asks "File to save to? " and saves the current page, as
// a PNG picture when the name ends in ".png" (and a PNG writer is
// registered) and as PCX otherwise.
void pcx_save_command();
// The writer of PNG pictures of a page (0 on success), registered at start
// by the programs that link the PNG library.
void set_png_writer(int (*write)(FILE* file, int page));

// Redraws the screen in pick mode at (x, y) and returns the owner of the
// frontmost polygon drawn there, with that polygon's index in the owner's
// current Rep (*vertex_index is always 0); null when nothing was hit.
Object* pick_polygon(int* polygon_index, int* vertex_index, int16_t x, int16_t y);
