// The 3D cursor of the glove (an articulated hand figure) or of a 6D
// pointer (a PLG object), and the gesture- or button-driven state machine
// that selects, grabs and rotates objects.
#pragma once

#include <cstdint>

#include "devices/pointer.h"

struct Segment;
struct Object;

constexpr int GLOVE_SEGMENT_COUNT = 22;
constexpr int GLOVE_FIGURE_ROOT = 20;
constexpr int GLOVE_WRIST = 21;
// Entries 0-19 from the hand figure's segnum statements, 20 the figure's
// root, 21 the wrist.
extern Segment* glove_segments[GLOVE_SEGMENT_COUNT];
extern Segment* pointer_segment;
// The glove or 6D pointer opened at start-up, or null.
extern PointerDriver* glove_device;

// Manipulation states and action codes.
constexpr int MANIP_IDLE = 0, MANIP_GRABBING = 1, MANIP_ROTATING = 2, MANIP_POINTING = 3;
constexpr int ACTION_NONE = 0, ACTION_GRAB = 1, ACTION_ROTATE = 2, ACTION_SELECT = 3;
extern int manipulation_state;
extern Object* manipulated_object;

// Told when a grab or a turn of an Object begins (with what it is, "Grab"
// or "Turn") and when it ends with the Object let go; start-up gives the
// undo history's. Null: nobody is told.
struct GrabHooks {
  void (*begin)(Object* o, const char* what);
  void (*end)();
};
extern GrabHooks grab_hooks;  // the selected Object of the state machine

// 0, -1 (file missing: "Could not open glove file") or -2 ("Bad glove
// figure file!" / "Bad pointer object file!"); a key is awaited after a
// message.
int load_glove_cursor(Segment* body, PointerDriver* glove, const char* file);
int load_pointer_cursor(Segment* body, PointerDriver* device, const char* file);
// One pass: reads the device and moves its cursor; 1 when it moved.
int glove_cursor_update(PointerDriver* glove, PointerReading* r);
int pointer_cursor_update(PointerDriver* device, PointerReading* r);
// The hand segment and the world point of its tip.
Segment* cursor_tip(PointerDriver* device, int32_t* x, int32_t* y, int32_t* z);
// Action codes from the glove's gesture and from the pointer's buttons.
int gesture_action(int gesture);
int button_action(uint16_t buttons);
// One pass of the state machine.
void manipulate(PointerDriver* device, int code);

// A part held or being turned goes back under the parent it had (keeping
// its new pose) and the state machine goes idle; the menus call it first,
// so that they act on whole figures of the world.
void end_manipulation();
// Drops the state machine's references to an Object or a Segment that is
// about to be freed.
void forget_manipulated_object(const Object* o);
void forget_manipulated_segment(const Segment* s);
// The root of the world figure s belongs to: its ancestors up to, not
// including, the viewer's Segments (a held part counts under the parent it
// had). Null for a viewer Segment or null.
Segment* world_figure_root(Segment* s);

// Start-up steps 21 (head tracker) and 24-25 (glove or 6D pointer with its
// cursor), with the glove's port settings and start-up hooks.
void start_head_device();
void start_glove_device();
// Main pass steps 4 and 5: the head tracker, then the glove or pointer with
// its cursor and the state machine.
void service_hand_devices();
