// Keyboard commands and navigation: the command of every key, walking and
// the orbit camera, the step sizes, file dialogues for object files and the
// help box.
#include "shell/keyboard.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/key_script.h"
#include "render/cursor.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "shell/bindings.h"
#include "shell/display.h"
#include "shell/manipulation.h"
#include "shell/object_menu.h"
#include "shell/named_parts.h"
#include "shell/options_menu.h"
#include "shell/popups.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/undo_history.h"
#include "shell/world_sources.h"
#include "shell/world_statements.h"
#include "shell/world_writer.h"
#include "world_files/figure_file.h"
#include "world_files/object_file.h"
#include "world_files/split_tree.h"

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

void stereo_update() {
  if (screen_settings.stereo_type == STEREO_OFF) return;
  for (int eye = LEFT_EYE; eye <= RIGHT_EYE; eye++) {
    const StereoEyeSettings& s = world_settings.stereo_eye_settings[eye];
    const int32_t* w = eye_views[eye].window;
    set_eye(&stereo_params, eye, s.mirror, s.shift, degrees_to_angle(s.angle), w[0], w[1], w[2],
            w[3]);
  }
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
  main_loop.redraw_requested = 1;
  screen_settings.screen_overwritten = 1;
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

// The values one movement key press works with: d the step in world units,
// a the step in angle units, the zoom step of orbit mode, and the sine and
// cosine of the View's pan in whole degrees.
struct MoveSteps {
  int32_t d, a, zoom;
  double sin_p, cos_p;
};

// What a movement key does in one mode.
using MoveAction = void (*)(View* v, const MoveSteps& s);

static void walk_forward(View* v, const MoveSteps& s) {
  v->position[0] = moved(v->position[0], s.d, s.sin_p);
  v->position[2] = moved(v->position[2], s.d, s.cos_p);
}
static void walk_back(View* v, const MoveSteps& s) {
  v->position[0] = moved(v->position[0], -s.d, s.sin_p);
  v->position[2] = moved(v->position[2], -s.d, s.cos_p);
}
static void step_left(View* v, const MoveSteps& s) {
  v->position[0] = moved(v->position[0], -s.d, s.cos_p);
  v->position[2] = moved(v->position[2], s.d, s.sin_p);
}
static void step_right(View* v, const MoveSteps& s) {
  v->position[0] = moved(v->position[0], s.d, s.cos_p);
  v->position[2] = moved(v->position[2], -s.d, s.sin_p);
}
// Every change of an angle is reduced into one turn, and every change of a
// position or distance saturates at the 32-bit range, so that no key held
// or repeated overflows (reduce_angle, saturate_int32).
static void turn(int32_t* angle, int64_t by) { *angle = reduce_angle(*angle + by); }
static void shift_by(int32_t* value, int64_t by) { *value = saturate_int32(*value + by); }
// The zoom as the keys change it: within the range the view uses.
static void set_zoom(View* v, int64_t zoom) { v->zoom = static_cast<int32_t>(zoom < ZOOM_MIN ? ZOOM_MIN : (zoom > ZOOM_MAX ? ZOOM_MAX : zoom)); }

static void turn_left(View* v, const MoveSteps& s) { turn(&v->pan, -int64_t{s.a}); }
// Right also lowers the orbit tilt in normal mode.
static void turn_right(View* v, const MoveSteps& s) {
  turn(&v->pan, s.a);
  turn(&navigation.orbit_angles.tilt, -int64_t{s.a});
}
static void tilt_up(View* v, const MoveSteps& s) { turn(&v->tilt, s.a); }
static void tilt_down(View* v, const MoveSteps& s) { turn(&v->tilt, -int64_t{s.a}); }
static void rise(View* v, const MoveSteps& s) { shift_by(&v->position[1], s.d); }
static void sink(View* v, const MoveSteps& s) { shift_by(&v->position[1], -int64_t{s.d}); }
static void roll_left(View* v, const MoveSteps& s) { turn(&v->roll, -int64_t{s.a}); }
static void roll_right(View* v, const MoveSteps& s) { turn(&v->roll, s.a); }

static void orbit_tilt_up(View*, const MoveSteps& s) { turn(&navigation.orbit_angles.tilt, s.a); }
static void orbit_tilt_down(View*, const MoveSteps& s) { turn(&navigation.orbit_angles.tilt, -int64_t{s.a}); }
static void orbit_turn_left(View*, const MoveSteps& s) { turn(&navigation.orbit_angles.pan, -int64_t{s.a}); }
static void orbit_turn_right(View*, const MoveSteps& s) {
  turn(&navigation.orbit_angles.pan, s.a);
  turn(&navigation.orbit_angles.tilt, -int64_t{s.a});
}
static void orbit_farther(View*, const MoveSteps& s) { shift_by(&navigation.orbit_distance, s.d); }
static void orbit_nearer(View*, const MoveSteps& s) { shift_by(&navigation.orbit_distance, -int64_t{s.d}); }
static void orbit_roll_left(View*, const MoveSteps& s) { turn(&navigation.orbit_angles.roll, -int64_t{s.a}); }
static void orbit_roll_right(View*, const MoveSteps& s) { turn(&navigation.orbit_angles.roll, s.a); }
static void orbit_zoom_in(View* v, const MoveSteps& s) { set_zoom(v, int64_t{v->zoom} + s.zoom); }
static void orbit_zoom_out(View* v, const MoveSteps& s) { set_zoom(v, int64_t{v->zoom} - s.zoom); }

// + and -: the zoom with stereo off, else the stereo world scale (which -
// never takes to 10 or below).
static void magnify(View* v, const MoveSteps&) {
  if (screen_settings.stereo_type == STEREO_OFF) {
    set_zoom(v, trunc_to_int32(v->zoom * 1.1));
  } else {
    stereo_params.world_scale = trunc_to_int32(stereo_params.world_scale * 1.1);
  }
}
static void reduce(View* v, const MoveSteps&) {
  if (screen_settings.stereo_type == STEREO_OFF) {
    set_zoom(v, trunc_to_int32(v->zoom / 1.1));
  } else {
    stereo_params.world_scale = trunc_to_int32(stereo_params.world_scale / 1.1);
    if (stereo_params.world_scale <= 10) stereo_params.world_scale = 11;
  }
}

// The movement keys (repeatable): key, normal mode, orbit mode.
struct MovementRow {
  uint16_t key;
  MoveAction normal;
  MoveAction orbit;
};
static const MovementRow MOVEMENT_KEYS[] = {
    {KEY_UP, walk_forward, orbit_tilt_up},
    {KEY_DOWN, walk_back, orbit_tilt_down},
    {KEY_LEFT, turn_left, orbit_turn_left},
    {KEY_RIGHT, turn_right, orbit_turn_right},
    {KEY_PGUP, tilt_up, orbit_farther},
    {KEY_PGDN, tilt_down, orbit_nearer},
    {KEY_CTRL_LEFT, step_left, orbit_roll_left},
    {KEY_CTRL_RIGHT, step_right, orbit_roll_right},
    {KEY_CTRL_PGUP, rise, orbit_zoom_in},
    {KEY_CTRL_PGDN, sink, orbit_zoom_out},
    {KEY_CTRL_HOME, roll_left, roll_left},
    {KEY_CTRL_END, roll_right, roll_right},
    {'+', magnify, magnify},
    {'-', reduce, reduce},
};

// The movement keys; returns 1 if k is one of them.
static int movement_key(uint16_t k, View* v) {
  for (const MovementRow& row : MOVEMENT_KEYS) {
    if (row.key != k) continue;
    const double p = pan_radians(v);
    const MoveSteps s = {saturate_int32(int64_t{navigation.step_multiplier} * navigation.space_step),
                         saturate_int32(int64_t{navigation.step_multiplier} * navigation.angle_step),
                         navigation.step_multiplier * 65536 / 10, std::sin(p), std::cos(p)};
    (navigation.orbit_mode ? row.orbit : row.normal)(v, s);
    main_loop.redraw_requested = 1;
    return 1;
  }
  return 0;
}

// The orbit centre keys (both modes), in units of e = d / 10: a vector
// turned by the orbit Matrix (x, y; its x and y move the centre, its z
// brings the camera nearer), or a move of the centre along z.
struct OrbitCentreRow {
  uint16_t key;
  int8_t x, y;    // the vector turned by the orbit Matrix
  int8_t centre_z;  // added to the centre's z unturned
};
static const OrbitCentreRow ORBIT_CENTRE_KEYS[] = {
    {KEY_SHIFT_LEFT, 1, 0, 0}, {KEY_SHIFT_RIGHT, -1, 0, 0}, {KEY_SHIFT_UP, 0, -1, 0},
    {KEY_SHIFT_DOWN, 0, 1, 0}, {KEY_SHIFT_PGUP, 0, 0, 1},   {KEY_SHIFT_PGDN, 0, 0, -1},
};

// The orbit centre keys; returns 1 if k is one of them.
static int orbit_centre_key(uint16_t k) {
  for (const OrbitCentreRow& row : ORBIT_CENTRE_KEYS) {
    if (row.key != k) continue;
    const int32_t e = static_cast<int32_t>(int64_t{navigation.step_multiplier} * navigation.space_step / 10);
    if (row.centre_z != 0) {
      shift_by(&navigation.orbit_centre[2], int64_t{row.centre_z} * e);
    } else {
      int32_t vec[3] = {saturate_int32(int64_t{row.x} * e), saturate_int32(int64_t{row.y} * e), 0};
      Matrix m;
      orbit_matrix(&m);
      rotate_point(&m, &vec[0], &vec[1], &vec[2]);
      shift_by(&navigation.orbit_centre[0], vec[0]);
      shift_by(&navigation.orbit_centre[1], vec[1]);
      shift_by(&navigation.orbit_distance, -int64_t{vec[2]});
    }
    main_loop.redraw_requested = 1;
    return 1;
  }
  return 0;
}

// One eye's shift moved by delta (the sign turned for a mirrored eye).
// The shift saturates at the 16-bit range instead of jumping to the other
// side.
static void nudge_eye_shift(int eye, int delta) {
  StereoEyeSettings& s = world_settings.stereo_eye_settings[eye];
  int shift = s.shift + (s.mirror ? -delta : delta);
  s.shift = static_cast<int16_t>(shift > INT16_MAX ? INT16_MAX : (shift < INT16_MIN ? INT16_MIN : shift));
}

// The clipping dialogue of the C key.
static void clipping_dialogue() {
  View* v = shell_world.current_view;
  char text[PATH_TEXT_SIZE];
  message_box("Change Hither or Yon?");
  int c = read_upper_key();
  // A hither below 1 or at or beyond yon, or a yon at or before hither,
  // would clip away the whole world: such a value is refused with the
  // reason, and the distances stay as they were.
  char reason[80] = "";
  if (c == 'H') {
    prompt_answer("Enter hither value:", text, PATH_TEXT_MAX);
    if (text[0] != 0) {
      int32_t hither = trunc_to_int32(std::atof(text));
      if (hither > VIEW_DEPTH_MAX) hither = VIEW_DEPTH_MAX;
      if (hither < 1) {
        std::snprintf(reason, sizeof reason, "Hither must be at least 1");
      } else if (hither >= v->yon) {
        std::snprintf(reason, sizeof reason, "Hither must be less than yon (%ld)", static_cast<long>(v->yon));
      } else {
        v->hither = hither;
      }
    }
    if (v->hither < 1) v->hither = 1;
  } else if (c == 'Y') {
    prompt_answer("Enter yon value:", text, PATH_TEXT_MAX);
    if (text[0] != 0) {
      int32_t yon = trunc_to_int32(std::atof(text));
      if (yon > VIEW_DEPTH_MAX) yon = VIEW_DEPTH_MAX;
      if (yon <= v->hither) {
        std::snprintf(reason, sizeof reason, "Yon must be greater than hither (%ld)", static_cast<long>(v->hither));
      } else {
        v->yon = yon;
      }
    }
  }
  if (reason[0] != 0) {
    message_box(reason);
    read_key();
  }
}

// Gives a loaded Object its root Segment, after it was filed; without
// memory the user is told and a key awaited.
static void give_root_segment(Object* o) {
  Segment* s = give_object_segment(o, nullptr);
  if (s == nullptr) {
    message_box("Warning -- out of memory!");
    read_key();
    return;
  }
  update_tree(s);
  undo_loaded_tree(s);
}

// Asks for a file name with prompt; returns the open file or null (empty
// answer, or a file that cannot be opened, which is reported). The name
// stays in `name` for the messages of the load.
static FILE* ask_file_to_load(const char* failure, char* name) {
  prompt_answer("File to load? ", name, PATH_TEXT_MAX);
  if (name[0] == 0) return nullptr;
  FILE* f = open_for_reading(name, "r");
  if (f == nullptr) {
    message_box(failure);
    read_key();
  }
  return f;
}

// After a load: a failed read is shown with its code, the file, the line
// and what was wrong, and a key is awaited.
static void report_load_error(const char* name, const ObjectFileError& error) {
  if (error.code == 0) return;
  char text[PATH_TEXT_SIZE + 160];
  format_object_error(text, sizeof text, name, error);
  message_box(text);
  read_key();
}

// The L command: every object of a file, filed and given a Segment.
static void load_objects() {
  char name[PATH_TEXT_SIZE];
  FILE* f = ask_file_to_load("Could not load file", name);
  if (f == nullptr) return;
  UndoStep step("Load");
  ObjectLoadOptions options;
  options.hierarchy = true;
  options.palette = mesh_palette();
  ObjectFileResult loaded = read_object_file(f, name, options);
  std::fclose(f);
  name_loaded_objects(loaded);
  if (loaded.root != nullptr) {
    // A mesh file's Objects ride on its node Segments; the update files
    // them. A saved world writes them as the Objects they are now.
    update_tree(loaded.root);
    register_named_joints(loaded.root);
    undo_loaded_tree(loaded.root);
  } else {
    note_objects_read(name, loaded.objects, ObjectSource{});
    for (Object* o : loaded.objects) {
      file_object(world_split_root, o);
      give_root_segment(o);
    }
  }
  report_load_error(name, loaded.error);
}

// The M command: a whole file as one Object with several Reps.
static void load_multi_object() {
  char name[PATH_TEXT_SIZE];
  FILE* f = ask_file_to_load("Could not load file", name);
  if (f == nullptr) return;
  ObjectLoadOptions options;
  options.mode = READ_AS_REPS;
  options.palette = mesh_palette();
  UndoStep load_step("Load");
  ObjectFileResult loaded = read_object_file(f, name, options);
  std::fclose(f);
  for (Object* o : loaded.objects) {
    select_rep(o, 0);
    file_object(world_split_root, o);
    give_root_segment(o);
    int32_t x, y, z;
    int32_t step = get_object_sphere(o, &x, &y, &z) / 5;
    if (step > navigation.space_step) navigation.space_step = step;
  }
  report_load_error(name, loaded.error);
}

// The S command: the selected Objects of the tree into one PLG file. With
// nothing selected the user is told so and the file is left as it was.
static void save_selected_objects() {
  char name[PATH_TEXT_SIZE];
  prompt_answer("File to save? ", name, PATH_TEXT_MAX);
  if (name[0] == 0) return;
  SafeFile out;
  if (safe_create(name, "w", &out) == nullptr) {
    message_box("Could not open file");
    read_key();
    return;
  }
  if (for_each_selected(nullptr) == 0) {
    safe_abandon(&out);
    message_box("No objects selected!");
    pause_ms(600);
    return;
  }
  save_selected_to(out.file);
  if (!safe_commit(&out)) {
    message_box("Could not write file");
    read_key();
  }
}

// The F command: a figure file read into a new Segment tree.
static void load_figure() {
  char name[PATH_TEXT_SIZE];
  prompt_answer("Figure file to read? ", name, PATH_TEXT_MAX);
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
    set_figure_objlist(shell_world.world_objlist);
    set_figure_source(name);
    UndoStep step("Load figure");
    Segment* s = read_figure(f, nullptr);
    set_figure_source(nullptr);
    if (s == nullptr) {
      message_box("Error reading figure file");
      read_key();
    } else {
      update_tree(s);
      if (!tree_has_object(s)) {
        delete_segment(s, nullptr);
      } else {
        register_named_parts(s);
        undo_loaded_tree(s);
      }
      // A statement that failed (a PLG or map file that cannot be
      // opened, a PLG error) is shown, and a key awaited.
      if (figure_problem[0] != '\0') {
        message_box(figure_problem);
        read_key();
      }
    }
  }
  std::fclose(f);
}

