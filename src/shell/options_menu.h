// The options menu (O): display options, lighting, step sizes and the
// orbit keyboard mode; and the extra features menu (X): paint colour,
// surface type and painting polygons with the mouse; the palette chart.
#pragma once

#include <cstdint>

// The logo option: switched here, drawn nowhere.
extern int logo_on;
// The colour painted polygons get, from the surface type and the colour
// number chosen from the palette chart.
extern uint16_t paint_colour;
extern uint16_t paint_surface;  // 0x0000, 0x1000, 0x2000 or 0x3000
extern uint16_t paint_index;    // 0-255

// paint_colour from paint_surface and paint_index.
void recompute_paint_colour();
// The surface type bits a key of the surface type boxes chooses (N, C, M,
// G, upper case), or -1 for any other key.
int surface_type_of_key(int key);
// The colour number of a click at (x, y) on the palette chart, or -1 when
// the click is off the chart's 16 x 16 cells.
int palette_chart_index(int16_t x, int16_t y);

void options_menu();
void extras_menu();
// The palette chart: 16 x 16 boxes of colours 0-255.
void show_palette();
