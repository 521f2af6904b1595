// The ^ command with a name ending in ".png" writes an 8-bit palette PNG
// that holds the same pixels and palette as the PCX picture of the same
// screen.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// A picture as palette indices with its 256-colour palette (RGB, 0-255).
struct Indexed {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};

// The pixels and palette of a PCX file of the program's ^ command.
Indexed decode_pcx(const std::string& bytes) {
  Indexed p;
  if (bytes.size() < 128 + 769) return p;
  size_t at = 128;
  while (p.pixels.size() < 320u * 200u && at < bytes.size() - 769) {
    uint8_t c = static_cast<uint8_t>(bytes[at++]);
    size_t count = 1;
    if (c >= 0xC0) {
      count = c & 0x3F;
      c = static_cast<uint8_t>(bytes[at++]);
    }
    p.pixels.insert(p.pixels.end(), count, c);
  }
  p.width = 320;
  p.height = 200;
  p.palette.assign(bytes.end() - 768, bytes.end());
  return p;
}

// The palette indices and PLTE of a palette PNG, as libpng reads them
// without any transformation (empty when it is not a palette PNG).
Indexed decode_palette_png(const std::string& bytes) {
  Indexed p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Source {
    const std::string* bytes;
    size_t at;
  } source{&bytes, 0};
  png_set_read_fn(png, &source, [](png_structp ps, png_bytep out, png_size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(ps));
    if (s->at + n > s->bytes->size()) png_error(ps, "short file");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
  });
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Indexed{};
  }
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
    p.width = static_cast<int>(png_get_image_width(png, info));
    p.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < p.height; y++) p.pixels.insert(p.pixels.end(), rows[y], rows[y] + p.width);
    png_colorp colours;
    int n = 0;
    png_get_PLTE(png, info, &colours, &n);
    for (int i = 0; i < n; i++) p.palette.insert(p.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return p;
}

TEST(PngPictures, APngOfTheScreenHoldsThePixelsAndPaletteOfItsPcx) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", "start 0,500,-4000 0,0,0 3\n");
  dir.write("cubes.plg", cube_plg("a", 0, 470, -3700, "0x14FF") + cube_plg("b", 90, 520, -3500, "0x19FF"));
  dir.write("keys.txt", "^ \"shot.pcx\" Enter ^ \"shot.png\" Enter ^ \"SHOT.PNG\" Enter\n");
  ProgramRun r = run_program("talumen", {"/C", "h.cfg", "view.wld", "cubes.plg"}, dir.path,
                             {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  ASSERT_EQ(r.status, 0) << r.err;
  Indexed pcx = decode_pcx(dir.read("shot.pcx"));
  ASSERT_EQ(pcx.pixels.size(), 320u * 200u);
  for (const char* name : {"shot.png", "SHOT.PNG"}) {
    SCOPED_TRACE(name);
    Indexed png = decode_palette_png(dir.read(name));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(png.pixels == pcx.pixels);
    EXPECT_EQ(png.palette, pcx.palette);
  }
  // The screen is not of one colour: the cubes are in the picture.
  EXPECT_NE(std::count(pcx.pixels.begin(), pcx.pixels.end(), pcx.pixels[0]), 320 * 200);
}

}  // namespace
