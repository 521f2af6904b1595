// Keyboard commands and navigation: the command of every key, walking and
// the orbit camera, the step sizes, file dialogues for PLG objects, the
// palette chart and the help box.
#include "shell/keyboard.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/bios_keyboard.h"
#include "platform/host_files.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/popups.h"
#include "shell/screen_commands.h"
#include "shell/startup.h"
#include "shell/status.h"
#include "shell/world_reader.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

int16_t step_multiplier = 5;
int32_t space_step = 10;
int32_t angle_step = 2 * 65536;
int orbit_mode = 0;
int32_t orbit_centre[3] = {0, 0, 0};
int32_t orbit_distance = 10000;
OrbitAngles orbit_angles = {0, 0, 0};
uint16_t current_key = 0;
uint16_t last_key = 0;

// Start-up values of the View: the eye 500 units above the ground and
// 4000 units behind the origin, looking level along +Z (pan, tilt and roll
// 0) with zoom 3.0 (the start statement's default), hither 10 and yon
// 100000, a point light high up behind the viewer's right shoulder at
// (1000, 15000, -5000) and ambient light 64 (half).
// The main View: the one start-up gives its start-up values, so that the *
// key can point current_view at it again.
static View* main_view_ref = nullptr;

void set_start_view(View* v) {
  main_view_ref = v;
  v->position[0] = 0;
  v->position[1] = 500;
  v->position[2] = -4000;
  v->pan = v->tilt = v->roll = 0;
  v->zoom = 3 * 65536;
  v->light_pos[0] = 1000;
  v->light_pos[1] = 15000;
  v->light_pos[2] = -5000;
  v->light_type = 0;
  v->ambient = 64;
  v->hither = 10;
  v->yon = 100000;
}

uint16_t read_key() { return bios_read_key(); }

void orbit_matrix(Matrix* m) {
  standard_matrix(m, orbit_angles.tilt, orbit_angles.pan, orbit_angles.roll, 0, 0, 0);
}

void stereo_update() {
  if (stereo_type == STEREO_OFF) return;
  for (int eye = LEFT_EYE; eye <= RIGHT_EYE; eye++) {
    const StereoEyeSettings& s = stereo_eye_settings[eye];
    const int32_t* w = eye_views[eye].window;
    set_eye(&stereo_params, eye, s.mirror, s.shift, degrees_to_angle(s.angle), w[0], w[1], w[2],
            w[3]);
  }
}

void show_palette() {
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) fill_box_clipped(10 * c, 8 * r, 10 * c + 9, 8 * r + 8, 16 * r + c);
  }
  screen_overwritten = 1;
}

void show_help() {
  static const char* const help[] = {"              HELP",
                                     "ARROWS       move around horizonally",
                                     "Pgup/Pgdn    move up/down",
                                     "CTRL+ARROWS  twist head, U u-turns",
                                     "CTRL PgUp/CTRL PgDn tilt head up/down",
                                     "+ and - keys zoom in and out",
                                     "G go to specified x,y,z location",
                                     "R repeats last move 100x",
                                     "I gives information  O sets options",
                                     "0-9 set step size (0 = 10)",
                                     "* resets to default view",
                                     "Q quits, ? shows help",
                                     "V resizes view, ^ saves PCX file",
                                     "C changes hither/yon clipping",
                                     "D displays status information",
                                     "L loads, S saves PLG files",
                                     "M loads multi-resolution PLG files",
                                     "F loads figure files",
                                     "P displays color palette",
                                     "Z does object manipulation",
                                     "X invokes extra features",
                                     nullptr};
  show_lines(help);
}

// The end of every command that drew a box, menu or prompt.
static void box_done() {
  redraw_requested = 1;
  screen_overwritten = 1;
}

// The View's pan in whole degrees as radians, as the movement keys use it.
static double pan_radians(const View* v) {
  int32_t p = v->pan / 65536;
  return p * 3.14159262 / 180.0;
}

// x + d * f truncated to 32 bits, as the movement keys compute positions.
static int32_t moved(int32_t x, int32_t d, double f) {
  return trunc_to_int32(static_cast<double>(x) + static_cast<double>(d) * f);
}

