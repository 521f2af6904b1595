// The sharp modes end to end, headless: mode 0x14 + 0x100 (k - 1) draws the
// picture of mode 0x14 in k times as many pixels each way. The ^ command
// saves the whole larger page; the world looks as at 320 x 200 (the larger
// picture taken at the middle of each k x k block agrees with it except
// along edges); text, boxes, the cursor and the palette chart are the
// screen's pixels made k times as large; and a click at a point of the
// 320 x 200 screen picks the same object in every mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "render/pcx.h"
#include "run_program.h"
#include "scene_files.h"

namespace {

// A picture of any size: palette indexes (PCX) or RGB triples (PPM).
struct Picture {
  int width = 0, height = 0, channels = 1;
  std::vector<uint8_t> data;
  const uint8_t* at(int x, int y) const { return &data[(static_cast<size_t>(y) * width + x) * channels]; }
};

// A saved PCX picture with the size its header gives (empty when it
// cannot be read).
Picture decode_pcx(const std::string& path) {
  Picture p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  uint8_t header[PCX_HEADER_SIZE];
  if (std::fread(header, 1, PCX_HEADER_SIZE, f) == PCX_HEADER_SIZE) {
    p.width = (header[8] | header[9] << 8) - (header[4] | header[5] << 8) + 1;
    p.height = (header[10] | header[11] << 8) - (header[6] | header[7] << 8) + 1;
    const size_t want = static_cast<size_t>(p.width) * p.height;
    uint8_t value;
    int count;
    while (p.data.size() < want && pcx_read_item(f, &value, &count) == 0) p.data.insert(p.data.end(), count, value);
    if (p.data.size() < want) p.data.clear();
    p.data.resize(p.data.empty() ? 0 : want);
    // Bytes per line as the header gives them.
    if ((header[66] | header[67] << 8) != p.width) p.data.clear();
  }
  std::fclose(f);
  return p;
}

// A screen dump (binary PPM) of any size.
Picture read_ppm(const std::string& path) {
  Picture p;
  p.channels = 3;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255) {
    std::fgetc(f);
    p.data.resize(static_cast<size_t>(p.width) * p.height * 3);
    if (std::fread(p.data.data(), 1, p.data.size(), f) != p.data.size()) p.data.clear();
  }
  std::fclose(f);
  return p;
}

// The picture made k times as large: every pixel a k x k block.
Picture enlarged(const Picture& p, int k) {
  Picture out;
  out.width = p.width * k;
  out.height = p.height * k;
  out.channels = p.channels;
  out.data.resize(p.data.size() * k * k);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++)
      for (int c = 0; c < p.channels; c++)
        out.data[(static_cast<size_t>(y) * out.width + x) * p.channels + c] = p.at(x / k, y / k)[c];
  return out;
}

// The mode number of scale k.
int mode_of(int k) { return 0x14 + 0x100 * (k - 1); }

// Runs talumen headless in mode `mode` on a copy of the files, with the
// configuration lines, world arguments and key script; the scratch
// directory stays for the caller to read what the run saved.
ProgramRun run_in_mode(ScratchDir& dir, int mode, const std::vector<std::string>& args, const std::string& keys,
                       const std::map<std::string, std::string>& env = {}) {
  char cfg[64];
  std::snprintf(cfg, sizeof cfg, "videodev vdmem.tvd %x\n", mode);
  dir.write("h.cfg", cfg);
  dir.write("keys.txt", keys + "\n");
  std::map<std::string, std::string> all = env;
  all["TALUMEN_KEYS"] = dir.file("keys.txt");
  std::vector<std::string> arguments = {"/C", dir.file("h.cfg")};
  arguments.insert(arguments.end(), args.begin(), args.end());
  return run_program("talumen", arguments, dir.path, all);
}

// The demo world after a short walk, saved by ^ in the mode, with the
// switches given.
Picture demo_picture(int mode, const std::vector<std::string>& switches = {}) {
  ScratchDir dir;
  std::filesystem::copy(source_dir() + "/worlds", dir.file("worlds"), std::filesystem::copy_options::recursive);
  std::vector<std::string> args = switches;
  args.push_back(dir.file("worlds/demo.wld"));
  ProgramRun run = run_in_mode(dir, mode, args, "ticks:150 Right Right Up ticks:20 ^ \"shot.pcx\" Enter q y");
  EXPECT_EQ(run.status, 0) << run.err;
  return decode_pcx(dir.file("shot.pcx"));
}

