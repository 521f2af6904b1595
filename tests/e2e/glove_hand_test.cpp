// The Power Glove end to end with the software glove on the printer port: a
// scripted hand points at a box, makes a fist, carries it and lets it go;
// pinching and moving the hand turns it; the mode command and the
// calibration run at start-up; without a glove the program waits for a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

struct GloveRun {
  ProgramRun program;
  std::string shot;      // the PCX picture saved at the end
  std::string selected;  // sel.plg, written by keys that save the selection
};

// A 400-unit box centred on (cx, 0, 1090) ahead of a camera at the origin,
// the glove's hand following `hand`, the keys waiting `ticks` before the
// picture is saved, after the keys given. The hand cursor is copied
// beside the world unless copy_cursor is false (the program then finds
// its shipped one); config_extra is added to the configuration file.
GloveRun run_glove(const std::string& hand, int cx, int ticks, const std::string& extra_switch = "",
                   const std::string& keys = "", bool copy_cursor = true, const std::string& config_extra = "") {
  ScratchDir dir;
  if (copy_cursor) copy_hand_cursor(dir);
  dir.write("h.cfg", "videodev vdmem.tvd 14\n" + config_extra);
  dir.write("w.wld", "start 0,0,0 0,0,0 1\n");
  std::string box = "box 8 6\n";
  for (int k = 0; k < 8; k++)
    box += std::to_string(cx + (k & 1 ? 200 : -200)) + " " + std::to_string(k & 2 ? 200 : -200) + " " +
           std::to_string(1090 + (k & 4 ? 200 : -200)) + "\n";
  for (const char* f : {"4 0 2 3 1", "4 4 5 7 6", "4 0 4 6 2", "4 1 3 7 5", "4 0 1 5 4", "4 2 6 7 3"})
    box += std::string("0x14FF ") + f + "\n";
  dir.write("box.plg", box);
  dir.write("hand.txt", hand);
  dir.write("keys.txt", "ticks:" + std::to_string(ticks) + " " + keys + " ^ \"shot.pcx\" Enter\n");
  std::vector<std::string> args = {"/C", "h.cfg", "/G"};
  if (!extra_switch.empty()) args.push_back(extra_switch);
  args.push_back("w.wld");
  args.push_back("box.plg");
  GloveRun r;
  r.program = run_program("talumen", args, dir.path,
                          {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_LPT1", "glove:" + dir.file("hand.txt")},
                           {"TALUMEN_LOG", dir.file("log.txt")}});
  r.shot = dir.read("shot.pcx");
  r.selected = dir.read("sel.plg");
  return r;
}

// Bytes that differ between two pictures of the same size.
size_t differing(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
  return n;
}

// Point at the box (index straight, middle and ring bent), make a fist,
// carry the hand 20 to the right, open it.
const char* const CARRY =
    "0.0   0 0 0  0   0 0 3 3\n"  // POINT
    "1.5   0 0 0  0   3 3 3 3\n"  // FIST: grab
    "2.5   0 0 0  0   3 3 3 3\n"
    "3.5  20 0 0  0   3 3 3 3\n"  // carried
    "4.5  20 0 0  0   0 0 0 0\n"; // FLAT: let go
// The same hand path, pointing only: the box is selected and stays.
const char* const POINT_THEN_MOVE =
    "0.0   0 0 0  0   0 0 3 3\n"
    "1.5   0 0 0  0   0 0 0 0\n"
    "2.5   0 0 0  0   0 0 0 0\n"
    "3.5  20 0 0  0   0 0 0 0\n"
    "4.5  20 0 0  0   0 0 0 0\n";

// Point at the box, pinch, move the hand round it, open the hand.
const char* const TURN =
    "0.0   0 0 0  0   0 0 3 3\n"   // POINT
    "1.5   0 0 0  0   2 3 0 0\n"   // PINCH: rotate about the centre
    "2.5   0 0 0  0   2 3 0 0\n"
    "3.5  40 0 0  0   2 3 0 0\n"   // the hand goes round the box
    "4.5  40 0 0  0   0 0 0 0\n";  // FLAT: done
// The same hand path without pinching.
const char* const NO_TURN =
    "0.0   0 0 0  0   0 0 3 3\n"
    "1.5   0 0 0  0   0 0 0 0\n"
    "2.5   0 0 0  0   0 0 0 0\n"
    "3.5  40 0 0  0   0 0 0 0\n"
    "4.5  40 0 0  0   0 0 0 0\n";

