// A failing start does not hold the program: the key wait after a script
// whose main fails is kept only for a key script or a person at a terminal;
// with standard input closed, or a pipe that sends nothing, start-up goes
// on to the next statements and to graphics mode.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

// The world: a script that cannot be read, one whose main fails, then one
// that shows the reading went on.
void write_world(const ScratchDir& dir) {
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("bad.kex", "main() { typeof(); }\n");
  dir.write("after.kex", "main() { print(\"after\\n\"); }\n");
  dir.write("w.wld", "kexscript nothere\nkexscript bad\nkexscript after\n");
}

TEST(StartWaits, FailingScriptsDoNotWaitWithoutATerminal) {
  struct Case {
    const char* name;
    const char* shell_command;  // runs talumen (as $T) with the world
  };
  const Case cases[] = {
      {"standard input closed", "exec \"$T\" /C h.cfg w.wld 0<&-"},
      // A pipe that stays silent for a while: the start does not wait for it.
      {"a silent pipe", "sleep 3 | \"$T\" /C h.cfg w.wld"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_world(dir);
    ProgramRun run = run_program("/bin/sh", {"-c", c.shell_command}, dir.path,
                                 {{"T", bin_dir() + "/talumen"}, {"TALUMEN_LOG", "-"}}, 20);
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
    // Both failures are reported, and the reading went on past them.
    size_t first = run.out.find("KEX: Error executing main\n");
    ASSERT_NE(first, std::string::npos) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find("KEX: Error executing main\n", first + 1), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find("after\n"), std::string::npos) << c.name << "\n" << run.out;
    // Graphics mode was entered: start-up logs the head device after it.
    EXPECT_NE(run.err.find("No Head Device: none, use= 0"), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err.find("Press a key"), std::string::npos) << c.name;
  }
}

TEST(StartWaits, AKeyScriptStillSuppliesTheKeyAfterAFailingMain) {
  ScratchDir dir;
  write_world(dir);
  // The first key answers the first failure's wait and the second the
  // second's; had either been left, q would ask to quit and the rest would
  // be taken as commands, and no picture would be saved.
  dir.write("keys", "q q ^ \"shot.pcx\" Enter\n");
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys")}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("after\n"), std::string::npos) << run.out;
  EXPECT_GT(dir.read("shot.pcx").size(), 128u) << run.err;
}

}  // namespace
