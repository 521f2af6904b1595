// The glove's hand cursor, the 6D pointer's cursor, and selecting, grabbing
// and rotating objects with them.
#include "shell/hand_cursor.h"

#include <cstdio>
#include <strings.h>

#include "devices/glove.h"
#include "devices/mouse.h"
#include "devices/pglove.h"
#include "devices/shutter_glasses.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "geometry/fixed_point.h"
#include "platform/log.h"
#include "platform/host_files.h"
#include "render/screen.h"
#include "shell/body.h"
#include "render/stereo.h"
#include "render/video_driver.h"
#include "platform/shipped_files.h"
#include "shell/display.h"
#include "shell/manipulation.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "world_files/figure_file.h"
#include "world_files/object_file.h"
#include "world_files/split_tree.h"

Segment* glove_segments[GLOVE_SEGMENT_COUNT] = {};
Segment* pointer_segment = nullptr;
PointerDriver* glove_device = nullptr;
int manipulation_state = MANIP_IDLE;
Object* manipulated_object = nullptr;
GrabHooks grab_hooks = {nullptr, nullptr};

namespace {

// One degree in angle units, with 16 fraction bits: 55 * DEG is 3604480.
constexpr int32_t DEG = 65536;

Segment* grabbed = nullptr;         // the Segment held or turned
Segment* grabbed_parent = nullptr;  // its parent before
// World point the held segment turns about, fixed when the rotation starts.
int32_t pivot[3] = {0, 0, 0};
// Inverse of the pivot-to-tip direction matrix at the start of a rotation; later directions are
// measured against it.
Matrix reference;

void message_and_key(const char* text) {
  message_box(text);
  read_key();
}

// Says that the cursor file cannot be opened, naming it and the statement
// that named it, in a box and on the error stream.
void cursor_file_missing(const char* file) {
  char text[3 * PATH_TEXT_SIZE];
  if (device_settings.cursor_file_origin[0] != 0) {
    std::snprintf(text, sizeof text, "Could not open glove file\n%s\n(named at %s)", file,
                  device_settings.cursor_file_origin);
    std::fprintf(stderr, "%s: cannot open glove file \"%s\"\n", device_settings.cursor_file_origin, file);
  } else {
    std::snprintf(text, sizeof text, "Could not open glove file\n%s", file);
    std::fprintf(stderr, "cannot open glove file \"%s\"\n", file);
  }
  message_and_key(text);
}

void make_unpickable(Object* o) {
  if (o != nullptr) o->flags = static_cast<uint16_t>(o->flags | OBJ_NOT_PICKABLE);
}

bool all_rotations(PointerDriver* d) { return d != nullptr && (d->caps->flags2 & TVD_CAP2_ALL_ROTATIONS) != 0; }

void deselect_one(Object* o) {
  if (o->flags & OBJ_SELECTED) unhighlight_object(o);
  o->flags = static_cast<uint16_t>(o->flags & ~OBJ_SELECTED);
}

// Marks a cursor's Segments as the viewer's and makes their Objects never
// found by a pick or by pointing, so that the hand cannot select itself.
void mark_viewer(Segment* s) {
  s->seg_flags = static_cast<uint16_t>(s->seg_flags | SEG_VIEWER);
  make_unpickable(get_segment_object(s));
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) mark_viewer(c);
}

// Puts the grabbed Segment back under the parent it had (keeping its world
// pose), or leaves it a root.
void release_grabbed() {
  if (grabbed == nullptr) return;
  detach_segment(grabbed);
  if (grabbed_parent != nullptr) attach_segment(grabbed, grabbed_parent);
  update_tree(grabbed);
  grabbed = nullptr;
  grabbed_parent = nullptr;
  if (grab_hooks.end != nullptr) grab_hooks.end();
}

}  // namespace