// The movement keys; returns 1 if k is one of them.
static int movement_key(uint16_t k, View* v) {
  const int32_t d = step_multiplier * space_step;
  const int32_t a = step_multiplier * angle_step;
  const double p = pan_radians(v);
  const int32_t zoom_step = step_multiplier * 65536 / 10;
  switch (k) {
    case KEY_UP:
      if (orbit_mode) {
        orbit_angles.tilt += a;
      } else {
        v->position[0] = moved(v->position[0], d, std::sin(p));
        v->position[2] = moved(v->position[2], d, std::cos(p));
      }
      break;
    case KEY_DOWN:
      if (orbit_mode) {
        orbit_angles.tilt -= a;
      } else {
        v->position[0] = moved(v->position[0], -d, std::sin(p));
        v->position[2] = moved(v->position[2], -d, std::cos(p));
      }
      break;
    case KEY_LEFT:
      if (orbit_mode) {
        orbit_angles.pan -= a;
      } else {
        v->pan -= a;
      }
      break;
    case KEY_RIGHT:
      if (orbit_mode) {
        orbit_angles.pan += a;
      } else {
        v->pan += a;
      }
      orbit_angles.tilt -= a;
      break;
    case KEY_PGUP:
      if (orbit_mode) {
        orbit_distance += d;
      } else {
        v->tilt += a;
      }
      break;
    case KEY_PGDN:
      if (orbit_mode) {
        orbit_distance -= d;
      } else {
        v->tilt -= a;
      }
      break;
    case KEY_CTRL_LEFT:
      if (orbit_mode) {
        orbit_angles.roll -= a;
      } else {
        v->position[0] = moved(v->position[0], -d, std::cos(p));
        v->position[2] = moved(v->position[2], d, std::sin(p));
      }
      break;
    case KEY_CTRL_RIGHT:
      if (orbit_mode) {
        orbit_angles.roll += a;
      } else {
        v->position[0] = moved(v->position[0], d, std::cos(p));
        v->position[2] = moved(v->position[2], -d, std::sin(p));
      }
      break;
    case KEY_CTRL_PGUP:
      if (orbit_mode) {
        v->zoom += zoom_step;
      } else {
        v->position[1] += d;
      }
      break;
    case KEY_CTRL_PGDN:
      if (orbit_mode) {
        v->zoom -= zoom_step;
      } else {
        v->position[1] -= d;
      }
      break;
    case KEY_CTRL_HOME:
      v->roll -= a;
      break;
    case KEY_CTRL_END:
      v->roll += a;
      break;
    case '+':
      if (stereo_type == STEREO_OFF) {
        v->zoom = trunc_to_int32(v->zoom * 1.1);
      } else {
        stereo_params.world_scale = trunc_to_int32(stereo_params.world_scale * 1.1);
      }
      break;
    case '-':
      if (stereo_type == STEREO_OFF) {
        v->zoom = trunc_to_int32(v->zoom / 1.1);
      } else {
        stereo_params.world_scale = trunc_to_int32(stereo_params.world_scale / 1.1);
        if (stereo_params.world_scale <= 10) stereo_params.world_scale = 11;
      }
      break;
    default:
      return 0;
  }
  redraw_requested = 1;
  return 1;
}

// The orbit centre keys; returns 1 if k is one of them.
static int orbit_centre_key(uint16_t k) {
  const int32_t e = step_multiplier * space_step / 10;
  int32_t vec[3] = {0, 0, 0};
  switch (k) {
    case KEY_SHIFT_LEFT: vec[0] = e; break;
    case KEY_SHIFT_RIGHT: vec[0] = -e; break;
    case KEY_SHIFT_UP: vec[1] = -e; break;
    case KEY_SHIFT_DOWN: vec[1] = e; break;
    case KEY_SHIFT_PGUP:
      orbit_centre[2] += e;
      redraw_requested = 1;
      return 1;
    case KEY_SHIFT_PGDN:
      orbit_centre[2] -= e;
      redraw_requested = 1;
      return 1;
    default:
      return 0;
  }
  Matrix m;
  orbit_matrix(&m);
  rotate_point(&m, &vec[0], &vec[1], &vec[2]);
  orbit_centre[0] += vec[0];
  orbit_centre[1] += vec[1];
  orbit_distance -= vec[2];
  redraw_requested = 1;
  return 1;
}

