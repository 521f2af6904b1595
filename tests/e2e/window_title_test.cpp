// The window's title names the world file, as a user sees it on a desktop:
// the program runs with the window driver under a virtual X server and the
// title is read back from the server.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

// The title of the program's window when started with args in dir, or ""
// when no window appeared.
std::string window_title(const ScratchDir& dir, const std::string& args) {
  dir.write("win.cfg", "videodev vd256.tvd 14\n");
  dir.write("keys", "ticks:2000 q y\n");
  const std::string script =
      "TALUMEN_KEYS=keys '" + bin_dir() + "/talumen' /C win.cfg " + args + " > /dev/null 2>&1 & program=$!\n"
      "for i in $(seq 100); do\n"
      "  title=$(xwininfo -root -tree 2>/dev/null | grep -o '\"Talumen[^\"]*\"' | head -1)\n"
      "  [ -n \"$title\" ] && break\n"
      "  sleep 0.1\n"
      "done\n"
      "kill $program 2>/dev/null; wait $program 2>/dev/null\n"
      "echo \"$title\"\n";
  dir.write("probe.sh", script);
  ProgramRun run = run_program("/usr/bin/env", {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "bash", "probe.sh"},
                               dir.path, {}, 60);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(WindowTitle, NamesTheWorldFileWithoutItsDirectory) {
  if (!program_on_path("xvfb-run") || !program_on_path("xwininfo") || !program_on_path("Xvfb")) {
    GTEST_SKIP() << "needs xvfb-run, Xvfb and xwininfo (tools/setup.sh installs them)";
  }
  ScratchDir dir;
  dir.write("worlds/room.wld", "skycolor 26\ngroundcolor 136\n");
  dir.write("box.plg", "box 3 1\n0 0 0\n100 0 0\n0 100 0\n0x11FF 3 0 1 2\n");
  EXPECT_EQ(window_title(dir, "box.plg worlds/room.wld"), "\"Talumen - room.wld\"");
}

TEST(WindowTitle, WithoutAWorldFileNamesTheObjectFileOrJustTheProgram) {
  if (!program_on_path("xvfb-run") || !program_on_path("xwininfo") || !program_on_path("Xvfb")) {
    GTEST_SKIP() << "needs xvfb-run, Xvfb and xwininfo (tools/setup.sh installs them)";
  }
  ScratchDir dir;
  dir.write("box.plg", "box 3 1\n0 0 0\n100 0 0\n0 100 0\n0x11FF 3 0 1 2\n");
  EXPECT_EQ(window_title(dir, "box.plg"), "\"Talumen - box.plg\"");
  EXPECT_EQ(window_title(dir, ""), "\"Talumen\"");
}

}  // namespace
