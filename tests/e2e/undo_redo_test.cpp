// Undo and redo end to end, headless: after each kind of change to the
// world (the object menu's commands, painting, loading), Ctrl+Z gives back
// the picture from before it and Ctrl+Y the one after; joins and hack-offs,
// which keep the picture, come back as the saved world shows them; more
// than a hundred steps go back; the selection and the view are not undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// A movable cube ahead of the view (on the screen around (160, 126)), a
// panel placed once at the left (57, 115), a figure of two parts at the
// right (277, 118), and files to load.
const char* kWorld =
    "start 0,500,-4000 0,0,0 3\n"
    "object box=a 1,1,1 0,30,0 0,470,-3400 0 nomap\n"
    "object wall=w 1,1,1 0,20,0 -150,470,-3300 0 nomap fixed\n"
    "figure arm 1,1,1 0,15,0 150,470,-3400\n";

std::vector<std::pair<std::string, std::string>> scene_files() {
  return {{"a.plg", cube_plg("a", 0, 0, 0, "0x14FF")},
          {"w.plg", "wall 4 1\n-40 -40 0\n40 -40 0\n40 40 0\n-40 40 0\n0x94FF 4 0 1 2 3\n"},
          {"arm.fig", "{\nname = upper;\nplgfile = a.plg scale 0.5,1,0.5;\n{\nname = fore;\npos = 0,60,0;\n"
                      "rot = 0,0,20;\nplgfile = a.plg scale 0.3,0.3,0.3;\n}\n}\n"},
          {"b.plg", cube_plg("b", -60, 560, -3300, "0x19FF")},
          {"m.plg", "#MULTI\nm_0 4 1\n-50 650 -3300\n50 650 -3300\n50 700 -3300\n-50 700 -3300\n0x1CFF 4 0 1 2 3\n"},
          {"f.fig", "{\nname = other;\npos = 60,560,-3300;\nplgfile = a.plg scale 0.4,0.4,0.4;\n}\n"},
          {"world.wld", kWorld},
          {"h.cfg", "videodev vdmem.tvd 14\n"}};
}