// One eye's shift moved by delta (the sign turned for a mirrored eye).
static void nudge_eye_shift(int eye, int delta) {
  StereoEyeSettings& s = stereo_eye_settings[eye];
  s.shift = static_cast<int16_t>(s.shift + (s.mirror ? -delta : delta));
}

// The clipping dialogue of the C key.
static void clipping_dialogue() {
  View* v = current_view;
  char text[11];
  message_box("Change Hither or Yon?");
  uint16_t k = read_key();
  int c = k < 256 ? std::toupper(k) : 0;
  if (c == 'H') {
    prompt_answer("Enter hither value:", text, 10);
    if (text[0] != 0) v->hither = trunc_to_int32(std::atof(text));
    if (v->hither < 1) v->hither = 1;
  } else if (c == 'Y') {
    prompt_answer("Enter yon value:", text, 10);
    if (text[0] != 0) v->yon = trunc_to_int32(std::atof(text));
  }
}

// Gives a loaded Object its root Segment, after it was filed; without
// memory the user is told and a key awaited.
static void give_root_segment(Object* o) {
  Segment* s = new_segment(nullptr);
  if (s == nullptr) {
    message_box("Warning -- out of memory!");
    read_key();
    return;
  }
  attach_object(s, o);
  set_object_owner(o, s);
  update_tree(s);
}

// Asks for a file name with prompt; returns the open file or null (empty
// answer, or a file that cannot be opened, which is reported).
static FILE* ask_file_to_load(const char* failure) {
  char name[16];
  prompt_answer("File to load? ", name, 15);
  if (name[0] == 0) return nullptr;
  FILE* f = open_for_reading(name, "r");
  if (f == nullptr) {
    message_box(failure);
    read_key();
  }
  return f;
}

// The L command: every object of a PLG file, filed and given a Segment.
static void load_plg_objects() {
  FILE* f = ask_file_to_load("Could not load file");
  if (f == nullptr) return;
  set_load_shift(0, 0, 0);
  set_load_scale(1, 1, 1);
  Object* o;
  while ((o = load_plg(f)) != nullptr) {
    file_object(world_split_root, o);
    give_root_segment(o);
  }
  std::fclose(f);
}

// The M command: a whole file as one Object with several Reps.
static void load_multi_plg_object() {
  FILE* f = ask_file_to_load("Could not load file");
  if (f == nullptr) return;
  set_load_shift(0, 0, 0);
  set_load_scale(1, 1, 1);
  Object* o = load_multi_plg(f);
  if (o != nullptr) {
    select_rep(o, 0);
    file_object(world_split_root, o);
    give_root_segment(o);
    int32_t x, y, z;
    int32_t step = get_object_sphere(o, &x, &y, &z) / 5;
    if (step > space_step) space_step = step;
  }
  std::fclose(f);
}

// State of the save walk: the file and the number written.
static FILE* save_file = nullptr;
static int save_count = 0;

// Writes one Object of the tree if it is selected, then shows the count.
static void save_if_selected(Object* o) {
  if ((o->flags & OBJ_SELECTED) == 0) return;
  save_plg(o, save_file);
  save_count++;
  redraw_screen();
  char text[40];
  std::snprintf(text, sizeof text, "%d object%s saved", save_count, save_count == 1 ? "" : "s");
  message_box(text);
}

// The S command: the selected Objects of the tree into one PLG file.
static void save_selected_objects() {
  char name[16];
  prompt_answer("File to save? ", name, 15);
  if (name[0] == 0) return;
  FILE* f = open_for_writing(name, "w");
  if (f == nullptr) {
    message_box("Could not open file");
    read_key();
    return;
  }
  save_file = f;
  save_count = 0;
  walk_split_tree(world_split_root, save_if_selected);
  save_file = nullptr;
  std::fclose(f);
}

// The F command: a figure file read into a new Segment tree.
static void load_figure() {
  char name[16];
  prompt_answer("Figure file to read? ", name, 15);
  if (name[0] == 0) return;
  FILE* f = open_for_reading(name, "r");
  if (f == nullptr) {
    message_box("Could not load figure file");
    read_key();
    return;
  }
  if (skip_figure_start(f) != 0) {
    message_box("Early EOF!");
    read_key();
  } else {
    set_figure_objlist(world_objlist);
    Segment* s = read_figure(f, nullptr);
    if (s == nullptr) {
      message_box("Error reading figure file");
      read_key();
    } else {
      update_tree(s);
    }
  }
  std::fclose(f);
}

