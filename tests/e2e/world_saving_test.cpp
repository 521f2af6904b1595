// Saving the whole world end to end, headless: a world changed with the
// mouse and the menus, saved with Ctrl+S and read again from another
// directory, gives the picture taken just before the save; unchanged
// objects refer to their files, changed ones are written beside the world;
// the script built-in saves the same way and keeps to the current
// directory unless allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// A world of every kind of thing the writer handles: a split with two
// named areas, a floor and a visible-from link, a single polygon on the
// split's own list, a named object with a child, an object placed once, a
// figure with a nested part, a surface map, a key binding and a control
// region. The view looks along +Z from (0, 500, -4000).
const char* kWorld =
    "start 0,500,-4000 0,0,0 3\n"
    "surfacedef red 0x1AFF\n"
    "surfacedef blue 0x17FF\n"
    "surfacemap tint\n"
    "surface 5375 blue\n"
    "split 0,0,0 1,0,0 5\n"
    "polyobj 4 red -300,380,-3000 300,380,-3000 300,380,-2600 -300,380,-2600\n"
    "endsplits\n"
    "area -100,0,0 left\n"
    "area 100,0,0 right\n"
    "floor left 0,1,0,-20\n"
    "visfrom left right\n"
    "object box=a 1,1,1 0,30,0 0,470,-3400 0 nomap\n"
    "object lid=a 0.5,0.5,0.5 0,0,0 0,60,0 0 nomap box\n"
    "object wall=w 1,1,1 0,20,0 -150,470,-3300 0 tint fixed\n"
    "figure arm 1,1,1 0,15,0 150,470,-3400\n"
    "key 6b clickfn 1\n"
    "control 0,0,40,20 1 clickfn 2\n";

// A cube of side 60 centred on the origin, a wall panel, and a figure of
// two cubes.
std::vector<std::pair<std::string, std::string>> scene_files() {
  return {{"a.plg", cube_plg("a", 0, 0, 0, "0x14FF")},
          {"w.plg", "wall 4 1\n-40 -40 0\n40 -40 0\n40 40 0\n-40 40 0\n0x94FF 4 0 1 2 3\n"},
          {"arm.fig", "{\nname = upper;\nplgfile = a.plg scale 0.5,1,0.5;\n{\nname = fore;\npos = 0,60,0;\n"
                      "rot = 0,0,20;\nplgfile = a.plg scale 0.3,0.3,0.3;\n}\n}\n"},
          {"world.wld", kWorld},
          {"h.cfg", "videodev vdmem.tvd 14\n"},
          {"out/.keep", ""}};
}

struct Saved {
  std::string before;  // the picture just before saving
  std::string after;   // the saved world's first picture, read from elsewhere
  std::string world;   // the saved world file
  ScratchDir dir;
};

using Files = std::vector<std::pair<std::string, std::string>>;

// Runs the scene (the files, the world file `world`) with the changes of
// `keys`, takes a picture, saves the world with Ctrl+S as out/saved.wld,
// then starts again in another directory with only the saved world and
// takes a picture there.
void save_and_reload(const std::string& keys, Saved* s, const Files& files = scene_files(),
                     const std::string& world = "world.wld") {
  for (const auto& [name, text] : files) s->dir.write(name, text);
  s->dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  s->dir.write("out/.keep", "");
  s->dir.write("keys.txt", keys + " ^ \"before.pcx\" Enter 0x13 \"out/saved.wld\" Enter\n");
  ProgramRun first = run_program("talumen", {"/C", "h.cfg", world}, s->dir.path,
                                 {{"TALUMEN_KEYS", s->dir.file("keys.txt")}});
  ASSERT_EQ(first.status, 0) << first.err;
  s->before = s->dir.read("before.pcx");
  s->world = s->dir.read("out/saved.wld");
  ASSERT_FALSE(s->world.empty()) << first.err;
  s->dir.write("elsewhere/keys.txt", "^ \"after.pcx\" Enter\n");
  ProgramRun second = run_program("talumen", {"/C", "../h.cfg", "../out/saved.wld"}, s->dir.file("elsewhere"),
                                  {{"TALUMEN_KEYS", s->dir.file("elsewhere/keys.txt")}});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("warning"), std::string::npos) << second.err << s->world;
  s->after = s->dir.read("elsewhere/after.pcx");
}

