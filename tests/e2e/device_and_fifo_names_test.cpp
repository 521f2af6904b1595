// A world file that names a device or a FIFO (a downloaded world, say)
// cannot keep start-up waiting or reading for ever: such a name is refused
// with its file and line, and the world goes on loading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run_program.h"

namespace {

TEST(DeviceAndFifoNames, AWorldFileNamingADeviceOrAFifoIsRefusedAndGoesOn) {
  struct Case {
    const char* statement;
    const char* name;  // as the warning quotes it
  };
  const Case cases[] = {
      {"object zero 1,1,1 0,0,0 0,0,0", "zero.plg"},
      {"figure zero 1,1,1 0,0,0 0,0,0", "zero.fig"},
      {"include /dev/zero", "/dev/zero"},
      {"include ff", "ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ScratchDir dir;
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.plg").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.fig").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("ff").c_str(), 0600), 0);
    dir.write("h.cfg", "videodev vdmem.tvd 14\n");
    dir.write("w.wld", std::string(c.statement) + "\nambient 50\n");
    dir.write("keys.txt", "q y\n");
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")}}, 20);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("w.wld:1: warning: \"") + c.name + "\" is not a regular file"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
