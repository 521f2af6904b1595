// PNG pictures through libpng: a display page saved as an 8-bit palette
// PNG of 320 x 200 with the palette in force (the ^ command with a name
// ending in ".png"), and palette or true-colour pictures of any size as
// bytes (the picture tools).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// An 8-bit palette picture: width x height palette indices, row by row, and
// colours RGB triples of 0-255. False when libpng refuses it.
bool encode_palette_png(int width, int height, const uint8_t* pixels, const uint8_t* palette, int colours,
                        std::vector<uint8_t>* out);
// A true-colour picture: three bytes a pixel, row by row.
bool encode_rgb_png(int width, int height, const uint8_t* rgb, std::vector<uint8_t>* out);

// Writes the page's pixels (64000, or the whole larger page of a sharp
// mode) with the driver's palette (components
// scaled to 0-255, as a PCX picture holds them). Returns 0, or -1 when the
// picture could not be made or written.
int png_save(FILE* f, int page);
