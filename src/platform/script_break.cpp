// The break key and running scripts: a count of running scripts, the
// request to stop one, and the poll the interpreter makes at its branches.
#include "platform/script_break.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/bios_keyboard.h"

std::atomic<int> script_poll_due{0};

namespace {

std::atomic<int> running_scripts{0};
std::atomic<int> break_requested{0};
std::atomic<int> stopped_by_break{0};

}  // namespace

ScriptRunMark::ScriptRunMark() { running_scripts.fetch_add(1); }

ScriptRunMark::~ScriptRunMark() {
  if (running_scripts.fetch_sub(1) == 1) {
    // A break that came as the last script ended has nothing left to stop.
    break_requested.store(0);
    script_poll_due.store(0);
  }
}

bool script_running() { return running_scripts.load(std::memory_order_relaxed) > 0; }

bool break_signal_stops_script(int sig) {
  if (sig != SIGINT || running_scripts.load() == 0) return false;
  // A second break before the script got to its next branch (it waits in
  // a built-in) ends the program after all.
  if (break_requested.exchange(1) != 0) return false;
  script_poll_due.store(1);
  return true;
}

void request_break() {
  if (!break_signal_stops_script(SIGINT)) raise(SIGINT);
}

bool script_break_poll() {
  script_poll_due.store(0, std::memory_order_relaxed);
  pump_display();
  if (break_requested.exchange(0) == 0) return false;
  std::fflush(stdout);
  std::fputs("Script stopped by Ctrl+Break\n", stderr);
  stopped_by_break.store(1);
  return true;
}

bool take_script_stopped() { return stopped_by_break.exchange(0) != 0; }
