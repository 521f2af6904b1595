// The renderer's output of one projected polygon into the video driver: a
// point, a line, an outline or a plain or patterned fill.
#pragma once

#include <cstdint>

// Wireframe drawing: bit 0 of the loaded View's render_flags, taken over by
// load_view.
extern int outline_mode;

// Draws count screen points xy (x, y pairs): one point as a pixel, two as a
// line, more as a filled polygon (an outline in outline_colour in
// outline_mode; a highlighted colour word also gets an outline in
// highlight_colour). depth is not used here.
void draw_screen_polygon(int count, const int16_t* xy, uint16_t colour, int32_t depth);
// Fills the polygon with the colour in bits 0-11: patterned (row masks
// 0xFF, 0x00) for kind 2 in bits 12-13, patterned (0xAA, 0xFF) for kind 3,
// solid otherwise.
void fill_colour_polygon(int count, const int16_t* xy, uint16_t colour);
// Between these two, the filled polygons of draw_screen_polygon are
// gathered and handed to the driver in batches (in order, and before any
// point, line or outline drawn after them); the end hands over the rest.
void begin_polygon_batch();
void end_polygon_batch();
// Room in the open batch for a filled polygon of count points (count > 2)
// in the colour word: the caller writes its x, y pairs there, and the
// polygon is drawn as draw_screen_polygon would draw it. Null when no
// batch is open or the polygon is not a plain batched fill (outline mode,
// a highlighted colour); draw_screen_polygon then draws it.
int16_t* batch_polygon_points(int count, uint16_t colour);
