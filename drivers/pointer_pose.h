/* Shared by the 6D pointer driver files: a pose of six raw values (x, y, z,
 * rotations about x, y, z) and the buttons written into a reading, the
 * caps of such a pointer, and the command function and entry point of a
 * driver that reads its poses from a source of its own. */
#ifndef TALUMEN_POINTER_POSE_H
#define TALUMEN_POINTER_POSE_H

#include <string.h>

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

/* Caps of a pose pointer: each raw value within -1000..1000 at factor 1
 * (16.16), every axis and rotation, with every rotation applied; flags adds
 * further capability flags (TVD_CAP_BUTTONS). */
static inline void tvd_set_pose_caps(TvdPointerCaps* caps, uint16_t flags, const char* name) {
  memset(caps, 0, sizeof *caps);
  for (int i = 0; i < 3; i++) {
    caps->position_factor[i] = 0x10000;
    caps->rotation_factor[i] = 0x10000;
    caps->max_raw[i] = 1000;
    caps->min_raw[i] = -1000;
  }
  caps->flags = (uint16_t)(flags | TVD_CAP_X | TVD_CAP_Y | TVD_CAP_Z | TVD_CAP_RX | TVD_CAP_RY | TVD_CAP_RZ);
  caps->flags2 = TVD_CAP2_ALL_ROTATIONS;
  strncpy(caps->name, name, sizeof caps->name - 1);
}

/* Where a pose driver's poses come from. */
typedef struct TvdPoseSource {
  int (*open)(void);        /* at INIT: 1 when the source is ready (caps set) */
  int (*next)(void);        /* takes the newest pose if one came: 1, else 0 */
  void (*close)(void);
  const int32_t* pose;      /* the six raw values last taken */
  const uint16_t* buttons;  /* the buttons last taken; null: none */
  const TvdPointerCaps* caps;
} TvdPoseSource;

/* The command function of a pose driver: INIT opens the source (0 when it
 * cannot be), a full read with no new pose reports nothing new, any read
 * gives the last pose, CLOSE closes the source; the caps otherwise. */
static inline intptr_t tvd_pose_command(const TvdPoseSource* source, int16_t cmd, void* data, int16_t word) {
  switch (cmd) {
    case TVD_POINTER_INIT:
      if (!source->open()) return 0;
      break;
    case TVD_POINTER_READ: {
      int fresh = source->next();
      if (word == TVD_READ_FULL && !fresh) return 0;
      tvd_put_pose((TvdPointerReading*)data, source->pose, source->buttons != NULL ? *source->buttons : 0);
      break;
    }
    case TVD_POINTER_CLOSE:
      source->close();
      break;
    default:
      break;
  }
  return (intptr_t)source->caps;
}

/* The marker and the entry point of a pose driver named name (a string)
 * whose poses come from the TvdPoseSource source. */
#define TVD_POSE_DRIVER(name, source)                                                                  \
  TVD_DRIVER_MARKER(TVD_KIND_POINTER);                                                                 \
  static intptr_t tvd_pose_driver_command(int16_t cmd, void* data, int16_t word) {                    \
    return tvd_pose_command(&(source), cmd, data, word);                                              \
  }                                                                                                    \
  static const TvdPointerDriver tvd_pose_driver_table = {                                              \
      {TVD_MAGIC, TVD_KIND_POINTER, TVD_ABI_VERSION, sizeof(TvdPointerDriver)}, name,                  \
      tvd_pose_driver_command};                                                                        \
  extern "C" __attribute__((visibility("default"))) const void* talumen_pointer_driver(const TvdHost*) { \
    return &tvd_pose_driver_table;                                                                     \
  }

#endif
