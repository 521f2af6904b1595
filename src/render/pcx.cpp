// PCX pictures: run-length items, saving a display page with its palette
// and decoding a picture into a page through the driver's page access.
#include "render/pcx.h"

#include <cstring>

#include "render/video_driver.h"

// Version 5, 8 bits per pixel, one plane, 320 x 200, 320 bytes per line.
const uint8_t PCX_HEADER[PCX_HEADER_SIZE] = {
    10, 5, 1, 8,             // manufacturer, version, run-length, bits per pixel
    0, 0, 0, 0, 63, 1, 199, 0,  // window 0, 0, 319, 199
    75, 0, 75, 0,            // resolution
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 16-colour palette
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x13, 1,                 // mode byte, planes
    64, 1,                   // 320 bytes per line
    0, 0,                    // palette type
    // 58 zero bytes follow
};

int pcx_read_item(FILE* f, uint8_t* value, int* count) {
  int c = std::fgetc(f);
  if (c == EOF) return -1;
  if (c >= 0xC0) {
    int v = std::fgetc(f);
    if (v == EOF) return -1;
    *count = c & 0x3F;
    *value = static_cast<uint8_t>(v);
  } else {
    *count = 1;
    *value = static_cast<uint8_t>(c);
  }
  return 0;
}

void pcx_write_item(FILE* f, uint8_t value, int count) {
  if (count == 0) return;
  if (count > 1 || value >= 0xC0) std::fputc(0xC0 | count, f);
  std::fputc(value, f);
}

// Page buffer shared by load and save: one whole page in linear order.
static uint8_t page_pixels[PCX_PIXELS];

int pcx_load(FILE* f, int page) {
  end_drawing();
  for (int i = 0; i < PCX_HEADER_SIZE; i++) {
    if (std::fgetc(f) == EOF) return 0;
  }
  read_page(static_cast<int16_t>(page), page_pixels);
  uint8_t row[PCX_WIDTH];
  int row_fill = 0, rows = 0;
  uint8_t value;
  int count;
  while (rows < PCX_HEIGHT && pcx_read_item(f, &value, &count) == 0) {
    while (count-- > 0) {
      row[row_fill++] = value;
      if (row_fill == PCX_WIDTH) {
        std::memcpy(page_pixels + rows * PCX_WIDTH, row, PCX_WIDTH);
        row_fill = 0;
        if (++rows == PCX_HEIGHT) break;
      }
    }
  }
  write_page(static_cast<int16_t>(page), page_pixels);
  return 0;
}

uint8_t dac_to_8bit(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

uint8_t dac_from_8bit(uint8_t v) { return static_cast<uint8_t>(v >> 2); }

int pcx_save(FILE* f, int page) {
  end_drawing();
  std::fwrite(PCX_HEADER, 1, PCX_HEADER_SIZE, f);
  read_page(static_cast<int16_t>(page), page_pixels);
  uint8_t run_value = page_pixels[0];
  int run = 1;
  for (int i = 1; i < PCX_PIXELS; i++) {
    uint8_t p = page_pixels[i];
    if (p != run_value) {
      pcx_write_item(f, run_value, run);
      run_value = p;
      run = 1;
    } else if (++run > PCX_MAX_RUN - 1) {
      pcx_write_item(f, run_value, run);
      run = 0;
    }
  }
  pcx_write_item(f, run_value, run);
  std::fputc(PCX_PALETTE_MARK, f);
  uint8_t dac[PCX_PALETTE_SIZE];
  read_palette(dac);
  uint8_t out[PCX_PALETTE_SIZE];
  for (int i = 0; i < PCX_PALETTE_SIZE; i++) out[i] = dac_to_8bit(dac[i]);
  std::fwrite(out, 1, PCX_PALETTE_SIZE, f);
  return 0;
}

int pcx_read_palette(FILE* f, uint8_t* dac) {
  if (std::fseek(f, -(PCX_PALETTE_SIZE + 1), SEEK_END) != 0) return 0;
  if (std::fgetc(f) != PCX_PALETTE_MARK) return 0;
  uint8_t raw[PCX_PALETTE_SIZE];
  if (std::fread(raw, 1, PCX_PALETTE_SIZE, f) != PCX_PALETTE_SIZE) return 0;
  bool six_bit = true;
  for (int i = 0; i < PCX_PALETTE_SIZE; i++) {
    if (raw[i] > 63) six_bit = false;
  }
  for (int i = 0; i < PCX_PALETTE_SIZE; i++) dac[i] = six_bit ? raw[i] : dac_from_8bit(raw[i]);
  return 256;
}