// The R command: the last key 100 times, a frame after each.
static void repeat_last_key() {
  navigation.current_key = navigation.last_key;
  uint16_t k = navigation.last_key;
  if (k == 0) return;
  for (int i = 0; i < 100; i++) {
    execute_key(k);
    redraw_screen();
  }
}

// The view and step keys and the other commands, each run with the key.
static void u_turn(uint16_t) {
  turn(&shell_world.current_view->pan, 11796480);
  main_loop.redraw_requested = 1;
}

static void default_angles(uint16_t) {
  View* v = shell_world.current_view;
  v->pan = shell_world.default_view->pan;
  v->tilt = shell_world.default_view->tilt;
  v->roll = shell_world.default_view->roll;
  main_loop.redraw_requested = 1;
}

// *: orbit mode puts the orbit camera back and looks through the main View
// again; normal mode restores the whole default View.
static void reset_view(uint16_t) {
  if (navigation.orbit_mode) {
    if (main_view_ref != nullptr) shell_world.current_view = main_view_ref;
    navigation.orbit_distance = 10000;
    navigation.orbit_centre[0] = navigation.orbit_centre[1] = navigation.orbit_centre[2] = 0;
    navigation.orbit_angles = OrbitAngles{0, 0, 0};
  } else {
    *shell_world.current_view = *shell_world.default_view;
  }
  main_loop.redraw_requested = 1;
}

