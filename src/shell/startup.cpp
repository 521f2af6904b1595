// Start-up, command line, main loop and exit: the program's spine.
#include "shell/startup.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "devices/shutter_glasses.h"
#include "devices/timer.h"
#include "platform/bios_keyboard.h"
#include "platform/driver_files.h"
#include "platform/host_files.h"
#include "platform/key_script.h"
#include "platform/leak_check.h"
#include "platform/script_break.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/pcx.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/stereo.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "script/kex_driver.h"
#include "script/kex_host.h"
#include "shell/bindings.h"
#include "shell/display.h"
#include "shell/joystick_navigation.h"
#include "shell/body.h"
#include "shell/hand_cursor.h"
#include "shell/keyboard.h"
#include "shell/manipulation.h"
#include "platform/log.h"
#include "shell/script_bindings.h"
#include "shell/script_input.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/tasks.h"
#include "shell/undo_history.h"
#include "shell/world.h"
#include "shell/world_reader.h"
#include "shell/world_sources.h"
#include "shell/world_statements.h"
#include "world_files/figure_file.h"
#include "world_files/object_file.h"
#include "world_files/split_tree.h"

// The credits notice written at exit.
static const char* const CREDITS[] = {
    "Talumen " TALUMEN_VERSION " -- a real-time virtual world explorer",
    "Fixed-point polygon renderer, world files and the KEX script language.",
    "Released under the MIT licence. Thanks for exploring.",
    nullptr,
};

// Sets program_name from the invoking name: the last "." and what follows
// are cut off.
static void take_program_name(const char* invoked) {
  copy_field(program_state.program_name, PATH_FIELD_SIZE, invoked ? invoked : "demo");
  char* dot = std::strrchr(program_state.program_name, '.');
  if (dot != nullptr) *dot = '\0';
}

// Chooses the stereo type and the viewer geometry that goes with it.
static void set_stereo_viewer(int16_t type, int32_t screen_distance, int32_t convergence_distance,
                              int32_t screen_width, int32_t pixel_width) {
  screen_settings.stereo_type = type;
  stereo_params.screen_distance = screen_distance;
  stereo_params.convergence_distance = convergence_distance;
  stereo_params.screen_width = screen_width;
  stereo_params.pixel_width = pixel_width;
}

// Applies one switch; `value` is the next argument or null when there is
// none. Returns 1 when the switch consumed the value.
int apply_switch(const char* arg, const char* value) {
  switch (arg[1] >= 'a' && arg[1] <= 'z' ? arg[1] - 'a' + 'A' : arg[1]) {
    case '1': sega_settings.port = 0x3FC; break;
    case '2': sega_settings.port = 0x2FC; break;
    case 'A': default_object_flags |= 0x002; break;
    case 'B': screen_settings.palette_option = 1; break;
    case 'C':
      if (value == nullptr) return 0;
      stereo_params.screen_distance = static_cast<int32_t>(std::strtol(value, nullptr, 10));
      return 1;
    case 'E':
      if (value == nullptr) return 0;
      stereo_params.eye_spacing = static_cast<int32_t>(std::strtol(value, nullptr, 10));
      return 1;
    case 'G': device_settings.glove_enabled = 1; break;
    case 'H': device_settings.head_enabled = 1; break;
    case 'J': default_object_flags |= 0x100; break;
    case 'M': set_stereo_viewer(STEREO_SPLIT, 200, 700, 120, 160); break;
    case 'P': default_object_flags &= static_cast<uint16_t>(~(0x001u | 0x002u | 0x100u)); break;
    case 'R': screen_settings.swap_eyes = 1; break;
    case 'S':
      if (value == nullptr) return 0;
      stereo_params.world_scale = to_fixed_16(std::atof(value));
      return 1;
    case 'W': set_stereo_viewer(STEREO_SEPARATE, 50, 1200, 115, 320); break;
    case 'X': screen_settings.stereo_type = STEREO_SWITCH; break;
    default: break;
  }
  return 0;
}

