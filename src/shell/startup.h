// Start-up, command line, main loop and exit: the top of the shell. It
// calls the rooms below it; only the program's entry calls it.
#pragma once

struct ScreenInfo;

// Applies one command-line switch; `value` is the argument after it or null.
// Returns 1 when the switch took that value.
int apply_switch(const char* arg, const char* value);
// Opens and reads one file argument (PLG, figure or world file).
void load_file_argument(const char* arg);

// Sets screen_rect and the View's window and aspect from the driver's
// screen description.
void take_screen_info(const ScreenInfo* info);
// Computes both eyes' views from the stereo statements' values (start-up's
// stereo step).
void set_up_eyes();
// Runs the whole start-up sequence; argv[0] is the invoking name.
void startup(int argc, char** argv);
// One pass of the main loop; returns main_loop.running.
int main_pass();
// The exit handler: leaves graphics mode, frees the renderer, prints the
// credits notice; runs at most once.
void exit_cleanup();