TEST(WorldSaving, AWorldChangedWithTheMenusReadsBackToTheSamePicture) {
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case cases[] = {
      {"unchanged", "Space"},
      {"the named object moved", "click:160,126 Z M mouse:160,126 mouse:176,126 click:176,126 Z U"},
      {"the named object turned", "click:160,126 Z R mouse:160,126 mouse:171,129 click:171,129 Z U"},
      {"the placed-once wall painted", "click:57,115 Z P Z U"},
      {"the figure's part turned and hacked off",
       "click:277,118 Z T mouse:277,118 mouse:285,112 ticks:20 click:285,112 Z H Z U"},
      {"the view moved", "Up Up Left Ctrl+PgUp"},
  };
  std::string unchanged;
  for (const Case& c : cases) {
    Saved s;
    save_and_reload(c.keys, &s);
    ASSERT_GT(s.before.size(), 128u + 769u) << c.what;
    EXPECT_TRUE(s.before == s.after) << c.what << "\n" << s.world;
    // Each change shows in the picture, so the comparison means something.
    if (unchanged.empty()) {
      unchanged = s.before;
    } else {
      EXPECT_TRUE(s.before != unchanged) << c.what;
    }
  }
}

// The screen example of the manual: its own palette, a view window, a
// frame picture, sky and ground colours and a task.
TEST(WorldSaving, ThePaletteWindowFrameAndColoursComeBackTheSame) {
  Files files;
  for (const char* name : {"screen.wld", "sunset.pal", "frame.pcx", "cube.plg"})
    files.push_back({name, read_whole_file(source_dir() + "/docs/examples/world/" + name)});
  Saved s;
  save_and_reload("Space", &s, files, "screen.wld");
  ASSERT_GT(s.before.size(), 128u + 769u);
  EXPECT_TRUE(s.before == s.after) << s.world;
  for (const char* line : {"window 20,20,280,150\n", "frame ../frame.pcx ", "skycolor 40\n", "groundcolor 200\n",
                           "screenclearcolor 0\n", "task ticker 100 \n", "palette saved_"}) {
    EXPECT_NE(s.world.find(line), std::string::npos) << line << s.world;
  }
  EXPECT_EQ(s.dir.read("out/saved_1.pal"), read_whole_file(source_dir() + "/docs/examples/world/sunset.pal"));
}

// Tasks are written with the arguments that start them again: the object
// by its name, the colours and the turn.
TEST(WorldSaving, TasksComeBackWithTheirObjectsColoursAndTurns) {
  Files files = scene_files();
  files.push_back({"tasks.wld", std::string(kWorld) +
                                    "task spinner 30 box;0x14FF,0x1EFF,0x12FF\n"
                                    "task sculspin 2 lid;0,4.5,0\n"
                                    "task ticker 100\n"
                                    "task sculspin 5 nobody;0,4,0\n"});
  Saved s;
  save_and_reload("Space", &s, files, "tasks.wld");
  const std::string& w = s.world;
  const size_t spin = w.find("task spinner 30 box;0x14FF,0x1EFF,0x12FF\n");
  const size_t sculspin = w.find("task sculspin 2 lid;0,4.5,0\n");
  const size_t ticker = w.find("task ticker 100 \n");
  EXPECT_NE(spin, std::string::npos) << w;
  EXPECT_NE(sculspin, std::string::npos) << w;
  EXPECT_NE(ticker, std::string::npos) << w;
  EXPECT_TRUE(spin < sculspin && sculspin < ticker) << "in the order they were started\n" << w;
  EXPECT_EQ(w.find("nobody"), std::string::npos) << "a task of no object does nothing and is left out\n" << w;
  EXPECT_LT(w.find("object lid="), spin) << "the tasks come after the objects they name";
}