int load_glove_cursor(Segment* body, PointerDriver* glove, const char* file) {
  FILE* f = open_for_reading(file, "r");
  if (f == nullptr) {
    cursor_file_missing(file);
    return -1;
  }
  set_figure_objlist(shell_world.world_objlist);
  set_figure_segtable(glove_segments, 20);
  glove_segments[GLOVE_WRIST] = new_segment(body);
  if (glove_segments[GLOVE_WRIST] != nullptr && !all_rotations(glove))
    set_joint_angles(glove_segments[GLOVE_WRIST], 55 * DEG, 0, 0, ORDER_YXZ);
  set_figure_source(file);
  glove_segments[GLOVE_FIGURE_ROOT] = read_figure(f, glove_segments[GLOVE_WRIST]);
  set_figure_source(nullptr);
  std::fclose(f);
  set_figure_segtable(nullptr, 0);
  if (glove_segments[GLOVE_FIGURE_ROOT] == nullptr) {
    message_and_key("Bad glove figure file!");
    return -2;
  }
  mark_viewer(glove_segments[GLOVE_WRIST]);
  update_tree(glove_segments[GLOVE_WRIST]);
  return 0;
}

int load_pointer_cursor(Segment* body, PointerDriver* device, const char* file) {
  ObjectLoadOptions options;
  options.mode = READ_FIRST_OBJECT;
  ObjectFileResult loaded = load_object_file(file, options);
  if (loaded.error.code == OBJECT_FILE_NOT_OPENED) {
    cursor_file_missing(file);
    return -1;
  }
  pointer_segment = new_segment(body);
  Object* o = loaded.objects.empty() ? nullptr : loaded.objects[0];
  if (o == nullptr || pointer_segment == nullptr) {
    message_and_key("Bad pointer object file!");
    return -2;
  }
  attach_object(pointer_segment, o);
  set_object_owner(o, pointer_segment);
  mark_viewer(pointer_segment);
  file_object(world_split_root, o);
  update_tree(pointer_segment);
  return 0;
}

int glove_cursor_update(PointerDriver* glove, PointerReading* r) {
  uint16_t flags = pointer_read(glove, r);
  if ((flags & (PTR_POSITION | PTR_ROTATION | PTR_FLEX)) == 0) return 0;
  Segment* wrist = glove_segments[GLOVE_WRIST];
  Segment* root = glove_segments[GLOVE_FIGURE_ROOT];
  if (wrist == nullptr) return 0;
  set_joint_position(wrist, r->x, r->y, r->z + 1000);
  if (all_rotations(glove)) {
    set_joint_angles(wrist, r->rx, r->ry, r->rz, ORDER_YXZ);
  } else if (root != nullptr) {
    // Large glovedev factors scale positions beyond what the tilt can
    // multiply in 32 bits: the angles stop at the range's ends.
    set_joint_angles(root, saturate_int32(-2000LL * r->y), r->ry, saturate_int32(-4000LL * r->x), ORDER_YXZ);
  }
  if (glove_segments[1]) set_joint_angles(glove_segments[1], 0, 30 * DEG + r->flex[0] * 18061, 0, ORDER_YXZ);
  if (glove_segments[2])
    set_joint_angles(glove_segments[2], -20 * DEG, 90 * DEG, -5 * DEG + r->flex[1] * 38700, ORDER_YZX);
  for (int n = 3; n <= 10; n++)
    if (glove_segments[n]) set_joint_angles(glove_segments[n], r->flex[n - 1] * 38700, 0, 0, ORDER_YXZ);
  update_tree(wrist);
  main_loop.redraw_requested = 1;
  return 1;
}

int pointer_cursor_update(PointerDriver* device, PointerReading* r) {
  uint16_t flags = pointer_read(device, r);
  if ((flags & (PTR_POSITION | PTR_ROTATION)) == 0 || pointer_segment == nullptr) return 0;
  set_joint_position(pointer_segment, r->x, r->y, r->z + 1000);
  set_joint_angles(pointer_segment, r->rx, r->ry, r->rz, ORDER_YXZ);
  update_tree(pointer_segment);
  main_loop.redraw_requested = 1;
  return 1;
}

