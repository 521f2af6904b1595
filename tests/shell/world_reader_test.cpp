// Tests of the world file reader: line handling, the settings statements,
// name tables, bindings, palette, frame request, include and device names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/glove.h"
#include "devices/shutter_glasses.h"
#include "platform/bios_keyboard.h"
#include "platform/host_files.h"
#include "render/colour.h"
#include "render/screen.h"
#include "render/view.h"
#include "script/kex_driver.h"
#include "shell/bindings.h"
#include "shell/names.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/script_bindings.h"
#include "shell/world_file_place.h"
#include "shell/world_reader.h"
#include "world_test_support.h"

namespace {

// Starts the script system once for the script statement tests.
void start_scripts_once() {
  static bool started = false;
  if (!started) {
    register_script_bindings();
    kex_start();
  }
  started = true;
}

// Puts the View and stereo parameters back to known values.
void reset_view_state() {
  View* v = shell_world.current_view;
  v->position[0] = v->position[1] = v->position[2] = 0;
  v->pan = v->tilt = v->roll = 0;
  v->zoom = 0x10000;
  v->light_pos[0] = v->light_pos[1] = v->light_pos[2] = 0;
  v->ambient = 0;
  v->left = 0;
  v->top = 0;
  v->right = 319;
  v->bottom = 199;
  v->hither = 10;
  v->yon = 1000000;
  stereo_params = StereoParams{};
  screen_settings.stereo_type = STEREO_OFF;
}

TEST(WorldLineHandling, KeywordsCommentsAndBlanks) {
  struct Case {
    const char* text;
    int32_t hither;
  };
  const Case cases[] = {
      {"hither 10\n", 10},
      {"HITHER 11\n", 11},            // keywords ignore letter case
      {"  \t hither 12\n", 12},       // leading white space
      {"hither 13 # near\n", 13},     // "#" starts a comment
      {"hither 14 * 2\n", 14},        // so does "*"
      {"# hither 15\n", 5},           // a comment line is ignored
      {"hither16\n", 5},              // "hither " must be followed by a blank
      {"hither 17\r\n", 17},          // CRLF line end
      {"hithering 18\n", 5},          // another word is no keyword
      {"\n\n   \nhither 19", 19},      // empty lines, no final newline
  };
  for (const Case& c : cases) {
    reset_view_state();
    shell_world.current_view->hither = 5;
    run_world_text(c.text);
    EXPECT_EQ(shell_world.current_view->hither, c.hither) << c.text;
  }
}

TEST(WorldLineHandling, LoadPathKeywordIgnoresCase) {
  char saved[PATH_FIELD_SIZE];
  std::memcpy(saved, load_path, sizeof saved);
  run_world_text("Loadpath d:\\worlds\n");
  EXPECT_STREQ(load_path, "d:\\worlds");
  // The load path holds 99 characters at most.
  run_world_text("loadpath " + std::string(150, 'p') + "\n");
  EXPECT_EQ(std::string(load_path), std::string(99, 'p'));
  std::memcpy(load_path, saved, sizeof saved);
}

TEST(WorldLineHandling, LongLineIsOneLine) {
  // A line is one statement however long: text past its 255 characters
  // is passed over, never run as a statement of its own, not even after a
  // comment; the next line is read as usual.
  struct Case {
    const char* what;
    std::string text;
    int32_t hither, yon;
  };
  std::string hither_padded = "hither 21";
  hither_padded.resize(255, ' ');
  std::string comment = "#" + std::string(245, '.');
  const Case cases[] = {
      {"statement padded past the capacity", hither_padded + "yon 4321\nhither 33\n", 33, -1},
      {"comment padded past the capacity", comment + "yon 4321\n", -1, -1},
      {"a line of exactly 255 characters", hither_padded + "\nyon 4321\n", 21, 4321},
      // Cut at the capacity the statement would read "hither 4444...".
      {"a statement longer than the capacity", "hither 4" + std::string(300, '4') + "\nyon 4321\n", -1, 4321},
      {"a statement with a long comment", "hither 21 #" + std::string(300, '-') + "\n", 21, -1},
  };
  for (const Case& c : cases) {
    reset_view_state();
    const int32_t hither = shell_world.current_view->hither, yon = shell_world.current_view->yon;
    testing::internal::CaptureStderr();
    run_world_text(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell_world.current_view->hither, c.hither < 0 ? hither : c.hither) << c.what;
    EXPECT_EQ(shell_world.current_view->yon, c.yon < 0 ? yon : c.yon) << c.what;
    const bool long_line = c.text.find('\n') > 255;
    EXPECT_EQ(err.find("line longer than 255 characters") != std::string::npos, long_line) << c.what << err;
  }
}

TEST(WorldLineHandling, TaskPastTheCapacityOfACommentLineDoesNotStart) {
  std::string text = "#" + std::string(245, '.') + "task ticker 1\n";
  Task* before = task_list;
  testing::internal::CaptureStderr();
  run_world_text(text);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(task_list, before);
}

TEST(WorldViewStatements, WindowEdgesByValueCount) {
  struct Case {
    const char* text;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"window 10\n", 10, 0, 319, 199},
      {"window 10,20\n", 10, 20, 319, 199},
      {"window 10,20,100\n", 10, 20, 109, 199},
      {"window 10,20,100,50\n", 10, 20, 109, 69},
      {"window 32767,0,2,1\n", 32767, 0, -32768, 0},  // 16-bit arithmetic
  };
  for (const Case& c : cases) {
    reset_view_state();
    run_world_text(c.text);
    EXPECT_EQ(shell_world.current_view->left, c.left) << c.text;
    EXPECT_EQ(shell_world.current_view->top, c.top) << c.text;
    EXPECT_EQ(shell_world.current_view->right, c.right) << c.text;
    EXPECT_EQ(shell_world.current_view->bottom, c.bottom) << c.text;
  }
}

