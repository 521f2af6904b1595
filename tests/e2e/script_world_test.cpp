// The world built-ins of KEX scripts inside the running explorer: the camera
// and segment built-ins seen in the pictures, RefreshDisplay, PopMsg,
// GetKey, EventLoop, GetArea, and DeleteTask and failing tasks as the output
// and the diagnostic log show them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/pcx.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "run_program.h"
#include "scene_files.h"
#include "shell/popups.h"

namespace {

// A cube 200 units on a side; each face has a colour of its own, so that
// every turn and shift of it shows in the picture.
const char* const kCube =
    "box 8 6\n"
    "-100 -100 -100\n100 -100 -100\n100 100 -100\n-100 100 -100\n"
    "-100 -100 100\n100 -100 100\n100 100 100\n-100 100 100\n"
    "0x0CF0 4 0 1 2 3\n0x0AF0 4 5 4 7 6\n0x09F0 4 4 0 3 7\n"
    "0x0BF0 4 1 5 6 2\n0x0DF0 4 3 2 6 7\n0x0EF0 4 4 5 1 0\n";

// What one run of the explorer left: its exit, output, log and the screen
// at every key read, in order.
struct WorldRun {
  ProgramRun program;
  std::string log;
  std::vector<Dump> dumps;
};

// Runs the explorer on a world of a black screen without horizon, the cube
// named "box" and the lines of extra, with script (when not empty) as the
// kexscript of the world, and the keys.
WorldRun run_world(const std::string& extra, const std::string& script, const std::string& keys) {
  ScratchDir dir;
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  dir.write("cube.plg", kCube);
  std::string world = "skycolor 0\ngroundcolor 0\nscreenclearcolor 0\n" + extra;
  if (!script.empty()) {
    dir.write("s.kex", script);
    world += "kexscript s\n";
  }
  dir.write("w.wld", world);
  dir.write("keys", keys + "\n");
  WorldRun run;
  run.program = run_program("talumen", {"w.wld"}, dir.path,
                            {{"TALUMEN_KEYS", dir.file("keys")},
                             {"TALUMEN_LOG", dir.file("log")},
                             {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  run.log = dir.read("log");
  run.dumps = read_dumps(dir.file("shot"));
  return run;
}

// The cube at the origin as a movable object.
const std::string kBox = "object box=cube 1,1,1 0,0,0 0,0,0 0 nomap\n";

// Number of lines of text equal to line.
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

// Number of lines of text that begin with prefix.
int lines_starting(const std::string& text, const std::string& prefix) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, prefix.size(), prefix) == 0) n++;
    start = end + 1;
  }
  return n;
}

