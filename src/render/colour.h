// Colour words, lighting and shading of polygons, and the default screen
// colours for 16- and 256-colour palettes.
#pragma once

#include <cstdint>

struct Polygon;

// The polygon colour word:
//   bit 15      HIGHLIGHT: the polygon belongs to a selected Object
//   bit 14      passed through
//   bits 12-13  surface type (SURFACE_*)
//   bits 8-11   hue 0-15
//   bits 0-7    brightness (Absolute hue 0: the palette index itself)
// The driver colour word that shade returns keeps bits 12-15 and holds the
// palette index in the low bits (bit 8 marks the brighter variant of a Metal
// or Glass shade on 256-colour screens).
constexpr uint16_t HIGHLIGHT = 0x8000;
constexpr uint16_t SURFACE_MASK = 0x3000;
constexpr uint16_t SURFACE_ABSOLUTE = 0x0000;
constexpr uint16_t SURFACE_COSINE = 0x1000;
constexpr uint16_t SURFACE_METAL = 0x2000;
constexpr uint16_t SURFACE_GLASS = 0x3000;
constexpr uint16_t HUE_MASK = 0x0F00;
constexpr uint16_t BRIGHTNESS_MASK = 0x00FF;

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
// The driver colour word for polygon p with colour word a, for the current
// max_colour_index (15 or 256 colours; any other maximum returns a).
uint16_t shade(const Polygon* p, uint16_t a);
// Fills every unset colour setting with its default for the palette size
// and sets horizon_on.
void set_default_colours();
// Asks the video driver to load its built-in palette of max_colour_index + 1
// entries; option is the palette option flag handed to the driver.
void load_default_palette(int option);