TEST(WorldViewStatements, StartPositionAnglesAndZoom) {
  struct Case {
    const char* text;
    int32_t x, y, z, pan, tilt, roll, zoom;
  };
  const Case cases[] = {
      {"start 0,0,-1000 0,0,0 0\n", 0, 0, -1000, 0, 0, 0, 3 << 16},
      {"start 1,2,3 90,-45.5,1 2\n", 1, 2, 3, 90 << 16, -(45 << 16) - 0x8000, 1 << 16, 2 << 16},
      {"start 5,6,7\n", 5, 6, 7, 0, 0, 0, 3 << 16},  // missing angles 0, zoom 3
      // Integers: reading stops at the ".", so the rest keeps its default.
      {"start 1.5,8,8 9,9,9 0.5\n", 1, 0, 0, 0, 0, 0, 3 << 16},
  };
  for (const Case& c : cases) {
    reset_view_state();
    run_world_text(c.text);
    const View* v = shell_world.current_view;
    EXPECT_EQ(v->position[0], c.x) << c.text;
    EXPECT_EQ(v->position[1], c.y) << c.text;
    EXPECT_EQ(v->position[2], c.z) << c.text;
    EXPECT_EQ(v->pan, c.pan) << c.text;
    EXPECT_EQ(v->tilt, c.tilt) << c.text;
    EXPECT_EQ(v->roll, c.roll) << c.text;
    EXPECT_EQ(v->zoom, c.zoom) << c.text;
  }
}

TEST(WorldViewStatements, LightAmbientHitherYon) {
  reset_view_state();
  run_world_text(
      "light 1000,-15000,500\n"
      "ambient 76\n"
      "hither 3\n"
      "yon 90000\n"
      "light 7\n");  // only x changes
  EXPECT_EQ(shell_world.current_view->light_pos[0], 7);
  EXPECT_EQ(shell_world.current_view->light_pos[1], -15000);
  EXPECT_EQ(shell_world.current_view->light_pos[2], 500);
  EXPECT_EQ(shell_world.current_view->ambient, 76);
  EXPECT_EQ(shell_world.current_view->hither, 3);
  EXPECT_EQ(shell_world.current_view->yon, 90000);
}

TEST(WorldColourStatements, ColoursAndScreenClear) {
  const int16_t saved[4] = {sky_colour, screen_clear_colour, ground_colour, screen_clear};
  run_world_text(
      "skycolor 11\n"
      "screenclearcolor 12\n"
      "groundcolor 13\n"
      "screenclear 0\n");
  EXPECT_EQ(sky_colour, 11);
  EXPECT_EQ(screen_clear_colour, 12);
  EXPECT_EQ(ground_colour, 13);
  EXPECT_EQ(screen_clear, 0);
  sky_colour = saved[0];
  screen_clear_colour = saved[1];
  ground_colour = saved[2];
  screen_clear = saved[3];
}