TEST(ScriptCamera, TaskMovingTheCameraShowsWhatAStartThereShows) {
  // From (-3000, 0, 0) facing +X, MoveCamera(1000, 200, 300) goes forward,
  // up and to the side in the direction of the whole-degree pan, with the
  // angle made from 3.14159262 and every sum truncated: x = trunc(-2000 +
  // 300 cos) = -1999, z = trunc(300 sin) = 299. TurnCamera adds roll 5 and
  // tilt 10 (its arguments are roll, pan, tilt).
  const std::string start = "start -3000,0,0 90,0,0 1\n";
  const std::string there = "start -1999,200,299 90,10,5 1\n";
  const std::string move = "MoveCamera(1000, 200, 300); TurnCamera(5, 0, 10);";
  const WorldRun at_start = run_world(start + kBox, "", "ticks:20 Space ticks:5 q y");
  const WorldRun at_place = run_world(there + kBox, "", "ticks:20 Space ticks:5 q y");
  ASSERT_EQ(at_start.dumps.size(), 3u);
  ASSERT_EQ(at_place.dumps.size(), 3u);
  ASSERT_NE(at_start.dumps[0], at_place.dumps[0]) << "the move shows in the picture";

  struct Case {
    const char* name;
    std::string body;
    bool first_shows_the_move;  // else the first dump is the picture at the start
  };
  const Case cases[] = {
      // The main loop draws the frame the task asked for.
      {"drawn by the main loop", move + " DeleteTask(h);", true},
      // RefreshDisplay draws it at once, before the script waits for a key.
      {"drawn by RefreshDisplay", move + " RefreshDisplay(); GetKey(); DeleteTask(h);", true},
      // Without it the key is awaited over the picture of the start; the
      // frame comes once the task has ended.
      {"drawn after the task", move + " GetKey(); DeleteTask(h);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = "go() { " + c.body + " }\nmain() { h = ScheduleTask(nil, \"\", \"go\", 1); }\n";
    WorldRun run = run_world(start + kBox, script, "ticks:20 Space ticks:5 q y");
    EXPECT_EQ(run.program.status, 0) << run.program.err;
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
    ASSERT_GE(run.dumps.size(), 2u);
    EXPECT_TRUE(run.dumps[0] == (c.first_shows_the_move ? at_place : at_start).dumps[0]);
    // The task ran once: the picture stays at the new place.
    EXPECT_TRUE(run.dumps.back() == at_place.dumps.back());
  }
}

TEST(ScriptSegment, MovetoAndRotateShowWhatThePlacementOfTheWorldFileShows) {
  const std::string start = "start 0,0,-2000 0,0,0 1\n";
  const WorldRun placed = run_world(start + "object box=cube 1,1,1 20,30,0 300,100,500 0 nomap\n", "", "ticks:20 Space ticks:5 q y");
  const WorldRun unplaced = run_world(start + kBox, "", "ticks:20 Space ticks:5 q y");
  ASSERT_EQ(placed.dumps.size(), 3u);
  ASSERT_NE(placed.dumps[0], unplaced.dumps[0]);

  // The task acts on the segment of the object it is scheduled for; a task
  // for no object has no segment, and its Moveto does nothing.
  WorldRun run = run_world(start + kBox,
                      "go() { Moveto(300, 100, 500); Rotate(20, 30, 0); DeleteTask(h); }\n"
                      "idle() { Moveto(-500, -500, 0); Move(1, 1, 1); }\n"
                      "main() { ScheduleTask(nil, \"\", \"idle\", 1); h = ScheduleTask(nil, \"box\", \"go\", 1); }\n",
                      "ticks:20 Space ticks:5 q y");
  EXPECT_EQ(run.program.status, 0) << run.program.err;
  ASSERT_EQ(run.dumps.size(), 3u);
  EXPECT_TRUE(run.dumps[0] == placed.dumps[0]);
  EXPECT_GE(lines_equal(run.log, "[ Error:Move(),CurrentSegment NULL pointer ]"), 2) << run.log;
}

TEST(ScriptSegment, ScheduledMoveAdvancesTheNamedObjectBetweenPictures) {
  // The task lifts the cube by 40 every 10 ticks. Each picture equals the
  // one of the cube placed at a height of 40 k for some whole k, and k
  // grows by about the 60 ticks between the pictures over the period.
  const std::string start = "start 0,0,-3000 0,0,0 1\n";
  const std::string keys = "ticks:20 Space ticks:60 Space q y";
  std::vector<Dump> placed;
  for (int k = 0; k <= 12; k++) {
    WorldRun r = run_world(start + "object box=cube 1,1,1 0,0,0 0," + std::to_string(40 * k) + ",0 0 nomap\n", "",
                           "ticks:20 Space q y");
    ASSERT_EQ(r.dumps.size(), 3u);
    placed.push_back(r.dumps[0]);
  }
  WorldRun run = run_world(start + kBox,
                           "lift() { Move(0, 40, 0); }\n"
                           "main() { ScheduleTask(nil, \"box\", \"lift\", 10); }\n",
                           keys);
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  ASSERT_EQ(run.dumps.size(), 4u);
  auto height_of = [&](const Dump& d) {
    for (size_t k = 0; k < placed.size(); k++)
      if (placed[k] == d) return static_cast<int>(k);
    return -1;
  };
  const int first = height_of(run.dumps[0]);
  const int second = height_of(run.dumps[1]);
  ASSERT_GE(first, 1) << "the cube was lifted before the first picture";
  ASSERT_GE(second, 0) << "the second picture shows the cube at none of the heights";
  EXPECT_NEAR(second - first, 6, 1);
}

TEST(ScriptTasks, DeleteTaskEndsTheTaskOfItsHandleAndNothingElse) {
  const std::string script =
      "tick() { print(\"tick\\n\"); }\n"
      "stop() {\n"
      "  runs++;\n"
      "  print(\"stop \", runs, \"\\n\");\n"
      "  if (runs == 3) { DeleteTask(0); DeleteTask(12345); DeleteTask(t); print(\"deleted\\n\"); }\n"
      "  if (runs == 4) DeleteTask(t);\n"
      "}\n"
      "main() { runs = 0; t = ScheduleTask(nil, \"\", \"tick\", 10); ScheduleTask(nil, \"\", \"stop\", 10); }\n";
  WorldRun run = run_world("start 0,0,-2000 0,0,0 1\n", script, "ticks:100 q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  const std::string& out = run.program.out;
  // Both tasks are due in the same passes, stop (the later, at the front
  // of the list) first: tick ran twice before stop deleted it in the third
  // pass, and never again, while stop went on (and deleting the gone handle
  // again did nothing).
  const size_t deleted = out.find("deleted\n");
  ASSERT_NE(deleted, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, deleted), "stop 1\ntick\nstop 2\ntick\nstop 3\n");
  EXPECT_EQ(out.find("tick", deleted), std::string::npos) << out;
  EXPECT_NE(out.find("stop 4\nstop 5\n", deleted), std::string::npos) << out;
  EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
}

TEST(ScriptTasks, FailingMethodTaskIsDeletedOnceWhateverItDidBefore) {
  // gone deletes its own task and then fails; spawn schedules another task
  // and then fails. Each failing task is deleted (once), the other task
  // keeps running to the end of the run.
  const std::string script =
      "class C { n; }\n"
      "C::C() { n = 0; return this; }\n"
      "C::gone() { n++; print(\"gone \", n, \"\\n\"); DeleteTask(self_handle); nil + 1; }\n"
      "C::spawn() { n++; print(\"spawn \", n, \"\\n\"); ScheduleTask(nil, \"\", \"other\", 10); nil + 1; }\n"
      "other() { print(\"other\\n\"); }\n"
      "main() {\n"
      "  self_handle = ScheduleTask(new C(), \"\", \"gone\", 5);\n"
      "  ScheduleTask(new C(), \"\", \"spawn\", 5);\n"
      "}\n";
  WorldRun run = run_world("start 0,0,-2000 0,0,0 1\n", script, "ticks:100 Space q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  const std::string& out = run.program.out;
  EXPECT_EQ(lines_starting(out, "gone "), 1) << out;
  EXPECT_EQ(lines_starting(out, "spawn "), 1) << out;
  EXPECT_GE(lines_equal(out, "other"), 8) << out;
  EXPECT_EQ(lines_equal(run.log, "Deleting task... gone"), 1) << run.log;
  EXPECT_EQ(lines_equal(run.log, "Deleting task... spawn"), 1) << run.log;
  EXPECT_EQ(lines_equal(run.log, "Error: Bad argument type"), 2) << run.log;
  // The program was still running and reading keys after the failures.
  EXPECT_EQ(run.dumps.size(), 3u);
  EXPECT_EQ(run.program.err.find("free"), std::string::npos) << run.program.err;
}

TEST(ScriptArea, GetAreaNamesTheAreaAroundTheCamera) {
  // Two planes across Z divide the world into south (z < 0), north
  // (0 <= z < 1000) and a third area without a name. The south area is
  // named twice: the later name is the one found.
  const std::string world =
      "start 0,0,-2100 0,0,0 1\n"
      "split 0,0,0 0,0,1 1\n"
      "split 0,0,1000 0,0,1 2\n"
      "area 0,0,-1000 first\n"
      "area 0,0,-3000 south\n"
      "area 0,0,500 north\n"
      "endsplits\n";
  const std::string script =
      "walk(;a) {\n"
      "  a = GetArea();\n"
      "  if (typeof(a) == 5) print(a, \"\\n\"); else print(\"type \", typeof(a), \"\\n\");\n"
      "  MoveCamera(500, 0, 0);\n"
      "  if (++n == 9) DeleteTask(h);\n"
      "}\n"
      "main() { n = 0; print(\"main \", GetArea(), \"\\n\"); h = ScheduleTask(nil, \"\", \"walk\", 10); }\n";
  WorldRun run = run_world(world, script, "ticks:150 q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  // z = -2100, -1600, ... 1900; without a name the result is the built-in
  // itself (type 7).
  EXPECT_EQ(run.program.out,
            "main south\n"
            "south\nsouth\nsouth\nsouth\nsouth\n"
            "north\nnorth\n"
            "type 7\ntype 7\n");
}

TEST(ScriptArea, WithoutAreasGetAreaGivesItself) {
  WorldRun run = run_world("start 0,0,-2100 0,0,0 1\n",
                      "main() { print(typeof(GetArea()), \"\\n\"); }\n", "q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out, "7\n");
}

// Draws the message box here, on the headless display, on a page of colour
// 100, and returns the page's pixels.
std::vector<uint8_t> message_box_here(const char* text) {
  static const bool open = [] {
    if (load_video_driver("vdmem.tvd") == nullptr) return false;
    screen_settings.video_mode = 0x14;
    return start_graphics() != 0;
  }();
  EXPECT_TRUE(open);
  clear_page(current_page, 100);
  set_draw_page(current_page);
  message_box(text);
  std::vector<uint8_t> p(PAGE_BYTES);
  read_page(current_page, p.data());
  return p;
}

// The RGB of every palette index as the dumps show it.
std::vector<uint8_t> palette_rgb() {
  uint8_t dac[768];
  read_palette(dac);
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 768; i++) rgb[i] = dac_to_8bit(dac[i]);
  return rgb;
}

// True if the dump shows the box wherever the page drawn here has it, and
// equals the other dump everywhere else.
bool box_over(const Dump& dump, const std::vector<uint8_t>& box, const Dump& under) {
  std::vector<uint8_t> rgb = palette_rgb();
  int box_pixels = 0;
  for (int i = 0; i < PAGE_BYTES; i++) {
    for (int k = 0; k < 3; k++) {
      uint8_t want = box[i] == 100 ? under[3 * i + k] : rgb[3 * box[i] + k];
      if (dump[3 * i + k] != want) return false;
    }
    box_pixels += box[i] != 100;
  }
  return box_pixels > 0;
}

TEST(ScriptPopMsg, MessageShownOverThePictureUntilTheNextFrame) {
  const std::string world = "start 0,0,-2000 0,0,0 1\n" + kBox;
  const WorldRun plain = run_world(world, "", "ticks:20 Space ticks:5 q y");
  ASSERT_EQ(plain.dumps.size(), 3u);
  // The first run shows the message and waits for the key itself; PopMsg
  // in main, before graphics mode, shows nothing and does no harm.
  WorldRun run = run_world(world,
                      "say() { PopMsg(\"Hello there\"); print(GetKey(), \"\\n\"); DeleteTask(h); }\n"
                      "main() { PopMsg(\"early\"); h = ScheduleTask(nil, \"\", \"say\", 1); }\n",
                      "ticks:20 Space ticks:5 q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out, "32\n");
  ASSERT_EQ(run.dumps.size(), 3u);
  EXPECT_TRUE(box_over(run.dumps[0], message_box_here("Hello there"), plain.dumps[0]))
      << "the message box over the first frame, nothing else changed";
  // The message asked for a frame; it is drawn over the box.
  EXPECT_TRUE(run.dumps[1] == plain.dumps[1]);
}

TEST(ScriptKeys, GetKeyGivesTheKeyCodesAndTakesThemFromTheCommands) {
  // Esc and q would quit; Up would move the camera; read by the script they
  // are only numbers.
  const std::string world = "start 0,0,-2000 0,0,0 1\n" + kBox;
  const WorldRun plain = run_world(world, "", "ticks:20 Space ticks:5 q y");
  WorldRun run = run_world(world,
                      "keys(;i) { for (i = 0; i < 6; i++) print(GetKey(), \" \"); print(\"\\n\"); DeleteTask(h); }\n"
                      "main() { h = ScheduleTask(nil, \"\", \"keys\", 1); }\n",
                      "ticks:20 a Up Esc q Shift+F1 0x1234 Space q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out, "97 18432 27 113 15105 4660 \n");
  ASSERT_EQ(run.dumps.size(), 9u);
  // Still the unmoved picture when Space comes to the commands.
  EXPECT_TRUE(run.dumps[6] == plain.dumps[0]);
}

TEST(ScriptEventLoop, ScriptLoopRunsKeysAndFramesButNoTasks) {
  // loop runs the main passes itself until the user quits: the keys move
  // the camera and frames are drawn, while the tick task waits.
  const std::string world = "start 0,0,-2000 0,0,0 1\n" + kBox;
  WorldRun run = run_world(world,
                      "tick() { print(\"tick\\n\"); }\n"
                      "loop() { print(\"loop\\n\"); while (EventLoop()) ; print(\"quit seen\\n\"); }\n"
                      "main() { ScheduleTask(nil, \"\", \"loop\", 10); ScheduleTask(nil, \"\", \"tick\", 10); }\n",
                      "ticks:30 Up ticks:30 Up ticks:30 q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  // Both were due in the first pass (tick, the later one, first); the loop
  // then held the program until q y: no task ran in its 90 ticks.
  EXPECT_EQ(run.program.out, "tick\nloop\nquit seen\n");
  ASSERT_EQ(run.dumps.size(), 4u);
  EXPECT_TRUE(run.dumps[0] != run.dumps[1]) << "the first Up was executed and drawn inside the loop";
  EXPECT_TRUE(run.dumps[1] != run.dumps[2]);

  const WorldRun walked = run_world(world, "", "ticks:30 Up ticks:30 Up ticks:30 q y");
  ASSERT_EQ(walked.dumps.size(), 4u);
  EXPECT_TRUE(run.dumps[2] == walked.dumps[2]) << "the loop walks as the main loop does";
}

TEST(ScriptEventLoop, BeforeGraphicsModeTheLoopEndsAtOnce) {
  // A main of the world file runs before graphics mode: no pass can run,
  // so the loop ends (the count stops it in any case), and the program
  // starts and reads its keys.
  WorldRun run = run_world("start 0,0,-2000 0,0,0 1\n" + kBox,
                           "main(;n) { n = 0; while (EventLoop()) if (++n > 1000) break; print(n, \"\\n\"); }\n",
                           "ticks:20 Space q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out, "0\n");
  EXPECT_EQ(run.dumps.size(), 3u);
}

// Runs the explorer on a world of the given lines with the named script
// files beside it, and the keys "x q y".
ProgramRun run_scripts(const std::string& world, const std::vector<std::pair<std::string, std::string>>& files,
                       std::string* log, size_t* dumps) {
  ScratchDir dir;
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  for (const auto& [name, text] : files) dir.write(name, text);
  dir.write("w.wld", world);
  dir.write("keys", "x q y\n");
  ProgramRun run = run_program("talumen", {"w.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys")},
                                {"TALUMEN_LOG", dir.file("log")},
                                {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  *log = dir.read("log");
  *dumps = read_dumps(dir.file("shot")).size();
  return run;
}

TEST(ScriptStatement, CompilesRunsMainAndReportsAFailingMain) {
  struct Case {
    const char* name;
    std::string world;
    std::vector<std::pair<std::string, std::string>> files;
    std::string out;       // standard output
    std::string err_part;  // a piece of the error stream
    std::string log_line;  // a line of the log, or ""
    bool waited;           // the failing main waited for a key ("x")
  };
  const std::vector<Case> cases = {
      {"compile error after main",
       "kexscript s\n",
       {{"s.kex", "main() { print(\"ok\\n\"); }\nother() { x = ; }\n"}},
       "ok\n",
       "Compiling s.kex\n>>> Expecting a primary expression <<<\n>>> in line 2 of s.kex <<<\nother() { x = ; }\n",
       "",
       false},
      {"missing file", "kexscript nothere\n", {}, "",
       "w.wld:1: warning: cannot open \"nothere.kex\"\nKEX: Error executing main\n", "", true},
      {"missing file after a main", "kexscript s\nkexscript nothere\n",
       {{"s.kex", "main() { print(\"main\\n\"); }\n"}}, "main\nmain\n", "", "", false},
      {"two mains", "kexscript one\nkexscript two\n",
       {{"one.kex", "main() { print(\"one\\n\"); }\n"}, {"two.kex", "main() { print(\"two\\n\"); }\n"}},
       "one\ntwo\n", "Compiling one.kex\n", "", false},
      {"main calls nothing", "kexscript s\n", {{"s.kex", "\nmain() {\n  nothing();\n}\n"}},
       "", "s.kex:3: KEX error in main: Call to non-procedure, Type NIL\nKEX: Error executing main\n",
       "Error: Call to non-procedure, Type NIL", true},
      {"division by zero runs on", "kexscript s\n", {{"s.kex", "main() { print(1 / 0, \"\\n\"); }\n"}}, "0\n", "",
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    size_t dumps = 0;
    ProgramRun run = run_scripts(c.world, c.files, &log, &dumps);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    if (!c.log_line.empty()) {
      EXPECT_NE(log.find(c.log_line + "\n"), std::string::npos) << log;
    }
    // The wait takes the x before graphics mode; otherwise the explorer
    // reads x, q and y, each over a picture.
    EXPECT_EQ(dumps, c.waited ? 2u : 3u);
  }
}

}  // namespace

namespace {

// Key and control bindings call script functions with their value and what
// they saw; a script binds and unbinds keys while it runs; a key bound
// before the script that defines its function is compiled gives no warning,
// one bound to a function that no script has gives one, with its line.
TEST(ScriptBindingCalls, BoundKeysAndClicksCallScriptFunctions) {
  const std::string world = "start 0,0,-1000 0,0,0 1\n" + kBox +
                            "key 6e react 1\n"
                            "control 0,0,40,30 1 clicked 5\n"
                            "key 6a nosuchfn 2\n";
  const std::string script =
      "react(v, k) { print(\"react \", v, \" \", k, \"\\n\"); }\n"
      "clicked(v, b, x, y) { print(\"clicked \", v, \" \", b, \" \", x, \",\", y, \"\\n\"); h = BindKey('k', \"late\", 9); }\n"
      "late(v) { print(\"late \", v, \" \", Unbind(h), Unbind(h), \"\\n\"); }\n"
      "main() { }\n";
  WorldRun run = run_world(world, script, "ticks:5 n click:10,20 k k j ticks:5 q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out, "react 1 110\nclicked 5 1 10,20\nlate 9 10\n");
  EXPECT_EQ(lines_starting(run.program.err, "w.wld:"), 1) << run.program.err;
  EXPECT_NE(run.program.err.find("w.wld:8: warning: key: no function named \"nosuchfn\""), std::string::npos)
      << run.program.err;
}

// A bound key runs its function in the main pass that reads it, before
// the pass's tasks: the pass counter of a task due in every pass has not
// moved on between the key's arrival in the queue and the call. Inside a
// script that runs the passes itself (EventLoop), the binding's function
// runs in the middle of that script, which then goes on.
TEST(ScriptBindingCalls, ABoundKeyRunsItsFunctionInThePassThatReadsIt) {
  const std::string world = "start 0,0,-2000 0,0,0 1\n" + kBox + "key 6e react 3\n";
  WorldRun run = run_world(world,
                           "count(; k) { if ((k = PollKey()) != 0) print(\"read \", k, \" in pass \", passes, \"\\n\"); passes++; }\n"
                           "react(v) { print(\"react \", v, \" in pass \", passes, \"\\n\"); }\n"
                           "main() { passes = 0; ScheduleTask(nil, \"\", \"count\", 0); }\n",
                           "ticks:20 n ticks:20 n q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  const std::string& out = run.program.out;
  size_t react = out.find("react 3 in pass ");
  size_t read = out.find("read 110 in pass ");
  ASSERT_NE(react, std::string::npos) << out;
  ASSERT_NE(read, std::string::npos) << out;
  EXPECT_EQ(out.substr(react + 16, out.find('\n', react) - react - 16), out.substr(read + 17, out.find('\n', read) - read - 17))
      << out;

  WorldRun looping = run_world(world,
                               "react(v) { print(\"react \", v, \"\\n\"); }\n"
                               "loop() { while (EventLoop()) ; print(\"quit seen\\n\"); }\n"
                               "main() { ScheduleTask(nil, \"\", \"loop\", 10); }\n",
                               "ticks:30 n ticks:5 n q y");
  ASSERT_EQ(looping.program.status, 0) << looping.program.err;
  EXPECT_EQ(looping.program.out, "react 3\nreact 3\nquit seen\n");
}

// A task that polls for keys leaves the world running: every key the main
// loop reads reaches the script once and still does its command, so the
// arrow keys move the camera and q then y quit.
TEST(ScriptInput, APollingTaskLeavesTheWorldRunning) {
  const std::string world = "start 0,0,-2000 0,0,0 1\n" + kBox;
  const std::string keys = "ticks:10 Up ticks:10 Up ticks:10 Space ticks:10 q y";
  const WorldRun walked = run_world(world, "", keys);
  WorldRun run = run_world(world,
                           "poll(; k) { while ((k = PollKey()) != 0) print(\"key \", k, \"\\n\"); }\n"
                           "main() { print(PollKey(), \"\\n\"); ScheduleTask(nil, \"\", \"poll\", 1); }\n",
                           keys);
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  // q is the last key the main loop reads: the quit question reads y.
  EXPECT_EQ(run.program.out, "0\nkey 18432\nkey 18432\nkey 32\nkey 113\n");
  ASSERT_EQ(run.dumps.size(), walked.dumps.size());
  for (size_t i = 0; i < run.dumps.size(); i++) EXPECT_TRUE(run.dumps[i] == walked.dumps[i]) << i;
  EXPECT_TRUE(run.dumps[0] != run.dumps[1]) << "Up moved the camera";
}

// The mouse, the selection and the object under a point as scripts see
// them: a click selects the cube, and a bound key prints what is there.
TEST(ScriptInput, MouseSelectionAndPick) {
  const std::string world = "start 0,0,-1000 0,0,0 1\n" + kBox + "key 77 show 0\n";
  const std::string script =
      "show(v; m, s) {\n"
      "  m = GetMouse(); s = GetSelected();\n"
      "  print(\"mouse \", m[0], \",\", m[1], \",\", m[2], \" selected \", sizeof(s));\n"
      "  if (sizeof(s) > 0) print(\" \", s[0]);\n"
      "  print(\" centre \", PickObject(160, 100), \" corner \", PickObject(2, 2), \"\\n\");\n"
      "}\n"
      "main() { print(PickObject(160, 100), \"\\n\"); }\n";
  WorldRun run = run_world(world, script, "ticks:5 w mouse:160,100 click:160,100 w mouse:30,40,2 w click:160,100 w q y");
  ASSERT_EQ(run.program.status, 0) << run.program.err;
  EXPECT_EQ(run.program.out,
            "nil\n"  // before the window opens nothing is drawn to pick from
            "mouse 159,99,0 selected 0 centre box corner nil\n"  // the mouse starts at the centre
            "mouse 160,100,0 selected 1 box centre box corner nil\n"
            "mouse 30,40,2 selected 1 box centre box corner nil\n"
            "mouse 160,100,0 selected 0 centre box corner nil\n");
}

// A script task reaches the named part of a figure, and the figure's part
// turns between pictures while the rest stays.
TEST(ScriptSegment, ScheduledTaskTurnsAFigurePart) {
  const std::string figure =
      "{ name = body; plgfile = cube.plg; pos = 0,0,0;\n"
      "  { name = arm; pos = 0,300,0; plgfile = cube.plg 0.5,1,0.5; } }\n";
  const std::string world = "start 0,0,-3000 0,0,0 1\nfigure waver 1,1,1 0,0,0 0,0,0\n";
  auto run_with = [&](const std::string& script) {
    ScratchDir dir;
    dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
    dir.write("cube.plg", kCube);
    dir.write("waver.fig", figure);
    dir.write("s.kex", script);
    dir.write("w.wld", "skycolor 0\ngroundcolor 0\nscreenclearcolor 0\n" + world + "kexscript s\n");
    dir.write("keys", "ticks:20 Space ticks:20 Space q y\n");
    WorldRun run;
    run.program = run_program("talumen", {"w.wld"}, dir.path,
                              {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
    run.dumps = read_dumps(dir.file("shot"));
    return run;
  };
  const WorldRun still = run_with("main() { }\n");
  const WorldRun waving = run_with(
      "wave() { Rotate(0, 0, 10); }\n"
      "main() { print(ScheduleTask(nil, \"arm\", \"wave\", 5) != 0, ScheduleTask(nil, \"hand\", \"wave\", 5), \"\\n\"); }\n");
  ASSERT_EQ(waving.program.status, 0) << waving.program.err;
  EXPECT_EQ(waving.program.out, "10\n");
  ASSERT_EQ(still.dumps.size(), 4u);
  ASSERT_EQ(waving.dumps.size(), 4u);
  EXPECT_TRUE(still.dumps[0] == still.dumps[1]);
  EXPECT_TRUE(waving.dumps[0] != still.dumps[0]) << "the arm turned before the first picture";
  EXPECT_TRUE(waving.dumps[1] != waving.dumps[0]) << "and goes on turning";
}

}  // namespace

namespace {

// Screen points that scripts get and give stay in 320 x 200 units in the
// sharp modes: the mouse, the point of a click and the point to pick at.
TEST(ScriptInput, ScriptPointsAreIn320By200UnitsInEveryMode) {
  const std::string script =
      "show(v; m) { m = GetMouse(); print(\"mouse \", m[0], \",\", m[1], \" centre \", PickObject(160, 100),"
      " \" corner \", PickObject(2, 2), \"\\n\"); }\n"
      "clicked(v, b, x, y) { print(\"clicked \", x, \",\", y, \"\\n\"); }\n"
      "main() { }\n";
  for (const char* mode : {"14", "114", "314"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    dir.write("talumen.cfg", std::string("videodev vdmem.tvd ") + mode + "\n");
    dir.write("cube.plg", kCube);
    dir.write("s.kex", script);
    dir.write("w.wld", "start 0,0,-1000 0,0,0 1\n" + kBox + "key 77 show 0\ncontrol 0,0,20,20 1 clicked 4\nkexscript s\n");
    dir.write("keys", "mouse:300,190 ticks:2 w click:10,15 q y\n");
    ProgramRun run = run_program("talumen", {"w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mouse 300,190 centre box corner nil\nclicked 10,15\n");
  }
}

}  // namespace
