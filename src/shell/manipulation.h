// The mouse in the shell: opening it at start-up, selecting objects by
// clicking, screen-region bindings, waits for buttons, and the pointer's
// position and turns in the world.
#pragma once

#include <cstdint>

#include "devices/pointer.h"

struct View;
struct Object;

// The mouse opened at start-up, or null; also the current pointer device
// until a glove or 6D pointer takes over.
extern PointerDriver* mouse_pointer;
extern PointerDriver* current_pointer;

// Start-up step 22: opens mouse_device_name with the screen's limits and
// shows the cursor on the current page when it opened.
void start_mouse();

// 1 when the mouse is open; else "Mouse not available" for 500 ms, a
// redraw requested, and 0.
int mouse_available();
// Reads the mouse until its buttons changed with one of mask's buttons
// down; returns the flags and the point.
uint16_t mouse_wait_button(PointerDriver* mouse, uint16_t mask, int16_t* x, int16_t* y);
// One main-loop pass's mouse service: the cursor follows the mouse; a
// change is offered to the control bindings; a left press elsewhere picks
// the object under the point and toggles its selection.
void mouse_select(PointerDriver* mouse);
// Between two reads of a wait that only the device can end (0 mouse, 1
// joystick): keeps the display alive and lets a retrace pass.
void pointer_wait_idle(int device);

// The reading's position turned into a world point by the View's camera
// matrix; stored as the pose's translation (pose valid).
void pointer_world_position(PointerReading* r, const View* v, int32_t* x, int32_t* y, int32_t* z);
// The vector turned by the View's camera rotation.
void view_rotate(const View* v, int32_t* x, int32_t* y, int32_t* z);

// Calls fn for every selected Object of the split tree; returns their
// number.
int for_each_selected(void (*fn)(Object* o));