TEST(WorldStereoStatements, ParametersAndTypes) {
  reset_view_state();
  run_world_text(
      "eyespacing 60\n"
      "screendist 700\n"
      "screenwidth 250,640\n"
      "convergence 800\n"
      "worldscale 0.5\n");
  EXPECT_EQ(stereo_params.eye_spacing, 60);
  EXPECT_EQ(stereo_params.screen_distance, 700);
  EXPECT_EQ(stereo_params.screen_width, 250);
  EXPECT_EQ(stereo_params.pixel_width, 640);
  EXPECT_EQ(stereo_params.convergence_distance, 800);
  EXPECT_EQ(stereo_params.world_scale, 0x8000);

  run_world_text("stereoset 1 2 3 4 5 2.5\n");
  EXPECT_EQ(stereo_params.screen_distance, 1);
  EXPECT_EQ(stereo_params.screen_width, 2);
  EXPECT_EQ(stereo_params.pixel_width, 3);
  EXPECT_EQ(stereo_params.eye_spacing, 4);
  EXPECT_EQ(stereo_params.convergence_distance, 5);
  EXPECT_EQ(stereo_params.world_scale, 0x28000);
  run_world_text("stereoset 9 8 7 6 5\n");  // missing scale: 1.0
  EXPECT_EQ(stereo_params.screen_distance, 9);
  EXPECT_EQ(stereo_params.world_scale, 0x10000);

  struct Case {
    const char* text;
    int16_t before, after;
  };
  const Case types[] = {
      {"stereotype switch\n", STEREO_OFF, STEREO_SWITCH},
      {"stereotype switchxyz\n", STEREO_OFF, STEREO_SWITCH},  // prefix comparison
      {"stereotype sep\n", STEREO_SWITCH, STEREO_SWITCH},     // too short: unchanged
      {"stereotype Separate\n", STEREO_OFF, STEREO_SEPARATE},
      {"stereotype SPLIT\n", STEREO_OFF, STEREO_SPLIT},
      {"stereotype offset\n", STEREO_SPLIT, STEREO_OFF},
      {"stereotype glasses\n", STEREO_SPLIT, STEREO_SPLIT},
  };
  for (const Case& c : types) {
    screen_settings.stereo_type = c.before;
    run_world_text(c.text);
    EXPECT_EQ(screen_settings.stereo_type, c.after) << c.text;
  }
  screen_settings.stereo_type = STEREO_OFF;
}

TEST(WorldStereoStatements, EyeSettings) {
  run_world_text("stereoleft 4 1 2.5 0,0,0,0\nstereoleft 4 1 2.5 10 20 150 180 99\n");
  const StereoEyeSettings& left = world_settings.stereo_eye_settings[LEFT_EYE];
  EXPECT_EQ(left.shift, 4);
  EXPECT_EQ(left.mirror, 1);
  EXPECT_FLOAT_EQ(left.angle, 2.5f);
  EXPECT_EQ(left.window[0], 10);
  EXPECT_EQ(left.window[1], 20);
  EXPECT_EQ(left.window[2], 150);
  EXPECT_EQ(left.window[3], 180);

  // Without a window the left edge is marked as not given; the other values
  // are kept from before.
  run_world_text("stereoright 1 2 3 11 22 33 44\nstereoright -3\n");
  const StereoEyeSettings& right = world_settings.stereo_eye_settings[RIGHT_EYE];
  EXPECT_EQ(right.shift, -3);
  EXPECT_EQ(right.mirror, 2);
  EXPECT_FLOAT_EQ(right.angle, 3.0f);
  EXPECT_EQ(right.window[0], -1);
  EXPECT_EQ(right.window[1], 22);
  world_settings.stereo_eye_settings[LEFT_EYE] = {0, 0, 0.0f, {-1, 0, 0, 0}};
  world_settings.stereo_eye_settings[RIGHT_EYE] = {0, 0, 0.0f, {-1, 0, 0, 0}};
}