Segment* cursor_tip(PointerDriver*, int32_t* x, int32_t* y, int32_t* z) {
  if (device_settings.pointer_mode) {
    if (pointer_segment == nullptr) return nullptr;
    get_world_position(pointer_segment, x, y, z);
    return pointer_segment;
  }
  Segment* tip = glove_segments[4];
  if (tip == nullptr) tip = glove_segments[GLOVE_FIGURE_ROOT];
  if (tip == nullptr) return nullptr;
  *x = 0;
  *y = 0;
  *z = 20;
  transform_point(world_matrix(tip), x, y, z);
  return glove_segments[GLOVE_WRIST];
}

int gesture_action(int gesture) {
  switch (gesture) {
    case GESTURE_PINCH: return ACTION_ROTATE;
    case GESTURE_FIST: return ACTION_GRAB;
    case GESTURE_POINT: return ACTION_SELECT;
    default: return ACTION_NONE;
  }
}

// The whole button word is compared, so 3 (both buttons) rotates instead of selecting or grabbing,
// and a value such as 5 does nothing.
int button_action(uint16_t buttons) {
  switch (buttons) {
    case 1: return ACTION_SELECT;
    case 2: return ACTION_GRAB;
    case 3: return ACTION_ROTATE;
    default: return ACTION_NONE;
  }
}

// The hand's state machine. Each pass brings the action that the glove's
// gesture or the pointer's buttons ask for, and a state lasts as long as
// its own action goes on:
//
//   state      its action: each pass while it goes on
//   IDLE       none
//   POINTING   SELECT: the Object at the tip of the cursor is highlighted
//              and becomes manipulated_object (none there: none selected)
//   GRABBING   GRAB: the selected Object's Segment hangs from the hand and
//              moves with it
//   ROTATING   ROTATE: that Segment hangs from grab_pivot, which turns so
//              that it keeps facing the cursor's tip
//
// When another action comes, the state is left (a held Segment goes back
// under the parent it had, keeping its new pose) and, in the same pass, the
// new action starts from IDLE: GRAB hangs the selected Object's Segment
// from the hand; ROTATE puts the pivot at the Object's centre (at its joint
// for a part of a figure) and hangs the Segment from it; SELECT clears
// every selection and points at once. GRAB and ROTATE need a selected
// Object with a Segment; without one the machine stays IDLE. So a pass
// makes at most two steps: out of the state whose action ended, then from
// IDLE.

// The action a state lasts for.
static int action_of_state(int state) {
  switch (state) {
    case MANIP_POINTING: return ACTION_SELECT;
    case MANIP_GRABBING: return ACTION_GRAB;
    case MANIP_ROTATING: return ACTION_ROTATE;
    default: return ACTION_NONE;
  }
}

// POINTING: the Object at the tip becomes the highlighted selection.
static void point_at(int32_t px, int32_t py, int32_t pz) {
  ObjList* list = area_objlist_at(world_split_root, px, py, pz);
  if (list == nullptr) return;
  Object* found = find_object_at(list, px, py, pz);
  if (found == nullptr) {
    if (manipulated_object != nullptr) unhighlight_object(manipulated_object);
    manipulated_object = nullptr;
  } else if (found != manipulated_object) {
    if (manipulated_object != nullptr) unhighlight_object(manipulated_object);
    highlight_object(found);
    manipulated_object = found;
  }
  main_loop.redraw_requested = 1;
}

// ROTATING: the pivot turns toward the tip when the cursor moved.
static void turn_pivot(int32_t px, int32_t py, int32_t pz, uint16_t changes) {
  if (manipulated_object == nullptr || (changes & PTR_POSITION) == 0 || grab_pivot == nullptr) return;
  Matrix direction, m;
  matrix_from_direction(&direction, px - pivot[0], py - pivot[1], pz - pivot[2]);
  matrix_product(&direction, &reference, &m);
  m.t[0] = pivot[0];
  m.t[1] = pivot[1];
  m.t[2] = pivot[2];
  set_joint_matrix(grab_pivot, &m);
  update_tree(grab_pivot);
  main_loop.redraw_requested = 1;
}

