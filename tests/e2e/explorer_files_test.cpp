// The explorer end to end: the L, M and S commands load and save PLG files
// (checked by the pictures they lead to and by the files written), and a
// picture saved with ^ is a PCX file of the whole screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

// Ahead of the start view (0, 500, -4000, pan 0): 300 and 1500 units away.
const int NEAR_Z = -3700, FAR_Z = -2500;

struct ExplorerRun {
  ProgramRun program;
  std::string picture;
  std::string saved;  // out.plg, when written
  bool saved_exists = false;
};

// Runs talumen from a scratch directory holding the files, with the world
// start view, the arguments and the keys; the keys end by saving shot.pcx.
ExplorerRun run_with(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& files_args,
             const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", "start 0,500,-4000 0,0,0 3\n");
  for (const auto& [name, text] : files) dir.write(name, text);
  std::vector<std::string> args = {"/C", "h.cfg", "view.wld"};
  args.insert(args.end(), files_args.begin(), files_args.end());
  dir.write("keys.txt", keys + " ^ \"shot.pcx\" Enter\n");
  ExplorerRun r;
  r.program = run_program("talumen", args, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  r.picture = dir.read("shot.pcx");
  r.saved_exists = std::filesystem::exists(dir.file("out.plg"));
  r.saved = dir.read("out.plg");
  EXPECT_EQ(r.program.status, 0) << r.program.err;
  EXPECT_GT(r.picture.size(), 128u + 769u) << "no picture; stderr: " << r.program.err;
  return r;
}

TEST(ExplorerFiles, LoadCommandShowsTheObjectsAsTheCommandLineDoes) {
  const std::string two = cube_plg("a", 0, 470, NEAR_Z, "0x14FF") + cube_plg("b", 90, 520, NEAR_Z + 200, "0x19FF");
  ExplorerRun by_key = run_with({{"two.plg", two}}, {}, "L \"two.plg\" Enter");
  ExplorerRun by_argument = run_with({{"two.plg", two}}, {"two.plg"}, "");
  ExplorerRun empty = run_with({}, {}, "");
  EXPECT_TRUE(by_key.picture == by_argument.picture);
  EXPECT_FALSE(by_key.picture == empty.picture) << "the objects are seen";
  // A missing file or an empty answer loads nothing.
  EXPECT_TRUE(run_with({}, {}, "l \"none.plg\" Enter x").picture == empty.picture);
  EXPECT_TRUE(run_with({{"two.plg", two}}, {}, "L Enter").picture == empty.picture);
}

TEST(ExplorerFiles, MultiResolutionObjectShowsTheRepOfItsSize) {
  // Two Reps of one cube: the fine one (drawn from 40 pixels of projected
  // radius) red, the coarse one blue.
  auto multi = [](int z) {
    return "#MULTI\n" + cube_plg("fine_40", 0, 470, z, "0x14FF") + cube_plg("coarse_0", 0, 470, z, "0x19FF");
  };
  for (int z : {NEAR_Z, FAR_Z}) {
    SCOPED_TRACE(z);
    ExplorerRun by_m = run_with({{"lod.plg", multi(z)}}, {}, "M \"lod.plg\" Enter");
    const char* seen = z == NEAR_Z ? "0x14FF" : "0x19FF";
    ExplorerRun single = run_with({{"one.plg", cube_plg("one", 0, 470, z, seen)}}, {"one.plg"}, "");
    EXPECT_TRUE(by_m.picture == single.picture) << "the " << (z == NEAR_Z ? "fine" : "coarse") << " Rep is drawn";
  }
}

TEST(ExplorerFiles, SaveWithNothingSelectedLeavesTheFileAlone) {
  ExplorerRun r = run_with({{"two.plg", cube_plg("a", 0, 470, NEAR_Z, "0x14FF")}}, {"two.plg"}, "S \"out.plg\" Enter");
  EXPECT_FALSE(r.saved_exists) << "no file is created";
  ExplorerRun kept = run_with({{"two.plg", cube_plg("a", 0, 470, NEAR_Z, "0x14FF")}, {"out.plg", "mine\n"}},
                              {"two.plg"}, "S \"out.plg\" Enter");
  EXPECT_EQ(kept.saved, "mine\n") << "an existing file keeps what it held";
  ExplorerRun cancelled = run_with({}, {}, "s Enter");
  EXPECT_FALSE(cancelled.saved_exists);
}

TEST(ExplorerFiles, SavingOntoAFifoIsRefusedAndNeverWaits) {
  // A FIFO no program reads: the picture and the object saves are refused
  // at once, the FIFO stays, and the run ends normally.
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("a.plg", cube_plg("a", 0, 470, -3400, "0x14FF"));
  ASSERT_EQ(0, mkfifo(dir.file("f").c_str(), 0600));
  dir.write("keys.txt", "^ \"f\" Enter Space click:160,126 S \"f\" Enter Space Z S \"f\" Enter Space\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "a.plg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}}, 20);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("f")));
}

