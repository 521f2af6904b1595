// The window and frame statements end to end: the View window a world
// file gives is the part of the screen the world is drawn in, and a frame
// picture fills the rest of the screen; both seen in the saved picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/pcx.h"
#include "run_program.h"

namespace {

// The pixels of a saved picture (empty when it cannot be read).
std::vector<uint8_t> decode_pcx(const std::string& path) {
  std::vector<uint8_t> pixels;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return pixels;
  if (std::fseek(f, PCX_HEADER_SIZE, SEEK_SET) == 0) {
    uint8_t value;
    int count;
    while (pixels.size() < PCX_PIXELS && pcx_read_item(f, &value, &count) == 0) pixels.insert(pixels.end(), count, value);
  }
  std::fclose(f);
  if (pixels.size() < PCX_PIXELS) pixels.clear();
  pixels.resize(pixels.empty() ? 0 : PCX_PIXELS);
  return pixels;
}

// A picture file of one colour everywhere.
void write_plain_pcx(const std::string& path, uint8_t colour) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(PCX_HEADER, 1, PCX_HEADER_SIZE, f);
  for (int left = PCX_PIXELS; left > 0; left -= PCX_MAX_RUN) pcx_write_item(f, colour, left < PCX_MAX_RUN ? left : PCX_MAX_RUN);
  std::fputc(PCX_PALETTE_MARK, f);
  for (int i = 0; i < PCX_PALETTE_SIZE; i++) std::fputc(i / 3, f);
  std::fclose(f);
}

// Runs talumen headless on the world text (plus frame.pcx of colour 0x77)
// and returns the picture that ^ saved.
std::vector<uint8_t> picture_of(const std::string& world) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("w.wld", "skycolor 20\ngroundcolor 100\n" + world);
  write_plain_pcx(dir.file("frame.pcx"), 0x77);
  dir.write("keys", "ticks:20 ^ \"shot.pcx\" Enter\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> pixels = decode_pcx(dir.file("shot.pcx"));
  EXPECT_EQ(pixels.size(), static_cast<size_t>(PCX_PIXELS)) << "no picture saved; stderr: " << run.err;
  return pixels;
}

uint8_t at(const std::vector<uint8_t>& p, int x, int y) { return p.empty() ? 0xFF : p[static_cast<size_t>(y * PCX_WIDTH + x)]; }

struct WindowCase {
  const char* world;
  int outside_x, outside_y;  // a point of the screen outside the window
  int inside_x, inside_y;    // a point inside it, below the horizon
  uint8_t outside;           // what the screen shows outside
};

TEST(WindowFrame, WindowAndFrameStatementsShapeThePicture) {
  const std::vector<uint8_t> whole = picture_of("");
  ASSERT_FALSE(whole.empty());
  const uint8_t ground = at(whole, 160, 150);
  const uint8_t sky = at(whole, 160, 60);
  ASSERT_NE(ground, sky);
  // Without a window statement the world fills the screen.
  EXPECT_EQ(at(whole, 10, 190), ground);
  EXPECT_EQ(at(whole, 310, 40), sky);

  const WindowCase cases[] = {
      // Four values: left, top, width and height.
      {"window 60,40,200,120\n", 10, 190, 150, 150, 0},
      {"window 60,40,200,120\n", 300, 60, 150, 150, 0},
      // Two values move only the left and top edges.
      {"window 100,50\n", 50, 150, 200, 190, 0},
      // A frame picture fills what the window leaves free.
      {"window 60,40,200,120\nframe frame.pcx 0,0,320,200\n", 10, 190, 150, 150, 0x77},
      {"window 60,40,200,120\nframe frame.pcx\n", 300, 20, 150, 150, 0x77},
      // A frame file that cannot be opened gives no frame.
      {"window 60,40,200,120\nframe missing.pcx 0,0,320,200\n", 10, 190, 150, 150, 0},
  };
  for (const WindowCase& c : cases) {
    std::vector<uint8_t> p = picture_of(c.world);
    ASSERT_FALSE(p.empty()) << c.world;
    EXPECT_EQ(at(p, c.outside_x, c.outside_y), c.outside) << c.world;
    EXPECT_EQ(at(p, c.inside_x, c.inside_y), ground) << c.world;
  }
}

}  // namespace
