// Messages that say what went wrong and where, paths that fit Linux and
// boxes that stay on the screen, end to end: the real program on the
// headless display with key scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

const char* const HEADLESS = "videodev vdmem.tvd 14\n";
const char* const VIEW = "start 0,500,-4000 0,0,0 3\n";
// Ahead of the start view, 300 units away.
const int NEAR_Z = -3700;

// The lines of the error stream that a reader or loader wrote (the
// credits notice at exit left out).
std::string messages_of(const std::string& err) {
  std::string out;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    if (line.rfind("Talumen ", 0) != 0 && line.rfind("Fixed-point", 0) != 0 && line.rfind("Released", 0) != 0)
      out += line + "\n";
    start = end + 1;
  }
  return out;
}

TEST(WorldMessages, BrokenWorldFileWarnsWithFileAndLineAndReadsOn) {
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  dir.write("cube.plg", cube_plg("c", 0, 470, NEAR_Z, "0x14FF"));
  dir.write("inner.wld", "hither 20\nbogus value\n");
  const std::string good = std::string(VIEW) + "object cube 1,1,1 0,0,0 0,0,0 0 nomap fixed\n";
  // Each broken line stands between good ones; the statements after it
  // still take effect, so the picture is that of the good lines alone.
  const std::string broken = std::string(VIEW) +
                             "frobnicate 1 2 3\n"                                  // line 2
                             "object missing 1,1,1 0,0,0 0,0,0 0 nomap fixed\n"    // line 3
                             "hither abc\n"                                        // line 4
                             "object cube 1,1,1 0,0,0 0,0,0 0 nomap fixed\n"       // line 5
                             "include inner.wld\n"                                 // line 6
                             "start 0,500,-4000 0,x,0 3\n"                         // line 7
                             "include nowhere.wld\n"                               // line 8
                             "palette none.pal\n"                                  // line 9
                             "figure limb 1,1,1 0,0,0 0,0,0\n"                     // line 10
                             "hither 10\n";
  dir.write("limb.fig", "{ name = arm; { plgfile = gone.plg; } }\n");
  dir.write("good.wld", good);
  dir.write("broken.wld", broken);
  dir.write("keys", "^ \"good.pcx\" Enter\n");
  ProgramRun plain = run_program("talumen", {"/C", "h.cfg", "good.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(messages_of(plain.err), "") << "a good world reads without a word";
  dir.write("keys", "^ \"broken.pcx\" Enter\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "broken.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(messages_of(run.err),
            "broken.wld:2: warning: unknown statement \"frobnicate\"\n"
            "broken.wld:3: warning: cannot open \"missing.plg\"\n"
            "broken.wld:4: warning: hither: cannot read a value from \"abc\"\n"
            "inner.wld:2: warning: unknown statement \"bogus\"\n"
            "broken.wld:7: warning: start: cannot read a value from \"x,0 3\"\n"
            "broken.wld:8: warning: cannot open \"nowhere.wld\"\n"
            "broken.wld:9: warning: cannot open \"none.pal\"\n"
            "broken.wld:10: warning: limb.fig: line 1: cannot open \"gone.plg\"\n");
  const std::string a = dir.read("good.pcx"), b = dir.read("broken.pcx");
  ASSERT_GT(a.size(), 897u);
  EXPECT_TRUE(a == b) << "reading went on as it does without the broken lines";
}

TEST(WorldMessages, ConfigurationFileWarnsWithItsName) {
  ScratchDir dir;
  dir.write("h.cfg", std::string(HEADLESS) + "videomode 13\nhither 5 6\n");
  dir.write("keys", "q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(run.status, 0) << run.err;
  // A value too many is no value that cannot be read.
  EXPECT_EQ(messages_of(run.err), "h.cfg:2: warning: unknown statement \"videomode\"\n");
}

// A PLG file whose second object has a vertex line without three numbers
// on its line 7.
const std::string kDamagedPlg = "tri 3 1\n0 0 0\n1000 0 0\n0 1000 0\n0x11 3 0 1 2\nbad 3 1\n0 0 zero\n";

TEST(PlgMessages, LoadErrorNamesFileLineAndFault) {
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  dir.write("objects.plg", kDamagedPlg);
  dir.write("w.wld", "object objects 1,1,1 0,0,0 0,0,0 0 nomap fixed\nfigure part\n");
  dir.write("part.fig", "{ plgfile = bad.plg; }\n");
  dir.write("bad.plg", "# a comment line\nbad 3 1\n0 0 zero\n");
  dir.write("keys", "Space q y\n");
  ProgramRun argument = run_program("talumen", {"/C", "h.cfg", "objects.plg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(argument.status, 0) << argument.err;
  EXPECT_EQ(messages_of(argument.err), "Load error: -5\nobjects.plg:7: a vertex line needs three numbers\n");
  ProgramRun world = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(world.status, 0) << world.err;
  EXPECT_EQ(messages_of(world.err),
            "w.wld:1: warning: Load error: -5\nobjects.plg:7: a vertex line needs three numbers\n"
            "w.wld:2: warning: part.fig: line 1: Load error: -5\nbad.plg:3: a vertex line needs three numbers\n");
}

// Number of pixels of the dump that differ from the other one in the rows
// from y0 to y1 and the columns from x0 to x1.
int differing(const Dump& a, const Dump& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      for (int c = 0; c < 3; c++) n += a[(y * 320 + x) * 3 + c] != b[(y * 320 + x) * 3 + c];
  return n;
}

// Rows of the dump in which pixels differ from the other one.
std::set<int> rows_differing(const Dump& a, const Dump& b) {
  std::set<int> rows;
  for (int y = 0; y < 200; y++)
    if (differing(a, b, 0, y, 319, y) > 0) rows.insert(y);
  return rows;
}

TEST(PlgMessages, LoadKeysShowTheErrorInABoxAndWaitForAKey) {
  for (const char* key : {"L", "M"}) {
    SCOPED_TRACE(key);
    ScratchDir dir;
    dir.write("h.cfg", HEADLESS);
    dir.write("objects.plg", kDamagedPlg);
    dir.write("view.wld", VIEW);
    // Dumps at each key read: Space before the first frame, the load key
    // over the picture, the eleven letters and Enter of the prompt, the key
    // awaited after the box, q and y.
    dir.write("keys", "Space " + std::string(key) + " \"objects.plg\" Enter x q y\n");
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "view.wld"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Dump> dumps = read_dumps(dir.file("shot"));
    ASSERT_EQ(dumps.size(), 17u) << "a key is awaited after the box";
    const Dump& before = dumps[1];
    const Dump& box = dumps[14];
    // Three lines of text: a box of 3 x 8 + 16 pixels of text area, with
    // its panel and shadow, centred; it stays inside the screen.
    std::set<int> rows = rows_differing(before, box);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows.rbegin() - *rows.begin() + 1, 40 + 14);
    EXPECT_EQ(differing(before, box, 0, 0, 0, 199), 0);
    EXPECT_EQ(differing(before, box, 319, 0, 319, 199), 0);
  }
}

TEST(PlgMessages, FigureKeyShowsAStatementThatFailed) {
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  dir.write("view.wld", VIEW);
  dir.write("arm.fig", "{ name = arm; plgfile = gone.plg; }\n");
  dir.write("keys", "Space F \"arm.fig\" Enter Space q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "view.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(dir.file("shot"));
  // Space, F, seven letters, Enter, the key awaited after the box, q, y.
  ASSERT_EQ(dumps.size(), 13u) << "a key is awaited after the box";
  // "cannot open "gone.plg"" on one line: 24 pixels of text area.
  std::set<int> rows = rows_differing(dumps[1], dumps[10]);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(*rows.rbegin() - *rows.begin() + 1, 24 + 14);
  // Given on the command line, the figure says the same on the error
  // stream; the figure left without an Object is released.
  dir.write("keys", "q y\n");
  ProgramRun argument = run_program("talumen", {"/C", "h.cfg", "arm.fig"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(argument.status, 0) << argument.err;
  EXPECT_EQ(messages_of(argument.err), "arm.fig: line 1: cannot open \"gone.plg\"\n");
}

// A world in its own directory whose files name others by relative names:
// PLG files, a figure with a PLG file and a map file, an included world, a
// script and a palette.
void write_world_tree(const ScratchDir& dir) {
  dir.write("world/room.wld",
            std::string(VIEW) + "object shapes/cube 1,1,1 0,0,0 0,0,0 0 nomap fixed\n"
                                "figure shapes/arm 1,1,1 0,0,0 0,0,0\n"
                                "include more.wld\n"
                                "kexscript mover\n"
                                "palette grey.pal\n");
  dir.write("world/shapes/cube.plg", cube_plg("c", 0, 470, NEAR_Z, "0x14FF"));
  dir.write("world/shapes/arm.fig", "{ plgfile = far.plg map = tint.map; }\n");
  dir.write("world/shapes/far.plg", cube_plg("f", 60, 480, NEAR_Z + 100, "0x8001"));
  dir.write("world/shapes/tint.map", "0x1AFF\n0x1CFF\n");
  dir.write("world/more.wld", "object shapes/side 1,1,1 0,0,0 0,0,0 0 nomap fixed\n");
  dir.write("world/shapes/side.plg", cube_plg("s", -70, 500, NEAR_Z + 50, "0x17FF"));
  dir.write("world/mover.kex", "main() { print(\"script ran\\n\"); }\n");
  std::string palette;
  for (int i = 0; i < 256; i++) palette += std::string(3, static_cast<char>(i / 4));
  dir.write("world/grey.pal", palette);
}

TEST(Paths, WorldByAbsolutePathFromAnotherDirectoryLoadsAllItsParts) {
  ScratchDir dir;
  write_world_tree(dir);
  dir.write("elsewhere/h.cfg", HEADLESS);
  dir.write("world/h.cfg", HEADLESS);
  const std::string shot_home = dir.file("home.pcx"), shot_away = dir.file("away.pcx");
  dir.write("k1", "^ \"" + shot_home + "\" Enter\n");
  dir.write("k2", "^ \"" + shot_away + "\" Enter\n");
  ProgramRun home = run_program("talumen", {"/C", "h.cfg", "room.wld"}, dir.file("world"), {{"TALUMEN_KEYS", dir.file("k1")}});
  ProgramRun away = run_program("talumen", {"/C", "h.cfg", dir.file("world/room.wld")}, dir.file("elsewhere"),
                                {{"TALUMEN_KEYS", dir.file("k2")}});
  ASSERT_EQ(home.status, 0) << home.err;
  ASSERT_EQ(away.status, 0) << away.err;
  EXPECT_EQ(home.out, "script ran\n");
  EXPECT_EQ(away.out, "script ran\n");
  EXPECT_EQ(messages_of(away.err), "Compiling " + dir.file("world/mover.kex") + "\n");
  const std::string a = dir.read("home.pcx"), b = dir.read("away.pcx");
  ASSERT_GT(a.size(), 897u);
  EXPECT_TRUE(a == b) << "every part is found beside the file that names it";
  // Without the world's parts the picture differs: they were drawn.
  dir.write("elsewhere/empty.wld", VIEW);
  dir.write("k3", "^ \"" + dir.file("empty.pcx") + "\" Enter\n");
  ProgramRun empty = run_program("talumen", {"/C", "h.cfg", "empty.wld"}, dir.file("elsewhere"), {{"TALUMEN_KEYS", dir.file("k3")}});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_FALSE(dir.read("empty.pcx") == a);
}

TEST(Paths, DemoWorldRunsFromAnyDirectory) {
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  dir.write("keys", "ticks:100 ^ \"" + dir.file("away.pcx") + "\" Enter\n");
  ProgramRun away = run_program("talumen", {"/C", dir.file("h.cfg"), source_dir() + "/worlds/demo.wld"}, dir.path,
                                {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(away.status, 0) << away.err;
  dir.write("keys", "ticks:100 ^ \"" + dir.file("home.pcx") + "\" Enter\n");
  ProgramRun home = run_program("talumen", {"/C", dir.file("h.cfg"), "demo.wld"}, source_dir() + "/worlds",
                                {{"TALUMEN_KEYS", dir.file("keys")}});
  ASSERT_EQ(home.status, 0) << home.err;
  EXPECT_EQ(messages_of(away.err).find("warning"), std::string::npos) << away.err;
  const std::string a = dir.read("home.pcx"), b = dir.read("away.pcx");
  ASSERT_GT(a.size(), 897u);
  EXPECT_TRUE(a == b);
}

TEST(Prompts, SixtyCharacterNamesAreWrittenWhole) {
  const std::string name = "a-picture-of-the-plaza-taken-from-the-start-view-number-1234";
  ASSERT_EQ(name.size(), 60u);
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  dir.write("view.wld", VIEW);
  dir.write("cube.plg", cube_plg("c", 0, 470, -3400, "0x14FF"));
  // The click selects the cube, which S then saves.
  dir.write("keys", "Space ^ \"" + name + ".pcx\" Enter click:160,126 S \"" + name + ".plg\" Enter q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "view.wld", "cube.plg"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    std::string f = e.path().filename().string();
    if (f.rfind("shot", 0) != 0) files.insert(f);
  }
  EXPECT_EQ(files, (std::set<std::string>{"h.cfg", "view.wld", "cube.plg", "keys", name + ".pcx", name + ".plg"}));
  EXPECT_GT(dir.read(name + ".pcx").size(), 897u);
  EXPECT_EQ(dir.read(name + ".plg").rfind("SAVED 8 6\n", 0), 0u) << dir.read(name + ".plg");
  // While the long name is typed the box stays on the screen: the dump
  // taken before Enter is the picture with the box, and the screen's edges
  // are those of the picture.
  std::vector<Dump> dumps = read_dumps(dir.file("shot"));
  ASSERT_GE(dumps.size(), 67u);
  const Dump& plain = dumps[1];   // the picture when ^ is read
  const Dump& typed = dumps[66];  // 64 characters typed, then Enter is read
  EXPECT_GT(differing(plain, typed, 0, 0, 319, 199), 0);
  EXPECT_EQ(differing(plain, typed, 0, 0, 2, 199), 0);
  EXPECT_EQ(differing(plain, typed, 317, 0, 319, 199), 0);
}

TEST(Boxes, WorldCountsBoxCountsBeyondSixteenBitsAndFitsTheScreen) {
  // 12 objects of 3000 vertices each: 36000 vertices, past a 16-bit count.
  std::string big = "big 3000 1\n";
  for (int i = 0; i < 3000; i++) big += std::to_string(i % 50) + " " + std::to_string(i / 50) + " 0\n";
  big += "0x11 3 0 1 50\n";
  ScratchDir dir;
  dir.write("h.cfg", HEADLESS);
  std::string world = VIEW;
  for (int i = 0; i < 12; i++) world += "object big 1,1,1 0,0,0 " + std::to_string(i * 100) + ",0,0 0 nomap fixed\n";
  dir.write("w.wld", world);
  dir.write("big.plg", big);
  dir.write("keys", "Space I x q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(dir.file("shot"));
  ASSERT_EQ(dumps.size(), 5u);
  // "12 objects, 36000 vertices, 12 polygons" is wider than the screen
  // holds: three lines, the box inside the screen.
  std::set<int> rows = rows_differing(dumps[1], dumps[2]);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(*rows.rbegin() - *rows.begin() + 1, 40 + 14);
  EXPECT_EQ(differing(dumps[1], dumps[2], 0, 0, 2, 199), 0);
  EXPECT_EQ(differing(dumps[1], dumps[2], 317, 0, 319, 199), 0);
}

}  // namespace

namespace {

// A figure file's fault names the line of the figure it is on.
TEST(PlgMessages, AFigureFaultNamesItsLineInTheFigure) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("bad.fig", "{\nname = top;\n\n{\nname = arm;\nplgfile = missing.plg;\n}\n}\n");
  dir.write("w.wld", "ambient 50\nfigure bad 1,1,1 0,0,0 0,0,0\n");
  dir.write("keys.txt", "q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_NE(run.err.find("w.wld:2: warning: bad.fig: line 6: cannot open \"missing.plg\""), std::string::npos)
      << run.err;
}

}  // namespace