TEST(GloveHand, AFistOverTheBoxCarriesItWithTheHandAndOpeningLetsItGo) {
  // 7 seconds of ticks at 183 a second.
  GloveRun carried = run_glove(CARRY, -30, 1300);
  ASSERT_EQ(carried.program.status, 0) << carried.program.err;
  ASSERT_GT(carried.shot.size(), 1000u) << carried.program.err;
  // The hand moved 20 raw units, 18 after the deadband, times 5: 90 units.
  GloveRun placed = run_glove(POINT_THEN_MOVE, 60, 1300);
  GloveRun not_moved = run_glove(POINT_THEN_MOVE, -30, 1300);
  ASSERT_GT(placed.shot.size(), 1000u) << placed.program.err;
  EXPECT_EQ(differing(carried.shot, placed.shot), 0u);
  EXPECT_GT(differing(carried.shot, not_moved.shot), 400u);
}

// Started from a folder without the hand cursor, the glove still finds
// the shipped one; a cursor file that cannot be found is named with the
// statement that named it.
TEST(GloveHand, TheShippedHandIsFoundFromAnyFolderAndAMissingOneIsNamed) {
  GloveRun beside = run_glove(POINT_THEN_MOVE, -30, 300);
  GloveRun shipped = run_glove(POINT_THEN_MOVE, -30, 300, "", "", false);
  ASSERT_EQ(shipped.program.status, 0) << shipped.program.err;
  EXPECT_EQ(shipped.program.err.find("glove file"), std::string::npos) << shipped.program.err;
  EXPECT_EQ(shipped.shot, beside.shot);
  GloveRun missing = run_glove(POINT_THEN_MOVE, -30, 300, "", "", false, "glovecursor nosuch.fig\n");
  EXPECT_NE(missing.program.err.find("h.cfg:2: cannot open glove file \"nosuch.fig\""), std::string::npos)
      << missing.program.err;
}

TEST(GloveHand, WithoutAFistTheBoxStaysWhereItIs) {
  GloveRun pointed = run_glove(POINT_THEN_MOVE, -30, 1300);
  GloveRun moved_hand_only = run_glove(POINT_THEN_MOVE, 60, 1300);
  ASSERT_EQ(pointed.program.status, 0) << pointed.program.err;
  EXPECT_GT(differing(pointed.shot, moved_hand_only.shot), 400u);
}

TEST(GloveHand, PinchingAndMovingTheHandTurnsTheBoxAboutItsCentre) {
  GloveRun turned = run_glove(TURN, -30, 1300);
  GloveRun still = run_glove(NO_TURN, -30, 1300);
  ASSERT_EQ(turned.program.status, 0) << turned.program.err;
  EXPECT_GT(differing(turned.shot, still.shot), 400u);
}

TEST(GloveHand, AGrabAndATurnAreUndoneAndRedone) {
  struct Case {
    const char* what;
    const char* hand;
    const char* without;  // the same hand path that leaves the box alone
  };
  for (const Case& c : {Case{"grab", CARRY, POINT_THEN_MOVE}, Case{"turn", TURN, NO_TURN}}) {
    GloveRun done = run_glove(c.hand, -30, 1300);
    GloveRun undone = run_glove(c.hand, -30, 1300, "", "Ctrl+Z");
    GloveRun redone = run_glove(c.hand, -30, 1300, "", "Ctrl+Z Ctrl+Y");
    GloveRun untouched = run_glove(c.without, -30, 1300);
    ASSERT_GT(undone.shot.size(), 1000u) << c.what << undone.program.err;
    EXPECT_GT(differing(done.shot, untouched.shot), 400u) << c.what;
    EXPECT_EQ(differing(undone.shot, untouched.shot), 0u) << c.what << ": the box is back, the hand stays";
    EXPECT_EQ(differing(redone.shot, done.shot), 0u) << c.what;
  }
}

TEST(GloveHand, NoiseGlitchesAndDroppedReportsAreFilteredOut) {
  // Noise of one on every axis stays inside the deadband, a jump of 20 in
  // one report is replaced, and a second without reports changes nothing:
  // the picture is the one of a quiet hand.
  const std::string hand = "0 0 0 0 0 0 0 3 3\n";
  GloveRun quiet = run_glove(hand, -30, 1300);
  GloveRun noisy = run_glove("noise 0 100 1\nglitch 2 x 20\nglitch 3 y -20\ndrop 4 5\n" + hand, -30, 1300);
  ASSERT_EQ(noisy.program.status, 0) << noisy.program.err;
  ASSERT_GT(quiet.shot.size(), 1000u);
  EXPECT_EQ(differing(quiet.shot, noisy.shot), 0u);
  // A hand that really moves by 20 and stays there does show.
  GloveRun jumped = run_glove("0 0 0 0 0 0 0 3 3\n2 20 0 0 0 0 0 3 3\n", -30, 1300);
  EXPECT_GT(differing(quiet.shot, jumped.shot), 0u);
}