TEST(WorldSaving, UnchangedObjectsReferToTheirFilesAndChangedOnesAreWrittenBeside) {
  Saved s;
  save_and_reload("click:57,115 Z P Z U", &s);
  const std::string& w = s.world;
  // The box and its lid are read from a.plg again, by a path from out/.
  EXPECT_NE(w.find("object box=../a 1,1,1 "), std::string::npos) << w;
  EXPECT_NE(w.find("object lid=../a 0.5,0.5,0.5 0,0,0 0,60,0 0 "), std::string::npos) << w;
  EXPECT_NE(w.find(" box\n"), std::string::npos) << "the lid names its parent\n" << w;
  // The painted wall is written beside the world, placed as it was read.
  EXPECT_NE(w.find("object wall=saved_"), std::string::npos) << w;
  EXPECT_NE(w.find(" 0,20,0 -150,470,-3300 0 "), std::string::npos) << w;
  // Splits, areas, floors, bindings and the view.
  for (const char* line : {"split 0,0,0 1,0,0 5\n", "area -1,0,0 left\n", "area 0,0,0 right\n",
                           "floor left ", "visfrom left right\n", "key 6b clickfn 1\n",
                           "control 0,0,40,20 1 clickfn 2\n", "start 0,500,-4000 0,0,0 3\n", "surface 5375 blue\n"}) {
    EXPECT_NE(w.find(line), std::string::npos) << line << w;
  }
  // The polygon of the split's own list comes right after its split.
  EXPECT_NE(w.find("split 0,0,0 1,0,0 5\nobject saved_"), std::string::npos) << w;
  // The figure is a figure file beside the world, with its parts' names.
  size_t fig = w.find("figure saved_");
  ASSERT_NE(fig, std::string::npos) << w;
  std::string fig_name = w.substr(fig + 7, w.find(' ', fig + 7) - fig - 7);
  const std::string figure = s.dir.read("out/" + fig_name + ".fig");
  EXPECT_NE(figure.find("name = upper;"), std::string::npos) << figure;
  EXPECT_NE(figure.find("name = fore;"), std::string::npos) << figure;
  EXPECT_NE(figure.find("rot = 0,0,20;"), std::string::npos) << "angles read from a file come back exactly\n"
                                                            << figure;
}