TEST(WorldDeviceStatements, NamesAndNumbers) {
  run_world_text(
      "videodev vdmem.tvd 13\n"
      "mousedev mymouse\n"
      "headdev tracker 1 2 3 4.5 5 6\n"
      "glovedev myglove 2 2 4\n"
      "switchdev shutter.tsw\n"
      "glovecursor hand.fig\n");
  EXPECT_STREQ(device_settings.video_driver_name, "vdmem.tvd");
  EXPECT_EQ(screen_settings.video_mode, 0x13);
  EXPECT_STREQ(device_settings.mouse_device_name, "mymouse");
  EXPECT_STREQ(device_settings.head_device_name, "tracker");
  const float offsets[6] = {1, 2, 3, 4.5f, 5, 6};
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(device_settings.head_offsets[i], offsets[i]) << i;
  EXPECT_STREQ(device_settings.glove_device_name, "myglove");
  // Only the scales given change.
  const float scales[6] = {2, 2, 4, 1, 1, 1};
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(device_settings.glove_scales[i], scales[i]) << i;
  EXPECT_STREQ(device_settings.switcher_name, "shutter.tsw");
  EXPECT_STREQ(device_settings.cursor_file_name, "hand.fig");

  device_settings.pointer_mode = 0;
  run_world_text("ptrdev sixd 3 3 3 3 3 3\nptrcursor arrow.plg\nvideodev vd16.tvd\n");
  EXPECT_EQ(device_settings.pointer_mode, 1);
  EXPECT_STREQ(device_settings.glove_device_name, "sixd");
  EXPECT_FLOAT_EQ(device_settings.glove_scales[5], 3.0f);
  EXPECT_STREQ(device_settings.cursor_file_name, "arrow.plg");  // the glove cursor's field
  EXPECT_STREQ(device_settings.video_driver_name, "vd16.tvd");
  EXPECT_EQ(screen_settings.video_mode, 0x13);  // no mode given: unchanged

  // Keywords without a trailing blank match any continuation.
  run_world_text("VIDEODEVICE vd256.tvd 14\n");
  EXPECT_STREQ(device_settings.video_driver_name, "vd256.tvd");
  EXPECT_EQ(screen_settings.video_mode, 0x14);

  // Names are cut to the 39 characters of their field.
  run_world_text("mousedev " + std::string(80, 'm') + "\n");
  EXPECT_EQ(std::string(device_settings.mouse_device_name), std::string(39, 'm'));

  copy_field(device_settings.mouse_device_name, NAME_FIELD_SIZE, "mouse");
  copy_field(device_settings.head_device_name, NAME_FIELD_SIZE, "none");
  copy_field(device_settings.glove_device_name, NAME_FIELD_SIZE, "pglove");
  copy_field(device_settings.switcher_name, NAME_FIELD_SIZE, "sega");
  copy_field(device_settings.cursor_file_name, NAME_FIELD_SIZE, "handsm.fig");
  for (int i = 0; i < 6; i++) device_settings.head_offsets[i] = 0.0f;
  const float default_scales[6] = {1, 1, 2, 1, 1, 1};
  for (int i = 0; i < 6; i++) device_settings.glove_scales[i] = default_scales[i];
  device_settings.pointer_mode = 0;
}

TEST(WorldDeviceStatements, GlassesAndGlovePorts) {
  run_world_text("segaport 2fc 0c 4 8\n");
  EXPECT_EQ(sega_settings.port, 0x2FC);
  EXPECT_EQ(sega_settings.mask, 0x0C);
  EXPECT_EQ(sega_settings.left_value, 4);
  EXPECT_EQ(sega_settings.right_value, 8);
  EXPECT_EQ(sega_settings.restore_value, 0);  // default kept
  EXPECT_EQ(sega_settings.port, 0x2FC);

  run_world_text("pgloveport 279 278 c 0 8 4 c 20\npglovetime 20\n");
  EXPECT_EQ(glove_ports.input_port, 0x279);
  EXPECT_EQ(glove_ports.output_port, 0x278);
  EXPECT_EQ(glove_ports.output_mask, 0xC);
  EXPECT_EQ(glove_ports.pattern_a, 0);
  EXPECT_EQ(glove_ports.pattern_b, 8);
  EXPECT_EQ(glove_ports.pattern_h, 4);
  EXPECT_EQ(glove_ports.pattern_l, 0xC);
  EXPECT_EQ(glove_ports.input_mask, 0x20);
  EXPECT_EQ(glove_base_delays[0], 20);
  EXPECT_EQ(glove_base_delays[1], 140);

  sega_settings = {0x3FC, 0x30, 0x30, 0x20, 0};
  sega_settings.port = 0x3FC;
  glove_ports = {0x379, 0x378, 3, 0, 2, 1, 3, 0x10};
  glove_base_delays[0] = 12;
}

