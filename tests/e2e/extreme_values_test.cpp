// Values at the ends of their ranges, end to end: device factors and
// offsets, mouse moves across the whole coordinate range, a yon far behind
// the eye. Each run keeps going and ends normally; under the sanitizers
// any overflow on the way ends it with a report instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

struct Row {
  const char* what;
  std::string world;  // statements of the world file
  std::string keys;   // the key script, before the closing picture
  bool glove;         // started with /G and the software glove
};

TEST(ExtremeValues, RunsEndNormallyAndStillDrawAPicture) {
  const std::string hold_still = "0 0 0 0 0 0 0 0 0\n1 120 120 120 0 0 0 0 0\n2 -120 -120 -120 0 0 0 0 0\n";
  const Row rows[] = {
      {"glove factors far beyond the hand's range", "glovedev pglove 100000 100000 100000 100000 100000 100000\n",
       "ticks:600", true},
      {"head tracker offsets beyond 32 bits",
       "headdev posefile.tvd 3000000000 -3000000000 1e12 1e12 -1e12 3e9\n", "ticks:20", false},
      {"a mouse rotation from one corner of the range to the other", "",
       "click:160,126 Z R mouse:32767,32767 mouse:-32768,-32768 mouse:32767,-32768,1 mouse:0,0,0", false},
      {"a mouse twirl likewise", "", "click:160,126 Z T mouse:-32768,32767 mouse:-32768,32767,1 mouse:0,0,0", false},
      {"yon at the bottom of the range", "yon -2147483648\n", "Space", false},
      {"hither and yon at the bottom of the range", "hither -2147483648\nyon -2147483648\n", "Space", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    copy_hand_cursor(dir);
    dir.write("h.cfg", "videodev vdmem.tvd 14\n");
    dir.write("w.wld", "start 0,500,-4000 0,0,0 3\n" + row.world);
    dir.write("a.plg", cube_plg("a", 0, 470, -3400, "0x14FF"));
    dir.write("hand.txt", hold_still);
    dir.write("poses", "0 0 0 0 0 0 0\n2147483647 -2147483648 0 32767 -32768 32767 0\n");
    dir.write("keys.txt", row.keys + " ^ \"shot.pcx\" Enter\n");
    std::vector<std::string> args = {"/C", "h.cfg", "/H"};
    if (row.glove) args.push_back("/G");
    args.push_back("w.wld");
    args.push_back("a.plg");
    ProgramRun run = run_program("talumen", args, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")},
                                  {"TALUMEN_LPT1", "glove:" + dir.file("hand.txt")},
                                  {"TALUMEN_POSE_FILE", dir.file("poses")}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(dir.read("shot.pcx").size(), 1000u) << run.err;
  }
}

}  // namespace