// Loads every object of an open object file into world_objlist, each with
// a root Segment of its own.
static void load_object_argument(FILE* file, const char* name) {
  ObjectLoadOptions options;
  options.hierarchy = true;
  // Only a mesh file's colours are matched against the palette.
  options.palette = is_mesh_object_name(name) ? mesh_palette() : nullptr;
  ObjectFileResult loaded = read_object_file(file, name, options);
  name_loaded_objects(loaded);
  // A saved world writes a mesh file's parts as the Objects they are now.
  if (loaded.root == nullptr) note_objects_read(name, loaded.objects, ObjectSource{});
  for (Object* object : loaded.objects) {
    add_to_objlist(shell_world.world_objlist, object);
    // A mesh file's Objects ride on its node Segments already, updated
    // once all are listed.
    Segment* segment = loaded.root != nullptr ? loaded.root : give_object_segment(object, nullptr);
    if (segment == nullptr) {
      std::fprintf(stderr, "Warning: out of memory while loading an object\n");
    } else if (loaded.root == nullptr) {
      update_tree(segment);
    }
    int32_t x, y, z;
    int32_t step = get_object_sphere(object, &x, &y, &z) / 5;
    if (step > navigation.space_step) navigation.space_step = step;
  }
  if (loaded.root != nullptr) update_tree(loaded.root);
  if (loaded.error.code != 0) {
    char report[PATH_TEXT_SIZE + 160];
    format_object_error(report, sizeof report, name, loaded.error);
    std::fprintf(stderr, "%s\n", report);
    read_key();
  }
}

// Opens and reads one file argument by the kind its resolved name shows.
void load_file_argument(const char* arg) {
  const char* name = apply_load_path(arg);
  char resolved[PATH_TEXT_SIZE];
  copy_field(resolved, PATH_TEXT_SIZE, name);
  FILE* file = open_for_reading(resolved, "r");
  if (file == nullptr) {
    std::fprintf(stderr, "Could not open '%s'\n", resolved);
    return;
  }
  if (is_object_file_name(resolved)) {
    load_object_argument(file, resolved);
  } else if (std::strstr(file_name_part(resolved), ".fig") != nullptr) {
    set_figure_objlist(shell_world.world_objlist);
    set_figure_source(resolved);
    Segment* root = read_figure(file, nullptr);
    set_figure_source(nullptr);
    if (figure_problem[0] != '\0') std::fprintf(stderr, "%s: %s\n", resolved, figure_problem);
    if (root == nullptr) {
      std::fprintf(stderr, "Could not read '%s'\n", arg);
      if (const char* why = figure_error_text(figure_loading.error)) std::fprintf(stderr, "%s\n", why);
    } else {
      update_tree(root);
      if (!tree_has_object(root)) delete_segment(root, nullptr);
    }
  } else {
    read_world_file(file, resolved);
  }
  std::fclose(file);
}

// Sets screen_rect, the View's aspect and the window edges that no window
// statement gave from the driver's screen description.
void take_screen_info(const ScreenInfo* info) {
  screen_settings.screen_rect[0] = info->left;
  screen_settings.screen_rect[1] = info->top;
  screen_settings.screen_rect[2] = static_cast<int16_t>(info->right - info->left + 1);
  screen_settings.screen_rect[3] = static_cast<int16_t>(info->bottom - info->top + 1);
  if (!(world_settings.window_edges_given & 1)) shell_world.current_view->left = info->left;
  if (!(world_settings.window_edges_given & 2)) shell_world.current_view->top = info->top;
  if (!(world_settings.window_edges_given & 4)) shell_world.current_view->right = info->right;
  if (!(world_settings.window_edges_given & 8)) shell_world.current_view->bottom = info->bottom;
  shell_world.current_view->aspect = info->aspect;
}

// Reads the frame picture into page 3 and copies it to the other pages.
static void load_frame_picture() {
  if (frame_picture_loaded == 0) return;
  frame_picture_loaded = 0;
  if (screen_settings.stereo_type != STEREO_OFF) return;
  FILE* file = open_for_reading(apply_load_path(world_settings.frame_file_name), "rb");
  if (file == nullptr) return;
  if (pcx_load(file, 3) == 0) frame_picture_loaded = 1;
  for (int16_t page = 0; page < 3; page++) {
    copy_block(3, 0, 0, page, screen_settings.screen_rect[0], screen_settings.screen_rect[1],
               screen_settings.screen_rect[2], screen_settings.screen_rect[3]);
  }
  std::fclose(file);
}

// Computes both eyes' views from the stereo statements' values. An eye
// whose window no file gave uses the view window; side by side (SPLIT) it
// gets its own half of it, the left eye the left half, so that the two
// views are seen next to each other.
void set_up_eyes() {
  const int32_t middle = (shell_world.current_view->left + shell_world.current_view->right) / 2;
  for (int eye = LEFT_EYE; eye <= RIGHT_EYE; eye++) {
    StereoEyeSettings* s = &world_settings.stereo_eye_settings[eye];
    if (s->window[0] < 0) {
      s->window[0] = shell_world.current_view->left;
      s->window[1] = shell_world.current_view->top;
      s->window[2] = shell_world.current_view->right;
      s->window[3] = shell_world.current_view->bottom;
      if (screen_settings.stereo_type == STEREO_SPLIT) {
        if (eye == LEFT_EYE) {
          s->window[2] = middle;
        } else {
          s->window[0] = middle + 1;
        }
      }
    }
    set_eye(&stereo_params, eye, s->mirror, s->shift, degrees_to_angle(s->angle),
            s->window[0], s->window[1], s->window[2], s->window[3]);
  }
}

