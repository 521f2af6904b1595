// End-to-end start-up and exit: configuration, driver loading, graphics
// entry, file arguments, key scripts and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace {

const char* const HEADLESS_CONFIG = "videodev vdmem.tvd 14\n";
const char* const CREDITS_LINE = "Talumen 0.1.0 -- a real-time virtual world explorer";

TEST(Startup, ConfigChoosesHeadlessDriverAndQuitExitsCleanly) {
  ScratchDir dir;
  dir.write("my.cfg", HEADLESS_CONFIG);
  dir.write("keys", "q y\n");
  ProgramRun run = run_program("talumen", {"/C", "my.cfg"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Note -- config file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(CREDITS_LINE), std::string::npos) << run.err;
}

TEST(Startup, MissingConfigUsesDefaultsAndWindowDriverWithoutDisplayFails) {
  ScratchDir dir;
  ProgramRun run = run_program("talumen", {}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
  EXPECT_NE(run.err.find("Note -- config file 'talumen.cfg' not found; using defaults.\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Could not enter graphics mode\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 1);
}

TEST(Startup, UnreadableVideoDriverEndsWithStatusOne) {
  struct Case {
    const char* name;
    const char* driver_file_text;  // null: no such file
  };
  const Case cases[] = {{"missing.tvd", nullptr}, {"fake.tvd", "this is a text file\n"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("talumen.cfg", std::string("videodev ") + c.name + " 14\n");
    if (c.driver_file_text) dir.write(c.name, c.driver_file_text);
    ProgramRun run = run_program("talumen", {}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(std::string("Cannot read video driver ") + c.name + "\n"), std::string::npos)
        << run.err;
  }
}

TEST(Startup, HelpAndVersionPrintAndExitZero) {
  ScratchDir dir;
  ProgramRun help = run_program("talumen", {"--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: talumen"), std::string::npos);
  ProgramRun version = run_program("talumen", {"--version"}, dir.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "talumen 0.1.0\n");
  // Neither reads the configuration.
  EXPECT_EQ(help.err.find("Note --"), std::string::npos);
}

TEST(Startup, EmptyKeyScriptEndsTheProgramNormally) {
  ScratchDir dir;
  dir.write("talumen.cfg", HEADLESS_CONFIG);
  ProgramRun run = run_program("talumen", {}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "# nothing\n")}}, 20);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(CREDITS_LINE), std::string::npos) << run.err;
}

// A key script that is missing or is a directory (which opens but cannot
// be read) is the same failure: a message naming it and status 1, never an
// empty script that quits at once with status 0.
TEST(Startup, KeyScriptThatCannotBeReadEndsWithStatusOne) {
  ScratchDir dir;
  dir.write("talumen.cfg", HEADLESS_CONFIG);
  dir.write("folder/inside", "");
  for (const std::string& keys : {dir.file("missing"), dir.file("folder")}) {
    ProgramRun run = run_program("talumen", {}, dir.path, {{"TALUMEN_KEYS", keys}}, 20);
    EXPECT_EQ(run.status, 1) << keys;
    EXPECT_NE(run.err.find("Cannot read key script " + keys + "\n"), std::string::npos) << run.err;
  }
}

TEST(Startup, FileArgumentsThatCannotBeOpened) {
  struct Case {
    const char* load_path;  // TALUMEN, or null
    const char* argument;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "absent.wld", "Could not open 'absent.wld'\n"},
      {"C:\\WORLDS", "room.wld", "Could not open 'C:\\WORLDS/room.wld'\n"},
      {"/tmp/w", "nothere.plg", "Could not open '/tmp/w/nothere.plg'\n"},
      {"C:\\WORLDS", "sub\\room.wld", "Could not open 'sub\\room.wld'\n"},
      {"C:\\WORLDS", "a/b.plg", "Could not open 'a/b.plg'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("talumen.cfg", HEADLESS_CONFIG);
    std::map<std::string, std::string> env = {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}};
    if (c.load_path) env["TALUMEN"] = c.load_path;
    ProgramRun run = run_program("talumen", {c.argument}, dir.path, env);
    EXPECT_EQ(run.status, 0) << c.argument;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Startup, LoadPathOpensBareNamesBelowIt) {
  ScratchDir dir;
  dir.write("talumen.cfg", HEADLESS_CONFIG);
  dir.write("worlds/empty.wld", "# an empty world\n");
  ProgramRun run = run_program("talumen", {"empty.wld"}, dir.path,
                               {{"TALUMEN", dir.file("worlds")}, {"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("Could not open"), std::string::npos) << run.err;
}

TEST(Startup, ValueSwitchGivenLastIsIgnored) {
  for (const char* sw : {"/C", "-e", "/S"}) {
    ScratchDir dir;
    dir.write("talumen.cfg", HEADLESS_CONFIG);
    ProgramRun run = run_program("talumen", {"/Q", sw}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
    EXPECT_EQ(run.status, 0) << sw << run.err;
    EXPECT_NE(run.err.find(CREDITS_LINE), std::string::npos) << run.err;
  }
}

}  // namespace

namespace {

// Reads the file of the repository into text.
std::string repository_file(const std::string& name) {
  ScratchDir probe;
  std::ifstream in(source_dir() + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StartupPlg, ShippedCubeLoadsWithoutAMessage) {
  ScratchDir dir;
  dir.write("talumen.cfg", HEADLESS_CONFIG);
  dir.write("cube.plg", repository_file("worlds/cube.plg"));
  ProgramRun run = run_program("talumen", {"cube.plg"}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("Load error"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Could not"), std::string::npos) << run.err;
}

TEST(StartupPlg, DamagedFileReportsItsCodeWaitsForAKeyAndKeepsEarlierObjects) {
  struct Case {
    const char* second_object;
    const char* message;
  };
  const Case cases[] = {
      {"bad 3 1\n0 0 0\n10 0 0\n", "Load error: -4\n"},          // vertices cut short
      {"bad 3 1\n0 0 0\n10 0 0\n0 10 0\n0x11 3 0 1 7\n", "Load error: -9\n"},  // index outside
      {"bad 3 1\n0 0 0\n10 0 0\n0 10 0\n", "Load error: -6\n"},  // polygons missing
  };
  const std::string good = "tri 3 1\n0 0 0\n1000 0 0\n0 1000 0\n0x11 3 0 1 2\n";
  // The picture of a run: the key after the message, then a saved screen.
  auto picture = [](const std::string& plg_text, std::string* err) {
    ScratchDir dir;
    dir.write("talumen.cfg", HEADLESS_CONFIG);
    std::vector<std::string> args;
    if (!plg_text.empty()) args.push_back(dir.write("objects.plg", plg_text).substr(dir.path.size() + 1));
    ProgramRun run = run_program("talumen", args, dir.path,
                                 {{"TALUMEN_KEYS", dir.write("keys", "Space ^ \"shot.pcx\" Enter q y\n")}});
    EXPECT_EQ(run.status, 0);
    if (err) *err = run.err;
    return dir.read("shot.pcx");
  };
  const std::string only_good = picture(good, nullptr);
  const std::string empty_world = picture("", nullptr);
  ASSERT_FALSE(only_good.empty());
  ASSERT_NE(only_good, empty_world);
  for (const Case& c : cases) {
    std::string err;
    std::string damaged = picture(good + c.second_object, &err);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // The triangle read before the damaged object stays, and nothing of
    // the damaged one is drawn.
    EXPECT_EQ(damaged, only_good) << c.message;
  }
}

}  // namespace

namespace {

TEST(StartupFigure, FigureNestedTooDeeplyIsRefusedWithItsReason) {
  ScratchDir dir;
  dir.write("talumen.cfg", HEADLESS_CONFIG);
  dir.write("deep.fig", std::string(500, '{') + std::string(500, '}') + "\n");
  ProgramRun run = run_program("talumen", {"deep.fig"}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("Could not read 'deep.fig'\nFigure blocks nested too deeply\n"), std::string::npos)
      << run.err;
}

}  // namespace

namespace {

// Starts talumen in dir with a key script that keeps it running in real
// time and sends it the signal once it is in its main loop (after half a
// second); a handler that hangs is ended after ten seconds.
ProgramRun run_and_signal(const ScratchDir& dir, int sig) {
  std::string keys = dir.write("keys", "ticks:2000 q y\n");
  return run_program("talumen", {}, dir.path, {{"TALUMEN_KEYS", keys}, {"TALUMEN_CLOCK", "real"}}, 10, sig, 500);
}

TEST(StartupSignals, CrashSignalsEndWithTheirStatusAfterTheExitHandler) {
  struct Case {
    int sig;
    int status;
  };
  const Case cases[] = {{SIGINT, 0}, {SIGSEGV, 128 + SIGSEGV}, {SIGABRT, 128 + SIGABRT}, {SIGFPE, 128 + SIGFPE}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("talumen.cfg", HEADLESS_CONFIG);
    ProgramRun run = run_and_signal(dir, c.sig);
    EXPECT_EQ(run.status, c.status) << "signal " << c.sig << "\n" << run.err;
    // The exit handler ran: graphics left, credits written.
    EXPECT_NE(run.err.find(CREDITS_LINE), std::string::npos) << "signal " << c.sig << "\n" << run.err;
  }
}

}  // namespace

namespace {

// A driver file is code: a world file naming one with a directory part (a
// file of its own folder) is refused with a message naming the file and
// line, and the driver of the configuration stays; the configuration file
// itself may name one. The planted driver is the window driver, which
// cannot enter graphics mode here, so loading it would end with status 1.
TEST(StartupDrivers, AFileThatIsNoDriverOfOursNeverRuns) {
  // A shared object exporting the video entry, whose constructor leaves a
  // file: named by the folder's talumen.cfg it is refused, named by a
  // configuration given with /C it is found to carry no driver marker and
  // cannot be read; either way none of its code runs. A driver of another
  // kind likewise cannot be read as a video driver.
  struct Case {
    std::vector<std::string> args;
    const char* driver;  // copied into the folder as d.tvd
    int status;
    const char* message;
  };
  const std::string probe = std::string(TALUMEN_FIXTURE_DIR) + "/constructor_probe.tvd";
  const std::string pointer = bin_dir() + "/posefile.tvd";
  const Case cases[] = {
      {{"w.wld"}, probe.c_str(), 0, "talumen.cfg:1: warning: Driver './d.tvd' refused"},
      {{"/C", "talumen.cfg", "w.wld"}, probe.c_str(), 1, "Cannot read video driver"},
      {{"/C", "talumen.cfg", "w.wld"}, pointer.c_str(), 1, "Cannot read video driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    ScratchDir dir;
    dir.write("talumen.cfg", "videodev ./d.tvd 14\n");
    dir.write("w.wld", c.status == 0 ? "videodev vdmem.tvd 14\n" : "");
    std::filesystem::copy_file(c.driver, dir.file("d.tvd"));
    ProgramRun run = run_program("talumen", c.args, dir.path,
                                 {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}, {"TALUMEN_PROBE_FILE", dir.file("ran")}});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran"))) << "the file's code ran";
  }
}

TEST(StartupDrivers, WorldFileCannotNameADriverOfItsOwnFolder) {
  const std::string window_driver = bin_dir() + "/vd256.tvd";
  if (!std::ifstream(window_driver)) GTEST_SKIP() << "window driver not built";
  struct Case {
    const char* config;
    const char* world;
    int status;
    const char* message;  // on the error stream, or null for none
  };
  const Case cases[] = {
      {HEADLESS_CONFIG, "ambient 10\nvideodev ./x.tvd 14\n", 0,
       "w.wld:2: warning: Driver './x.tvd' refused: a world file may name drivers only without a directory\n"},
      {HEADLESS_CONFIG, "switchdev sub/x.tvd\nptrdev ..\\x.tvd 1 1 1 1 1 1\n", 0,
       "w.wld:1: warning: Driver 'sub/x.tvd' refused: a world file may name drivers only without a directory\n"
       "w.wld:2: warning: Driver '..\\x.tvd' refused: a world file may name drivers only without a directory\n"},
      // Nor the talumen.cfg found in the folder: only a configuration
      // named with /C may.
      {"videodev ./y.tvd 14\n", "videodev vdmem.tvd 14\n", 0,
       "talumen.cfg:1: warning: Driver './y.tvd' refused: a talumen.cfg found in the current directory may name "
       "drivers only without a directory (name the configuration with /C)\n"},
      // Bare: never the folder's file, so no driver is found at all.
      {"videodev vdmem.tvd 14\n", "videodev x.tvd 14\n", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    ScratchDir dir;
    dir.write("talumen.cfg", c.config);
    dir.write("w.wld", c.world);
    std::filesystem::copy_file(window_driver, dir.file("x.tvd"));
    std::filesystem::copy_file(bin_dir() + "/vdmem.tvd", dir.file("y.tvd"));
    ProgramRun run = run_program("talumen", {"w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.write("keys", "q y\n")}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message != nullptr) EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    else EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Could not enter graphics mode"), std::string::npos) << run.err;
  }
}

}  // namespace