TEST(WorldNameTables, CaseInsensitiveNewestFirst) {
  NameTable table = nullptr;
  int a = 0, b = 0;
  ASSERT_NE(add_name(&table, "Door", &a), nullptr);
  ASSERT_NE(add_name(&table, "window", &b), nullptr);
  EXPECT_EQ(find_by_name(table, "DOOR"), &a);
  EXPECT_EQ(find_by_name(table, "Window"), &b);
  EXPECT_EQ(find_by_name(table, "Doo"), nullptr);
  EXPECT_STREQ(find_by_value(table, &a), "Door");
  EXPECT_EQ(find_by_value(table, &table), nullptr);
  ASSERT_NE(add_name(&table, "door", &b), nullptr);
  EXPECT_EQ(find_by_name(table, "Door"), &b);  // the later definition wins
  EXPECT_STREQ(find_by_value(table, &b), "door");
  // A number stored as a value is told from a missing name by its entry.
  ASSERT_NE(add_name(&table, "zero", name_value_from_number(0)), nullptr);
  ASSERT_NE(find_name_entry(table, "ZERO"), nullptr);
  EXPECT_EQ(find_name_entry(table, "one"), nullptr);
  while (table != nullptr) {
    NameEntry* next = table->next;
    std::free(table->name);
    std::free(table);
    table = next;
  }
}

TEST(WorldNameTables, SurfaceDefinitionsAndMaps) {
  run_world_text(
      "surfacedef t_dec 4660\n"
      "surfacedef t_hex 0x1f05\n"
      "surfacedef t_oct 017\n"
      "surfacemap t_map\n"
      "surface 1 t_hex\n"
      "surface 2 t_dec extra\n"
      "surface 1 t_oct\n");
  EXPECT_EQ(name_value_number(find_by_name(surface_defs, "T_DEC")), 4660u);
  EXPECT_EQ(name_value_number(find_by_name(surface_defs, "t_hex")), 0x1F05u);
  EXPECT_EQ(name_value_number(find_by_name(surface_defs, "t_oct")), 15u);
  const SurfaceMapEntry* e = static_cast<const SurfaceMapEntry*>(find_by_name(surface_maps, "t_map"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key, 1);
  EXPECT_STREQ(e->surface_name, "t_hex");
  ASSERT_NE(e->next, nullptr);
  EXPECT_EQ(e->next->key, 2);
  EXPECT_STREQ(e->next->surface_name, "t_dec");
  ASSERT_NE(e->next->next, nullptr);
  EXPECT_STREQ(e->next->next->surface_name, "t_oct");  // statement order kept
  EXPECT_EQ(e->next->next->next, nullptr);

  // A map with no surface statement is not registered; a new file starts
  // without a current map, so its surface lines have nowhere to go.
  run_world_text("surfacemap t_empty\n");
  EXPECT_EQ(find_by_name(surface_maps, "t_empty"), nullptr);
  run_world_text("surface 3 t_hex\n");
  EXPECT_EQ(find_by_name(surface_maps, "t_empty"), nullptr);
  EXPECT_EQ(e->next->next->next, nullptr);
}

// Records the calls of a binding.
int binding_calls = 0;
int binding_command = -1;
uint16_t binding_value = 0;

TEST(WorldBindings, KeyBindingTakesItsKey) {
  run_world_text("key 1b ticker 7\nkey 2c00 nosuchfunction 3\n");
  // A name that is no built-in is kept for a script function.
  ASSERT_NE(key_bindings, nullptr);
  EXPECT_STREQ(key_bindings->script, "nosuchfunction");
  EXPECT_EQ(key_bindings->function, nullptr);
  KeyBinding* unknown = key_bindings;
  key_bindings = unknown->next;
  unknown->next = nullptr;
  ASSERT_NE(key_bindings, nullptr);
  EXPECT_EQ(key_bindings->key, 0x1B);
  EXPECT_EQ(key_bindings->value, 7);
  EXPECT_EQ(key_bindings->function, find_named_function("ticker"));
  unknown->next = key_bindings;
  key_bindings = unknown;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dispatch_key_binding(27), 1);  // taken before any built-in command
  EXPECT_EQ(dispatch_key_binding(0x2C00), 0);  // no such function: the key is not taken
  EXPECT_EQ(dispatch_key_binding(0x1C), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");

  // The newest binding of a key is offered the key first.
  KeyBinding probe{0x1B,
                   [](int command, void* argument, int32_t, int32_t) {
                     binding_calls++;
                     binding_command = command;
                     binding_value = *static_cast<uint16_t*>(argument);
                     return 1;
                   },
                   nullptr, 42, 0, key_bindings};
  key_bindings = &probe;
  binding_calls = 0;
  EXPECT_EQ(dispatch_key_binding(0x1B), 1);
  EXPECT_EQ(binding_calls, 1);
  EXPECT_EQ(binding_command, BINDING_KEY);
  EXPECT_EQ(binding_value, 42);
  key_bindings = probe.next;
}

TEST(WorldBindings, ControlBindingRegionAndButtons) {
  run_world_text("control 10,20,30,40 2 clickfn 9\ncontrol 0,0,5,5 1 nosuch 1\n");
  ASSERT_NE(control_bindings, nullptr);
  EXPECT_STREQ(control_bindings->script, "nosuch");
  ControlBinding* made = control_bindings->next;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->left, 10);
  EXPECT_EQ(made->top, 20);
  EXPECT_EQ(made->width, 30);
  EXPECT_EQ(made->height, 40);
  EXPECT_EQ(made->buttons, 2);
  EXPECT_EQ(made->value, 9);
  EXPECT_EQ(made->function, find_named_function("clickfn"));

  // Probe the region with a recording function in its place.
  made->function = [](int command, void* argument, int32_t, int32_t) {
    binding_calls++;
    binding_command = command;
    binding_value = *static_cast<uint16_t*>(argument);
    return 1;
  };
  struct Case {
    int16_t x, y;
    uint16_t buttons;
    int taken;
  };
  const Case cases[] = {
      {10, 20, 2, 1},  {39, 59, 2, 1},  {40, 30, 2, 0}, {20, 60, 2, 0}, {9, 30, 2, 0},
      {20, 19, 2, 0},  {20, 30, 3, 1},  {20, 30, 1, 0}, {20, 30, 0, 0},
  };
  for (const Case& c : cases) {
    binding_calls = 0;
    EXPECT_EQ(dispatch_control_binding(c.x, c.y, c.buttons), c.taken) << c.x << "," << c.y << " " << c.buttons;
    EXPECT_EQ(binding_calls, c.taken);
  }
  EXPECT_EQ(binding_command, BINDING_BUTTON);
  EXPECT_EQ(binding_value, 9);
  made->function = find_named_function("clickfn");
  // Signed coordinates: a region left of the screen edge.
  run_world_text("control -20,-20,10,10 1 clickfn 1\n");
  EXPECT_EQ(control_bindings->left, -20);
  EXPECT_EQ(control_bindings->top, -20);
}

