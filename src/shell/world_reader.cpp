// The configuration and world file reader: one statement per line, into the
// settings records, the name tables, surface maps and bindings.
#include "shell/world_reader.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>
#include <unordered_map>

#include "devices/glove.h"
#include "devices/shutter_glasses.h"
#include "geometry/fixed_point.h"
#include "platform/host_files.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "render/colour.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/bindings.h"
#include "shell/display.h"
#include "shell/names.h"
#include "shell/scan_fields.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world_file_place.h"
#include "shell/world_sources.h"
#include "shell/world_statements.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

// Buffer size for one value text: a line holds at most WORLD_LINE_MAX
// characters, so no token of it is longer.
constexpr int TOKEN_SIZE = WORLD_LINE_MAX + 1;

// State that lasts for one file; each included file starts afresh.
struct ReaderState {
  char map_name[TOKEN_SIZE];  // name of the current surface map
  int map_open;               // a surfacemap statement started a map
  SurfaceMapEntry* map_last;  // last entry of the current map, or null
  Split* current_split;       // set by split and splitpt, cleared by endsplits
};

// State used by execute_world_statement outside any file.
static ReaderState loose_state = {{0}, 0, nullptr, nullptr};
static ReaderState* reader_state = &loose_state;
static int include_depth = 0;
// Set when an include went deeper than INCLUDE_DEPTH_MAX: every nested file
// stops reading, up to the outermost one, which goes on after its include.
static int include_abandoned = 0;

// ---------------------------------------------------------------------------
// Statements. Each takes the whole line; values are read with the format of
// its keyword. Targets of values missing from the end of a line are left
// unchanged, so temporaries start as the current values.

