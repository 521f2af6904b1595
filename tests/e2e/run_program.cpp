// Runs the real talumen program for end-to-end tests.
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

std::string bin_dir() { return TALUMEN_BIN_DIR; }
std::string source_dir() { return TALUMEN_SOURCE_DIR; }

// Reads everything from fd into text.
static void drain(int fd, std::string* text) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
}

// An open temporary file with no name left in any directory, or -1.
static int capture_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/talumen-run-XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::map<std::string, std::string>& env,
                       int timeout_seconds, int signal, int signal_after_ms) {
  ProgramRun result;
  std::string exe = program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
  // The program's output goes to unnamed temporary files, never into the
  // directory it runs in: that may be a source folder other tests copy.
  int out = capture_file(), err = capture_file();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    unsetenv("DISPLAY");
    unsetenv("TALUMEN");
    unsetenv("TALUMEN_KEYS");
    unsetenv("TALUMEN_LOG");
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  if (signal != 0) {
    usleep(static_cast<useconds_t>(signal_after_ms) * 1000);
    kill(pid, signal);
  }
  int status = 0;
  for (int waited = 0;; waited++) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (waited >= timeout_seconds * 100) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (auto [fd, text] : {std::pair{out, &result.out}, std::pair{err, &result.err}}) {
    if (fd < 0) continue;
    lseek(fd, 0, SEEK_SET);
    drain(fd, text);
    close(fd);
  }
  return result;
}