// A world of sky and ground seen from a view turned about its axis, so
// that the horizon runs across the screen at a slant, saved by ^ in the
// mode after the keys; `more` adds statements to the world.
Picture slanted_horizon_picture(int mode, const std::string& more, const std::vector<std::string>& switches,
                                const std::string& keys) {
  ScratchDir dir;
  dir.write("w.wld", "skycolor 57\ngroundcolor 139\nstart 0,500,-4000 10,-5,25 3\n" + more);
  std::vector<std::string> args = switches;
  args.push_back("w.wld");
  ProgramRun run = run_in_mode(dir, mode, args, keys + " ^ \"shot.pcx\" Enter");
  EXPECT_EQ(run.status, 0) << run.err;
  return decode_pcx(dir.file("shot.pcx"));
}

// Compares a sharp picture of scale k with the screen's picture: a pixel
// of the screen whose eight neighbours all have its colour lies away from
// every edge, and the middle of its k x k block must show that colour.
// Only what is thinner than a screen pixel (and so drawn in one picture
// only) may differ there: at most one in a thousand.
void expect_same_away_from_edges(const Picture& screen, const Picture& sharp, int k) {
  ASSERT_EQ(screen.width, 320);
  ASSERT_EQ(screen.height, 200);
  // ^ saves the whole page of the mode.
  ASSERT_EQ(sharp.width, 320 * k);
  ASSERT_EQ(sharp.height, 200 * k);
  int inner = 0, differ = 0;
  for (int y = 1; y < 199; y++)
    for (int x = 1; x < 319; x++) {
      const uint8_t c = *screen.at(x, y);
      bool plain = true;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) plain = plain && *screen.at(x + dx, y + dy) == c;
      if (!plain) continue;
      inner++;
      if (*sharp.at(x * k + k / 2, y * k + k / 2) != c) differ++;
    }
  EXPECT_GT(inner, 320 * 200 / 2);
  EXPECT_LE(differ * 1000, inner) << differ << " of " << inner << " pixels away from edges differ";
}

TEST(SharpModes, TheDemoWorldLooksAsAt320x200ExceptAlongEdges) {
  // Mono, and the two eyes side by side in their windows of the screen.
  for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"/M"}}) {
    SCOPED_TRACE(switches.empty() ? "mono" : "split stereo");
    const Picture screen = demo_picture(0x14, switches);
    for (int k : {2, 4, 6}) {
      SCOPED_TRACE("scale " + std::to_string(k));
      expect_same_away_from_edges(screen, demo_picture(mode_of(k), switches), k);
    }
  }
}

