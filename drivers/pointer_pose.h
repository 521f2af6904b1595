/* Shared by the 6D pointer driver files: a pose of six raw values (x, y, z,
 * rotations about x, y, z) and the buttons written into a reading. */
#ifndef TALUMEN_POINTER_POSE_H
#define TALUMEN_POINTER_POSE_H

#include "driver_abi.h"

static inline void tvd_put_pose(TvdPointerReading* r, const int32_t pose[6], uint16_t buttons) {
  r->x = pose[0];
  r->y = pose[1];
  r->z = pose[2];
  r->rx = pose[3];
  r->ry = pose[4];
  r->rz = pose[5];
  r->buttons = buttons;
}

#endif