TEST(WorldTaskStatement, NamedFunctionStartsATask) {
  Task* before = task_list;
  testing::internal::CaptureStdout();
  run_world_text("task ticker 25 anything\ntask nosuchtask 5 x\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");  // started once
  ASSERT_NE(task_list, before);
  EXPECT_EQ(task_list->function, find_named_function("ticker"));
  EXPECT_EQ(task_list->period, 25);
  EXPECT_EQ(task_list->next, before);  // the unknown name made no task
  Task* made = task_list;
  delete_task(&task_list, made);
}

TEST(WorldFiles, PaletteAndFrame) {
  ScratchDir dir;
  std::string seven(7, '\x05');
  dir.write("seven.pal", seven);
  std::string big(800, '\x02');
  big[0] = '\x3f';
  dir.write("big.pal", big);
  char saved_path[PATH_FIELD_SIZE];
  std::memcpy(saved_path, load_path, sizeof saved_path);
  copy_field(load_path, PATH_FIELD_SIZE, dir.path.c_str());

  world_settings.palette_count = 0;
  run_world_text("palette seven.pal\n");
  EXPECT_EQ(world_settings.palette_count, 2);  // whole triples only
  EXPECT_EQ(world_settings.palette_table[5], 5);
  run_world_text("palette big.pal\n");
  EXPECT_EQ(world_settings.palette_count, 256);
  EXPECT_EQ(world_settings.palette_table[0], 0x3F);
  run_world_text("palette missing.pal\n");
  EXPECT_EQ(world_settings.palette_count, 256);  // a missing file changes nothing
  world_settings.palette_count = 0;

  const int16_t saved_rect[4] = {screen_settings.screen_rect[0], screen_settings.screen_rect[1],
                                 screen_settings.screen_rect[2], screen_settings.screen_rect[3]};
  frame_picture_loaded = 0;
  run_world_text("frame back.pcx 10,20,100,50\n");
  EXPECT_STREQ(world_settings.frame_file_name, "back.pcx");
  EXPECT_EQ(screen_settings.screen_rect[0], 10);
  EXPECT_EQ(screen_settings.screen_rect[1], 20);
  EXPECT_EQ(screen_settings.screen_rect[2], 100);
  EXPECT_EQ(screen_settings.screen_rect[3], 50);
  EXPECT_EQ(frame_picture_loaded, 1);  // a request; start-up decides
  run_world_text("frame " + std::string(140, 'f') + "\n");
  EXPECT_EQ(std::string(world_settings.frame_file_name), std::string(99, 'f'));
  frame_picture_loaded = 0;
  world_settings.frame_file_name[0] = '\0';
  for (int i = 0; i < 4; i++) screen_settings.screen_rect[i] = saved_rect[i];
  std::memcpy(load_path, saved_path, sizeof saved_path);
}