// The R command: the last key 100 times, a frame after each.
static void repeat_last_key() {
  current_key = last_key;
  uint16_t k = last_key;
  if (k == 0) return;
  for (int i = 0; i < 100; i++) {
    execute_key(k);
    redraw_screen();
  }
}

void execute_key(uint16_t k) {
  if (dispatch_key_binding(k)) return;
  View* v = current_view;
  if (movement_key(k, v) || orbit_centre_key(k)) return;
  switch (k) {
    // View and step keys.
    case 'U':
    case 'u':
      current_key = 0;
      v->pan += 11796480;
      redraw_requested = 1;
      break;
    case 'W':
    case 'w':
      current_key = 0;
      v->pan = default_view->pan;
      v->tilt = default_view->tilt;
      v->roll = default_view->roll;
      redraw_requested = 1;
      break;
    case '*':
      current_key = 0;
      if (orbit_mode) {
        if (main_view_ref != nullptr) current_view = main_view_ref;
        orbit_distance = 10000;
        orbit_centre[0] = orbit_centre[1] = orbit_centre[2] = 0;
        orbit_angles = OrbitAngles{0, 0, 0};
      } else {
        *v = *default_view;
      }
      redraw_requested = 1;
      break;
    case '0':
      current_key = 0;
      step_multiplier = 10;
      break;
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9':
      current_key = 0;
      step_multiplier = static_cast<int16_t>(k - '0');
      break;
    case '[':
    case ']': {
      current_key = 0;
      int delta = k == '[' ? -1 : 1;  // the left eye's change when not mirrored
      nudge_eye_shift(LEFT_EYE, delta);
      nudge_eye_shift(RIGHT_EYE, -delta);
      stereo_update();
      redraw_requested = 1;
      break;
    }
    case '{':
    case '}':
      current_key = 0;
      stereo_params.screen_width += k == '{' ? 1 : -1;
      stereo_update();
      redraw_requested = 1;
      break;
    // Other commands.
    case KEY_ESC:
    case 'Q':
    case 'q': {
      current_key = 0;
      message_box("Really quit?");
      uint16_t answer = read_key();
      if (answer == 'Y' || answer == 'y') {
        running = 0;
      } else {
        box_done();
      }
      break;
    }
    case 'R':
    case 'r':
      repeat_last_key();
      break;
    case 'C':
    case 'c':
      current_key = 0;
      clipping_dialogue();
      box_done();
      break;
    case 'D':
    case 'd':
      current_key = 0;
      show_status(v);
      box_done();
      break;
    case 'I':
    case 'i':
      current_key = 0;
      show_world_counts();
      box_done();
      break;
    case 'G':
    case 'g': {
      current_key = 0;
      char text[16];
      prompt_answer("X,Y,Z: ", text, 15);
      if (text[0] != 0) {
        long x = v->position[0], y = v->position[1], z = v->position[2];
        std::sscanf(text, "%ld,%ld,%ld", &x, &y, &z);
        v->position[0] = static_cast<int32_t>(x);
        v->position[1] = static_cast<int32_t>(y);
        v->position[2] = static_cast<int32_t>(z);
      }
      box_done();
      break;
    }
    case 'L':
    case 'l':
      current_key = 0;
      load_plg_objects();
      box_done();
      break;
    case 'M':
    case 'm':
      current_key = 0;
      load_multi_plg_object();
      box_done();
      break;
    case 'S':
    case 's':
      current_key = 0;
      save_selected_objects();
      box_done();
      break;
    case 'F':
    case 'f':
      current_key = 0;
      load_figure();
      box_done();
      break;
    case 'P':
    case 'p':
      current_key = 0;
      show_palette();
      read_key();
      box_done();
      break;
    case '?':
    case 'H':
    case 'h':
      current_key = 0;
      show_help();
      read_key();
      box_done();
      break;
    case '^':
      current_key = 0;
      pcx_save_command();
      break;
    default:
      break;
  }
}
