// Colour words, lighting and shading of polygons, and the default screen
// colours for 16- and 256-colour palettes.
#pragma once

#include <cstdint>

#include "geometry/colour_word.h"

struct Polygon;

// Colour settings (-1: not set). The configuration statements set the first
// three; set_default_colours fills the unset ones.
extern int16_t screen_clear_colour;
extern int16_t sky_colour;
extern int16_t ground_colour;
extern int16_t outline_colour;
extern int16_t highlight_colour;
// Highest palette index of the screen: the driver's colour count - 1 (15 or
// 255), set at start-up before set_default_colours.
extern int16_t max_colour_index;
// Draw sky and ground separately (instead of clearing): set by
// set_default_colours when sky_colour and ground_colour differ; read and
// switched by the frame composition and the options menu.
extern int horizon_on;

// 128 x cosine of the angle between the polygon's world normal and the
// light of the View loaded into the renderer; 127 when the light vector is
// zero.
int16_t light_level(const Polygon* p);
// Makes the reciprocals shade divides by, from the math tables;
// init_renderer calls it after building them.
void prepare_shading();
// Works out the scale of a directional light once for the loaded View;
// load_view calls it.
void prepare_light();
// The driver colour word for polygon p with colour word a, for the current
// max_colour_index (15 or 256 colours; any other maximum returns a).
uint16_t shade(const Polygon* p, uint16_t a);
// Fills every unset colour setting with its default for the palette size
// and sets horizon_on.
void set_default_colours();
// Asks the video driver to load its built-in palette of max_colour_index + 1
// entries; option is the palette option flag handed to the driver.
void load_default_palette(int option);
