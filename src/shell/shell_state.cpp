// The shell's state records and their start values.
#include "shell/shell_state.h"

#include "geometry/matrix.h"
#include "render/view.h"

static const MainLoop MAIN_LOOP_START = {1, 1};
MainLoop main_loop = MAIN_LOOP_START;
void reset_main_loop() { main_loop = MAIN_LOOP_START; }

static const ProgramState PROGRAM_START = {"demo", 0, 0};
ProgramState program_state = PROGRAM_START;
void reset_program_state() { program_state = PROGRAM_START; }

static const DeviceSettings DEVICES_START = {
    "vd256.tvd", "sega", "mouse", "pglove", "handsm.fig", "", "none",
    {1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    0, 0, 0, 0,
};
DeviceSettings device_settings = DEVICES_START;
void reset_device_settings() { device_settings = DEVICES_START; }

// The one main View and the copy the reset command restores.
static View main_view;
static View default_view_record;
ShellWorld shell_world = {nullptr, &main_view, &default_view_record};
void reset_shell_world() {
  shell_world.current_view = &main_view;
  shell_world.default_view = &default_view_record;
}

static const WorldSettings WORLD_SETTINGS_START = {
    {}, 0, "", 0, {{0, 0, 0.0f, {-1, 0, 0, 0}}, {0, 0, 0.0f, {-1, 0, 0, 0}}},
};
WorldSettings world_settings = WORLD_SETTINGS_START;
void reset_world_settings() { world_settings = WORLD_SETTINGS_START; }

// Start values of the navigation state: multiplier 5, a step of 10 units
// and 2 degrees, the orbit camera 10000 units from the origin.
static const Navigation NAVIGATION_START = {5, 10, 2 * 65536, 0, {0, 0, 0}, 10000, {0, 0, 0}, 0, 0};
Navigation navigation = NAVIGATION_START;
void reset_navigation() { navigation = NAVIGATION_START; }

void orbit_matrix(Matrix* m) {
  standard_matrix(m, navigation.orbit_angles.tilt, navigation.orbit_angles.pan, navigation.orbit_angles.roll, 0, 0, 0);
}
