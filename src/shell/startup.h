// Start-up, command line and main loop: the program's spine and the shell
// state every other module reads.
#pragma once

#include <cstdint>

#include "platform/host_files.h"
#include "render/screen.h"

struct View;
struct ScreenInfo;
struct ObjList;

extern char program_name[PATH_FIELD_SIZE];
extern int running;
extern int redraw_requested;
// The display settings are the screen's record (render/screen.h); these
// names reach its fields.
extern int& screen_overwritten;
extern int16_t& stereo_type;
extern int16_t joystick_present;
extern ObjList* world_objlist;
extern View* default_view;   // copy of the View taken at start-up
extern View* current_view;   // the one main View, reached by every command
extern int& swap_eyes;
extern int& palette_option;
extern int glove_enabled;
extern int head_enabled;
extern int pointer_mode;
extern int16_t (&screen_rect)[4];  // left, top, width, height

extern char video_driver_name[NAME_FIELD_SIZE];
extern int& video_mode;
extern char switcher_name[NAME_FIELD_SIZE];
extern char mouse_device_name[NAME_FIELD_SIZE];
extern char glove_device_name[NAME_FIELD_SIZE];
// The glove or pointer cursor file: the name as written, or the path it
// was found under beside the file that named it.
extern char cursor_file_name[PATH_TEXT_SIZE];
// Where cursor_file_name was set ("FILE:LINE"), or "" for the default.
extern char cursor_file_origin[PATH_TEXT_SIZE];
extern char head_device_name[NAME_FIELD_SIZE];
extern float glove_scales[6];
extern float head_offsets[6];

// Set once graphics mode has been entered, so that the exit handler leaves it.
extern int graphics_entered;
// Serial port base whose modem control register drives the shutter glasses
// (/1 and /2 choose it).
extern int switcher_port;
// Status the exit handler ends the program with: 0, or 1 when graphics mode
// could not be entered.
extern int exit_status;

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
// One pass of the main loop; returns `running`.
int main_pass();
// Draws a frame now and clears `redraw_requested`.
void redraw_screen();
// The exit handler: leaves graphics mode, frees the renderer, prints the
// credits notice; runs at most once.
void exit_cleanup();