// Runs the scene with the key script and returns the pictures its
// "^ N.pcx" saves wrote, N = 0, 1, ... count - 1.
std::vector<std::string> pictures(const std::string& keys, int count, ScratchDir* dir) {
  for (const auto& [name, text] : scene_files()) dir->write(name, text);
  dir->write("keys.txt", keys + "\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "world.wld"}, dir->path,
                               {{"TALUMEN_KEYS", dir->file("keys.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> shots;
  for (int i = 0; i < count; i++) shots.push_back(dir->read(std::to_string(i) + ".pcx"));
  return shots;
}

std::string shot(int n) { return " ^ \"" + std::to_string(n) + ".pcx\" Enter"; }

TEST(UndoRedo, EachKindOfChangeIsUndoneAndRedone) {
  struct Case {
    const char* what;
    const char* select;  // keys before the first picture
    const char* change;
  };
  const Case cases[] = {
      {"move", "click:160,126", "Z M mouse:160,126 mouse:176,126 click:176,126"},
      {"rotate", "click:160,126", "Z R mouse:160,126 mouse:171,129 click:171,129"},
      {"twirl", "click:160,126", "Z T mouse:160,126 mouse:168,120 ticks:20 click:168,120"},
      {"alter", "click:160,126", "Z A M"},
      {"paint", "click:160,126", "X C click:55,20 Z P"},
      {"delete", "click:160,126", "Z D y"},
      {"delete of an object placed once", "click:57,115", "Z D y"},
      {"painting polygons", "", "X C click:55,20 X P click:160,126 Space"},
      {"a turn of a figure's part", "click:277,118", "Z R mouse:277,118 mouse:285,112 click:285,112"},
      {"load", "", "L \"b.plg\" Enter"},
      {"multi-resolution load", "", "M \"m.plg\" Enter"},
      {"figure load", "", "F \"f.fig\" Enter"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string keys = std::string(c.select) + shot(0) + " " + c.change + shot(1) + " Ctrl+Z" + shot(2) +
                             " Ctrl+Y" + shot(3) + " Ctrl+Z" + shot(4);
    std::vector<std::string> p = pictures(keys, 5, &dir);
    ASSERT_GT(p[0].size(), 128u + 769u) << c.what;
    EXPECT_TRUE(p[1] != p[0]) << c.what << ": the change shows";
    EXPECT_TRUE(p[2] == p[0]) << c.what << ": Ctrl+Z gives the picture from before";
    EXPECT_TRUE(p[3] == p[1]) << c.what << ": Ctrl+Y gives the picture after";
    EXPECT_TRUE(p[4] == p[0]) << c.what << ": and Ctrl+Z again the one before";
  }
}

// Joining and hacking off keep every world pose, so the picture cannot
// tell; the saved world shows the hierarchy.
TEST(UndoRedo, JoinAndHackOffComeBackAsTheSavedWorldShows) {
  struct Case {
    const char* what;
    const char* change;
  };
  const Case cases[] = {
      {"join", "click:160,126 Z J click:57,115 click:277,118"},
      {"hack off", "click:277,78 Z H"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const char* d : {"s0", "s1", "s2", "s3"}) dir.write(std::string(d) + "/.keep", "");
    auto save = [](const char* d) { return std::string(" 0x13 \"") + d + "/w.wld\" Enter"; };
    const std::string keys =
        save("s0") + " " + c.change + " Z U" + save("s1") + " Ctrl+Z" + save("s2") + " Ctrl+Y" + save("s3");
    pictures(keys, 0, &dir);
    const std::string w0 = dir.read("s0/w.wld"), w1 = dir.read("s1/w.wld");
    ASSERT_FALSE(w0.empty()) << c.what;
    EXPECT_NE(w1, w0) << c.what << ": the change shows in the saved world";
    EXPECT_EQ(dir.read("s2/w.wld"), w0) << c.what;
    EXPECT_EQ(dir.read("s3/w.wld"), w1) << c.what;
  }
}

TEST(UndoRedo, MoreThanAHundredStepsGoBackAndTheViewAndSelectionStay) {
  // 101 moves of one pixel, right and left in turn: each is a step (one
  // line of the key script each).
  std::string moves;
  for (int i = 0; i < 101; i++) {
    const int from = 160 + (i % 2), to = 161 - (i % 2);
    moves += "\nZ M mouse:" + std::to_string(from) + ",126 mouse:" + std::to_string(to) + ",126 click:" +
             std::to_string(to) + ",126";
  }
  std::string undo_all, redo_all;
  for (int i = 0; i < 101; i++) undo_all += i % 20 == 0 ? "\nCtrl+Z" : " Ctrl+Z";
  for (int i = 0; i < 101; i++) redo_all += i % 20 == 0 ? "\nCtrl+Y" : " Ctrl+Y";
  ScratchDir dir;
  // The view turns between the moves and the undoing: it stays turned.
  const std::string keys = "click:160,126" + shot(0) + moves + shot(1) + " Left" + undo_all + " Right" + shot(2) +
                           " Ctrl+Z" + shot(3) + redo_all + shot(4) + " Ctrl+Y" + shot(5);
  std::vector<std::string> p = pictures(keys, 6, &dir);
  ASSERT_GT(p[0].size(), 128u + 769u);
  EXPECT_TRUE(p[1] != p[0]);
  EXPECT_TRUE(p[2] == p[0]) << "all 101 steps were undone, and the selection stays";
  EXPECT_TRUE(p[3] == p[0]) << "with nothing left, Ctrl+Z changes nothing";
  EXPECT_TRUE(p[4] == p[1]) << "all 101 were redone";
  EXPECT_TRUE(p[5] == p[1]) << "with nothing left, Ctrl+Y changes nothing";
}

TEST(UndoRedo, ANewChangeAfterUndoingDropsWhatCouldBeRedone) {
  // A load undone, then a paint: the loaded cube can no longer come back,
  // and the program frees it (the sanitizer build checks).
  ScratchDir dir;
  const std::string keys = "L \"b.plg\" Enter" + shot(0) + " Ctrl+Z click:160,126 Z P Z U" + shot(1) + " Ctrl+Y" +
                           shot(2) + " Ctrl+Z Ctrl+Z" + shot(3);
  std::vector<std::string> p = pictures(keys, 4, &dir);
  EXPECT_TRUE(p[2] == p[1]) << "nothing to redo after the paint";
  EXPECT_TRUE(p[3] != p[0]) << "undoing the paint does not bring the cube back";
  std::vector<std::string> plain = pictures(shot(0), 1, &dir);
  EXPECT_TRUE(p[3] == plain[0]) << "the paint is undone, the load stays undone";
}

}  // namespace

namespace {

// Undo and redo say what they did without holding the program up: five
// presses pass in a few timer ticks, not the better part of a second each.
TEST(UndoRedo, TheMessagesDoNotHoldTheProgramUp) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("w.wld", "task ticker 1\n");
  dir.write("keys.txt", "0x1A 0x1A 0x19 0x1A 0x19 q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  size_t ticks = 0;
  for (char c : run.out) ticks += c == '.';
  EXPECT_LT(ticks, 100u) << "timer ticks that passed while five messages were shown";
}

}  // namespace
