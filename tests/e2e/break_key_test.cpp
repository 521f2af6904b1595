// The break key as the way out of an endless script: in the explorer it
// stops the running script (the world file's main, or a scheduled task)
// with a message and the program goes on; talumen-kex ends with status 130.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Starts the program in dir with the arguments and environment, sends it
// the signal after delay_ms, and waits for its end (killing it after ten
// seconds more). Standard output and error are captured.
ProgramRun run_and_break(const std::string& program, const std::vector<std::string>& args, const ScratchDir& dir,
                         const std::map<std::string, std::string>& env, int delay_ms, int sig) {
  std::string exe = bin_dir() + "/" + program;
  std::string out_name = dir.file("stdout"), err_name = dir.file("stderr");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  usleep(static_cast<useconds_t>(delay_ms) * 1000);
  kill(pid, sig);
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) != pid; waited++) {
    if (waited == 1000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = dir.read("stdout");
  run.err = dir.read("stderr");
  return run;
}

TEST(BreakKey, StopsAnEndlessScriptAndTheExplorerGoesOn) {
  struct Case {
    const char* name;
    const char* script;
    const char* clock;   // TALUMEN_CLOCK
    const char* keys;
    const char* stdout_text;  // what the stopped run prints on standard output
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
    ProgramRun run = run_and_break("talumen", {"w.wld"}, dir,
                                   {{"TALUMEN_KEYS", keys}, {"TALUMEN_CLOCK", c.clock}}, 700, SIGINT);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Script stopped by Ctrl+Break\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, c.stdout_text);
    // The program ended through its normal exit after the keys.
    EXPECT_NE(run.err.find("Talumen 0.1.0"), std::string::npos) << run.err;
  }
}

TEST(BreakKey, ScriptRunnerEndsWithStatus130) {
  ScratchDir dir;
  dir.write("loop.kex", "main() { while (1) ; }\n");
  ProgramRun run = run_and_break("talumen-kex", {"loop.kex"}, dir, {}, 300, SIGINT);
  EXPECT_EQ(run.status, 130) << run.err;
}

}  // namespace