static void st_loadpath(const char* line, ReaderState*) {
  char text[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", text) == 1) copy_field(load_path, PATH_FIELD_SIZE, text);
}

static void st_palette(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", name) != 1) return;
  FILE* file = open_named_file(apply_load_path(name), name, "rb");
  if (file == nullptr) return;
  size_t got = std::fread(world_settings.palette_table, 1, sizeof world_settings.palette_table, file);
  world_settings.palette_count = static_cast<int>(got / 3);
  std::fclose(file);
}

// Reads one decimal 16-bit value into target.
static void read_int16(const char* line, int16_t* target) {
  int v = *target;
  if (scan_fields(line, "%*s %d", &v) == 1) *target = static_cast<int16_t>(v);
}

// Reads one long value into target.
static void read_int32(const char* line, int32_t* target) {
  long v = *target;
  if (scan_fields(line, "%*s %ld", &v) == 1) *target = static_cast<int32_t>(v);
}

static void st_skycolor(const char* line, ReaderState*) { read_int16(line, &sky_colour); }
static void st_screenclearcolor(const char* line, ReaderState*) { read_int16(line, &screen_clear_colour); }
static void st_groundcolor(const char* line, ReaderState*) { read_int16(line, &ground_colour); }
static void st_screenclear(const char* line, ReaderState*) { read_int16(line, &screen_clear); }
static void st_ambient(const char* line, ReaderState*) { read_int16(line, &shell_world.current_view->ambient); }

static void st_worldscale(const char* line, ReaderState*) {
  float s;
  if (scan_fields(line, "%*s %f", &s) == 1) {
    stereo_params.world_scale = to_fixed_16(s);
  }
}

static void st_light(const char* line, ReaderState*) {
  long v[3] = {shell_world.current_view->light_pos[0], shell_world.current_view->light_pos[1],
               shell_world.current_view->light_pos[2]};
  scan_fields(line, "%*s %ld,%ld,%ld", &v[0], &v[1], &v[2]);
  for (int i = 0; i < 3; i++) shell_world.current_view->light_pos[i] = static_cast<int32_t>(v[i]);
}

// The number of values read decides which window edges change.
static void st_window(const char* line, ReaderState*) {
  int x = 0, y = 0, w = 0, h = 0;
  int n = scan_fields(line, "%*s %d,%d,%d,%d", &x, &y, &w, &h);
  int16_t x16 = static_cast<int16_t>(x), y16 = static_cast<int16_t>(y);
  int16_t w16 = static_cast<int16_t>(w), h16 = static_cast<int16_t>(h);
  if (n >= 1) shell_world.current_view->left = x16;
  if (n >= 2) shell_world.current_view->top = y16;
  if (n >= 3) shell_world.current_view->right = static_cast<int16_t>(x16 + w16 - 1);
  if (n >= 4) shell_world.current_view->bottom = static_cast<int16_t>(y16 + h16 - 1);
  if (n > 0) world_settings.window_edges_given |= (1 << n) - 1;
}

static void st_frame(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  int r[4] = {screen_settings.screen_rect[0], screen_settings.screen_rect[1], screen_settings.screen_rect[2],
              screen_settings.screen_rect[3]};
  int n = scan_fields(line, "%*s %255s %d,%d,%d,%d", name, &r[0], &r[1], &r[2], &r[3]);
  if (n >= 1) {
    // The picture is read at start-up; the name kept is the one it is
    // found under, so that a picture beside the world file is found too.
    char found[PATH_TEXT_SIZE];
    bool beside = find_named_file(apply_load_path(name), name, found, sizeof found) &&
                  std::strlen(found) < static_cast<size_t>(PATH_FIELD_SIZE);
    copy_field(world_settings.frame_file_name, PATH_FIELD_SIZE, beside ? found : name);
  }
  for (int i = 0; i < 4; i++) screen_settings.screen_rect[i] = static_cast<int16_t>(r[i]);
  frame_picture_loaded = 1;
}

// Position stored directly; missing angles are 0 and a zoom of 0 (or none)
// becomes 3.0.
static void st_start(const char* line, ReaderState*) {
  long p[3] = {shell_world.current_view->position[0], shell_world.current_view->position[1],
               shell_world.current_view->position[2]};
  float pan = 0.0f, tilt = 0.0f, roll = 0.0f, zoom = 0.0f;
  scan_fields(line, "%*s %ld,%ld,%ld %f,%f,%f %f", &p[0], &p[1], &p[2], &pan, &tilt, &roll, &zoom);
  for (int i = 0; i < 3; i++) shell_world.current_view->position[i] = static_cast<int32_t>(p[i]);
  shell_world.current_view->pan = degrees_to_angle(pan);
  shell_world.current_view->tilt = degrees_to_angle(tilt);
  shell_world.current_view->roll = degrees_to_angle(roll);
  if (zoom == 0.0f) zoom = 3.0f;
  shell_world.current_view->zoom = to_fixed_16(zoom);
}

// A hither or yon distance, saturated at the farthest depth the projection
// takes (VIEW_DEPTH_MAX): a larger one would make the world vanish.
static void read_depth(const char* line, int32_t* target) {
  long v = *target;
  if (scan_fields(line, "%*s %ld", &v) != 1) return;
  *target = v > VIEW_DEPTH_MAX ? VIEW_DEPTH_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

static void st_hither(const char* line, ReaderState*) { read_depth(line, &shell_world.current_view->hither); }
static void st_yon(const char* line, ReaderState*) { read_depth(line, &shell_world.current_view->yon); }
static void st_eyespacing(const char* line, ReaderState*) { read_int32(line, &stereo_params.eye_spacing); }
static void st_screendist(const char* line, ReaderState*) { read_int32(line, &stereo_params.screen_distance); }
static void st_convergence(const char* line, ReaderState*) {
  read_int32(line, &stereo_params.convergence_distance);
}

static void st_screenwidth(const char* line, ReaderState*) {
  long w = stereo_params.screen_width;
  int px = stereo_params.pixel_width;
  scan_fields(line, "%*s %ld,%d", &w, &px);
  stereo_params.screen_width = static_cast<int32_t>(w);
  stereo_params.pixel_width = static_cast<int16_t>(px);
}

// key code (hexadecimal), function name, value.
static void st_key(const char* line, ReaderState*) {
  unsigned key = 0, value = 0;
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %x %255s %u", &key, name, &value) < 2) return;
  note_binding_function("key", name);
  add_key_binding(static_cast<uint16_t>(key), name, static_cast<uint16_t>(value));
}

// left, top, width, height, button mask, function name, value.
static void st_control(const char* line, ReaderState*) {
  int left = 0, top = 0, width = 0, height = 0;
  unsigned buttons = 0, value = 0;
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %d,%d,%d,%d %u %255s %u", &left, &top, &width, &height, &buttons, name, &value) < 6) {
    return;
  }
  note_binding_function("control", name);
  add_control_binding(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(width),
                      static_cast<int16_t>(height), static_cast<uint16_t>(buttons), name,
                      static_cast<uint16_t>(value));
}

static void st_figure(const char* line, ReaderState*) { figure_world_statement(line); }
static void st_object(const char* line, ReaderState* state) { object_world_statement(line, state->current_split); }

// function name, period, argument text: a task on the main list.
static void st_task(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  char argument[TOKEN_SIZE] = "";
  long period = 0;
  if (scan_fields(line, "%*s %255s %ld %255s", name, &period, argument) < 1) return;
  TaskFunction function = find_named_function(name);
  if (function == nullptr) {
    world_warning("task: no task function named \"%s\"", name);
    return;
  }
  create_task(&task_list, function, static_cast<int32_t>(period), argument);
}

// Compiles NAME.kex and runs its function "main".
static void st_kexscript(const char* line, ReaderState*) {
  char name[TOKEN_SIZE + 4];
  if (scan_fields(line, "%*s %255s", name) != 1) return;
  std::strcat(name, ".kex");
  char found[PATH_TEXT_SIZE];
  if (find_named_file(name, name, found, sizeof found)) {
    // The configuration's scripts are the configuration's: a saved world
    // runs those of the world files only.
    if (!reading_configuration) note_script_run(found);
    kex_compile_file(found);
  }
  if (!kex_call_function("main")) {
    std::fprintf(stderr, "KEX: Error executing main\n");
    read_key();
  }
}

static void st_position(const char* line, ReaderState*) { position_world_statement(line); }
static void st_rotate(const char* line, ReaderState*) { rotate_world_statement(line); }
static void st_matrix(const char* line, ReaderState*) { matrix_world_statement(line); }

// Starts a new surface map; its first surface statement registers it.
static void st_surfacemap(const char* line, ReaderState* state) {
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", name) != 1) return;
  std::memcpy(state->map_name, name, sizeof name);
  state->map_open = 1;
  state->map_last = nullptr;
}

// key, surface-definition name: appended to the current map. A surface
// statement before any surfacemap has no map to join and is ignored.
static void st_surface(const char* line, ReaderState* state) {
  unsigned key = 0;
  char name[TOKEN_SIZE];
  if (!state->map_open) return;
  if (scan_fields(line, "%*s %u %255s %*s", &key, name) < 2) return;
  SurfaceMapEntry* e = static_cast<SurfaceMapEntry*>(std::malloc(sizeof(SurfaceMapEntry)));
  if (e == nullptr) return;
  e->surface_name = strdup(name);
  if (e->surface_name == nullptr) {
    std::free(e);
    return;
  }
  e->key = static_cast<uint16_t>(key);
  e->next = nullptr;
  if (state->map_last == nullptr) {
    if (add_name(&surface_maps, state->map_name, e) == nullptr) {
      std::free(e->surface_name);
      std::free(e);
      return;
    }
  } else {
    state->map_last->next = e;
  }
  state->map_last = e;
}

// name and value (decimal, 0x hexadecimal or leading-zero octal).
static void st_surfacedef(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  char value[TOKEN_SIZE] = "";
  if (scan_fields(line, "%*s %255s %255s", name, value) < 1) return;
  uint32_t number = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
  add_name(&surface_defs, name, name_value_from_number(number));
}

static void st_split(const char* line, ReaderState* state) { split_world_statement(line, &state->current_split); }
static void st_splitpt(const char* line, ReaderState* state) {
  splitpt_world_statement(line, &state->current_split);
}

// point and name: the Area holding the point (possibly none) is named.
static void st_area(const char* line, ReaderState*) {
  long x = 0, y = 0, z = 0;
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %ld,%ld,%ld %255s", &x, &y, &z, name) < 4) return;
  void* area = find_area(world_split_root, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
  add_name(&area_names, name, area);
}

// area name and four coefficients, normalised.
static void read_area_plane(const char* line, int ceiling) {
  char name[TOKEN_SIZE];
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (scan_fields(line, "%*s %255s %f,%f,%f,%f", name, &v[0], &v[1], &v[2], &v[3]) < 1) return;
  const double plane[4] = {v[0], v[1], v[2], v[3]};
  int32_t c[4];
  if (!normalise_plane(plane, 4, c)) return;
  Area* area = static_cast<Area*>(find_by_name(area_names, name));
  if (ceiling) {
    set_area_ceiling(area, c[0], c[1], c[2], c[3]);
  } else {
    set_area_floor(area, c[0], c[1], c[2], c[3]);
  }
}

static void st_floor(const char* line, ReaderState*) { read_area_plane(line, 0); }
static void st_ceiling(const char* line, ReaderState*) { read_area_plane(line, 1); }
static void st_floorpts(const char* line, ReaderState*) { floorpts_world_statement(line, 0); }
static void st_ceilingpts(const char* line, ReaderState*) { floorpts_world_statement(line, 1); }

// area name and a comma-separated list of the areas it is visible from.
static void st_visfrom(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  char list[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s %255s", name, list) < 2) return;
  NameEntry* first = find_name_entry(area_names, name);
  if (first == nullptr) return;
  for (char* item = std::strtok(list, ","); item != nullptr; item = std::strtok(nullptr, ",")) {
    NameEntry* other = find_name_entry(area_names, item);
    if (other != nullptr) {
      add_visible_area(static_cast<Area*>(first->value), static_cast<Area*>(other->value));
    }
  }
}

static void st_polyobj(const char* line, ReaderState* state) { polyobj_world_statement(line, state->current_split); }

static void st_none(const char*, ReaderState*) {}

// Includes are opened under the name as written (no load path). A chain of
// includes deeper than INCLUDE_DEPTH_MAX (a file that includes itself,
// directly or through others) is abandoned with a message.
static void st_include(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", name) != 1) return;
  if (include_depth >= INCLUDE_DEPTH_MAX) {
    std::fprintf(stderr, "Include files nested more than %d deep at '%s'; not read\n", INCLUDE_DEPTH_MAX,
                 name);
    include_abandoned = 1;
    return;
  }
  char opened[PATH_TEXT_SIZE];
  FILE* file = open_named_file(name, name, "r", opened, sizeof opened);
  if (file == nullptr) return;
  include_depth++;
  read_world_file(file, opened);
  include_depth--;
  if (include_depth == 0) include_abandoned = 0;
  std::fclose(file);
}

static void st_endsplits(const char*, ReaderState* state) { state->current_split = nullptr; }

// Reads a device name into a 40-byte field; returns 1 if one was read.
int reading_configuration = 0;

// True when a device name may be used: a bare name, or any name while the
// configuration file the user named is read. Otherwise says why it is
// refused, naming the file and line.
static bool driver_name_allowed(const char* name) {
  if (reading_configuration == CONFIG_NAMED || (std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr))
    return true;
  if (reading_configuration == CONFIG_FOUND)
    world_warning("Driver '%s' refused: a talumen.cfg found in the current directory may name drivers only without a "
                  "directory (name the configuration with /C)",
                  name);
  else
    world_warning("Driver '%s' refused: a world file may name drivers only without a directory", name);
  return false;
}

static int read_device_name(const char* line, char* field) {
  char name[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", name) != 1 || !driver_name_allowed(name)) return 0;
  copy_field(field, NAME_FIELD_SIZE, name);
  return 1;
}

// A device name followed by six floats.
static void read_device_and_six(const char* line, char* field, float* values) {
  char name[TOKEN_SIZE];
  float v[6];
  std::memcpy(v, values, sizeof v);
  int n = scan_fields(line, "%*s %255s %f %f %f %f %f %f", name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  if (n >= 1 && !driver_name_allowed(name)) return;
  if (n >= 1) copy_field(field, NAME_FIELD_SIZE, name);
  std::memcpy(values, v, sizeof v);
}

static void st_videodev(const char* line, ReaderState*) {
  char name[TOKEN_SIZE];
  unsigned mode = static_cast<unsigned>(screen_settings.video_mode);
  int n = scan_fields(line, "%*s %255s %x", name, &mode);
  if (n >= 1 && !driver_name_allowed(name)) return;
  if (n >= 1) copy_field(device_settings.video_driver_name, NAME_FIELD_SIZE, name);
  screen_settings.video_mode = static_cast<int>(mode);
}

static void st_mousedev(const char* line, ReaderState*) { read_device_name(line, device_settings.mouse_device_name); }
static void st_headdev(const char* line, ReaderState*) {
  read_device_and_six(line, device_settings.head_device_name, device_settings.head_offsets);
}
static void st_glovedev(const char* line, ReaderState*) {
  read_device_and_six(line, device_settings.glove_device_name, device_settings.glove_scales);
}
static void st_ptrdev(const char* line, ReaderState*) {
  device_settings.pointer_mode = 1;
  read_device_and_six(line, device_settings.glove_device_name, device_settings.glove_scales);
}
static void st_switchdev(const char* line, ReaderState*) { read_device_name(line, device_settings.switcher_name); }
// The cursor file is read only when a glove or pointer starts: a file
// found beside the file being read is kept by that path, any other by the
// name as written, without a warning.
static void st_cursor(const char* line, ReaderState*) {
  if (!read_device_name(line, device_settings.cursor_file_name)) return;
  std::snprintf(device_settings.cursor_file_origin, sizeof device_settings.cursor_file_origin, "%s:%d",
                world_file_place.file_name != nullptr ? world_file_place.file_name : "line", world_file_place.line);
  char beside[PATH_TEXT_SIZE], found[PATH_TEXT_SIZE];
  if (!resolve_read_name(device_settings.cursor_file_name, found, sizeof found) &&
      name_beside(world_file_place.file_name, device_settings.cursor_file_name, beside, sizeof beside) &&
      resolve_read_name(beside, found, sizeof found)) {
    copy_field(device_settings.cursor_file_name, PATH_TEXT_SIZE, found);
  }
}

// port, mask, left value, right value, restore value (hexadecimal), into
// the glasses' settings; the port is the one the glasses are driven on.
static void st_segaport(const char* line, ReaderState*) {
  SegaSettings* s = &sega_settings;
  unsigned v[5] = {s->port, s->mask, s->left_value, s->right_value, s->restore_value};
  scan_fields(line, "%*s %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4]);
  s->port = static_cast<uint16_t>(v[0]);
  s->mask = static_cast<uint8_t>(v[1]);
  s->left_value = static_cast<uint8_t>(v[2]);
  s->right_value = static_cast<uint8_t>(v[3]);
  s->restore_value = static_cast<uint8_t>(v[4]);
}

// The glove's eight printer-port values (hexadecimal), into its wiring.
static void st_pgloveport(const char* line, ReaderState*) {
  GlovePorts* g = &glove_ports;
  unsigned v[8] = {g->input_port, g->output_port, g->output_mask, g->pattern_a,
                   g->pattern_b,  g->pattern_h,   g->pattern_l,   g->input_mask};
  scan_fields(line, "%*s %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  g->input_port = static_cast<uint16_t>(v[0]);
  g->output_port = static_cast<uint16_t>(v[1]);
  g->output_mask = static_cast<uint8_t>(v[2]);
  g->pattern_a = static_cast<uint8_t>(v[3]);
  g->pattern_b = static_cast<uint8_t>(v[4]);
  g->pattern_h = static_cast<uint8_t>(v[5]);
  g->pattern_l = static_cast<uint8_t>(v[6]);
  g->input_mask = static_cast<uint8_t>(v[7]);
}

// The glove's delays D1 and D2, in port reads.
static void st_pglovetime(const char* line, ReaderState*) {
  int d1 = glove_base_delays[0], d2 = glove_base_delays[1];
  scan_fields(line, "%*s %d %d", &d1, &d2);
  glove_base_delays[0] = static_cast<uint16_t>(d1);
  glove_base_delays[1] = static_cast<uint16_t>(d2);
}

static void st_stereoset(const char* line, ReaderState*) {
  long v[5] = {stereo_params.screen_distance, stereo_params.screen_width, stereo_params.pixel_width,
               stereo_params.eye_spacing, stereo_params.convergence_distance};
  float scale = 1.0f;
  scan_fields(line, "%*s %ld %ld %ld %ld %ld %f", &v[0], &v[1], &v[2], &v[3], &v[4], &scale);
  stereo_params.screen_distance = static_cast<int32_t>(v[0]);
  stereo_params.screen_width = static_cast<int32_t>(v[1]);
  stereo_params.pixel_width = static_cast<int32_t>(v[2]);
  stereo_params.eye_spacing = static_cast<int32_t>(v[3]);
  stereo_params.convergence_distance = static_cast<int32_t>(v[4]);
  stereo_params.world_scale = to_fixed_16(scale);
}

// The word is compared over the length of each type's name.
static void st_stereotype(const char* line, ReaderState*) {
  char word[TOKEN_SIZE];
  if (scan_fields(line, "%*s %255s", word) != 1) return;
  if (strncasecmp(word, "OFF", 3) == 0) {
    screen_settings.stereo_type = STEREO_OFF;
  } else if (strncasecmp(word, "SWITCH", 6) == 0) {
    screen_settings.stereo_type = STEREO_SWITCH;
  } else if (strncasecmp(word, "SEPARATE", 8) == 0) {
    screen_settings.stereo_type = STEREO_SEPARATE;
  } else if (strncasecmp(word, "SPLIT", 5) == 0) {
    screen_settings.stereo_type = STEREO_SPLIT;
  }
}

// The window is first marked as not given; a fifth window value is read
// and dropped.
static void read_stereo_eye(const char* line, StereoEyeSettings* eye) {
  eye->window[0] = -1;
  int shift = eye->shift, mirror = eye->mirror;
  float angle = eye->angle;
  long w[5] = {eye->window[0], eye->window[1], eye->window[2], eye->window[3], 0};
  scan_fields(line, "%*s %d %d %f %ld %ld %ld %ld %ld", &shift, &mirror, &angle, &w[0], &w[1], &w[2],
              &w[3], &w[4]);
  eye->shift = static_cast<int16_t>(shift);
  eye->mirror = static_cast<int16_t>(mirror);
  eye->angle = angle;
  for (int i = 0; i < 4; i++) eye->window[i] = static_cast<int32_t>(w[i]);
}

static void st_stereoleft(const char* line, ReaderState*) {
  read_stereo_eye(line, &world_settings.stereo_eye_settings[LEFT_EYE]);
}
static void st_stereoright(const char* line, ReaderState*) {
  read_stereo_eye(line, &world_settings.stereo_eye_settings[RIGHT_EYE]);
}

// ---------------------------------------------------------------------------
// Statement table, tried in this order. A keyword with a trailing blank must
// be followed by a blank; the others match any continuation.

struct WorldStatement {
  const char* keyword;
  void (*run)(const char* line, ReaderState* state);
  const char* format;  // the values it reads, for the check of check_values; null: none
};

static const WorldStatement WORLD_STATEMENTS[] = {
    {"loadpath ", st_loadpath, "%*s %s"},
    {"palette ", st_palette, "%*s %s"},
    {"skycolor ", st_skycolor, "%*s %d"},
    {"screenclearcolor ", st_screenclearcolor, "%*s %d"},
    {"groundcolor ", st_groundcolor, "%*s %d"},
    {"screenclear ", st_screenclear, "%*s %d"},
    {"ambient ", st_ambient, "%*s %d"},
    {"worldscale ", st_worldscale, "%*s %f"},
    {"light ", st_light, "%*s %ld,%ld,%ld"},
    {"window ", st_window, "%*s %d,%d,%d,%d"},
    {"key ", st_key, "%*s %x %s %u"},
    {"control ", st_control, "%*s %d,%d,%d,%d %u %s %u"},
    {"frame ", st_frame, "%*s %s %d,%d,%d,%d"},
    {"start ", st_start, "%*s %ld,%ld,%ld %f,%f,%f %f"},
    {"hither ", st_hither, "%*s %ld"},
    {"yon ", st_yon, "%*s %ld"},
    {"eyespacing ", st_eyespacing, "%*s %ld"},
    {"screendist ", st_screendist, "%*s %ld"},
    {"screenwidth ", st_screenwidth, "%*s %ld,%d"},
    {"convergence ", st_convergence, "%*s %ld"},
    {"figure ", st_figure, "%*s %s %f,%f,%f %f,%f,%f %ld,%ld,%ld %s"},
    {"object ", st_object, "%*s %s %f,%f,%f %f,%f,%f %ld,%ld,%ld %d %s %s"},
    {"task ", st_task, "%*s %s %ld %s"},
    {"kexscript ", st_kexscript, "%*s %s"},
    {"position ", st_position, "%*s %s %ld,%ld,%ld"},
    {"rotate ", st_rotate, "%*s %s %f,%f,%f"},
    {"camera ", st_none, nullptr},
    {"attrib ", st_none, nullptr},
    {"include ", st_include, "%*s %s"},
    {"surfacemap ", st_surfacemap, "%*s %s"},
    {"surface ", st_surface, "%*s %u %s"},
    {"surfacedef ", st_surfacedef, "%*s %s %s"},
    {"split ", st_split, "%*s %f,%f,%f %f,%f,%f %u"},
    {"splitpt ", st_splitpt, "%*s %f,%f,%f %f,%f,%f %f,%f,%f %u"},
    {"area ", st_area, "%*s %ld,%ld,%ld %s"},
    {"floor ", st_floor, "%*s %s %f,%f,%f,%f"},
    {"floorpts ", st_floorpts, "%*s %s %f,%f,%f %f,%f,%f %f,%f,%f"},
    {"ceiling ", st_ceiling, "%*s %s %f,%f,%f,%f"},
    {"ceilingpts ", st_ceilingpts, "%*s %s %f,%f,%f %f,%f,%f %f,%f,%f"},
    {"visfrom ", st_visfrom, "%*s %s %s"},
    {"passage ", st_none, nullptr},
    {"endsplits", st_endsplits, nullptr},
    {"polyobj ", st_polyobj, "%*s %d %s %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld"},
    {"videodev", st_videodev, "%*s %s %x"},
    {"mousedev", st_mousedev, "%*s %s"},
    {"headdev", st_headdev, "%*s %s %f %f %f %f %f %f"},
    {"glovedev", st_glovedev, "%*s %s %f %f %f %f %f %f"},
    {"ptrdev", st_ptrdev, "%*s %s %f %f %f %f %f %f"},
    {"switchdev", st_switchdev, "%*s %s"},
    {"glovecursor", st_cursor, "%*s %s"},
    {"ptrcursor", st_cursor, "%*s %s"},
    {"segaport", st_segaport, "%*s %x %x %x %x %x"},
    {"pgloveport", st_pgloveport, "%*s %x %x %x %x %x %x %x %x"},
    {"pglovetime", st_pglovetime, "%*s %d %d"},
    {"stereoset", st_stereoset, "%*s %ld %ld %ld %ld %ld %f"},
    {"stereotype", st_stereotype, "%*s %s"},
    {"stereoleft", st_stereoleft, "%*s %d %d %f %ld %ld %ld %ld %ld"},
    {"stereoright", st_stereoright, "%*s %d %d %f %ld %ld %ld %ld %ld"},
    {"matrix ", st_matrix, "%*s %s %ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld"},
};

// Warns when a value of the statement is written but cannot be read: the
// values are scanned one more each time (with assignment suppressed) until
// one fails; if text other than blanks stands where it failed, that text
// is named. Values missing from the end of a line are no fault.
static void check_values(const char* line, const char* format) {
  // A line of plain values is read whole: nothing to name.
  if (fields_read_whole(line, format)) return;
  char probe[256];
  size_t used = 0;
  int good_end = -1;  // where the last value read ended
  for (const char* f = format; *f != '\0';) {
    if (*f != '%' || f[1] == '%' || f[1] == '*') {
      // Literal text, or a conversion already suppressed: copied along.
      const char* start = f;
      f += *f == '%' ? 2 : 1;
      if (*start == '%' && start[1] == '*') {
        while (*f != '\0' && std::strchr("diouxXfeEgsc", *f) == nullptr) f++;
        if (*f != '\0') f++;
      }
      size_t length = static_cast<size_t>(f - start);
      if (used + length + 4 >= sizeof probe) return;
      std::memcpy(probe + used, start, length);
      used += length;
      if (good_end < 0 && start[0] == '%' && start[1] == '*') {
        std::memcpy(probe + used, " %n", 4);
        int n = -1;
        std::sscanf(line, probe, &n);
        good_end = n;
      }
      continue;
    }
    // A value: written suppressed into the probe, followed by %n.
    const char* start = f + 1;
    while (*f != '\0' && std::strchr("diouxXfeEgsc", *f) == nullptr) f++;
    if (*f != '\0') f++;
    size_t length = static_cast<size_t>(f - start);
    if (used + length + 5 >= sizeof probe) return;
    probe[used++] = '%';
    probe[used++] = '*';
    std::memcpy(probe + used, start, length);
    used += length;
    std::memcpy(probe + used, "%n", 3);
    int n = -1;
    std::sscanf(line, probe, &n);
    if (n < 0) {
      const char* rest = line + (good_end > 0 ? good_end : 0);
      while (std::isspace(static_cast<unsigned char>(*rest)) || *rest == ',') rest++;
      if (*rest != '\0') {
        int keyword_length = 0;
        while (line[keyword_length] != '\0' && !std::isspace(static_cast<unsigned char>(line[keyword_length])))
          keyword_length++;
        world_warning("%.*s: cannot read a value from \"%.24s\"", keyword_length, line, rest);
      }
      return;
    }
    good_end = n;
  }
}

void execute_world_statement(char* line) {
  strip_comment(line);
  char* cr = std::strchr(line, '\r');
  if (cr != nullptr) *cr = '\0';
  while (std::isspace(static_cast<unsigned char>(*line))) line++;
  // Letters of either case agree in all but bit 5: a keyword whose first
  // letter differs in the others cannot match, and is passed over without
  // the full comparison (blank and comment lines pass over every one).
  const unsigned first = static_cast<unsigned char>(line[0]) | 0x20u;
  for (const WorldStatement& s : WORLD_STATEMENTS) {
    if ((static_cast<unsigned char>(s.keyword[0]) | 0x20u) != first) continue;
    if (strncasecmp(line, s.keyword, std::strlen(s.keyword)) == 0) {
      if (s.format != nullptr) check_values(line, s.format);
      s.run(line, reader_state);
      return;
    }
  }
  if (*line != '\0') {
    int length = 0;
    while (line[length] != '\0' && !std::isspace(static_cast<unsigned char>(line[length]))) length++;
    world_warning("unknown statement \"%.*s\"", length < 40 ? length : 40, line);
  }
}

// Reads and drops characters up to and including the next line end.
static void skip_rest_of_line(FILE* file) {
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
}

void read_world_file(FILE* file, const char* name) {
  ReaderState state{};
  ReaderState* outer = reader_state;
  reader_state = &state;
  const WorldFilePlace outer_place = world_file_place;
  world_file_place = {name, 0};
  // One byte more than a statement holds, so that a longer line is seen.
  char line[WORLD_LINE_MAX + 2];
  while (include_abandoned == 0 && read_text_line(line, sizeof line, file) != nullptr) {
    world_file_place.line++;
    size_t length = std::strlen(line);
    if (length > WORLD_LINE_MAX && line[length - 1] != '\n') {
      // A line is one statement however long it is: what lies past the
      // statement's capacity is passed over, never run as a line of its own.
      // A statement cut short would run with wrong values, so the line
      // runs only when a comment begins within the capacity.
      skip_rest_of_line(file);
      line[WORLD_LINE_MAX] = '\0';
      if (std::strpbrk(line, "#*") != nullptr) {
        world_warning("line longer than %d characters: the rest is ignored", WORLD_LINE_MAX);
      } else {
        world_warning("line longer than %d characters: the statement is ignored", WORLD_LINE_MAX);
        continue;
      }
    }
    execute_world_statement(line);
  }
  world_file_place = outer_place;
  reader_state = outer;
}