TEST(GloveHand, AnObjectDeletedWhilePointedAtIsForgotten) {
  // Pointed at, deleted, then a fist: nothing is held, and the picture is
  // the one of a world without the box.
  const char* const POINT_DELETE_FIST =
      "0.0   0 0 0  0   0 0 3 3\n"
      "3.0   0 0 0  0   3 3 3 3\n";
  GloveRun deleted = run_glove(POINT_DELETE_FIST, -30, 300, "", "Z D y ticks:1000");
  ASSERT_EQ(deleted.program.status, 0) << deleted.program.err;
  GloveRun away = run_glove(POINT_DELETE_FIST, 5000, 1300);
  EXPECT_EQ(differing(deleted.shot, away.shot), 0u);
}

TEST(GloveHand, TheHandCursorIsNeitherSelectedNorSavedNorDeleted) {
  // A click on the still hand finds nothing to select (there is nothing
  // behind it), so saving the selection writes no file, and the figure
  // menu finds no figure: the hand is drawn on as before.
  const char* const STILL = "0 0 0 0 0 0 0 0 0\n";
  GloveRun saved = run_glove(STILL, 5000, 300, "", "click:158,118 S \"sel.plg\" Enter");
  ASSERT_EQ(saved.program.status, 0) << saved.program.err;
  EXPECT_EQ(saved.selected, "");
  GloveRun deleted = run_glove(STILL, 5000, 300, "", "click:158,118 Z F D y Esc");
  ASSERT_EQ(deleted.program.status, 0) << deleted.program.err;
  GloveRun untouched = run_glove(STILL, 5000, 300);
  EXPECT_EQ(differing(deleted.shot, untouched.shot), 0u);
}

TEST(GloveHand, StartUpSendsTheModeCommandAndCalibratesOnTheModel) {
  GloveRun run = run_glove("0 0 0 0 0 0 0 0 0\n", -30, 400);
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  // One mode command, reports flowing, no fault of the protocol.
  EXPECT_NE(run.program.err.find("1 mode commands"), std::string::npos) << run.program.err;
  EXPECT_NE(run.program.err.find(" 0 protocol faults"), std::string::npos) << run.program.err;
  EXPECT_EQ(run.program.err.find(" 0 reports"), std::string::npos) << run.program.err;
}

TEST(GloveHand, WithNothingOnThePrinterPortTheGloveWaitsForAKeyAndTheProgramRunsOn) {
  ScratchDir dir;
  copy_hand_cursor(dir);
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("keys.txt", "ticks:600 Space ticks:50 ^ \"shot.pcx\" Enter\n");
  for (const char* setting : {"none", "/dev/parport0-none"}) {
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "/G"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_LPT1", setting}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(dir.read("shot.pcx").size(), 1000u) << setting;
    if (std::string(setting) != "none") {
      EXPECT_NE(run.err.find("LPT1 (port 0x378): TALUMEN_LPT1=/dev/parport0-none: cannot open"), std::string::npos)
          << run.err;
    }
    std::filesystem::remove(dir.file("shot.pcx"));
  }
}

TEST(GloveHand, EndlessFilesAreReadNoFurtherThanALine) {
  // /dev/zero as the hand file: refused at its first line, and the program
  // runs on without a glove; as the key script: the script ends there and
  // the program with it, normally.
  ScratchDir dir;
  copy_hand_cursor(dir);
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("keys.txt", "ticks:600 Space ^ \"shot.pcx\" Enter\n");
  ProgramRun hand = run_program("talumen", {"/C", "h.cfg", "/G"}, dir.path,
                                {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_LPT1", "glove:/dev/zero"}}, 60);
  EXPECT_EQ(hand.status, 0) << hand.err;
  EXPECT_NE(hand.err.find("/dev/zero line 1: longer than 1024 characters"), std::string::npos) << hand.err;
  EXPECT_GT(dir.read("shot.pcx").size(), 1000u);
  ProgramRun keys = run_program("talumen", {"/C", "h.cfg"}, dir.path, {{"TALUMEN_KEYS", "/dev/zero"}}, 60);
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_NE(keys.err.find("Key script /dev/zero:\nline 1: longer than 4096 characters"), std::string::npos) << keys.err;
}

TEST(GloveHand, ABadHandFileIsNamedWithItsLineAndNothingIsConnected) {
  GloveRun run = run_glove("0 0 0 0 0 0 0 0 0\n1 0 0 0 0 9 0 0 0\n", -30, 300);
  EXPECT_EQ(run.program.status, 0);
  EXPECT_NE(run.program.err.find("hand.txt line 2: finger bends lie in 0..3"), std::string::npos) << run.program.err;
}

}  // namespace
