// Ctrl+Break: the way out of a script that runs too long. While a script
// runs, the break key (Ctrl+Break in the window, Ctrl+C on the terminal)
// stops it and the program goes on; otherwise the break ends the program
// as the break key of the PC did.
#pragma once

#include <atomic>

// Nonzero when the running script should call script_break_poll at its next
// branch or call: set by a break and, while a script runs in real time, by
// the timer on every tick so that the window stays alive.
extern std::atomic<int> script_poll_due;

// Marks a script as running for the lifetime of the record (runs nest).
struct ScriptRunMark {
  ScriptRunMark();
  ~ScriptRunMark();
  ScriptRunMark(const ScriptRunMark&) = delete;
  ScriptRunMark& operator=(const ScriptRunMark&) = delete;
};
// True while a script runs.
bool script_running();

// The break key: with a script running, asks it to stop; otherwise raises
// the break signal (SIGINT), whose handler ends the program.
void request_break();
// For handlers of the break signal: true (and the running script asked to
// stop) when a script runs, so the handler returns instead of ending the
// program. Safe inside a signal handler.
bool break_signal_stops_script(int sig);

// Called by the interpreter when script_poll_due is set: keeps the window
// alive (its events are taken, so its close button ends the program) and
// returns true once when a break asks the script to stop, after writing
// "Script stopped by Ctrl+Break" on the error stream.
bool script_break_poll();

// True once after a script was stopped by a break, for the caller that
// reports the failed run.
bool take_script_stopped();
