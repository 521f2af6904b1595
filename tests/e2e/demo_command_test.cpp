// The demo command on a machine without a display: instead of ending on
// "Could not enter graphics mode" it takes a headless tour of the demo
// world, leaves PCX pictures (and PNG copies through netpbm) and says
// where they are.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "run_program.h"

namespace {

TEST(DemoCommand, WithoutADisplayItLeavesPicturesOfAHeadlessTour) {
  ScratchDir scratch;
  const std::string pictures = scratch.file("pictures");
  ProgramRun run = run_program("/bin/bash", {source_dir() + "/tools/demo.sh"}, scratch.path,
                               {{"TALUMEN_BUILD_DIR", bin_dir() + "/.."},
                                {"TALUMEN_DEMO_PICTURES", pictures},
                                {"WAYLAND_DISPLAY", ""}},
                               120);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Could not enter graphics mode"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Its pictures are in " + pictures), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("To walk through the world in a window"), std::string::npos) << run.out;

  const bool netpbm = program_on_path("pcxtoppm") && program_on_path("pnmtopng");
  std::set<std::string> distinct;
  for (int n = 1; n <= 3; n++) {
    SCOPED_TRACE("tour" + std::to_string(n));
    std::string pcx = read_whole_file(pictures + "/tour" + std::to_string(n) + ".pcx");
    // A 256-colour PCX picture: its header, the picture, the palette mark
    // and 768 palette bytes.
    ASSERT_GT(pcx.size(), 128u + 769u);
    EXPECT_EQ(pcx[0], 0x0A);
    EXPECT_EQ(pcx[pcx.size() - 769], 12);
    distinct.insert(pcx);
    std::string png = read_whole_file(pictures + "/tour" + std::to_string(n) + ".png");
    if (netpbm) {
      ASSERT_GT(png.size(), 8u);
      EXPECT_EQ(png.substr(1, 3), "PNG");
      EXPECT_NE(run.out.find("tour" + std::to_string(n) + ".png"), std::string::npos);
    } else {
      EXPECT_TRUE(png.empty());
      EXPECT_NE(run.out.find("Install netpbm"), std::string::npos);
    }
  }
  // The tour moves: every picture shows another place.
  EXPECT_EQ(distinct.size(), 3u);
}

}  // namespace