// Leaves the state whose action ended: a held Segment is released.
static void leave_state() {
  if (manipulation_state == MANIP_GRABBING || manipulation_state == MANIP_ROTATING) {
    release_grabbed();
    main_loop.redraw_requested = 1;
  }
  manipulation_state = MANIP_IDLE;
}

// From IDLE, GRAB: the selected Object's Segment hangs from the hand.
static void start_grab(Segment* hand) {
  if (manipulated_object == nullptr) return;
  Segment* s = get_object_owner(manipulated_object);
  if (s == nullptr) return;
  if (grab_hooks.begin != nullptr) grab_hooks.begin(manipulated_object, "Grab");
  grabbed = s;
  grabbed_parent = parent_segment(s);
  if (grabbed_parent != nullptr) detach_segment(s);
  attach_segment(s, hand);
  manipulation_state = MANIP_GRABBING;
  main_loop.redraw_requested = 1;
}

// From IDLE, ROTATE: the selected Object's Segment hangs from the pivot,
// placed at the Object's centre (at its joint for a part of a figure),
// with the direction to the tip as the reference the turns start from.
static void start_rotation(int32_t px, int32_t py, int32_t pz) {
  if (manipulated_object == nullptr || grab_pivot == nullptr) return;
  Segment* s = get_object_owner(manipulated_object);
  if (s == nullptr) return;
  if (grab_hooks.begin != nullptr) grab_hooks.begin(manipulated_object, "Turn");
  grabbed = s;
  grabbed_parent = parent_segment(s);
  update_tree(s);
  if (grabbed_parent == nullptr) {
    get_object_sphere(manipulated_object, &pivot[0], &pivot[1], &pivot[2]);
  } else {
    const Matrix* w = world_matrix(s);
    pivot[0] = w->t[0];
    pivot[1] = w->t[1];
    pivot[2] = w->t[2];
  }
  set_joint_angles(grab_pivot, 0, 0, 0, ORDER_YXZ);
  set_joint_position(grab_pivot, pivot[0], pivot[1], pivot[2]);
  update_tree(grab_pivot);
  if (grabbed_parent != nullptr) detach_segment(s);
  attach_segment(s, grab_pivot);
  Matrix direction;
  matrix_from_direction(&direction, px - pivot[0], py - pivot[1], pz - pivot[2]);
  inverse_matrix(&direction, &reference);
  manipulation_state = MANIP_ROTATING;
  main_loop.redraw_requested = 1;
}

void manipulate(PointerDriver* device, int code) {
  if (device == nullptr) return;
  int32_t px = 0, py = 0, pz = 0;
  Segment* hand = cursor_tip(device, &px, &py, &pz);
  if (hand == nullptr) return;
  PointerReading last;
  uint16_t changes = pointer_last_reading(device, &last);

  // A state whose action goes on takes its step, and the pass ends.
  if (manipulation_state != MANIP_IDLE) {
    if (code == action_of_state(manipulation_state)) {
      if (manipulation_state == MANIP_POINTING) point_at(px, py, pz);
      if (manipulation_state == MANIP_ROTATING) turn_pivot(px, py, pz, changes);
      return;
    }
    leave_state();
  }
  // From IDLE the action starts.
  switch (code) {
    case ACTION_GRAB: start_grab(hand); break;
    case ACTION_ROTATE: start_rotation(px, py, pz); break;
    case ACTION_SELECT:
      manipulation_state = MANIP_POINTING;
      walk_split_tree(world_split_root, deselect_one);
      manipulated_object = nullptr;
      main_loop.redraw_requested = 1;
      point_at(px, py, pz);
      break;
    default: break;
  }
}

void end_manipulation() {
  if (manipulation_state != MANIP_GRABBING && manipulation_state != MANIP_ROTATING) return;
  release_grabbed();
  manipulation_state = MANIP_IDLE;
  main_loop.redraw_requested = 1;
}

