// Joystick navigation: the stick turns and walks the viewer, tilts and
// side-steps with the first button, rises and side-steps with the second,
// rolls and zooms with both; each term scales with the last frame's length.
#include "shell/joystick_navigation.h"

#include <cmath>

#include "geometry/fixed_point.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/shell_state.h"

Joystick joystick = {0, 0, 0, 0, 0, 0, 0, 0, -1};

void probe_joysticks() { device_settings.joystick_present = joystick_detect(); }

void calibrate_joystick() {
  if (device_settings.joystick_present == 0) return;
  joystick_centre(&joystick, (device_settings.joystick_present & 1) ? 0 : 1);
  joystick_set_scale(&joystick, 100);
  screen_settings.screen_overwritten = 1;
}

// The dead zone taken off one axis.
static int32_t beyond_dead_zone(int32_t v) {
  if (v > 10) return v - 10;
  if (v <= -10) return v + 10;
  return 0;
}

// x + f truncated, f computed in single precision.
static int32_t moved(int32_t x, float f) { return trunc_to_int32(static_cast<double>(x) + static_cast<double>(f)); }

void joystick_navigate(const Joystick* j) {
  if (j->x > -10 && j->x < 10 && j->y > -10 && j->y < 10) return;
  View* v = shell_world.current_view;
  const int32_t x = beyond_dead_zone(j->x), y = beyond_dead_zone(j->y);
  const int32_t t = frame_ticks < 1 ? 1 : frame_ticks;
  // The terms are formed in 64 bits and the sums taken within one turn or
  // saturated, so that holding the stick never overflows (the quotients
  // are those of 32-bit arithmetic wherever that does not overflow).
  const int64_t d = int64_t{navigation.step_multiplier} * navigation.space_step;
  const int64_t turn_step = int64_t{navigation.angle_step} * navigation.step_multiplier;
  const int32_t p = v->pan / 65536;
  const float radians = static_cast<float>(p * 3.14159262 / 180.0);
  const float s = std::sin(radians), c = std::cos(radians);
  const float fd = static_cast<float>(d), ft = static_cast<float>(t);
  switch (j->buttons) {
    case 0:
      v->pan = reduce_angle(v->pan + (x * turn_step / 1200) * t);
      v->position[0] = moved(v->position[0], -static_cast<float>(y) * fd * s / 100.0f * ft);
      v->position[2] = moved(v->position[2], -static_cast<float>(y) * fd * c / 100.0f * ft);
      break;
    case 1:
      v->tilt = reduce_angle(v->tilt - (y * turn_step / 2000) * t);
      v->position[0] = moved(v->position[0], -static_cast<float>(x) * fd * c / 400.0f * ft);
      v->position[2] = moved(v->position[2], static_cast<float>(x) * fd * s / 400.0f * ft);
      break;
    case 2:
      v->position[0] = moved(v->position[0], -static_cast<float>(x) * fd * c / 400.0f * ft);
      v->position[2] = moved(v->position[2], static_cast<float>(x) * fd * s / 400.0f * ft);
      v->position[1] = saturate_int32(v->position[1] - (y * d / 400) * t);
      break;
    case 3:
      v->roll = reduce_angle(v->roll + (x * turn_step / 400) * t);
      v->zoom = saturate_int32(v->zoom + int64_t{y * 65536 / 4000} * t);
      break;
    default:
      break;
  }
  main_loop.redraw_requested = 1;
}

void service_joystick() {
  if (device_settings.joystick_present != 0 && joystick_read(&joystick)) joystick_navigate(&joystick);
}