TEST(SharpModes, ASlantedHorizonLiesWhereItLiesAt320x200) {
  struct Case {
    const char* what;
    const char* more;
    std::vector<std::string> switches;
    const char* keys;
  };
  const Case cases[] = {
      {"the whole screen", "", {}, "Space"},
      {"eye windows of the world file, side by side",
       "stereoleft 0 0 0 4 10 150 190\nstereoright 0 0 0 170 10 316 190\n", {"/M"}, "Space"},
      {"the reflection", "", {}, "O R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture screen = slanted_horizon_picture(0x14, c.more, c.switches, c.keys);
    for (int k : {2, 3, 5}) {
      SCOPED_TRACE("scale " + std::to_string(k));
      expect_same_away_from_edges(screen, slanted_horizon_picture(mode_of(k), c.more, c.switches, c.keys), k);
    }
  }
}

TEST(SharpModes, APngPictureHoldsTheWholePageToo) {
  for (int k : {1, 2, 6}) {
    SCOPED_TRACE("scale " + std::to_string(k));
    ScratchDir dir;
    dir.write("w.wld", "start 0,500,-4000 0,0,0 3\n");
    ProgramRun run = run_in_mode(dir, mode_of(k), {"w.wld"}, "^ \"shot.png\" Enter");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string png = dir.read("shot.png");
    ASSERT_GT(png.size(), 24u);
    // The IHDR chunk: width and height, big-endian, at bytes 16 and 20.
    auto word = [&](size_t at) {
      return (uint32_t)(uint8_t)png[at] << 24 | (uint32_t)(uint8_t)png[at + 1] << 16 |
             (uint32_t)(uint8_t)png[at + 2] << 8 | (uint32_t)(uint8_t)png[at + 3];
    };
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(word(16), 320u * k);
    EXPECT_EQ(word(20), 200u * k);
  }
}

// A world without objects, of one plain colour: what shows is what the
// program draws over the world.
const char* kPlainWorld = "skycolor 21\ngroundcolor 21\nstart 0,500,-4000 0,0,0 3\n";

struct OverlayCase {
  const char* what;
  const char* keys;  // ends at a key wait that shows it
};

TEST(SharpModes, TextBoxesTheCursorAndTheChartAreTheScreensPixelsKTimesAsLarge) {
  // The compass is switched off first: its lines are drawn between the
  // sharp picture's own pixels, not as blocks.
  const OverlayCase cases[] = {
      {"position and frame rate text, the cursor", "O C mouse:100,60 Space"},
      {"the status box", "O C D"},
      {"the world counts box", "O C I"},
      {"a prompt with typed text", "O C ^ \"typed\""},
      {"the palette chart", "O C P"},
      {"the help box", "O C H"},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Picture> shown;
    for (int k : {1, 3}) {
      ScratchDir dir;
      dir.write("w.wld", kPlainWorld);
      ProgramRun run = run_in_mode(dir, mode_of(k), {"w.wld"}, std::string(c.keys) + " Esc Esc",
                                   {{"TALUMEN_SCREEN_DUMP", dir.file("d")}});
      EXPECT_EQ(run.status, 0) << run.err;
      // The last dump before the Esc keys: the screen the keys ended at.
      Picture last;
      for (int i = 1;; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "d%04d.ppm", i);
        Picture p = read_ppm(dir.file(name));
        if (p.data.empty()) break;
        last = p;
      }
      ASSERT_EQ(last.width, 320 * k);
      shown.push_back(last);
    }
    const Picture want = enlarged(shown[0], 3);
    ASSERT_EQ(want.data.size(), shown[1].data.size());
    size_t first = 0;
    while (first < want.data.size() && want.data[first] == shown[1].data[first]) first++;
    EXPECT_EQ(first, want.data.size()) << "first difference at pixel (" << (first / 3) % want.width << ", "
                                       << (first / 3) / want.width << ")";
  }
}

TEST(SharpModes, AClickAtAScreenPointPicksTheSameObjectInEveryMode) {
  for (int k : {1, 2, 5}) {
    SCOPED_TRACE("scale " + std::to_string(k));
    // The picture after the clicks, with two cubes side by side at screen
    // x 89 and 231, y 126: a selected cube is highlighted.
    auto after = [&](const std::string& clicks) {
      ScratchDir dir;
      dir.write("w.wld", "start 0,500,-4000 0,0,0 3\n");
      dir.write("l.plg", cube_plg("l", -80, 470, -3400, "0x14FF"));
      dir.write("r.plg", cube_plg("r", 80, 470, -3400, "0x19FF"));
      ProgramRun run = run_in_mode(dir, mode_of(k), {"w.wld", "l.plg", "r.plg"}, clicks + " ^ \"shot.pcx\" Enter");
      EXPECT_EQ(run.status, 0) << run.err;
      return decode_pcx(dir.file("shot.pcx"));
    };
    const Picture plain = after("Space"), left = after("click:89,126"), right = after("click:231,126"),
                  beside = after("click:20,190");
    ASSERT_EQ(plain.width, 320 * k);
    ASSERT_EQ(left.data.size(), plain.data.size());
    ASSERT_EQ(right.data.size(), plain.data.size());
    // Which halves of the picture the selection changed.
    auto changed = [&](const Picture& p, int from, int to) {
      for (int y = 0; y < p.height; y++)
        for (int x = from * k; x < to * k; x++)
          if (*p.at(x, y) != *plain.at(x, y)) return true;
      return false;
    };
    EXPECT_TRUE(changed(left, 0, 160));
    EXPECT_FALSE(changed(left, 160, 320));
    EXPECT_TRUE(changed(right, 160, 320));
    EXPECT_FALSE(changed(right, 0, 160));
    EXPECT_TRUE(beside.data == plain.data) << "a click beside the cubes selects nothing";
  }
}

}  // namespace