TEST(WorldFiles, IncludeReadsTheFileAsWritten) {
  ScratchDir dir;
  std::string inner = dir.write("inner.wld", "hither 31\nendsplits\n");
  reset_view_state();
  run_world_text("yon 500\ninclude " + inner + "\nyon 600 # after the include\n");
  EXPECT_EQ(shell_world.current_view->hither, 31);
  EXPECT_EQ(shell_world.current_view->yon, 600);
  // A file that cannot be opened is ignored.
  run_world_text("include " + dir.path + "/nothing.wld\nyon 601\n");
  EXPECT_EQ(shell_world.current_view->yon, 601);
}

TEST(WorldFiles, IncludeCycleEndsWithAMessage) {
  ScratchDir dir;
  std::string a = dir.path + "/a.wld";
  std::string b = dir.path + "/b.wld";
  // a includes b twice and b includes a: without a limit this recursion
  // would never end (and would double at every level).
  dir.write("a.wld", "ambient 1\ninclude " + b + "\ninclude " + b + "\n");
  dir.write("b.wld", "include " + a + "\nambient 2\n");
  reset_view_state();
  testing::internal::CaptureStderr();
  run_world_text("include " + a + "\nhither 77\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nested more than"), std::string::npos) << err;
  EXPECT_EQ(err.find("nested more than"), err.rfind("nested more than")) << "one message per chain";
  EXPECT_EQ(shell_world.current_view->hither, 77);  // the outer file goes on
  // The reader is usable again afterwards.
  std::string inner = dir.write("plain.wld", "hither 78\n");
  run_world_text("include " + inner + "\n");
  EXPECT_EQ(shell_world.current_view->hither, 78);
}

}  // namespace

