// SWITCH stereo end to end with the software glasses: frames keep coming
// without keys, the glasses alternate eyes frame by frame, tasks run as
// without /X, and a switcher driver file named by switchdev drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

struct StereoRun {
  ProgramRun program;
  std::string eyes;  // one character per video frame
};

StereoRun run_stereo(const std::vector<std::string>& switches, const std::string& config_extra,
                     const std::string& port_setting) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n" + config_extra);
  dir.write("w.wld", "task ticker 100\nstart 0,0,-2000 0,0,0 1\n");
  dir.write("cube.plg", cube_plg("cube", 0, 0, 0, "0x14FF"));
  dir.write("keys.txt", "ticks:2000\n");
  std::vector<std::string> args = {"/C", "h.cfg"};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back("w.wld");
  args.push_back("cube.plg");
  std::string setting = port_setting + dir.file("eyes.txt");
  std::string name = setting.substr(0, setting.find('='));
  StereoRun r;
  r.program = run_program("talumen", args, dir.path,
                          {{"TALUMEN_KEYS", dir.file("keys.txt")}, {name, setting.substr(name.size() + 1)}});
  std::string text = dir.read("eyes.txt");
  for (char c : text)
    if (c == 'L' || c == 'R' || c == '-') r.eyes += c;
  return r;
}

// Frames (after the first ten) where the eye did not change from the frame
// before.
int repeats(const std::string& eyes) {
  int n = 0;
  for (size_t i = 11; i < eyes.size(); i++)
    if (eyes[i] == eyes[i - 1] || eyes[i] == '-') n++;
  return n;
}

TEST(StereoGlasses, SwitchStereoAlternatesTheGlassesEveryFrameAndRunsTasks) {
  StereoRun mono = run_stereo({}, "", "TALUMEN_COM1=glasses:");
  StereoRun stereo = run_stereo({"/X"}, "", "TALUMEN_COM1=glasses:");
  ASSERT_EQ(stereo.program.status, 0) << stereo.program.err;
  ASSERT_EQ(mono.program.status, 0) << mono.program.err;
  // 2000 ticks at 141 a second: about 14 seconds, 990 frames at 70 Hz.
  EXPECT_GT(stereo.eyes.size(), 900u) << stereo.eyes.substr(0, 40);
  EXPECT_EQ(repeats(stereo.eyes), 0) << stereo.eyes.substr(0, 80);
  // The ticker prints a dot every 100 ticks with and without /X.
  long mono_dots = std::count(mono.program.out.begin(), mono.program.out.end(), '.');
  long stereo_dots = std::count(stereo.program.out.begin(), stereo.program.out.end(), '.');
  EXPECT_GE(mono_dots, 19);
  EXPECT_NEAR(stereo_dots, mono_dots, 1);
  // Without /X the glasses are never written.
  EXPECT_EQ(mono.eyes, "");
}

TEST(StereoGlasses, SecondSerialPortSwitchMovesTheGlasses) {
  StereoRun run = run_stereo({"/X", "/2"}, "", "TALUMEN_COM2=glasses:");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_GT(run.eyes.size(), 900u);
  EXPECT_EQ(repeats(run.eyes), 0);
}

TEST(StereoGlasses, SwitcherDriverFileNamedBySwitchdevDrivesTheGlasses) {
  StereoRun run = run_stereo({"/X"}, "switchdev shutter.tvd\n", "TALUMEN_LPT1=glasses:");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_GT(run.eyes.size(), 900u);
  EXPECT_EQ(repeats(run.eyes), 0) << run.eyes.substr(0, 80);
}

TEST(StereoGlasses, AMissingSerialPortIsReportedOnceAndTheProgramRunsOn) {
  StereoRun run = run_stereo({"/X"}, "", "TALUMEN_COM1=/dev/ttyS-missing");
  EXPECT_EQ(run.program.status, 0) << run.program.err;
  const std::string message = "COM1 (port 0x3F8): TALUMEN_COM1=/dev/ttyS-missing";
  size_t at = run.program.err.find(message);
  EXPECT_NE(at, std::string::npos) << run.program.err;
  EXPECT_EQ(run.program.err.find(message, at + 1), std::string::npos) << "said once";
  // The ticker ran all the while.
  EXPECT_GE(std::count(run.program.out.begin(), run.program.out.end(), '.'), 19);
}

TEST(StereoGlasses, TheGloveInSwitchStereoRunsTheEyeSwitchWithTheGlovePoll) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\nglovecursor none.fig\n");
  dir.write("hand.txt", "0 0 0 0 0 0 0 0 0\n");
  dir.write("keys.txt", "Enter ticks:1000\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "/X", "/G"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")},
                                {"TALUMEN_LPT1", "glove:" + dir.file("hand.txt")},
                                {"TALUMEN_COM1", "glasses:" + dir.file("eyes.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string eyes;
  for (char c : dir.read("eyes.txt"))
    if (c == 'L' || c == 'R' || c == '-') eyes += c;
  EXPECT_GT(eyes.size(), 400u);
  EXPECT_EQ(repeats(eyes), 0) << eyes.substr(0, 80);
  EXPECT_EQ(run.err.find(" 0 reports"), std::string::npos) << run.err;
}

TEST(StereoGlasses, AnUnreadableSwitcherEndsTheProgramWithItsMessage) {
  StereoRun run = run_stereo({"/X"}, "switchdev nosuch.tvd\n", "TALUMEN_COM1=glasses:");
  EXPECT_EQ(run.program.status, 1);
  EXPECT_NE(run.program.err.find("Cannot read switcher driver nosuch.tvd"), std::string::npos) << run.program.err;
}

}  // namespace

namespace {

// With shutter glasses the eyes' narrower field (the stereo parameters'
// zoom) still shows an object that spins in front of the viewer turning
// between two pictures, as without stereo.
TEST(StereoGlasses, ASpinningObjectInViewMovesBetweenPictures) {
  for (const char* stereo : {"", "/X"}) {
    ScratchDir dir;
    dir.write("h.cfg", "videodev vdmem.tvd 14\n");
    dir.write("cube.plg", cube_plg("cube", 0, 0, 0, "0x14FF"));
    dir.write("w.wld", "start 0,0,-2000 0,0,0 1\nobject c=cube 3,3,3 0,0,0 0,0,1000 0 nomap\ntask sculspin 2 c;0,7,0\n");
    dir.write("keys.txt", "ticks:10 ^ \"a.pcx\" Enter ticks:37 ^ \"b.pcx\" Enter\n");
    std::vector<std::string> args = {"/C", "h.cfg"};
    if (*stereo) args.push_back(stereo);
    args.push_back("w.wld");
    ProgramRun run = run_program("talumen", args, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_COM1", "glasses:" + dir.file("e")}});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GT(dir.read("a.pcx").size(), 128u + 769u) << stereo;
    EXPECT_NE(dir.read("a.pcx"), dir.read("b.pcx")) << stereo;
  }
}

}  // namespace
