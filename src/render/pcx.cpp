// PCX pictures: run-length items, saving a display page with its palette
// and decoding a picture into a page through the driver's page access.
#include "render/pcx.h"

#include <cstddef>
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

// Page buffer shared by load and save: one whole page in linear order, of
// the largest sharp mode.
static uint8_t page_pixels[PCX_PIXELS * MAX_SCREEN_SCALE * MAX_SCREEN_SCALE];

// Puts a decoded row of the picture on row y of the page. A row of the
// page's own width (a picture of this sharp mode's page) goes there as it
// is; a 320-pixel row of a picture of the screen has each pixel become its
// k x k block of page pixels in a sharp mode, so that it covers the screen
// as it does at 320 x 200.
static void put_picture_row(const uint8_t* row, int row_width, int y) {
  const int k = screen_scale(), width = page_width();
  if (row_width == width) {
    std::memcpy(page_pixels + static_cast<ptrdiff_t>(y) * width, row, static_cast<size_t>(width));
    return;
  }
  uint8_t* first = page_pixels + static_cast<ptrdiff_t>(y) * k * width;
  for (int x = 0; x < PCX_WIDTH; x++) std::memset(first + x * k, row[x], static_cast<size_t>(k));
  for (int i = 1; i < k; i++) std::memcpy(first + static_cast<ptrdiff_t>(i) * width, first, static_cast<size_t>(width));
}

// The rows and their width a picture is decoded in: the page's own in a
// sharp mode when the header gives exactly its size, else 320 x 200. At
// mode 0x14 the header is not examined.
static void picture_size(const uint8_t* header, int* width, int* height) {
  *width = PCX_WIDTH;
  *height = PCX_HEIGHT;
  if (screen_scale() == 1) return;
  int w = (header[8] | header[9] << 8) - (header[4] | header[5] << 8) + 1;
  int h = (header[10] | header[11] << 8) - (header[6] | header[7] << 8) + 1;
  int line = header[66] | header[67] << 8;
  if (w == page_width() && h == page_height() && line == w) {
    *width = w;
    *height = h;
  }
}

int pcx_load(FILE* f, int page) {
  end_drawing();
  uint8_t header[PCX_HEADER_SIZE];
  for (int i = 0; i < PCX_HEADER_SIZE; i++) {
    int c = std::fgetc(f);
    if (c == EOF) return 0;
    header[i] = static_cast<uint8_t>(c);
  }
  int width, height;
  picture_size(header, &width, &height);
  read_whole_page(static_cast<int16_t>(page), page_pixels);
  static uint8_t row[PCX_WIDTH * MAX_SCREEN_SCALE];
  int row_fill = 0, rows = 0;
  uint8_t value;
  int count;
  while (rows < height && pcx_read_item(f, &value, &count) == 0) {
    while (count-- > 0) {
      row[row_fill++] = value;
      if (row_fill == width) {
        put_picture_row(row, width, rows);
        row_fill = 0;
        if (++rows == height) break;
      }
    }
  }
  write_whole_page(static_cast<int16_t>(page), page_pixels);
  return 0;
}

uint8_t dac_to_8bit(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

uint8_t dac_from_8bit(uint8_t v) { return static_cast<uint8_t>(v >> 2); }

// The header of a page of the given size: PCX_HEADER with its window and
// bytes per line made for the page.
static void page_header(uint8_t* header, int width, int height) {
  std::memcpy(header, PCX_HEADER, PCX_HEADER_SIZE);
  header[8] = static_cast<uint8_t>((width - 1) & 0xFF);
  header[9] = static_cast<uint8_t>((width - 1) >> 8);
  header[10] = static_cast<uint8_t>((height - 1) & 0xFF);
  header[11] = static_cast<uint8_t>((height - 1) >> 8);
  header[66] = static_cast<uint8_t>(width & 0xFF);
  header[67] = static_cast<uint8_t>(width >> 8);
}

int pcx_save(FILE* f, int page) {
  end_drawing();
  const int width = page_width(), height = page_height(), pixels = width * height;
  uint8_t header[PCX_HEADER_SIZE];
  page_header(header, width, height);
  std::fwrite(header, 1, PCX_HEADER_SIZE, f);
  read_whole_page(static_cast<int16_t>(page), page_pixels);
  uint8_t run_value = page_pixels[0];
  int run = 1;
  for (int i = 1; i < pixels; i++) {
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