static void set_step_multiplier(uint16_t k) {
  navigation.step_multiplier = static_cast<int16_t>(k == '0' ? 10 : k - '0');
}

// [ and ]: the eyes' shifts apart or together.
static void eye_shift(uint16_t k) {
  int delta = k == '[' ? -1 : 1;  // the left eye's change when not mirrored
  nudge_eye_shift(LEFT_EYE, delta);
  nudge_eye_shift(RIGHT_EYE, -delta);
  stereo_update();
  main_loop.redraw_requested = 1;
}

// { and }: the stereo screen width.
static void stereo_width(uint16_t k) {
  shift_by(&stereo_params.screen_width, k == '{' ? 1 : -1);
  stereo_update();
  main_loop.redraw_requested = 1;
}

static void quit(uint16_t) {
  message_box("Really quit?");
  uint16_t answer = read_key();
  if (answer == 'Y' || answer == 'y') {
    main_loop.running = 0;
  } else {
    box_done();
  }
}

static void status_box(uint16_t) { show_status(shell_world.current_view); }
static void counts_box(uint16_t) { show_world_counts(); }

// G: a new position; values not given keep their old value.
static void go_to(uint16_t) {
  View* v = shell_world.current_view;
  char text[PATH_TEXT_SIZE];
  prompt_answer("X,Y,Z: ", text, PATH_TEXT_MAX);
  if (text[0] != 0) {
    long x = v->position[0], y = v->position[1], z = v->position[2];
    std::sscanf(text, "%ld,%ld,%ld", &x, &y, &z);
    v->position[0] = saturate_int32(x);
    v->position[1] = saturate_int32(y);
    v->position[2] = saturate_int32(z);
  }
}

