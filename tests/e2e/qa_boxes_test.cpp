// The explorer end to end: every command that shows a box and waits for a
// key shows it on the screen, also when its text is wider than the screen
// (the world counts of a world of a hundred objects).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace {

struct BoxCase {
  const char* keys;  // the command and the key that dismisses its box
  const char* what;
};

// Reads a whole file ("" when missing).
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(QaBoxes, EveryWaitingBoxIsOnTheScreen) {
  const BoxCase cases[] = {
      {"D Esc", "status box"},
      {"I Esc", "world counts wider than the screen"},
      {"? Esc", "help box"},
      {"P Esc", "palette chart"},
      {"q n", "quit question"},
  };
  for (const BoxCase& c : cases) {
    ScratchDir dir;
    dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
    std::string world = "start 0,0,-3000 0,0,0 1\n";
    for (int i = 0; i < 100; i++) {
      world += "object cube 0.2,0.2,0.2 0,0,0 " + std::to_string((i % 10) * 100 - 450) + "," +
               std::to_string((i / 10) * 100 - 450) + ",0 0 nomap fixed\n";
    }
    dir.write("hundred.wld", world);
    dir.write("cube.plg", slurp(source_dir() + "/worlds/cube.plg"));
    // Space draws the first frame; the command follows.
    dir.write("keys", std::string("Space ") + c.keys + " q y\n");
    ProgramRun run = run_program("talumen", {"hundred.wld"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
    ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
    // shot0002 is the picture when the command's key is read, shot0003 the
    // picture while its box waits for the dismissing key.
    std::string before = slurp(dir.file("shot0002.ppm"));
    std::string during = slurp(dir.file("shot0003.ppm"));
    ASSERT_FALSE(before.empty()) << c.what;
    ASSERT_EQ(before.size(), during.size()) << c.what;
    // The pixels the box changed span a panel that holds at least a line
    // of text (the smallest box here, the quit question, is 122 x 34).
    const size_t header = before.size() - 320 * 200 * 3;
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 320; x++) {
        size_t at = header + static_cast<size_t>(y * 320 + x) * 3;
        if (before.compare(at, 3, during, at, 3) != 0) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    EXPECT_GE(right - left, 100) << c.what << ": columns " << left << ".." << right;
    EXPECT_GE(bottom - top, 16) << c.what << ": rows " << top << ".." << bottom;
  }
}

}  // namespace
