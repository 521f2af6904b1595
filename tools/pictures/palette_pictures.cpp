// talumen-palette-pictures: turns a screen dump of the palette chart (the P
// key) into two labelled pictures for the manual:
//   palette.png        the 256 colours, each cell showing its number;
//   palette-chart.png  the chart as the program draws it, enlarged, with the
//                      first colour number of each row at its left and the
//                      number to add for each column above it.
// The labels use the program's own 8 x 8 screen font.
//
//   talumen-palette-pictures CHART.ppm OUTPUT_DIRECTORY
//
// CHART.ppm is a dump written by TALUMEN_SCREEN_DUMP while the chart is
// shown; tools/manual_pictures.sh makes one.
#include <cstdio>
#include <string>

#include "png_write.h"
#include "raster/raster.h"

namespace {

using png_write::Picture;

Picture blank(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
  return p;
}

void set_pixel(Picture& p, int x, int y, const uint8_t* c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  uint8_t* d = &p.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x))];
  d[0] = c[0];
  d[1] = c[1];
  d[2] = c[2];
}

const uint8_t* pixel(const Picture& p, int x, int y) {
  return &p.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x))];
}

void fill(Picture& p, int x, int y, int w, int h, const uint8_t* c) {
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) set_pixel(p, i, j, c);
}

void text(Picture& p, int x, int y, const std::string& s, const uint8_t* c) {
  for (size_t k = 0; k < s.size(); k++) {
    const uint8_t* rows = raster_glyph(static_cast<unsigned char>(s[k]));
    for (int r = 0; r < 8; r++)
      for (int b = 0; b < 8; b++)
        if (rows[r] & (0x80 >> b)) set_pixel(p, x + 8 * static_cast<int>(k) + b, y + r, c);
  }
}

const uint8_t BLACK[3] = {0, 0, 0};
const uint8_t WHITE[3] = {255, 255, 255};

// Black text on bright colours, white on dark ones.
const uint8_t* label_colour(const uint8_t* c) {
  int luma = 299 * c[0] + 587 * c[1] + 114 * c[2];
  return luma >= 128000 ? BLACK : WHITE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: talumen-palette-pictures CHART.ppm OUTPUT_DIRECTORY\n");
    return 2;
  }
  Picture dump = png_write::read_ppm(argv[1]);
  if (dump.width != 320 || dump.height != 200) {
    std::fprintf(stderr, "%s: not a 320 x 200 screen dump\n", argv[1]);
    return 1;
  }
  const std::string dir = argv[2];

  // The chart fills the box (10c, 8r) - (10c + 9, 8r + 8) with colour 16r + c.
  const int CELL_W = 36, CELL_H = 20;
  Picture grid = blank(16 * CELL_W, 16 * CELL_H);
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) {
      const uint8_t* colour = pixel(dump, 10 * c + 4, 8 * r + 4);
      fill(grid, c * CELL_W, r * CELL_H, CELL_W - 1, CELL_H - 1, colour);
      std::string number = std::to_string(16 * r + c);
      int x = c * CELL_W + (CELL_W - 1 - 8 * static_cast<int>(number.size())) / 2 + 1;
      text(grid, x, r * CELL_H + (CELL_H - 1 - 8) / 2 + 1, number, label_colour(colour));
    }
  }

  // The chart region as shown, three times as large, with labels.
  const int SCALE = 3, LEFT = 32, TOP = 14, CHART_W = 160, CHART_H = 129;
  Picture chart = blank(LEFT + SCALE * CHART_W + 4, TOP + SCALE * CHART_H + 4);
  for (int y = 0; y < CHART_H; y++)
    for (int x = 0; x < CHART_W; x++) fill(chart, LEFT + SCALE * x, TOP + SCALE * y, SCALE, SCALE, pixel(dump, x, y));
  for (int c = 0; c < 16; c++) {
    std::string s = std::to_string(c);
    text(chart, LEFT + SCALE * 10 * c + (SCALE * 10 - 8 * static_cast<int>(s.size())) / 2, 3, s, WHITE);
  }
  for (int r = 0; r < 16; r++) {
    std::string s = std::to_string(16 * r);
    text(chart, LEFT - 4 - 8 * static_cast<int>(s.size()), TOP + SCALE * 8 * r + (SCALE * 8 - 8) / 2, s, WHITE);
  }

  bool ok = png_write::save(grid, dir + "/palette.png");
  ok = png_write::save(chart, dir + "/palette-chart.png") && ok;
  if (!ok) {
    std::fprintf(stderr, "could not write the pictures into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s/palette.png\n%s/palette-chart.png\n", dir.c_str(), dir.c_str());
  return 0;
}
