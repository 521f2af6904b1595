// The explorer end to end with world scripts: a script task moves its named
// object from frame to frame, and failing tasks are treated as their kind
// says (a method task is deleted, a global-function task keeps running).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// A cube 200 units on a side in one Absolute colour (hue 12), so that it is
// the only coloured thing on a black, grey-overlaid screen.
const char* const kColourCube =
    "box 8 6\n"
    "-100 -100 -100\n100 -100 -100\n100 100 -100\n-100 100 -100\n"
    "-100 -100 100\n100 -100 100\n100 100 100\n-100 100 100\n"
    "0x0CF0 4 0 1 2 3\n0x0CF0 4 5 4 7 6\n0x0CF0 4 4 0 3 7\n"
    "0x0CF0 4 1 5 6 2\n0x0CF0 4 3 2 6 7\n0x0CF0 4 4 5 1 0\n";

// The same world with and without its script: no horizon, black background.
std::string world_text(bool with_script) {
  std::string w =
      "skycolor 0\ngroundcolor 0\nscreenclearcolor 0\n"
      "start 0,0,-2000 0,0,0 1\n"
      "object box=colourcube 1,1,1 0,0,0 0,0,0 0 nomap\n";
  if (with_script) w += "kexscript lift\n";
  return w;
}

// First and last screen row of something; -1 when there is none.
struct RowSpan {
  int first = -1;
  int last = -1;
  bool operator==(const RowSpan&) const = default;
};

// The rows that hold a pixel that is not grey in the 320 x 200 binary PPM
// at path; both -1 when there is none or the file is unreadable.
RowSpan coloured_rows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (!in || magic != "P6" || w != 320 || h != 200) return {};
  std::vector<unsigned char> rgb(320 * 200 * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return {};
  int first = -1, last = -1;
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      const unsigned char* p = &rgb[(y * 320 + x) * 3];
      if (p[0] != p[1] || p[1] != p[2]) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

struct Runs {
  RowSpan before, after;
};

// Runs the world, reads the screen at two key reads 60 ticks apart and
// returns the cube's rows at both.
Runs run_world(bool with_script) {
  ScratchDir dir;
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  dir.write("colourcube.plg", kColourCube);
  dir.write("lift.kex",
            "up() { Move(0, 40, 0); }\n"
            "main() { ScheduleTask(nil, \"box\", \"up\", 10); }\n");
  dir.write("lift.wld", world_text(with_script));
  dir.write("keys", "ticks:20 Space ticks:60 Space q y\n");
  ProgramRun run = run_program("talumen", {"lift.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  EXPECT_EQ(run.status, 0) << run.err;
  return {coloured_rows(dir.file("shot0001.ppm")), coloured_rows(dir.file("shot0002.ppm"))};
}

TEST(QaWorldScript, TaskMovesItsNamedObjectUpBetweenFrames) {
  Runs still = run_world(false);
  ASSERT_GE(still.before.first, 0) << "the cube is not on the screen";
  EXPECT_EQ(still.before, still.after) << "without the script the cube stays where it is";

  Runs lifted = run_world(true);
  ASSERT_GE(lifted.before.first, 0);
  ASSERT_GE(lifted.after.first, 0);
  // The task raises the cube by 40 units every 10 ticks: by the second
  // picture it stands clearly higher (screen rows grow downwards), and it
  // keeps its height on the screen (about 16 rows at this distance).
  EXPECT_LT(lifted.after.first, lifted.before.first - 5);
  EXPECT_LT(lifted.after.last, lifted.before.last - 5);
  EXPECT_NEAR(lifted.after.last - lifted.after.first, lifted.before.last - lifted.before.first, 2);
  // The object was already moved before the first picture.
  EXPECT_LT(lifted.before.first, still.before.first);
}

// Number of lines of text that equal line.
int lines_equal(const std::string& text, const std::string& line) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, line) == 0) n++;
    start = end + 1;
  }
  return n;
}

TEST(QaWorldScript, FailingMethodTaskIsDeletedWhileFailingFunctionTaskKeepsRunning) {
  ScratchDir dir;
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  dir.write("tasks.kex",
            "class Stepper { n; }\n"
            "Stepper::Stepper() { n = 0; return this; }\n"
            "Stepper::step() { n++; print(\"step \", n, \"\\n\"); if (n == 3) nil + 1; }\n"
            "broken() { runs++; undefined_function(); }\n"
            "main() {\n"
            "  runs = 0;\n"
            "  ScheduleTask(new Stepper(), \"\", \"step\", 5);\n"
            "  ScheduleTask(nil, \"\", \"broken\", 5);\n"
            "  ScheduleTask(new Stepper(), \"\", \"missing\", 5);\n"
            "}\n");
  dir.write("tasks.wld", "start 0,0,-2000 0,0,0 1\nkexscript tasks\n");
  dir.write("keys", "ticks:100 q y\n");
  ProgramRun run = run_program("talumen", {"tasks.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_LOG", dir.file("log")}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string log = dir.read("log");

  // The method task ran three times, failed on the third run and was
  // deleted: it never printed a fourth step.
  EXPECT_NE(run.out.find("step 1\nstep 2\nstep 3\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("step 4"), std::string::npos) << run.out;
  EXPECT_EQ(lines_equal(log, "Deleting task... step"), 1) << log;
  EXPECT_EQ(lines_equal(log, "Error: Bad argument type"), 1) << log;
  // The global-function task failed at every run of the 100 ticks and was
  // never deleted; the task whose selector the class lacks did nothing.
  EXPECT_GT(lines_equal(log, "Error: Call to non-procedure, Type NIL"), 10) << log;
  EXPECT_EQ(log.find("Deleting task... broken"), std::string::npos) << log;
  EXPECT_EQ(log.find("missing"), std::string::npos) << log;
}

}  // namespace
