// The break key as the way out of an endless script: in the explorer it
// stops the running script (the world file's main, or a scheduled task)
// with a message and the program goes on; talumen-kex ends with status 130.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

TEST(BreakKey, StopsAnEndlessScriptAndTheExplorerGoesOn) {
  struct Case {
    const char* name;
    const char* script;
    const char* clock;   // TALUMEN_CLOCK
    const char* keys;
    const char* error_line;  // what the stopped run adds on the error stream, or ""
  };
  const Case cases[] = {
      // The world file's main, before graphics mode: the error line, a key
      // awaited (Space), and the rest of start-up.
      {"main", "main() { while (1) ; }\n", "virtual", "Space q y", "KEX: Error executing main\n"},
      // A scheduled task in the main loop, with the timer running.
      {"task", "spin(; i) { i = 0; while (1) i = i + 1; }\nmain() { ScheduleTask(nil, \"\", \"spin\", 1); }\n",
       "real", "ticks:400 q y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
    dir.write("loop.kex", c.script);
    dir.write("w.wld", "kexscript loop\n");
    std::string keys = dir.write("keys", std::string(c.keys) + "\n");
    ProgramRun run = run_program("talumen", {"w.wld"}, dir.path, {{"TALUMEN_KEYS", keys}, {"TALUMEN_CLOCK", c.clock}},
                                 20, SIGINT, 700);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Script stopped by Ctrl+Break\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.error_line), std::string::npos) << run.err;
    // The program ended through its normal exit after the keys.
    EXPECT_NE(run.err.find("Talumen 0.1.0"), std::string::npos) << run.err;
  }
}

TEST(BreakKey, ScriptRunnerEndsWithStatus130) {
  ScratchDir dir;
  dir.write("loop.kex", "main() { while (1) ; }\n");
  ProgramRun run = run_program("talumen-kex", {"loop.kex"}, dir.path, {}, 20, SIGINT, 300);
  EXPECT_EQ(run.status, 130) << run.err;
}

}  // namespace