// A signal leaves graphics mode and prints the credits like a normal exit.
// The break key ends the program as the user asked, with status 0; a crash
// (abort, arithmetic fault, illegal instruction, segment violation) ends it
// with 128 + the signal's number, so that a failure never reads as success.
static volatile std::sig_atomic_t exiting_on_signal = 0;

static void signal_exit(int sig) {
  // The break key while a script runs stops the script, not the program.
  if (break_signal_stops_script(sig)) return;
  program_state.exit_status = sig == SIGINT ? 0 : 128 + sig;
  exiting_on_signal = 1;
  exit_cleanup();
}

// Until the exit handler is installed the break key ends the program with
// the signal's default action, except that a script running then (the
// main of a world file's script) is stopped instead.
static void break_before_exit_handler(int sig) {
  if (break_signal_stops_script(sig)) return;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

static void install_signal_handlers() {
  const int signals[] = {SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV};
  for (int sig : signals) std::signal(sig, signal_exit);
}

// The renderer grows its memory to fit every scene, unless
// TALUMEN_RENDER_LIMIT=KB,POLYGONS asks for a fixed capacity (40,800 is the
// designed one: polygons past it are dropped as the PC dropped them).
static void start_renderer() {
  int kb = RENDERER_GROW, polygons = RENDERER_GROW;
  if (const char* limit = std::getenv("TALUMEN_RENDER_LIMIT")) {
    int a = 0, b = 0;
    char extra = 0;
    if (std::sscanf(limit, "%d,%d%c", &a, &b, &extra) == 2 && a >= 1 && a <= RENDERER_MAX_KB && b >= 1) {
      kb = a;
      polygons = b;
    } else {
      std::fprintf(stderr, "TALUMEN_RENDER_LIMIT ignored: it takes KB,POLYGONS with KB from 1 to %d\n",
                   RENDERER_MAX_KB);
    }
  }
  init_renderer(kb, polygons);
}

// True for an argument that is a switch rather than a file: a Unix absolute
// path ("/home/me/room.wld") holds a second "/" that no switch has.
static bool is_switch(const char* arg) {
  bool is_path = arg[0] == '/' && std::strchr(arg + 1, '/') != nullptr;
  return (arg[0] == '/' || arg[0] == '-') && !is_path;
}

// Scripts that world and configuration files start may run commands and
// write outside the current directory tree only when the command line has
// /K. It is looked for before any file is read, wherever it stands.
static void set_world_script_permissions(int argc, char** argv, int first) {
  bool trusted = false;
  for (int i = first; i < argc; i++) {
    if (!is_switch(argv[i])) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[i][1])));
    if (letter == 'K') trusted = true;
    if ((letter == 'C' || letter == 'E' || letter == 'S') && i + 1 < argc) i++;
  }
  kex_host_set_permissions({trusted, trusted, "start talumen with /K to allow it"});
}