TEST(ExplorerFiles, SavedPictureIsAWholeScreenPcx) {
  ExplorerRun r = run_with({}, {}, "");
  const std::string& p = r.picture;
  ASSERT_GT(p.size(), 128u + 769u);
  EXPECT_EQ(static_cast<uint8_t>(p[0]), 10);
  EXPECT_EQ(static_cast<uint8_t>(p[1]), 5);
  EXPECT_EQ(static_cast<uint8_t>(p[8]) | static_cast<uint8_t>(p[9]) << 8, 319);
  EXPECT_EQ(static_cast<uint8_t>(p[p.size() - 769]), 12) << "the palette block follows the byte 12";
  // Decoding the runs gives exactly 64000 pixels.
  size_t pixels = 0, i = 128;
  while (i < p.size() - 769) {
    uint8_t b = static_cast<uint8_t>(p[i++]);
    if (b >= 0xC0) {
      pixels += b & 0x3F;
      i++;
    } else {
      pixels++;
    }
  }
  EXPECT_EQ(pixels, 64000u);
  // An empty answer to the prompt saves nothing.
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("keys.txt", "^ Enter ^ Esc\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(run.status, 0);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files += e.path().extension() == ".pcx";
  EXPECT_EQ(files, 0);
}

TEST(ExplorerFiles, SavedPictureComesBackAsTheFramePicture) {
  // A picture of some shapes, then a run with nothing to draw over it: with
  // screen clearing off and one colour for sky and ground (no horizon) the
  // frame picture stays behind every frame, and
  // the overlay drawn on it is the same, so the saved picture comes back
  // byte for byte.
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("two.plg", cube_plg("a", 0, 470, NEAR_Z, "0x14FF") + cube_plg("b", 90, 520, NEAR_Z + 200, "0x19FF"));
  dir.write("k1.txt", "^ \"first.pcx\" Enter\n");
  ProgramRun first = run_program("talumen", {"/C", "h.cfg", "two.plg"}, dir.path, {{"TALUMEN_KEYS", dir.file("k1.txt")}});
  ASSERT_EQ(first.status, 0) << first.err;
  dir.write("f.cfg", "videodev vdmem.tvd 14\nscreenclear 0\nskycolor 5\ngroundcolor 5\nframe first.pcx 0,0,320,200\n");
  dir.write("k2.txt", "^ \"second.pcx\" Enter\n");
  ProgramRun second = run_program("talumen", {"/C", "f.cfg"}, dir.path, {{"TALUMEN_KEYS", dir.file("k2.txt")}});
  ASSERT_EQ(second.status, 0) << second.err;
  std::string a = dir.read("first.pcx"), b = dir.read("second.pcx");
  ASSERT_GT(a.size(), 897u);
  EXPECT_TRUE(a == b);
}

}  // namespace