TEST(WorldSaving, AnEmptyAnswerSavesNothingAndAFailedSaveSaysSoAndKeepsTheOldFile) {
  ScratchDir dir;
  for (const auto& [name, text] : scene_files()) dir.write(name, text);
  dir.write("old.wld", "# mine\n");
  // An empty answer, a directory that does not exist (the message waits
  // for a key), then a file that exists.
  dir.write("keys.txt", "0x13 Enter 0x13 \"nowhere/x.wld\" Enter Space 0x13 \"old.wld\" Enter\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "world.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(dir.read("old.wld").find("# World saved by talumen"), std::string::npos) << "Space was not taken "
                                                                                       "as a file name";
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  // Nothing but the saved world and the files beside it is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("old", 0) == 0 || name.rfind("saved", 0) != 0) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

// The files beside a saved world: saving again under the same name leaves
// the files of one save, not of every save, and a file of the user's that
// only looks like one is never written over.
TEST(WorldSaving, ASaveOverASavedWorldReusesItsFilesAndNeverWritesOverOthers) {
  auto files_in = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  ScratchDir once, thrice;
  for (ScratchDir* d : {&once, &thrice}) {
    for (const auto& [name, text] : scene_files()) d->write(name, text);
    d->write("out/saved_1.plg", "# mine\n");
  }
  once.write("keys.txt", "0x13 \"out/saved.wld\" Enter\n");
  thrice.write("keys.txt", "0x13 \"out/saved.wld\" Enter 0x13 \"out/saved.wld\" Enter 0x13 \"out/saved.wld\" Enter\n");
  for (ScratchDir* d : {&once, &thrice}) {
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "world.wld"}, d->path, {{"TALUMEN_KEYS", d->file("keys.txt")}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(d->read("out/saved_1.plg"), "# mine\n");
  }
  EXPECT_EQ(files_in(thrice.file("out")), files_in(once.file("out")));
  EXPECT_EQ(thrice.read("out/saved.wld"), once.read("out/saved.wld"));
  EXPECT_EQ(once.read("out/saved.wld").find("saved_1 "), std::string::npos) << "the user's file is not named";
}

TEST(WorldSaving, TheScriptBuiltInSavesInsideTheCurrentDirectoryOnly) {
  ScratchDir dir;
  for (const auto& [name, text] : scene_files()) dir.write(name, text);
  dir.write("sub/.keep", "");
  dir.write("save.kex", "main() { print(SaveWorld(\"sub/s.wld\"), SaveWorld(\"../outside.wld\")); }\n");
  dir.write("w2.wld", std::string(kWorld) + "kexscript save\n");
  dir.write("keys.txt", "Space\n");
  // A script of the configuration is the configuration's, not the world's.
  dir.write("s.cfg", "videodev vdmem.tvd 14\nkexscript setup\n");
  dir.write("setup.kex", "main() { }\n");
  ProgramRun run = run_program("talumen", {"/C", "s.cfg", "w2.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("10"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.err.find("SaveWorld(\"../outside.wld\") refused"), std::string::npos) << run.err;
  const std::string saved = dir.read("sub/s.wld");
  EXPECT_NE(saved.find("object box=../a "), std::string::npos) << saved;
  // The saved world runs the script the world ran, from where it is: no
  // code of its own.
  EXPECT_NE(saved.find("kexscript ../save\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("setup"), std::string::npos) << saved;
}

}  // namespace

namespace {

// A world is never saved over a file it reads, nor under a name that would
// be read back as an object, figure or script file: the box says why, and
// the file is untouched.
TEST(WorldSaving, NeverOverAFileTheWorldReadsNorUnderAnObjectFilesName) {
  for (const char* target : {"cube.plg", "saved.plg", "saved.obj", "saved.fig", "saved.kex"}) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    const std::string cube = cube_plg("cube", 0, 0, 0, "0x14FF");
    dir.write("cube.plg", cube);
    dir.write("h.cfg", "videodev vdmem.tvd 14\n");
    dir.write("u.wld", "object a=cube 1,1,1 0,0,0 0,470,-3400 0 nomap\n");
    dir.write("keys.txt", std::string("ticks:2 0x13 \"") + target + "\" Enter Esc\n");
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "u.wld"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_SCREEN_DUMP", dir.file("d")}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("cube.plg"), cube);
    if (std::string(target) != "cube.plg") {
      EXPECT_FALSE(std::filesystem::exists(dir.file(target)));
    }
  }
}

// A folder whose name holds ".plg" holds world files like any other.
TEST(WorldSaving, AFolderNamedLikeAnObjectFileHoldsWorldFiles) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("x.plgs/u.wld", "ambient 50\n");
  dir.write("keys.txt", "q y\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", dir.file("x.plgs/u.wld")}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("Load error"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// A script whose path a world file cannot name (it holds a blank) would be
// lost on reading back without a word: the save is refused instead.
TEST(WorldSaving, AScriptThatCannotBeNamedStopsTheSave) {
  ScratchDir dir;
  dir.write("my worlds/h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("my worlds/s.kex", "main() {\n}\n");
  dir.write("my worlds/w.wld", "kexscript s\nambient 50\n");
  dir.write("out/.keep", "");
  dir.write("my worlds/keys.txt", "ticks:2 0x13 \"../out/saved.wld\" Enter Esc\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.file("my worlds"),
                               {{"TALUMEN_KEYS", dir.file("my worlds/keys.txt")}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/saved.wld")));
}

}  // namespace

namespace {

// A world whose script moves the camera in main reads back to the picture
// of the moment it was saved, though main runs again on reading it.
TEST(WorldSaving, AScriptThatMovesTheCameraInMainDoesNotMoveItTwice) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("a.plg", cube_plg("a", 0, 0, 0, "0x14FF"));
  dir.write("cam.kex", "main() {\n\tMoveCamera(-300, 100, 0);\n\tTurnCamera(0, -15, 0);\n}\n");
  dir.write("w.wld", "start 0,500,-4000 0,0,0 3\nobject box=a 1,1,1 0,30,0 0,470,-3400 0 nomap\nkexscript cam\n");
  dir.write("keys.txt", "ticks:5 ^ \"before.pcx\" Enter 0x13 \"out/saved.wld\" Enter\n");
  dir.write("out/.keep", "");
  ProgramRun first = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  ASSERT_EQ(first.status, 0) << first.err;
  dir.write("elsewhere/h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("elsewhere/keys.txt", "^ \"after.pcx\" Enter\n");
  ProgramRun second = run_program("talumen", {"/C", "h.cfg", dir.file("out/saved.wld")}, dir.file("elsewhere"),
                                  {{"TALUMEN_KEYS", dir.file("elsewhere/keys.txt")}});
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_GT(dir.read("before.pcx").size(), 128u + 769u);
  EXPECT_TRUE(dir.read("before.pcx") == dir.read("elsewhere/after.pcx")) << dir.read("out/saved.wld");
}

}  // namespace

namespace {

// Runs the world w.wld of a cube file a.plg with the keys, which save it
// as o.wld; then reads o.wld again. Returns the error stream of the second
// run.
std::string save_and_read_again(const ScratchDir& dir, const std::string& world, const std::string& keys) {
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("a.plg", cube_plg("a", 0, 0, 0, "0x14FF"));
  dir.write("w.wld", world);
  dir.write("keys.txt", keys + "\n");
  ProgramRun first = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(first.status, 0) << first.err;
  dir.write("keys2.txt", "q y\n");
  return run_program("talumen", {"/C", "h.cfg", "o.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys2.txt")}}).err;
}

// The tasks of a deleted object are not written: the saved world reads
// back without a warning about a name that matches nothing.
TEST(WorldSaving, TheTasksOfADeletedObjectAreNotWritten) {
  ScratchDir dir;
  const std::string err = save_and_read_again(
      dir,
      "start 0,500,-4000 0,0,0 3\nobject b=a 1,1,1 0,0,0 0,470,-3400 0 nomap\n"
      "task spinner 2 b;0x11ff,0x13ff\ntask sculspin 2 b;0,7,0\n",
      "ticks:5 click:160,126 Z D y ticks:20 0x13 \"o.wld\" Enter");
  const std::string saved = dir.read("o.wld");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.find("task "), std::string::npos) << saved;
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
}

// A child left below a bare joint when its parent is deleted keeps its
// name in the saved figure, so its task still finds it.
TEST(WorldSaving, AChildWhoseParentWasDeletedKeepsItsName) {
  ScratchDir dir;
  const std::string err = save_and_read_again(
      dir,
      "start 0,500,-4000 0,0,0 3\nobject base=a 1,1,1 0,0,0 0,470,-3400 0 nomap\n"
      "object spire=a 0.5,0.5,0.5 0,0,0 0,90,0 0 nomap base\ntask sculspin 2 spire;0,3,0\n",
      "ticks:5 click:160,126 Z D y ticks:5 0x13 \"o.wld\" Enter");
  ASSERT_NE(dir.read("o.wld").find("task sculspin 2 spire"), std::string::npos) << dir.read("o.wld");
  EXPECT_NE(dir.read("o_1.fig").find("name = spire;"), std::string::npos) << dir.read("o_1.fig");
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
}

}  // namespace