void startup(int argc, char** argv) {
  take_program_name(argc > 0 ? argv[0] : nullptr);
  if (const char* path = std::getenv("TALUMEN")) copy_field(load_path, PATH_FIELD_SIZE, path);
  // The stand-ins of the PC: the key script ahead of the keyboard, and the
  // diagnostic log where TALUMEN_LOG names it.
  start_key_script_from_environment();
  log_open();
  std::signal(SIGINT, break_before_exit_handler);

  start_renderer();
  std::atexit(exit_cleanup);
  init_split_tree();
  set_move_hook(refile_object);
  grab_hooks = {undo_grab_begin, undo_end};
  shell_world.world_objlist = new_objlist();
  register_script_bindings();
  set_event_loop_pass(main_pass);
  set_frame_overlay(draw_info_overlay);
  kex_start();
  set_start_view(shell_world.current_view);

  const char* config_name = "talumen.cfg";
  int first = 1;
  if (argc > 2 && strcasecmp(argv[1], "/C") == 0) {
    config_name = argv[2];
    first = 3;
  }
  set_world_script_permissions(argc, argv, first);
  if (FILE* config = std::fopen(config_name, "r")) {
    // Only a configuration the user named may name driver files with a
    // directory: a talumen.cfg found in the current directory belongs to
    // the folder, which must not bring code with it.
    reading_configuration = first == 3 ? CONFIG_NAMED : CONFIG_FOUND;
    read_world_file(config, config_name);
    reading_configuration = 0;
    std::fclose(config);
  } else {
    std::fprintf(stderr, "Note -- config file '%s' not found; using defaults.\n", config_name);
  }

  // The window's title names the first world file of the command line, or
  // else its first object or figure file.
  const char* title_file = nullptr;
  bool title_is_world = false;
  for (int i = first; i < argc; i++) {
    const char* arg = argv[i];
    if (is_switch(arg)) {
      if (apply_switch(arg, i + 1 < argc ? argv[i + 1] : nullptr)) i++;
    } else {
      bool world = !is_object_file_name(arg) && std::strstr(file_name_part(arg), ".fig") == nullptr;
      if (title_file == nullptr || (world && !title_is_world)) {
        title_file = arg;
        title_is_world = world;
      }
      load_file_argument(arg);
    }
  }
  warn_unknown_binding_functions();
  set_window_title(title_file);

  // The devices start up at rest: their first reads take no key script
  // tokens.
  key_script_hold_pointer(1);
  probe_joysticks();

  if (load_video_driver(device_settings.video_driver_name) == 0) {
    // Without a display nothing can be shown: a failure, never status 0.
    std::fprintf(stderr, "Cannot read video driver %s\n", device_settings.video_driver_name);
    program_state.exit_status = 1;
    std::exit(1);
  }
  const ScreenInfo* info = screen_info();
  max_colour_index = static_cast<int16_t>(info->colour_count - 1);
  set_default_colours();
  take_screen_info(info);

  *shell_world.default_view = *shell_world.current_view;

  if (start_graphics() == 0) {
    std::fprintf(stderr, "Could not enter graphics mode\n");
    program_state.exit_status = 1;
    std::exit(1);
  }
  program_state.graphics_entered = 1;
  take_screen_info(screen_info());

  install_signal_handlers();

  compute_view(shell_world.current_view);
  set_view_angles(shell_world.current_view);

  if (world_settings.palette_count != 0)
    load_palette(world_settings.palette_table, info->colour_count,
                 static_cast<int16_t>(screen_settings.palette_option));
  load_frame_picture();
  make_body();

  if (screen_settings.stereo_type != STEREO_OFF) {
    // Stereo that was asked for and cannot be shown is a failure.
    if (!load_switcher(device_settings.switcher_name)) {
      program_state.exit_status = 1;
      std::exit(1);
    }
    set_up_eyes();
  }

  start_head_device();
  start_mouse();

  // The glove driver would install the timer itself; without it
  // the plain timer runs (the eye-switch callback joins with the glasses).
  if (!(device_settings.glove_enabled && !device_settings.pointer_mode &&
        strcasecmp(device_settings.glove_device_name, "pglove") == 0)) {
    timer_setup(screen_settings.stereo_type == STEREO_SWITCH ? eye_switch : nullptr, nullptr, 6500);
  }

  start_glove_device();
  calibrate_joystick();
  key_script_hold_pointer(0);

  while (main_loop.running) {
    main_pass();
    run_tasks();
  }
}

int main_pass() {
  if (mouse_pointer != nullptr) mouse_select(mouse_pointer);
  service_joystick();
  if (bios_key_waiting()) {
    navigation.current_key = read_key();
    note_key_for_scripts(navigation.current_key);
    execute_key(navigation.current_key);
    navigation.last_key = navigation.current_key;
  }
  service_hand_devices();
  if (main_loop.redraw_requested) redraw_screen();
  return main_loop.running;
}

void exit_cleanup() {
  static volatile std::sig_atomic_t done = 0;
  if (done) return;
  done = 1;
  if (program_state.graphics_entered) {
    program_state.graphics_entered = 0;
    stop_graphics();
  }
  free_renderer();
  // The world is released on the normal way out only: after a signal the
  // heap may be what failed. Releasing it only shows the leak check that
  // nothing was lost; without that check the system takes the memory back
  // with the process, at no cost to the exit.
  if (!exiting_on_signal && leak_check_built_in()) {
    // The history first: it frees the Objects only it keeps.
    clear_undo_history();
    free_world();
    check_leaks_now();
  }
  for (int i = 0; CREDITS[i] != nullptr; i++) std::fprintf(stderr, "%s\n", CREDITS[i]);
  std::fflush(nullptr);
  std::_Exit(program_state.exit_status);
}