void forget_manipulated_object(const Object* o) {
  if (o != nullptr && o == manipulated_object) manipulated_object = nullptr;
}

void forget_manipulated_segment(const Segment* s) {
  if (s == nullptr) return;
  if (s == grabbed_parent) grabbed_parent = nullptr;
  if (s == grabbed) {
    grabbed = nullptr;
    grabbed_parent = nullptr;
    if (manipulation_state == MANIP_GRABBING || manipulation_state == MANIP_ROTATING) manipulation_state = MANIP_IDLE;
  }
}

Segment* world_figure_root(Segment* s) {
  if (s == nullptr || is_viewer_segment(s)) return nullptr;
  for (;;) {
    Segment* up = (s == grabbed && grabbed_parent != nullptr) ? grabbed_parent : parent_segment(s);
    if (up == nullptr || is_viewer_segment(up)) return s;
    s = up;
  }
}

static void show_waiting_for_glove() { message_box("Waiting for glove..."); }
static void draw_glove_frame() { redraw_screen(); }

void start_head_device() {
  if (strcasecmp(device_settings.head_device_name, "none") != 0 && device_settings.head_enabled) {
    log_printf("Init Head Device: %s\n", device_settings.head_device_name);
    head_setup(device_settings.head_device_name, trunc_to_int32(device_settings.head_offsets[0]),
               trunc_to_int32(device_settings.head_offsets[1]), trunc_to_int32(device_settings.head_offsets[2]),
               to_fixed_16(device_settings.head_offsets[3]), to_fixed_16(device_settings.head_offsets[4]),
               to_fixed_16(device_settings.head_offsets[5]));
  } else {
    log_printf("No Head Device: %s, use= %d\n", device_settings.head_device_name, device_settings.head_enabled);
  }
}

void start_glove_device() {
  GloveStartHooks hooks = {show_waiting_for_glove, draw_glove_frame,
                           screen_settings.stereo_type == STEREO_SWITCH ? eye_switch : nullptr, sega_restore};
  set_glove_start_hooks(hooks);
  register_pglove();
  if (!device_settings.glove_enabled) return;
  int32_t factors[6];
  for (int i = 0; i < 6; i++) factors[i] = to_fixed_16(device_settings.glove_scales[i]);
  const ScreenInfo* info = screen_info();
  int16_t right = info ? info->right : 319, bottom = info ? info->bottom : 199;
  glove_device = glove_setup(device_settings.glove_device_name, factors, right, bottom);
  if (glove_device == nullptr) {
    device_settings.glove_enabled = 0;
    device_settings.pointer_mode = 0;
    return;
  }
  current_pointer = glove_device;
  // A cursor named by a bare or relative name that is not where the
  // program was started is one of the shipped ones (the default hand).
  const char* cursor = device_settings.cursor_file_name;
  char found[PATH_TEXT_SIZE], shipped[PATH_TEXT_SIZE];
  if (!resolve_read_name(cursor, found, sizeof found) && find_shipped_file(cursor, shipped, sizeof shipped))
    cursor = shipped;
  if (!device_settings.pointer_mode) {
    load_glove_cursor(body_segment, glove_device, cursor);
  } else {
    load_pointer_cursor(body_segment, glove_device, cursor);
  }
}

void service_hand_devices() {
  if (head_device != nullptr && device_settings.head_enabled) head_update();
  if (!device_settings.glove_enabled || glove_device == nullptr) return;
  // The reading starts defined: a device fills only the values it has (the
  // glove ten flex values of the eleven compared), and a value left as it
  // was on the stack would tell a change that no report made.
  PointerReading r;
  reset_reading(&r);
  int code;
  if (!device_settings.pointer_mode) {
    glove_cursor_update(glove_device, &r);
    // The overlay names the gesture: a new one is shown at once.
    if (r.changed & PTR_GESTURE) main_loop.redraw_requested = 1;
    code = gesture_action(r.gesture);
  } else {
    pointer_cursor_update(glove_device, &r);
    code = button_action(r.buttons);
  }
  manipulate(glove_device, code);
}

