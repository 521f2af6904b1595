// The viewer's virtual body: segments carried by the camera, through which
// the head tracker moves the viewpoint and to which the glove and pointer
// cursors are attached.
#pragma once

#include <cstdint>

#include "devices/pointer.h"
#include "geometry/matrix.h"

struct Object;
struct Segment;
struct View;

extern Segment* body_segment;  // a root, carried by the camera
extern Segment* head_segment;  // child of the body
extern Segment* eye_segment;   // child of the head at (0, 100, 100)
extern Segment* grab_pivot;    // a separate root: the pivot of rotations
extern Matrix head_offset;
// The head tracker opened by head_setup, or null.
extern PointerDriver* head_device;

void make_body();
// True for a Segment of the viewer (body, hand cursor, pointer cursor, the
// rotation pivot) and for an Object such a Segment carries: they are not
// part of the world that selection, the menus, saving and scripts act on.
bool is_viewer_segment(const Segment* s);
bool is_viewer_object(const Object* o);
// Opens the head tracker (init word 256) with unit scales, two reads; the
// offset matrix from the angles (angle units) and offsets; one head_update.
// Closed at exit. Null when the device cannot be opened.
PointerDriver* head_setup(const char* name, int32_t ox, int32_t oy, int32_t oz, int32_t ax, int32_t ay,
                          int32_t az);
// Reads the head tracker; a change of position or rotation becomes the
// head's joint matrix (the offset applied first) and requests a redraw.
void head_update();
// Nonzero when frames are drawn from the body's eye (glove or head tracker
// in use).
int body_view_active();
// W <- V seen from the body's eye: V's matrix rebuilt, the body carried to
// V's camera, W's camera the eye segment's world matrix.
void body_view(View* v, View* w);
