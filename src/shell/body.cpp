// The viewer's body and the head tracker.
#include "shell/body.h"

#include <cstdlib>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "render/view.h"
#include "shell/shell_state.h"

// Moves the viewpoint through a chain of segments: body, head, eye. For each frame body_view puts
// the camera's matrix on the body and takes the eye's world matrix back as the camera, so the
// joint that head_update wrote on the head shifts the picture. make_body has to come before
// head_setup, because it resets head_offset and the head's joint.
Segment* body_segment = nullptr;
Segment* head_segment = nullptr;
Segment* eye_segment = nullptr;
Segment* grab_pivot = nullptr;
Matrix head_offset;
PointerDriver* head_device = nullptr;

static void close_head_at_exit() {
  PointerDriver* d = head_device;
  head_device = nullptr;
  pointer_close(d);
}

void make_body() {
  body_segment = new_segment(nullptr);
  head_segment = new_segment(body_segment);
  eye_segment = new_segment(head_segment);
  grab_pivot = new_segment(nullptr);
  Segment* const parts[] = {body_segment, head_segment, eye_segment, grab_pivot};
  // The flag goes on each segment because is_viewer_segment looks at the segment alone, not at its
  // parents.
  for (Segment* s : parts)
    if (s != nullptr) s->seg_flags |= SEG_VIEWER;
  if (head_segment) set_joint_angles(head_segment, 0, 0, 0, ORDER_YXZ);
  if (eye_segment) set_joint_position(eye_segment, 0, 100, 100);
  identity_matrix(&head_offset);
}

bool is_viewer_segment(const Segment* s) { return s != nullptr && (s->seg_flags & SEG_VIEWER) != 0; }

bool is_viewer_object(const Object* o) { return o != nullptr && is_viewer_segment(o->owner); }

PointerDriver* head_setup(const char* name, int32_t ox, int32_t oy, int32_t oz, int32_t ax, int32_t ay,
                          int32_t az) {
  PointerDriver* d = pointer_init(256, name);
  if (d == nullptr) return nullptr;
  PointerReading r;
  reset_reading(&r);
  pointer_set_scales(d, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000);
  pointer_read(d, &r);
  pointer_read(d, &r);
  // The exit handler is registered once, with the first tracker; it closes whichever device is
  // current at exit.
  if (head_device == nullptr) std::atexit(close_head_at_exit);
  else pointer_close(head_device);
  head_device = d;
  standard_matrix(&head_offset, ax, ay, az, ox, oy, oz);
  // The first reads were taken; the head starts where they left it.
  Matrix m;
  // Taken from the driver's last reading, since head_update sets no joint while the tracker
  // reports no change.
  rotation_matrix(&m, d->last.rx, d->last.ry, d->last.rz, d->last.x, d->last.y, d->last.z, ORDER_YXZ);
  Matrix joint;
  matrix_product(&m, &head_offset, &joint);
  if (head_segment) set_joint_matrix(head_segment, &joint);
  head_update();
  return d;
}

void head_update() {
  if (head_device == nullptr) return;
  // Defined where the device fills nothing (see service_hand_devices).
  PointerReading r;
  reset_reading(&r);
  uint16_t flags = pointer_read(head_device, &r);
  if ((flags & (PTR_POSITION | PTR_ROTATION)) == 0) return;
  Matrix m;
  rotation_matrix(&m, r.rx, r.ry, r.rz, r.x, r.y, r.z, ORDER_YXZ);
  Matrix joint;
  matrix_product(&m, &head_offset, &joint);
  // Only the joint changes here; world matrices follow when body_view updates the tree.
  if (head_segment) set_joint_matrix(head_segment, &joint);
  main_loop.redraw_requested = 1;
}

void body_view(View* v, View* w) {
  set_view_angles(v);
  *w = *v;
  if (body_segment == nullptr || eye_segment == nullptr) return;
  Matrix camera;
  get_view_matrix(w, &camera);
  set_joint_matrix(body_segment, &camera);
  // Must precede the world_matrix call, or the eye would lag behind the new camera.
  update_tree(body_segment);
  set_view_matrix(w, world_matrix(eye_segment));
}

int body_view_active() {
  return device_settings.glove_enabled || (head_device != nullptr && device_settings.head_enabled);
}