namespace {

TEST(WorldScriptStatement, CompilesAndRunsMain) {
  start_scripts_once();
  ScratchDir dir;
  // The script's name is written without ".kex" and opened as written.
  std::string turn = dir.write("turn.kex", "main() { TurnCamera(0, 90, 0); MoveCamera(0, 25, 0); }\n");
  std::string broken = dir.write("broken.kex", "main() { no_such_function(); }\n");
  const std::string base = dir.path + "/";
  reset_view_state();

  testing::internal::CaptureStdout();
  run_world_text("kexscript " + base + "turn\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(shell_world.current_view->pan, 90 << 16);
  EXPECT_EQ(shell_world.current_view->position[1], 25);

  // A missing file is skipped; the main compiled before runs again.
  testing::internal::CaptureStdout();
  run_world_text("kexscript " + base + "missing\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(shell_world.current_view->pan, 180 << 16);

  // A failing main prints its message on the error stream and waits for
  // a key.
  bios_post_key('z');
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_world_text("kexscript " + base + "broken\nhither 44\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("KEX: Error executing main\n"), std::string::npos);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(shell_world.current_view->hither, 44);  // the key was read and reading went on
  reset_view_state();
}

}  // namespace

namespace {

// Values as long as a whole line fit every statement's buffers: the line is
// read and the reader goes on with the next one.
TEST(WorldLineHandling, LongValuesAreCutSafely) {
  const std::string word(240, 'w');
  const char* const statements[] = {
      "object ",     "figure ",   "include ",  "kexscript ", "palette ", "frame ",    "loadpath ",
      "surfacemap ", "surface 1 ", "surfacedef ", "area 0,0,0 ", "floor ",  "floorpts ", "visfrom ",
      "position ",   "rotate ",   "task ",     "key 41 ",    "videodev ", "headdev ",  "stereotype ",
      "polyobj 3 ",
  };
  char saved[PATH_FIELD_SIZE];
  std::memcpy(saved, load_path, sizeof saved);
  start_scripts_once();
  fresh_split_tree();
  for (const char* s : statements) {
    reset_view_state();
    std::string line = std::string(s) + word;
    line.resize(WORLD_LINE_MAX, 'x');
    testing::internal::CaptureStdout();
    if (std::strcmp(s, "kexscript ") == 0) bios_post_key(' ');  // its main may fail and wait
    run_world_text(line + "\nhither 9\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shell_world.current_view->hither, 9) << s;
  }
  std::memcpy(load_path, saved, sizeof saved);
  copy_field(device_settings.video_driver_name, NAME_FIELD_SIZE, "vd256.tvd");
  copy_field(device_settings.head_device_name, NAME_FIELD_SIZE, "none");
}

}  // namespace

namespace {

// Values written but not readable are warned about, with the text where
// reading stopped; values missing from the end of a line, values too many
// and every statement form of the demo worlds are no fault.
TEST(WorldWarnings, ValuesThatCannotBeRead) {
  struct Case {
    const char* line;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {"window 10,20", ""},
      {"window 10,20,100,50", ""},
      {"window 10;20", "line 1: warning: window: cannot read a value from \";20\"\n"},
      {"light 1000,x,5", "line 1: warning: light: cannot read a value from \"x,5\"\n"},
      {"hither ", ""},
      {"hither", "line 1: warning: unknown statement \"hither\"\n"},  // the keyword needs its blank
      {"hither 10 20", ""},
      {"hither ten", "line 1: warning: hither: cannot read a value from \"ten\"\n"},
      {"key 1b nosuchfunction 7", ""},
      {"key zz spin 7", "line 1: warning: key: cannot read a value from \"zz spin 7\"\n"},
      {"surfacedef red 0x1f00", ""},
      {"stereotype split", ""},
      {"stereoset 600 240 320 50 600", ""},
      {"stereoleft 0 0 1.5 0 0 159 199", ""},
      {"segaport 3fc 30 30 20 0", ""},
      {"polyobj 3 red 0,0,0 10,0,0 10,10,0", ""},
      {"polyobj 3 red 0,0,0 10,0 10,10,0", "line 1: warning: polyobj: cannot read a value from \"10,10,0\"\n"},
      {"start 0,0,-1000 0,0,0 0", ""},
      {"camera 1 2 3", ""},
      {"endsplits", ""},
      {"Hither 7", ""},
      {"nonsense here", "line 1: warning: unknown statement \"nonsense\"\n"},
      {"   # only a comment", ""},
  };
  fresh_split_tree();
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    run_world_text(std::string(c.line) + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.line;
  }
  reset_view_state();
  world_settings.stereo_eye_settings[0] = world_settings.stereo_eye_settings[1] =
      StereoEyeSettings{0, 0, 0.0f, {-1, 0, 0, 0}};
  sega_settings = SegaSettings{0x3FC, 0x30, 0x30, 0x20, 0};
  fresh_split_tree();
}

}  // namespace

namespace {

// A cursor file found beside the file that names it is kept by that path;
// one found as written, or nowhere, keeps the name as written.
TEST(WorldPaths, CursorFileBesideTheConfiguration) {
  ScratchDir dir;
  dir.write("cfg/hand.fig", "{ }\n");
  dir.write("cfg/here.cfg", "glovecursor hand.fig\n");
  dir.write("cfg/none.cfg", "glovecursor gone.fig\n");
  for (const auto& [config, expected] :
       {std::pair{std::string("here.cfg"), dir.file("cfg/hand.fig")}, std::pair{std::string("none.cfg"), std::string("gone.fig")}}) {
    std::string path = dir.file("cfg/" + config);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    read_world_file(f, path.c_str());
    std::fclose(f);
    EXPECT_EQ(std::string(device_settings.cursor_file_name), expected) << config;
  }
  copy_field(device_settings.cursor_file_name, NAME_FIELD_SIZE, "handsm.fig");
}

}  // namespace
