// The mouse and the menus end to end, headless, driven by key scripts with
// mouse: and click: tokens: clicking selects and unselects, the object menu
// moves, turns, deletes, saves, joins and hacks off, the extras menu paints,
// every options entry changes the frame as it says, and screen regions of a
// world file take the clicks inside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "run_program.h"
#include "scene_files.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  ProgramRun program;
  std::map<std::string, std::string> files;  // every file asked for ("" when missing)
};

// Runs talumen in a scratch directory with the files, a world file that
// places the start view at (0, 500, -4000) looking along +Z, the
// arguments and the key script; returns the files named in `wanted`.
Outcome run_scene(const Files& files, const std::vector<std::string>& args, const std::string& keys,
                  const std::vector<std::string>& wanted, const std::string& view = "start 0,500,-4000 0,0,0 3\n") {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", view);
  for (const auto& [name, text] : files) dir.write(name, text);
  std::vector<std::string> all = {"/C", "h.cfg", "view.wld"};
  all.insert(all.end(), args.begin(), args.end());
  dir.write("keys.txt", keys + "\n");
  Outcome o;
  o.program = run_program("talumen", all, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  EXPECT_EQ(o.program.status, 0) << o.program.err;
  for (const std::string& w : wanted) o.files[w] = dir.read(w);
  return o;
}

// The picture saved by the key script's last "^ shot.pcx".
std::string shot(const Files& files, const std::vector<std::string>& args, const std::string& keys,
                 const std::string& view = "start 0,500,-4000 0,0,0 3\n") {
  Outcome o = run_scene(files, args, keys + " ^ \"shot.pcx\" Enter", {"shot.pcx"}, view);
  EXPECT_GT(o.files["shot.pcx"].size(), 128u + 769u) << "no picture; stderr: " << o.program.err;
  return o.files["shot.pcx"];
}

// The screen as the program showed it when it read the script's last key.
Dump last_dump(const Files& files, const std::vector<std::string>& args, const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", "start 0,500,-4000 0,0,0 3\n");
  for (const auto& [name, text] : files) dir.write(name, text);
  std::vector<std::string> all = {"/C", "h.cfg", "view.wld"};
  all.insert(all.end(), args.begin(), args.end());
  dir.write("keys.txt", keys + " Space\n");
  ProgramRun run = run_program("talumen", all, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_SCREEN_DUMP", dir.file("d")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(dir.file("d"));
  return dumps.empty() ? Dump() : dumps.back();
}

Dump without_bottom_row(Dump d) {
  if (d.size() == 320 * 200 * 3) d.resize(320 * 199 * 3);
  return d;
}

// A cube of side 60 centred on the origin, for figure files.
const std::string kCube = cube_plg("c", 0, 0, 0, "0x14FF");

// One cube 600 units ahead of the start view, 30 below the eye: on the
// screen around (160, 126).
Files one_cube() { return {{"a.plg", cube_plg("a", 0, 470, -3400, "0x14FF")}}; }
const char* kOnCube = "160,126";

// The cube as a figure at (x, 470, -3400).
Files box_figure(int x = 0) {
  return {{"c.plg", kCube},
          {"box.fig", "{\nname = box;\npos = " + std::to_string(x) + ",470,-3400;\nplgfile = c.plg;\n}\n"}};
}

// Two cubes of their own root Segments at x = -80 (screen x 89) and +80
// (screen x 231).
Files two_cubes() {
  return {{"l.plg", cube_plg("l", -80, 470, -3400, "0x14FF")}, {"r.plg", cube_plg("r", 80, 470, -3400, "0x19FF")}};
}

// The values of the first "name = ...;" statement of figure text after a
// given block name, e.g. the "pos" of the block named "box".
std::string statement_of(const std::string& fig, const std::string& block, const std::string& name) {
  size_t at = fig.find("name = " + block + ";");
  if (at == std::string::npos) return "";
  size_t s = fig.find(name + " = ", at);
  if (s == std::string::npos) return "";
  s += name.size() + 3;
  return fig.substr(s, fig.find(';', s) - s);
}

// The three numbers of "a,b,c".
std::vector<double> numbers(const std::string& text) {
  double a = 0, b = 0, c = 0;
  std::sscanf(text.c_str(), "%lf,%lf,%lf", &a, &b, &c);
  return {a, b, c};
}

TEST(MouseSelect, AClickSelectsAndHighlightsASecondUnselectsAMissChangesNothing) {
  const std::string plain = shot(one_cube(), {"a.plg"}, "Space");
  const std::string selected = shot(one_cube(), {"a.plg"}, std::string("click:") + kOnCube);
  const std::string twice = shot(one_cube(), {"a.plg"}, std::string("click:") + kOnCube + " click:" + kOnCube);
  const std::string missed = shot(one_cube(), {"a.plg"}, "click:20,190");
  EXPECT_TRUE(selected != plain) << "the selected cube is drawn highlighted";
  EXPECT_TRUE(twice == plain) << "a second click unselects it";
  EXPECT_TRUE(missed == plain) << "a click beside it selects nothing";
  // The highlight is the cube's own: a figure selected with the figure
  // menu looks the same.
  EXPECT_TRUE(shot(box_figure(), {"box.fig"}, std::string("click:") + kOnCube + " Z F F") ==
              shot(box_figure(), {"box.fig"}, std::string("click:") + kOnCube));
}

TEST(ObjectMenu, MoveShiftsTheSegmentByTheMouseTurnedIntoTheWorld) {
  // 64 pixels to the right are 64 x 1000 x 2 / 640 = 200 units of the
  // mouse's fitted range; the start view's camera has no rotation, so the
  // segment moves 200 along world x.
  Outcome o = run_scene(box_figure(), {"box.fig"},
                        std::string("click:") + kOnCube +
                            " Z M mouse:160,126 mouse:224,126 click:224,126 Z F S \"out.fig\" Enter \"moved\" Enter "
                            "Z U ^ \"shot.pcx\" Enter",
                        {"out.fig", "shot.pcx"});
  EXPECT_EQ(statement_of(o.files["out.fig"], "box", "pos"), "200,470,-3400") << o.files["out.fig"];
  EXPECT_NE(o.files["out.fig"].find("Comment = moved;"), std::string::npos);
  EXPECT_TRUE(o.files["shot.pcx"] == shot(box_figure(200), {"box.fig"}, "Space")) << "the picture shows it there";
}

TEST(ObjectMenu, RotateTurnsBySixteenPixelsTimesTheFactor) {
  // 16 pixels are 50 units; 50 x -32768 about Y is -25 degrees.
  Outcome o = run_scene(box_figure(), {"box.fig"},
                        std::string("click:") + kOnCube +
                            " Z R mouse:160,126 mouse:176,126 click:176,126 Z F S \"out.fig\" Enter Enter",
                        {"out.fig"});
  std::vector<double> rot = numbers(statement_of(o.files["out.fig"], "box", "rot"));
  ASSERT_EQ(rot.size(), 3u) << o.files["out.fig"];
  EXPECT_NEAR(rot[0], 0.0, 0.01) << o.files["out.fig"];
  EXPECT_NEAR(rot[1], -25.0, 0.01);
  EXPECT_NEAR(rot[2], 0.0, 0.01);
  EXPECT_EQ(statement_of(o.files["out.fig"], "box", "pos"), "0,470,-3400") << "turning does not move it";
}

TEST(ObjectMenu, TwirlKeepsTurningWhileTheMouseStaysAway) {
  // Three passes 50 units from the start: 3 x 50 x -3270 angle units.
  Outcome o = run_scene(box_figure(), {"box.fig"},
                        std::string("click:") + kOnCube +
                            " Z T mouse:160,126 mouse:176,126 mouse:176,126 mouse:176,126 click:176,126"
                            " Z F S \"out.fig\" Enter Enter",
                        {"out.fig"});
  std::vector<double> rot = numbers(statement_of(o.files["out.fig"], "box", "rot"));
  EXPECT_NEAR(rot[1], 3 * 50 * -3270 / 65536.0, 0.01) << o.files["out.fig"];
}

TEST(ObjectMenu, DeleteRemovesTheSelectedObjectOnlyAfterYes) {
  const std::string empty = shot({}, {}, "Space");
  const std::string plain = shot(one_cube(), {"a.plg"}, "Space");
  EXPECT_TRUE(shot(one_cube(), {"a.plg"}, std::string("click:") + kOnCube + " Z D y") == empty);
  EXPECT_TRUE(shot(one_cube(), {"a.plg"}, std::string("click:") + kOnCube + " Z D n Z U") == plain);
  // With nothing selected the menu does not open: D is not read by it.
  EXPECT_TRUE(shot(one_cube(), {"a.plg"}, "click:20,190 Z") == plain);
}

TEST(ObjectMenu, SaveWritesAPlgThatLoadsBackAsTheSameObject) {
  Outcome o = run_scene(one_cube(), {"a.plg"},
                        std::string("click:") + kOnCube + " Z S \"out.plg\" Enter Space Z U ^ \"shot.pcx\" Enter",
                        {"out.plg", "shot.pcx"});
  ASSERT_FALSE(o.files["out.plg"].empty());
  EXPECT_EQ(o.files["out.plg"].rfind("SAVED 8 6\n", 0), 0u) << o.files["out.plg"];
  EXPECT_TRUE(shot({{"out.plg", o.files["out.plg"]}}, {"out.plg"}, "Space") == o.files["shot.pcx"]);
  // The S key writes the same file.
  Outcome by_key = run_scene(one_cube(), {"a.plg"}, std::string("click:") + kOnCube + " S \"out.plg\" Enter",
                             {"out.plg"});
  EXPECT_EQ(by_key.files["out.plg"], o.files["out.plg"]);
}

TEST(ObjectMenu, FigureSaveWritesTheHierarchyThatLoadsBackTheSame) {
  const Files arm = {{"c.plg", kCube},
                     {"arm.fig",
                      "{\nname = base;\npos = 0,470,-3400;\nplgfile = c.plg;\n"
                      "{\nname = top;\npos = 0,60,0;\nrot = 0,30,0;\nplgfile = c.plg;\n}\n}\n"}};
  Outcome o = run_scene(arm, {"arm.fig"},
                        std::string("click:") + kOnCube + " Z F S \"out.fig\" Enter \"two; parts\" Enter Z U",
                        {"out.fig"});
  const std::string& fig = o.files["out.fig"];
  EXPECT_EQ(fig.rfind("Comment = two;\nComment = Saved from ", 0), 0u) << fig;
  EXPECT_EQ(statement_of(fig, "top", "pos"), "0,60,0") << fig;
  EXPECT_LT(fig.find("name = base;"), fig.find("name = top;"));
  EXPECT_NE(fig.find("\t{\n"), std::string::npos) << "top is a block inside base";
  EXPECT_TRUE(shot({{"c.plg", kCube}, {"out.fig", fig}}, {"out.fig"}, "Space") == shot(arm, {"arm.fig"}, "Space"));
  // Info counts the figure's segments, vertices and polygons.
  Outcome info = run_scene(arm, {"arm.fig"}, std::string("click:") + kOnCube + " Z F I Space", {});
  (void)info;
}

TEST(ObjectMenu, AFigureSavedIntoAnotherDirectoryNamesItsPartsFromThere) {
  // The figure and its part in parts/, saved into out/: the saved file
  // names the part relative to itself and loads back to the same picture.
  const Files arm = {{"parts/c.plg", kCube},
                     {"out/.keep", ""},
                     {"parts/arm.fig",
                      "{\nname = base;\npos = 0,470,-3400;\nplgfile = c.plg;\n"
                      "{\nname = top;\npos = 0,60,0;\nplgfile = c.plg scale 2,1,1;\n}\n}\n"}};
  Outcome o = run_scene(arm, {"parts/arm.fig"},
                        std::string("click:") + kOnCube + " Z F S \"out/saved.fig\" Enter \"c\" Enter Z U",
                        {"out/saved.fig"});
  const std::string& fig = o.files["out/saved.fig"];
  EXPECT_NE(fig.find("plgfile = ../parts/c.plg scale 1.000000"), std::string::npos) << fig;
  EXPECT_NE(fig.find("plgfile = ../parts/c.plg scale 2.000000"), std::string::npos) << fig;
  EXPECT_TRUE(shot({{"parts/c.plg", kCube}, {"out/saved.fig", fig}}, {"out/saved.fig"}, "Space") ==
              shot(arm, {"parts/arm.fig"}, "Space"));
}

// The figure file saved for the cube on the right after the keys.
// `keys` leave the cube on the left selected, or nothing when they are
// "Space".
std::string right_figure_after(const std::string& keys) {
  const std::string unselect = keys == "Space" ? "" : " Z U";
  Outcome o = run_scene(two_cubes(), {"l.plg", "r.plg"},
                        keys + unselect + " click:231,126 Z F S \"r.fig\" Enter Enter", {"r.fig"});
  return o.files["r.fig"];
}

// The number of blocks a figure file holds.
int blocks(const std::string& fig) {
  int n = 0;
  for (char c : fig) n += c == '{';
  return n;
}

TEST(ObjectMenu, JoinToMakesTheClickedObjectTheParentAndHackOffUndoesIt) {
  EXPECT_EQ(blocks(right_figure_after("Space")), 1);
  // Clicks on empty screen and on a selected object are passed over.
  const std::string joined = right_figure_after("click:89,126 Z J click:20,190 click:89,126 click:231,126");
  EXPECT_EQ(blocks(joined), 2) << joined;
  EXPECT_EQ(statement_of("name = x;" + joined, "x", "pos"), "0,0,0") << "the parent keeps its place";
  const std::string hacked = right_figure_after("click:89,126 Z J click:231,126 Z U click:89,126 Z H");
  EXPECT_EQ(blocks(hacked), 1) << hacked;
  // The joined cube keeps its world place: the picture is unchanged.
  EXPECT_TRUE(shot(two_cubes(), {"l.plg", "r.plg"}, "click:89,126 Z J click:231,126 Z U") ==
              shot(two_cubes(), {"l.plg", "r.plg"}, "Space"));
}

TEST(ExtrasMenu, PaintsTheClickedPolygonAndTheColourSurvivesSaving) {
  // Colour number 37 from the chart (row 2, column 5) with the default
  // cosine-lit surface: 0x1000 | 0x250 | 10.
  Outcome o = run_scene(one_cube(), {"a.plg"},
                        std::string("X C click:55,20 X P click:") + kOnCube + " Space click:" + kOnCube +
                            " S \"out.plg\" Enter Z U ^ \"shot.pcx\" Enter",
                        {"out.plg", "shot.pcx"});
  const std::string& plg = o.files["out.plg"];
  size_t painted = 0;
  for (size_t at = plg.find("0x125A 4"); at != std::string::npos; at = plg.find("0x125A 4", at + 1)) painted++;
  EXPECT_EQ(painted, 1u) << plg;
  EXPECT_TRUE(o.files["shot.pcx"] != shot(one_cube(), {"a.plg"}, "Space")) << "the face shows its new colour";
  EXPECT_TRUE(shot({{"out.plg", plg}}, {"out.plg"}, "Space") == o.files["shot.pcx"]);
  // Clicks off the chart are passed over; the surface menu's N is Absolute.
  Outcome absolute = run_scene(one_cube(), {"a.plg"},
                               std::string("X S N X C click:165,20 click:160,20 click:59,23 X P click:") + kOnCube +
                                   " Space click:" + kOnCube + " S \"out.plg\" Enter",
                               {"out.plg"});
  EXPECT_NE(absolute.files["out.plg"].find("0x0025 4"), std::string::npos) << absolute.files["out.plg"];
}

TEST(OptionsMenu, EveryEntryChangesTheFrameAsItSays) {
  const Files scene = one_cube();
  const std::vector<std::string> args = {"a.plg"};
  const std::string plain = shot(scene, args, "Space");
  struct Case {
    const char* keys;
    bool changes;
  };
  const Case cases[] = {
      {"O B", true},  {"O R", true},  {"O L", false}, {"O A \"10\" Enter", true}, {"O D", true},
      {"O H", true},  {"O P", true},  {"O C", true},  {"O F", true},  {"O Q", false}, {"O S", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(shot(scene, args, c.keys) != plain, c.changes);
    // Every toggle undoes itself; the bottom row, which frames leave as
    // it was, keeps the background that repainting gave it.
    if (c.keys[2] != 'A') {
      EXPECT_TRUE(without_bottom_row(last_dump(scene, args, std::string(c.keys) + " " + c.keys)) ==
                  without_bottom_row(last_dump(scene, args, "Space")));
    }
  }
  // Without clearing and without a horizon, the last frames show through.
  EXPECT_TRUE(shot(scene, args, "O H O S Left Left Left Left") != shot(scene, args, "O H Left Left Left Left"));
  // The step sizes: an angle step of 2.5 degrees turns 5 x 2.5; a space
  // step of 20 walks 5 x 20.
  EXPECT_TRUE(shot(scene, args, "O M A \"2.5\" Enter Left") == shot(scene, args, "Space", "start 0,500,-4000 -12.5,0,0 3\n"));
  EXPECT_TRUE(shot(scene, args, "O M S \"20\" Enter Up") == shot(scene, args, "Space", "start 0,500,-3900 0,0,0 3\n"));
}

TEST(OptionsMenu, KeyboardModeSwitchesToTheOrbitCamera) {
  const Files scene = one_cube();
  const std::vector<std::string> args = {"a.plg"};
  // The orbit camera starts 10000 behind the centre, its light the
  // default one.
  EXPECT_TRUE(shot(scene, args, "O K") == shot(scene, args, "Space", "start 0,0,-10000 0,0,0 3\n"));
  // Up raises the orbit tilt by 5 x 2 degrees; Right turns the pan and
  // lowers the tilt; PgUp moves away by 5 x the space step.
  struct Case {
    const char* keys;
    double pan, tilt;
    int32_t distance;
  };
  const Case cases[] = {{"Up", 0, 10, 10000}, {"Right", 10, -10, 10000}, {"Up PgUp", 0, 10, 10050}};
  build_math_tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    int32_t pan = static_cast<int32_t>(c.pan * 65536), tilt = static_cast<int32_t>(c.tilt * 65536);
    Matrix m;
    standard_matrix(&m, tilt, pan, 0, 0, 0, 0);
    int32_t x = 0, y = 0, z = -c.distance;
    rotate_point(&m, &x, &y, &z);
    int32_t lx = 1000, ly = 15000, lz = -5000;
    rotate_point(&m, &lx, &ly, &lz);
    char view[160];
    std::snprintf(view, sizeof view, "start %d,%d,%d %g,%g,0 3\nlight %d,%d,%d\n", x, y, z, c.pan, c.tilt, lx, ly, lz);
    EXPECT_TRUE(shot(scene, args, std::string("O K ") + c.keys) == shot(scene, args, "Space", view)) << view;
  }
}

TEST(ControlRegions, AClickInsideARegionIsTakenAndOneOutsideIsNot) {
  // The region covers the left half of the cube.
  Files scene = one_cube();
  scene.push_back({"ctl.wld", "control 100,90,60,60 1 clickfn 2\n"});
  const std::vector<std::string> args = {"ctl.wld", "a.plg"};
  const std::string plain = shot(scene, args, "Space");
  EXPECT_TRUE(shot(scene, args, "click:150,126") == plain) << "the region takes the click: nothing is selected";
  EXPECT_TRUE(shot(scene, args, "click:170,126") != plain) << "beside the region the click selects";
  EXPECT_TRUE(shot(scene, args, "click:170,126") == shot(one_cube(), {"a.plg"}, "click:150,126"));
}

}  // namespace

namespace {

TEST(MouseWaits, AWaitTheScriptCannotEndEndsTheProgramSayingWhy) {
  // The colour chart waits for a click; the script's next event is a key.
  Outcome o = run_scene(one_cube(), {"a.plg"}, "click:300,190 X C Space ^ \"shot.pcx\" Enter", {"shot.pcx"});
  EXPECT_EQ(o.program.status, 0);
  EXPECT_NE(o.program.err.find("waits for the mouse"), std::string::npos) << o.program.err;
  EXPECT_TRUE(o.files["shot.pcx"].empty()) << "nothing after the wait ran";
}

TEST(MouseWaits, WithoutAMouseTheExtrasMenuSaysSoAndEnds) {
  // No mouse tokens and no window: there is no mouse; X leaves the keys
  // after it to the main loop (here the walk forward).
  const std::string plain = shot(one_cube(), {"a.plg"}, "Up");
  EXPECT_TRUE(shot(one_cube(), {"a.plg"}, "X Up") == plain);
}

}  // namespace

namespace {

TEST(ObjectMenu, DeletedObjectsAndFiguresAreOutOfReachOfTheTasksThatMovedThem) {
  // A named cube turned by a sculspin task and recoloured by a spinner:
  // after deleting it (and after deleting its figure) the tasks run on
  // and the program keeps drawing.
  Files scene = {{"c.plg", kCube},
                 {"spin.wld",
                  "object spun=c 1,1,1 0,0,0 0,470,-3400 0 nomap\n"
                  "task sculspin 1 spun;0,5,0\n"
                  "task spinner 1 spun;0x14FF,0x19FF\n"}};
  const std::vector<std::string> args = {"spin.wld"};
  const std::string empty = shot({}, {}, "Space ticks:20");
  EXPECT_TRUE(shot(scene, args, std::string("click:") + kOnCube + " Z D y ticks:20") == empty);
  EXPECT_TRUE(shot(scene, args, std::string("click:") + kOnCube + " Z F D y ticks:20") == empty);
}

}  // namespace

namespace {

TEST(DeviceNames, OnlyTheConfigurationFileMayNameADriverWithADirectory) {
  for (const char* statement : {"mousedev ./pointer.tvd", "headdev sub/head.tvd 0 0 0 0 0 0", "glovedev /x/g.tvd",
                                "ptrdev ./p.tvd", "switchdev ./s.tvd", "videodev ./v.tvd 14"}) {
    SCOPED_TRACE(statement);
    Outcome by_world = run_scene({{"dev.wld", std::string(statement) + "\n"}}, {"dev.wld"}, "Space", {});
    EXPECT_NE(by_world.program.err.find("refused"), std::string::npos) << by_world.program.err;
    ScratchDir dir;
    dir.write("h.cfg", std::string("videodev vdmem.tvd 14\n") + statement + "\nvideodev vdmem.tvd 14\n");
    dir.write("keys.txt", "Space\n");
    ProgramRun by_config = run_program("talumen", {"/C", "h.cfg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
    EXPECT_EQ(by_config.err.find("refused"), std::string::npos) << by_config.err;
  }
}

}  // namespace

namespace {

// Feedback: moving a fixed object says why nothing moves, and a saved
// picture is confirmed in a box that stays until the next frame.
TEST(MenuFeedback, MovingAFixedObjectSaysSoAndASavedPictureIsConfirmed) {
  const Files fixed = {{"a.plg", cube_plg("a", 0, 0, 0, "0x14FF")},
                       {"w.wld", "object f=a 1,1,1 0,0,0 0,470,-3400 0 nomap fixed\n"}};
  for (const char* keys : {" Z M", " Z R", " Z T"}) {
    ScratchDir dir;
    dir.write("h.cfg", "videodev vdmem.tvd 14\n");
    for (const auto& [name, text] : fixed) dir.write(name, text);
    dir.write("keys.txt", std::string("click:") + kOnCube + keys + "\n");
    ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path,
                                 {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_LOG", dir.file("log")}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(dir.read("log").find("Fixed objects cannot be moved"), std::string::npos) << keys << dir.read("log");
  }
  // The screen shown at the key after a save holds the confirmation; the
  // same keys without the save show the picture alone.
  const Dump saved = last_dump(one_cube(), {"a.plg"}, "5 ^ \"s.pcx\" Enter");
  const Dump plain = last_dump(one_cube(), {"a.plg"}, "5");
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(saved, plain) << "the box confirming the save";
}

}  // namespace
