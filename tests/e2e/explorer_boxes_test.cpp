// The explorer end to end: boxes that wait for a key, seen in the screen
// dumps the display writes at every key read (TALUMEN_SCREEN_DUMP). The
// status box after walking shows what the status box at the expected place
// shows; messages of the file commands, the quit question, the world
// counts and the help box are the boxes drawn here by the same pop-up code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/pcx.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "run_program.h"
#include "scene_files.h"
#include "shell/keyboard.h"
#include "shell/popups.h"

namespace {

const std::string kTwoCubes = cube_plg("a", 150, 470, -3740, "0x14FF") + cube_plg("b", 260, 330, -3560, "0x19FF");

// Runs talumen with the start statement, two cubes and the keys (which end
// the program when used up); returns the dump of every key read in order.
std::vector<Dump> dumps_of(const std::string& start, const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", start + "\n");
  dir.write("two.plg", kTwoCubes);
  dir.write("keys.txt", keys + "\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "view.wld", "two.plg"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  EXPECT_EQ(run.status, 0) << run.err;
  return read_dumps(dir.file("shot"));
}

TEST(ExplorerBoxes, StatusBoxAfterWalkingShowsTheExpectedPlace) {
  struct Case {
    const char* keys;
    const char* expected_start;
  };
  const Case cases[] = {
      {"Up", "start 24,500,-3956 30,0,0 3"},
      {"Ctrl+PgUp Left", "start 0,550,-4000 20,0,0 3"},
      {"PgDn Ctrl+End", "start 0,500,-4000 30,-10,10 3"},
      {"- -", "start 0,500,-4000 30,0,0 2.4793243408203125"},
  };
  // The first frame is drawn after the first key, so the runs without a
  // walk begin with 5 (the default step multiplier, which changes nothing).
  const std::string start = "start 0,500,-4000 30,0,0 3";
  const std::vector<Dump> unmoved = dumps_of(start, "5 d x");
  ASSERT_EQ(unmoved.size(), 3u);
  EXPECT_NE(unmoved[1], unmoved[2]) << "the status box is on the screen while it waits";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<Dump> walked = dumps_of(start, std::string(c.keys) + " d x");
    std::vector<Dump> expected = dumps_of(c.expected_start, "5 d x");
    ASSERT_GE(walked.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_TRUE(walked.back() == expected.back()) << "the status box differs from the one at the expected place";
    EXPECT_FALSE(walked.back() == unmoved.back());
  }
}

// The RGB of every palette index as the dumps show it.
std::vector<uint8_t> palette_rgb() {
  uint8_t dac[768];
  read_palette(dac);
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 768; i++) rgb[i] = dac_to_8bit(dac[i]);
  return rgb;
}

// Draws a box on the headless display here (on a page of colour 100) and
// returns its pixels; draw is a call of the pop-up code.
template <typename Draw>
std::vector<uint8_t> box_here(Draw draw) {
  static const bool open = [] {
    if (load_video_driver("vdmem.tvd") == nullptr) return false;
    screen_settings.video_mode = 0x14;
    return start_graphics() != 0;
  }();
  EXPECT_TRUE(open);
  clear_page(current_page, 100);
  set_draw_page(current_page);
  draw();
  std::vector<uint8_t> p(PAGE_BYTES);
  read_page(current_page, p.data());
  return p;
}

// True if every pixel of the dump where the box drawn here has a box
// colour (panel 4, text 14, shadow 0) shows that colour.
bool dump_shows_box(const Dump& dump, const std::vector<uint8_t>& box) {
  std::vector<uint8_t> rgb = palette_rgb();
  int box_pixels = 0;
  for (int i = 0; i < PAGE_BYTES; i++) {
    if (box[i] == 100) continue;
    box_pixels++;
    for (int k = 0; k < 3; k++)
      if (dump[3 * i + k] != rgb[3 * box[i] + k]) return false;
  }
  return box_pixels > 0;
}

TEST(ExplorerBoxes, MessagesAndBoxesOfTheCommands) {
  struct Case {
    const char* keys;  // the last key read is the one the box waits for
    std::string text;  // a message, or "" for the help box
  };
  const Case cases[] = {
      {"l \"missing.plg\" Enter x", "Could not load file"},
      {"M \"missing.plg\" Enter x", "Could not load file"},
      {"S \"no/dir/a.plg\" Enter x", "Could not open file"},
      {"^ \"no/dir/a.pcx\" Enter x", "Could not open file"},
      {"^ \"/dev/full\" Enter x", "Could not write file"},
      {"5 q n", "Really quit?"},
      {"i x", "2 objects, 16 vertices, 12 polygons"},
      {"c x", "Change Hither or Yon?"},
      {"? x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<Dump> dumps = dumps_of("start 0,500,-4000 30,0,0 3", c.keys);
    ASSERT_FALSE(dumps.empty());
    std::vector<uint8_t> box = c.text.empty() ? box_here([] { show_help(); })
                                              : box_here([&] { message_box(c.text.c_str()); });
    EXPECT_TRUE(dump_shows_box(dumps.back(), box));
    EXPECT_FALSE(dump_shows_box(dumps[dumps.size() - 2], box)) << "the box was not there before its last key";
  }
}

// A picture saved over an old one on a disk that takes too little (a file
// size limit below the picture's size): the program goes on (the limit
// does not end it), and the old file is as it was, with no temporary file
// left. (The screen dumps would not fit either; the message is the one the
// save to a full device shows above.)
TEST(ExplorerBoxes, SaveThatDoesNotFitKeepsTheOldPicture) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", "start 0,500,-4000 30,0,0 3\n");
  dir.write("two.plg", kTwoCubes);
  const std::string old_picture(1500, 'p');
  dir.write("pic/old.pcx", old_picture);
  dir.write("keys.txt", "^ \"pic/old.pcx\" Enter x\n");
  // ulimit -f counts blocks of 512 bytes: 2048 bytes, less than any picture.
  ProgramRun run = run_program("/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", bin_dir() + "/talumen", "/C",
                                           "h.cfg", "view.wld", "two.plg"},
                               dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(old_picture, dir.read("pic/old.pcx"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.file("pic")), {}));
}

}  // namespace

namespace {

// A screen dump that cannot be written whole (here a file size limit)
// leaves no cut picture under its name.
TEST(ExplorerBoxes, AScreenDumpIsWholeOrNotThere) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("keys.txt", "5 q y\n");
  dir.write("run.sh", "ulimit -f 2\nTALUMEN_KEYS=keys.txt TALUMEN_SCREEN_DUMP=d '" + bin_dir() +
                          "/talumen' /C h.cfg > out.txt 2>&1\necho $? > status.txt\n");
  ProgramRun run = run_program("/bin/bash", {"run.sh"}, dir.path);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"d0001.ppm", "d0002.ppm"}) {
    const std::string dump = dir.read(name);
    EXPECT_TRUE(dump.empty() || dump.size() == 15 + 320 * 200 * 3) << name << " holds " << dump.size() << " bytes";
  }
}

}  // namespace