static void palette_chart(uint16_t) {
  show_palette();
  read_key();
}

static void help_box(uint16_t) {
  show_help();
  read_key();
}

// Flags of a command row.
constexpr uint8_t COMMAND_ONCE = 1;  // not repeatable: the current key becomes 0 first
constexpr uint8_t COMMAND_BOX = 2;   // drew a box or prompt: redraw and restore after
constexpr uint8_t COMMAND_FLUSH = 4; // the keys waiting afterwards are discarded

// The commands of the keys that are not movement keys: the keys (one row
// for both letter cases), what runs, and the flags.
struct CommandRow {
  const char* keys;
  void (*command)(uint16_t k);
  uint8_t flags;
};
static const CommandRow COMMAND_KEYS[] = {
    // View and step keys.
    {"Uu", u_turn, COMMAND_ONCE},
    {"Ww", default_angles, COMMAND_ONCE},
    {"*", reset_view, COMMAND_ONCE},
    {"0123456789", set_step_multiplier, COMMAND_ONCE},
    {"[]", eye_shift, COMMAND_ONCE},
    {"{}", stereo_width, COMMAND_ONCE},
    // Other commands.
    {"\x1bQq", quit, COMMAND_ONCE},
    {"Rr", [](uint16_t) { repeat_last_key(); }, 0},
    {"Cc", [](uint16_t) { clipping_dialogue(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Dd", status_box, COMMAND_ONCE | COMMAND_BOX},
    {"Ii", counts_box, COMMAND_ONCE | COMMAND_BOX},
    {"Gg", go_to, COMMAND_ONCE | COMMAND_BOX},
    {"Ll", [](uint16_t) { load_objects(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Mm", [](uint16_t) { load_multi_object(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Ss", [](uint16_t) { save_selected_objects(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Ff", [](uint16_t) { load_figure(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Pp", palette_chart, COMMAND_ONCE | COMMAND_BOX},
    {"?Hh", help_box, COMMAND_ONCE | COMMAND_BOX},
    {"^", [](uint16_t) { pcx_save_command(); }, COMMAND_ONCE},
    {"Oo", [](uint16_t) { options_menu(); }, COMMAND_ONCE | COMMAND_BOX},
    {"Xx", [](uint16_t) { extras_menu(); }, COMMAND_ONCE | COMMAND_BOX | COMMAND_FLUSH},
    {"Zz", [](uint16_t) { object_menu(); }, COMMAND_ONCE | COMMAND_BOX | COMMAND_FLUSH},
    {"\x13", [](uint16_t) { save_world_command(); }, COMMAND_ONCE | COMMAND_BOX},  // Ctrl+S
    {"\x1a", [](uint16_t) { undo_command(); }, COMMAND_ONCE},        // Ctrl+Z
    {"\x19", [](uint16_t) { redo_command(); }, COMMAND_ONCE},        // Ctrl+Y
};

void execute_key(uint16_t k) {
  if (dispatch_key_binding(k)) return;
  if (movement_key(k, shell_world.current_view) || orbit_centre_key(k)) return;
  if (k == 0 || k > 127) return;
  for (const CommandRow& row : COMMAND_KEYS) {
    if (std::strchr(row.keys, k) == nullptr) continue;
    if (row.flags & COMMAND_ONCE) navigation.current_key = 0;
    row.command(k);
    if (row.flags & COMMAND_FLUSH) bios_flush_keys();
    if (row.flags & COMMAND_BOX) box_done();
    return;
  }
}
