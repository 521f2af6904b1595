// PCX pictures: run-length items, the encoding of whole pages, round trips
// through a page, the palette block in both scalings, and a real reader of
// the format (netpbm's pcxtoppm) seeing the page's pixels and colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "render/pcx.h"
#include "screen_test_display.h"

namespace {

// Bytes written to a temporary file by fn.
template <typename Fn>
std::vector<uint8_t> written_bytes(Fn fn) {
  // tmpfile opens for both writing and reading. As the file starts empty, the position after fn is
  // the number of bytes written, and the rewind is also what allows reading after writing.
  FILE* f = std::tmpfile();
  fn(f);
  std::vector<uint8_t> out(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  size_t n = std::fread(out.data(), 1, out.size(), f);
  // A short read shrinks the result, so it shows up as a mismatch instead of as trailing zeros.
  out.resize(n);
  std::fclose(f);
  return out;
}

// A temporary file holding bytes, positioned at its start.
FILE* file_of(const std::vector<uint8_t>& bytes) {
  FILE* f = std::tmpfile();
  // The data pointer of an empty vector may be null, so fwrite is skipped and the file stays
  // empty.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Loads the bytes as a PCX file onto page 2, cleared first to background;
// returns what pcx_load returned and leaves the page's pixels in pixels.
int load_onto_page_2(const std::vector<uint8_t>& bytes, int background, std::vector<uint8_t>* pixels) {
  // Any pixel that still has the background colour afterwards was not stored by the load, provided
  // the file does not use that colour.
  clear_page(2, static_cast<int16_t>(background));
  FILE* f = file_of(bytes);
  int result = pcx_load(f, 2);
  std::fclose(f);
  *pixels = page_pixels_of(2);
  return result;
}

TEST(PcxItems, WrittenForms) {
  struct Case {
    uint8_t value;
    int count;
    std::vector<uint8_t> bytes;
  };
  // A byte with both top bits set reads as a run count, so values from 0xC0 up need a count byte
  // even when single, while 0xBF can stand alone. The longest run is 63, written as 0xC0 + 63 =
  // 0xFF.
  const Case cases[] = {
      {5, 1, {5}},          {0xC5, 1, {0xC1, 0xC5}}, {0xBF, 1, {0xBF}},      {0xC0, 1, {0xC1, 0xC0}},
      {7, 2, {0xC2, 7}},    {7, 63, {0xFF, 7}},      {9, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_bytes([&](FILE* f) { pcx_write_item(f, c.value, c.count); }), c.bytes)
        << int(c.value) << " x " << c.count;
  }
}

TEST(PcxItems, ReadForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    int result;
    uint8_t value;
    int count;
  };
  // 0xC0 is a valid run of length zero that still takes its value byte. A count with no value
  // after it, or no input at all, gives -1.
  const Case cases[] = {
      {{0x05}, 0, 5, 1},     {{0xC1, 0xC5}, 0, 0xC5, 1}, {{0xFF, 0x07}, 0, 7, 63},
      {{0xC0, 0x07}, 0, 7, 0}, {{0xC3}, -1, 0, 0},       {{}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    FILE* f = file_of(c.bytes);
    uint8_t value = 0;
    int count = 0;
    EXPECT_EQ(pcx_read_item(f, &value, &count), c.result);
    // After a failure value and count are not checked, so the zeros in those rows are only
    // fillers.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(count, c.count);
    }
    std::fclose(f);
  }
}

TEST(PcxSave, OneColourPageIsRunsOf63ThenThePalette) {
  REQUIRE_TEST_DISPLAY();
  clear_page(1, 0xC7);
  std::vector<uint8_t> out = written_bytes([](FILE* f) { pcx_save(f, 1); });
  // The 64000 pixels make 1015 runs of 63 and one of 55, as 1015 * 63 = 63945. That is 1016 items
  // of two bytes each, since runs carry on across row ends, then the mark byte and 768 palette
  // bytes.
  ASSERT_EQ(out.size(), 128u + 1016 * 2 + 1 + 768);
  EXPECT_TRUE(std::equal(PCX_HEADER, PCX_HEADER + 128, out.begin()));
  for (int i = 0; i < 1015; i++) {
    ASSERT_EQ(out[128 + 2 * i], 0xFF) << i;
    ASSERT_EQ(out[129 + 2 * i], 0xC7) << i;
  }
  // The short last run starts after 1015 two-byte items, at offset 2030 behind the header.
  EXPECT_EQ(out[128 + 2030], 0xC0 | 55);
  EXPECT_EQ(out[128 + 2031], 0xC7);
  EXPECT_EQ(out[128 + 2032], 12);
  uint8_t dac[768];
  read_palette(dac);
  for (int i = 0; i < 768; i++) ASSERT_EQ(out[128 + 2033 + i], dac_to_8bit(dac[i])) << i;
}

TEST(PcxSave, HeaderFields) {
  const uint8_t* h = PCX_HEADER;
  EXPECT_EQ(h[0], 10);
  EXPECT_EQ(h[1], 5);
  EXPECT_EQ(h[2], 1);
  EXPECT_EQ(h[3], 8);
  // The corner fields are inclusive and stored low byte first: 319 is 0x3F, 0x01, and means a
  // width of 320.
  EXPECT_EQ(h[8] | h[9] << 8, 319);
  EXPECT_EQ(h[10] | h[11] << 8, 199);
  EXPECT_EQ(h[12], 75);
  EXPECT_EQ(h[14], 75);
  EXPECT_EQ(h[64], 0x13);
  EXPECT_EQ(h[65], 1);
  EXPECT_EQ(h[66] | h[67] << 8, 320);
  for (int i = 68; i < 128; i++) ASSERT_EQ(h[i], 0) << i;
}

// A page with runs of every length around 63, single high values and a
// gradient, so every item form occurs.
std::vector<uint8_t> busy_page() {
  std::vector<uint8_t> p(PAGE_BYTES);
  // A fixed seed gives the same page on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  size_t i = 0;
  while (i < p.size()) {
    seed = seed * 1103515245u + 12345u;
    // Lengths go from 1 to 130, so some runs need two or three items of at most 63.
    int run = 1 + (seed >> 16) % 130;
    uint8_t value = static_cast<uint8_t>(seed >> 8);
    for (int k = 0; k < run && i < p.size(); k++) p[i++] = value;
  }
  // Row 100 changes value at each pixel and stays within 0xC0 to 0xFF, so its pixels take the
  // two-byte form of a single value.
  for (int x = 0; x < 320; x++) p[100 * 320 + x] = static_cast<uint8_t>(0xC0 + x % 64);
  return p;
}

TEST(PcxRoundTrip, SavedPictureLoadsBackUnchanged) {
  REQUIRE_TEST_DISPLAY();
  std::vector<uint8_t> page = busy_page();
  write_page(1, page.data());
  std::vector<uint8_t> file = written_bytes([](FILE* f) { pcx_save(f, 1); });
  std::vector<uint8_t> loaded;
  EXPECT_EQ(load_onto_page_2(file, 0, &loaded), 0);
  EXPECT_EQ(loaded, page);
}

// In a sharp mode (here 0x114, pages of 640 x 400): ^ saves the whole page
// with its size in the header and such a file loads back as it was, while
// a picture of the 320 x 200 screen (a frame picture) covers the page with
// each of its pixels made a 2 x 2 block; the screen's picture of a page
// reads and writes those blocks.
TEST(PcxSharp, TheWholePageRoundTripsAndAScreenPictureIsEnlarged) {
  REQUIRE_TEST_DISPLAY();
  screen_settings.video_mode = 0x114;
  ASSERT_EQ(start_graphics(), 1);
  ASSERT_EQ(screen_scale(), 2);
  const size_t bytes = static_cast<size_t>(page_width()) * page_height();
  ASSERT_EQ(bytes, 640u * 400u);
  auto whole_page = [&](int page) {
    std::vector<uint8_t> p(bytes);
    read_whole_page(static_cast<int16_t>(page), p.data());
    return p;
  };

  std::vector<uint8_t> sharp(bytes);
  for (size_t i = 0; i < bytes; i++) sharp[i] = static_cast<uint8_t>((i * 2654435761u) >> 24 | (i % 640 < 7 ? 0xC0 : 0));
  write_whole_page(1, sharp.data());
  std::vector<uint8_t> file = written_bytes([](FILE* f) { pcx_save(f, 1); });
  ASSERT_GT(file.size(), 128u);
  EXPECT_EQ(file[8] | file[9] << 8, 639);
  EXPECT_EQ(file[10] | file[11] << 8, 399);
  EXPECT_EQ(file[66] | file[67] << 8, 640);
  clear_page(2, 0);
  FILE* f = file_of(file);
  pcx_load(f, 2);
  std::fclose(f);
  EXPECT_TRUE(whole_page(2) == sharp) << "the saved page loads back unchanged";

  std::vector<uint8_t> screen = busy_page();
  std::vector<uint8_t> picture(PCX_HEADER, PCX_HEADER + PCX_HEADER_SIZE);
  for (uint8_t v : screen) {
    if (v >= 0xC0) picture.push_back(0xC1);
    picture.push_back(v);
  }
  clear_page(2, 0);
  f = file_of(picture);
  pcx_load(f, 2);
  std::fclose(f);
  std::vector<uint8_t> got = whole_page(2);
  size_t differ = 0;
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 640; x++) differ += got[static_cast<size_t>(y) * 640 + x] != screen[(y / 2) * 320 + x / 2];
  EXPECT_EQ(differ, 0u);

  // The screen's picture of the page reads each block's middle pixel, and
  // writing one fills the blocks: the page as the frame picture left it.
  std::vector<uint8_t> as_screen(PAGE_BYTES);
  read_page(2, as_screen.data());
  EXPECT_TRUE(as_screen == screen);
  clear_page(3, 0);
  write_page(3, screen.data());
  EXPECT_TRUE(whole_page(3) == got);

  screen_settings.video_mode = 0x14;
  ASSERT_EQ(start_graphics(), 1);
}

TEST(PcxLoad, ShortFileLeavesTheRestOfThePage) {
  REQUIRE_TEST_DISPLAY();
  std::vector<uint8_t> bytes(PCX_HEADER, PCX_HEADER + 128);
  // Ten rows of colour 9 and half a row more.
  for (int i = 0; i < 10 * 320 / 40; i++) {
    bytes.push_back(0xC0 | 40);
    bytes.push_back(9);
  }
  // The 80 runs before this one fill rows 0 to 9 exactly. These 20 pixels begin row 10, and the
  // file ends before its 320 are complete.
  bytes.push_back(0xC0 | 20);
  bytes.push_back(9);
  std::vector<uint8_t> p;
  load_onto_page_2(bytes, 77, &p);
  EXPECT_EQ(pixel_at(p, 319, 9), 9);
  EXPECT_EQ(pixel_at(p, 0, 10), 77) << "an unfinished row is not stored";
  EXPECT_EQ(pixel_at(p, 0, 199), 77);
}

TEST(PcxLoad, StopsAfter200Rows) {
  REQUIRE_TEST_DISPLAY();
  // A run that crosses the last row end, followed by more data.
  std::vector<uint8_t> bytes(PCX_HEADER, PCX_HEADER + 128);
  // After 1015 runs 63945 pixels are set, so the first run of colour 6 supplies the last 55 and
  // has 8 left over. The other 84 runs must not reach the page either.
  for (int i = 0; i < 1100; i++) {
    bytes.push_back(0xFF);
    bytes.push_back(static_cast<uint8_t>(i < 1015 ? 5 : 6));
  }
  std::vector<uint8_t> p;
  load_onto_page_2(bytes, 77, &p);
  EXPECT_EQ(pixel_at(p, 0, 0), 5);
  EXPECT_EQ(pixel_at(p, 319, 199), 6);
}

TEST(PcxPalette, ScalingBothWays) {
  for (int v = 0; v < 64; v++) {
    EXPECT_EQ(dac_from_8bit(dac_to_8bit(static_cast<uint8_t>(v))), v);
  }
  EXPECT_EQ(dac_to_8bit(0), 0);
  EXPECT_EQ(dac_to_8bit(63), 255);
  // Scaling is not a plain multiplication by 4, which would give 128 here and only 252 for 63;
  // full brightness has to reach 255.
  EXPECT_EQ(dac_to_8bit(32), 130);
}

TEST(PcxPalette, ReadsSixBitAndEightBitBlocks) {
  std::vector<uint8_t> six(768), eight(768);
  for (int i = 0; i < 768; i++) {
    // Values stay below 64 in this block, while the scaled copy reaches 255. Both must load as the
    // same six-bit palette.
    six[i] = static_cast<uint8_t>(i % 64);
    eight[i] = dac_to_8bit(six[i]);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  for (const Case& c : {Case{"six-bit", six}, Case{"eight-bit", eight}}) {
    std::vector<uint8_t> bytes(PCX_HEADER, PCX_HEADER + 128);
    // A run of five pixels stands for the picture; the mark byte 12 and the 768 palette bytes end
    // the file.
    bytes.push_back(0xC5);
    bytes.push_back(1);
    bytes.push_back(12);
    bytes.insert(bytes.end(), c.block.begin(), c.block.end());
    FILE* f = file_of(bytes);
    uint8_t dac[768];
    EXPECT_EQ(pcx_read_palette(f, dac), 256) << c.name;
    std::fclose(f);
    EXPECT_TRUE(std::equal(dac, dac + 768, six.begin())) << c.name;
  }
  // Without the mark byte there is no palette block.
  std::vector<uint8_t> bytes(PCX_HEADER, PCX_HEADER + 128);
  // 800 bytes are more than the 769 of a mark and palette, so the file is long enough and only the
  // missing mark can give 0.
  bytes.insert(bytes.end(), 800, 3);
  FILE* f = file_of(bytes);
  uint8_t dac[768];
  EXPECT_EQ(pcx_read_palette(f, dac), 0);
  std::fclose(f);
}

// Reads a binary PPM (P6, maxval 255) as width, height and RGB bytes.
bool read_ppm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int maxval = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", w, h, &maxval) == 3 && maxval == 255;
  if (ok) {
    // Exactly one whitespace byte separates maxval from the pixels. A space in the scanf format
    // would also swallow pixel bytes that look like whitespace.
    std::fgetc(f);
    rgb->resize(static_cast<size_t>(*w) * *h * 3);
    ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  std::fclose(f);
  return ok;
}

TEST(PcxInterchange, PcxtoppmSeesThePagePixelsAndColours) {
  REQUIRE_TEST_DISPLAY();
  ASSERT_EQ(std::system("command -v pcxtoppm > /dev/null"), 0) << "netpbm's pcxtoppm is needed";
  load_palette(nullptr, 256, 0);
  std::vector<uint8_t> page = busy_page();
  write_page(1, page.data());
  // The random suffix keeps test processes running at the same time from sharing files.
  const std::string base = testing::TempDir() + "/talumen_pcx_interchange_" + std::to_string(std::random_device{}());
  const std::string pcx = base + ".pcx", ppm = base + ".ppm";
  FILE* f = std::fopen(pcx.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  pcx_save(f, 1);
  std::fclose(f);
  ASSERT_EQ(std::system(("pcxtoppm " + pcx + " > " + ppm + " 2>/dev/null").c_str()), 0);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_ppm(ppm, &w, &h, &rgb));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  uint8_t dac[768];
  read_palette(dac);
  int wrong = 0;
  for (int i = 0; i < PAGE_BYTES; i++) {
    // The page byte picks a palette entry of three components, scaled as in the saved file.
    // Mismatches are counted, so a bad picture gives one failure instead of up to 192000.
    for (int k = 0; k < 3; k++) wrong += rgb[3 * i + k] != dac_to_8bit(dac[3 * page[i] + k]);
  }
  EXPECT_EQ(wrong, 0);
  std::remove(pcx.c_str());
  std::remove(ppm.c_str());
}

}  // namespace
