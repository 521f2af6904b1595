// Split-screen stereo (/M) when no file gives the eyes windows: the left
// eye's view fills the left half of the screen and the right eye's the
// right half, so the saved picture holds two views of the world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// The screen when the first key is read, for the world and the switches.
Dump picture(const std::vector<std::string>& switches, const std::string& extra) {
  ScratchDir dir;
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  dir.write("cube.plg", cube_plg("cube", 0, 0, 0, "0x0FFF"));
  dir.write("w.wld", "skycolor 0\ngroundcolor 0\nscreenclearcolor 0\nstart 0,0,-1200 0,0,0 3\nobject cube 1,1,1 0,0,0 0,0,0 0 nomap fixed\n" + extra);
  dir.write("keys", "ticks:5 q\n");
  std::vector<std::string> args = switches;
  args.push_back("w.wld");
  ProgramRun run = run_program("talumen", args, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(dir.file("shot"));
  return dumps.empty() ? Dump{} : dumps[0];
}

// Spans [first, last] of columns holding the cube (its colour is the only
// non-black one between rows 85 and 160, clear of the overlay texts and
// the compass).
std::vector<std::pair<int, int>> cube_spans(const Dump& d) {
  std::vector<std::pair<int, int>> spans;
  int start = -1;
  for (int x = 0; x <= 320; x++) {
    bool cube = false;
    for (int y = 85; x < 320 && y < 160 && !cube; y++) {
      const uint8_t* p = &d[3 * (y * 320 + x)];
      cube = p[0] || p[1] || p[2];
    }
    if (cube && start < 0) start = x;
    if (!cube && start >= 0) {
      spans.push_back({start, x - 1});
      start = -1;
    }
  }
  return spans;
}

TEST(SplitStereo, WithoutEyeWindowsTheEyesGetTheScreenHalves) {
  Dump mono = picture({}, "");
  ASSERT_EQ(mono.size(), 320u * 200u * 3u);
  std::vector<std::pair<int, int>> one = cube_spans(mono);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_LT(one[0].first, 160);
  EXPECT_GT(one[0].second, 160);

  Dump split = picture({"/M"}, "");
  ASSERT_EQ(split.size(), 320u * 200u * 3u);
  std::vector<std::pair<int, int>> two = cube_spans(split);
  ASSERT_EQ(two.size(), 2u);
  // One view in each half, each about the half's middle, each narrower
  // than the single view.
  EXPECT_LE(two[0].second, 159);
  EXPECT_GE(two[1].first, 160);
  EXPECT_NEAR((two[0].first + two[0].second) / 2, 80, 20);
  EXPECT_NEAR((two[1].first + two[1].second) / 2, 240, 20);
  EXPECT_LT(two[0].second - two[0].first, one[0].second - one[0].first);
}

TEST(SplitStereo, EyeWindowsGivenByAFileAreKept) {
  // Both eyes on the whole screen, as the file says: the two views overlap
  // in one place in the middle.
  Dump split = picture({"/M"}, "stereoleft 0 0 0 0 0 319 199\nstereoright 0 0 0 0 0 319 199\n");
  ASSERT_EQ(split.size(), 320u * 200u * 3u);
  std::vector<std::pair<int, int>> spans = cube_spans(split);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_LT(spans[0].first, 160);
  EXPECT_GT(spans[0].second, 160);
}

}  // namespace
