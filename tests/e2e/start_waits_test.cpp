// A failing start does not hold the program: the key wait after a script
// whose main fails is kept only for a key script or a person at a terminal;
// with standard input closed, or a pipe that sends nothing, start-up goes
// on to the next statements and to graphics mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    size_t first = run.err.find("KEX: Error executing main\n");
    ASSERT_NE(first, std::string::npos) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find("KEX: Error executing main\n", first + 1), std::string::npos) << c.name << "\n" << run.err;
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

// Reads from fd into *seen until it holds text or seconds have passed.
bool read_until(int fd, const std::string& text, std::string* seen, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen->find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(StartWaits, AtATerminalTheWaitIsAnnouncedAndTakesATypedKey) {
  ScratchDir dir;
  write_world(dir);
  dir.write("w.wld", "kexscript bad\nkexscript after\n");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  const std::string exe = bin_dir() + "/talumen";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int t = open(terminal.c_str(), O_RDWR);
    if (t < 0 || chdir(dir.path.c_str()) != 0) _exit(126);
    dup2(t, 0);
    dup2(t, 1);
    dup2(t, 2);
    unsetenv("DISPLAY");
    unsetenv("TALUMEN_KEYS");
    unsetenv("TALUMEN_LOG");
    execl(exe.c_str(), exe.c_str(), "/C", "h.cfg", "w.wld", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // The wait is announced and holds the start until a key is typed.
  EXPECT_TRUE(read_until(master, "Press a key to go on.", &seen, 20)) << seen;
  EXPECT_EQ(seen.find("after"), std::string::npos) << seen;
  ASSERT_EQ(write(master, "x", 1), 1);
  EXPECT_TRUE(read_until(master, "after", &seen, 20)) << seen;
  // In graphics mode the terminal is the keyboard: q y quits.
  ASSERT_EQ(write(master, "qy", 2), 2);
  int status = 0;
  for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
}

}  // namespace
