// The shell's state, as records that every room of the shell reads: the
// main loop's frame requests, the program's own state, the devices chosen
// by the configuration and the command line, the world's object list and
// views, the settings of the world files, and the navigation state. Each
// record has one reset, which puts it back to its start values.
#pragma once

#include <cstdint>

#include "platform/host_files.h"

struct Matrix;
struct ObjList;
struct View;

// The frame-request protocol: the main loop runs while `running` is set
// (the quit command clears it) and draws a frame at the end of a pass when
// `redraw_requested` is set; every command that changes what is seen sets
// it. (A box drawn over the picture sets screen_settings.screen_overwritten.)
struct MainLoop {
  int running;           // 1
  int redraw_requested;  // 1
};
extern MainLoop main_loop;
void reset_main_loop();

// The program's own state.
struct ProgramState {
  // The invoking name without its extension ("demo"), written into saved
  // figure files.
  char program_name[PATH_FIELD_SIZE];
  // Set once graphics mode has been entered, so that the exit handler
  // leaves it.
  int graphics_entered;
  // Status the exit handler ends the program with: 0, or 1 when graphics
  // mode could not be entered.
  int exit_status;
};
extern ProgramState program_state;
void reset_program_state();

// The devices the configuration's statements and the switches choose, and
// the joysticks found at start-up. Names are 39 characters at most.
struct DeviceSettings {
  char video_driver_name[NAME_FIELD_SIZE];  // "vd256.tvd" (videodev)
  char switcher_name[NAME_FIELD_SIZE];      // "sega" (switchdev)
  char mouse_device_name[NAME_FIELD_SIZE];  // "mouse" (mousedev)
  char glove_device_name[NAME_FIELD_SIZE];  // "pglove" (glovedev, ptrdev)
  // The glove or pointer cursor file: the name as written, or the path it
  // was found under beside the file that named it ("handsm.fig").
  char cursor_file_name[PATH_TEXT_SIZE];
  // Where cursor_file_name was set ("FILE:LINE"), or "" for the default.
  char cursor_file_origin[PATH_TEXT_SIZE];
  char head_device_name[NAME_FIELD_SIZE];   // "none" (headdev)
  float glove_scales[6];                    // 1, 1, 2, 1, 1, 1
  float head_offsets[6];                    // 0 each
  int glove_enabled;     // /G: open the glove or pointer device
  int head_enabled;      // /H: open the head tracker
  int pointer_mode;      // ptrdev: the glove device is a 6D pointer with a PLG cursor
  int16_t joystick_present;  // joysticks found: 1 the first, 2 the second
};
extern DeviceSettings device_settings;
void reset_device_settings();

// The world's object list and views.
struct ShellWorld {
  ObjList* world_objlist;  // Objects loaded from the command line's files; made at start-up
  View* current_view;      // the View every command works on: the main View
  View* default_view;      // the copy of the View taken at start-up, restored by reset
};
extern ShellWorld shell_world;
// Points the views at the main View and its copy again; the object list is
// left to whoever made it.
void reset_shell_world();

// Eye values of the stereoleft and stereoright statements, from which
// start-up computes each eye's view. A negative window left edge means the
// eye uses the View's window.
struct StereoEyeSettings {
  int16_t shift;       // pixels
  int16_t mirror;      // nonzero: mirrored left-right
  float angle;         // convergence angle, degrees
  int32_t window[4];   // left, top, right, bottom
};

// Settings of the world file statements that start-up applies.
struct WorldSettings {
  // Palette of the palette statement: 256 RGB byte triples and the number
  // read (0: no palette).
  uint8_t palette_table[768];
  int palette_count;
  // File of the frame statement (99 characters at most), under the name it
  // was found by.
  char frame_file_name[PATH_FIELD_SIZE];
  // The View window edges a window statement gave: bit 0 left, 1 top,
  // 2 right, 3 bottom. Start-up sets the other edges from the screen.
  int window_edges_given;
  StereoEyeSettings stereo_eye_settings[2];  // LEFT_EYE, RIGHT_EYE
};
extern WorldSettings world_settings;
void reset_world_settings();

struct OrbitAngles {
  int32_t pan, tilt, roll;  // angle units
};

// Navigation state: the step sizes that scale every movement, the orbit
// camera, and the keys being executed and repeated.
struct Navigation {
  int16_t step_multiplier;   // 1-10, default 5
  int32_t space_step;        // world units per movement unit, default 10
  int32_t angle_step;        // angle units per turn unit, default 2 degrees
  int orbit_mode;            // keys drive the orbit camera
  int32_t orbit_centre[3];   // the point the orbit camera looks at
  int32_t orbit_distance;    // default 10000
  OrbitAngles orbit_angles;  // direction of the orbit camera
  uint16_t current_key;      // the key being executed (0: not repeatable)
  uint16_t last_key;         // the key executed last, repeated by R
};
extern Navigation navigation;
// Puts the navigation state back to its start values.
void reset_navigation();
// The orbit rotation: standard_matrix of the orbit tilt, pan and roll with
// no translation.
void orbit_matrix(Matrix* m);
