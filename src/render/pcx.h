// PCX pictures: a display page saved as a 320 x 200, 256-colour,
// run-length encoded PCX file with its palette, and such a file decoded
// into a page.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_WIDTH = 320;
constexpr int PCX_HEIGHT = 200;
constexpr int PCX_PIXELS = PCX_WIDTH * PCX_HEIGHT;
constexpr int PCX_MAX_RUN = 63;
constexpr uint8_t PCX_PALETTE_MARK = 12;
constexpr int PCX_PALETTE_SIZE = 768;

// The fixed header written in front of every saved picture.
extern const uint8_t PCX_HEADER[PCX_HEADER_SIZE];

// Reads one run-length item: a byte below 0xC0 is one pixel; 0xC0 or more
// gives a count (low six bits) for the next byte. Returns 0 with the item,
// or -1 at the end of the file (also when the value byte is missing).
int pcx_read_item(FILE* f, uint8_t* value, int* count);
// Writes one item: nothing for count 0; a count byte first when count > 1
// or the value is 0xC0 or more. count is at most 63.
void pcx_write_item(FILE* f, uint8_t value, int count);
// Decodes the 320 x 200 picture after the 128-byte header (not examined)
// into the page, row by row, until the end of the file or 200 rows; rows
// not in the file keep what the page held. In a sharp mode each pixel of
// the picture fills its k x k page pixels, unless the header gives the
// size of the mode's whole page, as pcx_save writes it: that picture is
// decoded into the page as it is. Returns 0.
int pcx_load(FILE* f, int page);
// Writes the header, the page's pixels run-length encoded (64000 at mode
// 0x14; the whole page of a sharp mode, whose window and bytes per line
// the header then gives), the byte 12 and the driver's palette with
// components scaled to 0-255. Returns 0.
int pcx_save(FILE* f, int page);
// Reads the palette block at the end of a picture file into dac (256 RGB
// triples, 0-63 as the display's colour registers hold them). A block whose
// components all lie within 0-63 is taken as such, any other is taken as
// 8-bit and scaled down. Returns the number of triples (256), or 0 when
// the file has no palette block.
int pcx_read_palette(FILE* f, uint8_t* dac);
// A 6-bit colour register component scaled to 0-255, and back.
uint8_t dac_to_8bit(uint8_t v);
uint8_t dac_from_8bit(uint8_t v);
