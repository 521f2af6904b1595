// Finding and checking driver files: the search order, files that are not
// drivers, and a window driver without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/driver_files.h"
#include "render/video_driver.h"
#include "../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class DriverSearch : public ::testing::Test {
 protected:
  ScratchWorkingDir cwd;
  const fs::path& dir = cwd.dir;
};

TEST_F(DriverSearch, FilesThatAreNotDriversOfTheKindCannotBeRead) {
  std::ofstream("vd256.tvd") << "videodev vd256.tvd 14\nthis is a text file\n";
  std::ofstream("empty.tvd");
  std::ofstream("ELFish.tvd") << "\x7f" "ELF but not really a shared object";
  fs::copy_file(fs::path(TALUMEN_BIN_DIR) / "vdmem.tvd", dir / "mine.tvd");
  // A driver cut short: its table of sections, at the end, is missing.
  fs::copy_file(fs::path(TALUMEN_BIN_DIR) / "vdmem.tvd", dir / "cut.tvd");
  fs::resize_file(dir / "cut.tvd", fs::file_size(dir / "cut.tvd") - 100);
  struct Case {
    std::string name;
    uint16_t kind;
    bool loads;
  } cases[] = {
      // A bare name is never looked for in the current directory: the text
      // file there is passed over for the driver beside the executable.
      {"vd256.tvd", TVD_KIND_VIDEO, fs::exists(fs::path(TALUMEN_BIN_DIR) / "vd256.tvd")},
      {(dir / "vd256.tvd").string(), TVD_KIND_VIDEO, false},
      {"./empty.tvd", TVD_KIND_VIDEO, false},
      {"./ELFish.tvd", TVD_KIND_VIDEO, false},
      {"./cut.tvd", TVD_KIND_VIDEO, false},
      {"no-such.tvd", TVD_KIND_VIDEO, false},
      {"", TVD_KIND_VIDEO, false},
      {"./mine.tvd", TVD_KIND_SWITCHER, false},  // a video driver is no switcher
      {"./mine.tvd", TVD_KIND_POINTER, false},
      {"mine.tvd", TVD_KIND_VIDEO, false},  // in the current directory only
      {"./mine.tvd", TVD_KIND_VIDEO, true},
      {"./MINE.TVD", TVD_KIND_VIDEO, true},
      {"vdmem.tvd", TVD_KIND_VIDEO, true},  // found beside the executable
      {std::string(TALUMEN_BIN_DIR) + "/libc-is-not-here.so", TVD_KIND_VIDEO, false},
      {"/etc/passwd", TVD_KIND_VIDEO, false},
  };
  for (const Case& c : cases) {
    DriverFile f;
    EXPECT_EQ(load_driver_file(c.name.c_str(), c.kind, &f), c.loads) << c.name << " kind " << c.kind;
    if (c.loads) {
      ASSERT_NE(f.table, nullptr);
      EXPECT_EQ(f.table->kind, c.kind);
      unload_driver_file(&f);
    } else {
      EXPECT_EQ(f.table, nullptr);
    }
  }
  // The text file in the current directory is no driver either.
  EXPECT_EQ(load_video_driver("./vd256.tvd"), nullptr);
}

TEST_F(DriverSearch, WindowDriversFailToEnterGraphicsWithoutADisplay) {
  const char* saved_display = std::getenv("DISPLAY");
  std::string keep = saved_display ? saved_display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const char* name : {"vd256.tvd", "vd16.tvd"}) {
    std::string path = std::string(TALUMEN_BIN_DIR) + "/" + name;
    if (!fs::exists(path)) GTEST_SKIP() << "window drivers not built";
    ASSERT_NE(load_video_driver(path.c_str()), nullptr) << name;
    const ScreenInfo* info = screen_info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->colour_count, std::string(name) == "vd16.tvd" ? 16 : 256);
    testing::internal::CaptureStderr();
    EXPECT_EQ(enter_graphics(0x14), 0) << name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    unload_video_driver();
  }
  if (saved_display) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace
