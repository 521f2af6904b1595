// The joystick end to end through the game-port model, driven by joy:
// tokens: walking moves the view by the navigation formulas after the
// start-up calibration, and the status box gains its joystick line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// The screen at the script's last key, for the keys before it.
Dump screen_after(const std::string& view, const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", view);
  dir.write("a.plg", cube_plg("a", 0, 470, -3400, "0x14FF"));
  dir.write("keys.txt", keys + " Space\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "view.wld", "a.plg"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_SCREEN_DUMP", dir.file("d")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(dir.file("d"));
  return dumps.empty() ? Dump() : dumps.back();
}

const std::string kStart = "start 0,500,-4000 0,0,0 3\n";

TEST(JoystickWalk, APassPushedForwardWalksByTheFormula) {
  // Pushed fully forward the calibrated stick reads y = -50, y' = -40; with
  // d = 5 x 10 and pan 0 one pass walks 40 x 50 / 100 = 20 units forward
  // times the frame's ticks, which is 1 in virtual time (a frame takes no
  // time until the program waits).
  const Dump walked = screen_after(kStart, "Space joy:0,-100 joy:0,0");
  EXPECT_TRUE(walked == screen_after("start 0,500,-3980 0,0,0 3\n", "Space"));
  EXPECT_FALSE(walked == screen_after(kStart, "Space"));
  // Two passes pushed walk twice as far; in the dead zone nothing moves.
  EXPECT_TRUE(screen_after(kStart, "Space joy:0,-100 joy:0,-100 joy:0,0") ==
              screen_after("start 0,500,-3960 0,0,0 3\n", "Space"));
  EXPECT_TRUE(screen_after(kStart, "Space joy:19,-19 joy:0,0") == screen_after(kStart, "Space"));
  // Pushed right the view turns by 40 x 2 degrees x 5 / 1200 per pass:
  // 21845 angle units.
  EXPECT_TRUE(screen_after(kStart, "Space joy:100,0 joy:0,0") ==
              screen_after("start 0,500,-4000 0.3333282470703125,0,0 3\n", "Space"));
}

TEST(JoystickStatus, TheStatusBoxShowsTheStickOnlyWhenOneIsPlugged) {
  // With joy: tokens the stick is plugged in from the start; the box then
  // has a seventh line with the stick read as it is drawn.
  const Dump with_stick = screen_after(kStart, "Space joy:0,0 D");
  const Dump without = screen_after(kStart, "Space D");
  EXPECT_FALSE(with_stick == without);
  // The line shows the stick as it is when the box is drawn.
  EXPECT_FALSE(screen_after(kStart, "Space joy:0,0 D") == screen_after(kStart, "Space joy:0,0 joy:0,9 D"));
}

}  // namespace
