// The explorer end to end: walking with every movement key (and the G
// prompt with its editing keys) moves the View exactly as the key tables
// say, seen by comparing the saved picture after the keys with the picture
// of a run that starts at the expected place; and two runs of one key
// script give byte-identical pictures.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

// Small cubes (radius 51, so the step size stays 10 and d = 5 x 10) ahead
// of the start along its view direction (pan 30 degrees) and beside it.
std::string scene() {
  return cube_plg("near", 150, 470, -3740, "0x14FF") + cube_plg("left", 250, 500, -3300, "0x16FF") +
         cube_plg("far", 760, 560, -2700, "0x19FF") + cube_plg("low", 260, 330, -3560, "0x1CFF");
}

// Runs talumen on the scene with an optional world file and a key script
// that ends by saving the screen as shot.pcx; returns the picture's bytes.
std::string picture_after(const std::string& world, const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("scene.plg", scene());
  std::vector<std::string> args = {"/C", "h.cfg"};
  if (!world.empty()) {
    dir.write("view.wld", world);
    args.push_back("view.wld");
  }
  args.push_back("scene.plg");
  dir.write("keys.txt", keys + " ^ \"shot.pcx\" Enter\n");
  ProgramRun run = run_program("talumen", args, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string shot = dir.read("shot.pcx");
  EXPECT_EQ(shot.size() > 128 + 769, true) << "no picture saved; stderr: " << run.err;
  return shot;
}

struct WalkCase {
  const char* key;
  const char* expected_start;  // the start statement of the place the key leads to
};

// From x 0, y 500, z -4000, pan 30 degrees, zoom 3.0, with d = 50 and a turn
// of 10 degrees (multiplier 5 x 2 degrees). 50 sin 30 comes out as 24.99...
// with the program's value of pi, and positions are truncated.
const WalkCase kWalkCases[] = {
    {"Up", "start 24,500,-3956 30,0,0 3"},
    {"Down", "start -24,500,-4043 30,0,0 3"},
    {"Left", "start 0,500,-4000 20,0,0 3"},
    {"Right", "start 0,500,-4000 40,0,0 3"},
    {"PgUp", "start 0,500,-4000 30,10,0 3"},
    {"PgDn", "start 0,500,-4000 30,-10,0 3"},
    {"Ctrl+Left", "start -43,500,-3975 30,0,0 3"},
    {"Ctrl+Right", "start 43,500,-4024 30,0,0 3"},
    {"Ctrl+PgUp", "start 0,550,-4000 30,0,0 3"},
    {"Ctrl+PgDn", "start 0,450,-4000 30,0,0 3"},
    {"Ctrl+Home", "start 0,500,-4000 30,0,-10 3"},
    {"Ctrl+End", "start 0,500,-4000 30,0,10 3"},
    {"+", "start 0,500,-4000 30,0,0 3.3"},
    {"-", "start 0,500,-4000 30,0,0 2.727264404296875"},
    {"Up Up Left 2 Up", "start 54,500,-3893 20,0,0 3"},
    {"u", "start 0,500,-4000 210,0,0 3"},
    {"Left R", "start 0,500,-4000 -980,0,0 3"},
    {"G \"-5,7\" Enter", "start -5,7,-4000 30,0,0 3"},
    // The prompt's editing: Backspace, Backspace in an empty field, and a
    // text longer than the field (Esc is below: it moves nothing).
    {"G \"12,34\" Backspace \"5\" Enter", "start 12,35,-4000 30,0,0 3"},
    {"G Backspace Backspace \"5\" Enter", "start 5,500,-4000 30,0,0 3"},
    {"G \"100,200,-3000999\" Enter", "start 100,200,-3000999 30,0,0 3"},
    {"G \"100,200,-3000999\" Backspace Enter", "start 100,200,-300099 30,0,0 3"},
    {"G \"1000000,2000000,-3000000000\" Backspace Enter", "start 1000000,2000000,-300000000 30,0,0 3"},
};

TEST(ExplorerWalk, EveryMovementKeyMovesTheViewAsTheTablesSay) {
  const std::string start = "start 0,500,-4000 30,0,0 3\n";
  const std::string unmoved = picture_after(start, "");
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.key);
    std::string walked = picture_after(start, c.key);
    std::string expected = picture_after(std::string(c.expected_start) + "\n", "");
    EXPECT_TRUE(walked == expected) << "the picture after the key is not the one at the expected place";
    EXPECT_FALSE(walked == unmoved) << "the key changed nothing";
  }
}

TEST(ExplorerWalk, EscInThePromptCancelsTheMove) {
  const std::string start = "start 0,500,-4000 30,0,0 3\n";
  EXPECT_TRUE(picture_after(start, "G \"-7,8\" Esc") == picture_after(start, ""));
}

TEST(ExplorerWalk, TwoRunsOfOneScriptGiveIdenticalPictures) {
  const std::string keys = "Up Up Right PgUp Ctrl+Left + Up d x i x ? x Left";
  std::string first = picture_after("", keys);
  std::string second = picture_after("", keys);
  ASSERT_GT(first.size(), 897u);
  EXPECT_TRUE(first == second);
}

// Keys pressed so often that a 32-bit angle sum would pass 2^31 (and a wrap
// at 2^32, no multiple of 360 degrees, would leave the view off course)
// give the picture of the angle they add up to.
TEST(ExplorerWalk, TurnsPastTheAngleRangeKeepTheirDirection) {
  struct Case {
    std::string keys;
    const char* expected_start;
  };
  std::string u_turns, repeats = "Right";
  for (int i = 0; i < 183; i++) u_turns += " U";
  for (int i = 0; i < 34; i++) repeats += " R";  // 3401 turns of 10 degrees
  const Case cases[] = {
      {u_turns, "start 0,500,-4000 210,0,0 3"},  // 183 U-turns look as one does
      {repeats, "start 0,500,-4000 200,0,0 3"},  // 30 + 34010 degrees
  };
  const std::string start = "start 0,500,-4000 30,0,0 3\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_start);
    EXPECT_TRUE(picture_after(start, c.keys) == picture_after(std::string(c.expected_start) + "\n", ""));
  }
}

// A yon beyond what the projection's depths hold (4 x yon overflows 32 bits
// from 536,870,912 on) still shows the world: the distance saturates.
TEST(ExplorerWalk, FarYonStillShowsTheWorld) {
  const std::string start = "start 0,500,-4000 30,0,0 3\n";
  const std::string near_yon = picture_after(start + "yon 100000\n", "");
  EXPECT_FALSE(near_yon == picture_after(start + "yon 1\n", "")) << "the scene shows at all";
  for (const char* yon : {"yon 600000000\n", "yon 536870912\n", "yon 99999999999\n"}) {
    SCOPED_TRACE(yon);
    EXPECT_TRUE(picture_after(start + yon, "") == near_yon);
  }
}

}  // namespace
