// The shipped demo world run headless: it loads without a complaint, its
// tasks and script animate it between pictures, and two runs of the same
// key script give the same pictures byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"

namespace {

struct DemoRun {
  ProgramRun run;
  std::string first, second;  // two pictures taken some ticks apart
};

// Runs a copy of the shipped worlds directory with a headless
// configuration, saving a picture after 100 ticks and another 150 later
// (the prompt takes short names, so the pictures go beside the world).
DemoRun run_demo() {
  ScratchDir dir;
  std::filesystem::copy(source_dir() + "/worlds", dir.file("worlds"), std::filesystem::copy_options::recursive);
  dir.write("worlds/headless.cfg", "videodev vdmem.tvd 14\n");
  std::string keys = dir.write("keys", "ticks:100 ^ \"a.pcx\" Enter ticks:150 ^ \"b.pcx\" Enter q y\n");
  DemoRun d;
  d.run = run_program("talumen", {"/C", "headless.cfg", "demo.wld"}, dir.file("worlds"), {{"TALUMEN_KEYS", keys}});
  d.first = dir.read("worlds/a.pcx");
  d.second = dir.read("worlds/b.pcx");
  return d;
}

TEST(DemoWorld, LoadsAnimatesAndRepeatsExactly) {
  DemoRun one = run_demo();
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  // Nothing in the world files fails: no open, load or script errors.
  for (const char* complaint : {"Could not", "Load error", "error", "Error", "not found"}) {
    EXPECT_EQ(one.run.err.find(complaint), std::string::npos) << complaint << " in:\n" << one.run.err;
  }
  ASSERT_GT(one.first.size(), 128u + 769u);
  ASSERT_GT(one.second.size(), 128u + 769u);
  // The tasks and the script move things between the two pictures.
  EXPECT_NE(one.first, one.second);

  DemoRun two = run_demo();
  ASSERT_EQ(two.run.status, 0);
  EXPECT_EQ(one.first, two.first);
  EXPECT_EQ(one.second, two.second);
  EXPECT_EQ(one.run.err, two.run.err);
}

}  // namespace
