// posefile.tvd: a 6D pointer whose poses come from a text stream, one pose
// a line: "x y z rx ry rz buttons" (integers; rotations in degrees). The
// stream is the file or pipe named by TALUMEN_POSE_FILE; each full read
// takes the next complete line, and a read with no new line reports no
// change. Another program can drive the pointer through a named pipe;
// tests give it a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver_abi.h"
#include "pointer_pose.h"

namespace {

TvdPointerCaps caps;
int stream = -1;
char pending[512];
size_t pending_length = 0;
int32_t pose[6] = {0, 0, 0, 0, 0, 0};
uint16_t buttons = 0;

void set_caps() {
  std::memset(&caps, 0, sizeof caps);
  for (int i = 0; i < 3; ++i) {
    caps.position_factor[i] = 0x10000;
    caps.rotation_factor[i] = 0x10000;
    caps.max_raw[i] = 1000;
    caps.min_raw[i] = -1000;
  }
  caps.flags = TVD_CAP_BUTTONS | TVD_CAP_X | TVD_CAP_Y | TVD_CAP_Z | TVD_CAP_RX | TVD_CAP_RY | TVD_CAP_RZ;
  caps.flags2 = TVD_CAP2_ALL_ROTATIONS;
  std::strncpy(caps.name, "Pose Stream Pointer", sizeof caps.name - 1);
}

long clamped(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Takes the next complete line of the stream into pose and buttons;
// returns 1 when one was there.
int next_pose() {
  if (stream < 0) return 0;
  for (;;) {
    char* end = static_cast<char*>(std::memchr(pending, '\n', pending_length));
    if (end != nullptr) {
      *end = 0;
      long v[7] = {0, 0, 0, 0, 0, 0, 0};
      int got = std::sscanf(pending, "%ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                            &v[6]);
      size_t used = static_cast<size_t>(end - pending) + 1;
      std::memmove(pending, end + 1, pending_length - used);
      pending_length -= used;
      if (got < 6) continue;  // not a pose: skipped
      for (int i = 0; i < 3; ++i) pose[i] = static_cast<int32_t>(clamped(v[i], INT32_MIN, INT32_MAX));
      // Degrees beyond what angle units hold stop at the ends of the range
      // instead of wrapping round to some other angle.
      for (int i = 3; i < 6; ++i) pose[i] = static_cast<int32_t>(clamped(v[i], -32768, 32767) * 65536);
      buttons = static_cast<uint16_t>(v[6] & 7);
      return 1;
    }
    if (pending_length == sizeof pending) pending_length = 0;  // an overlong line is dropped
    ssize_t got = read(stream, pending + pending_length, sizeof pending - pending_length);
    if (got <= 0) return 0;
    pending_length += static_cast<size_t>(got);
  }
}

intptr_t command(int16_t cmd, void* data, int16_t word) {
  switch (cmd) {
    case TVD_POINTER_INIT: {
      const char* name = std::getenv("TALUMEN_POSE_FILE");
      if (name == nullptr || *name == 0) return 0;
      if (stream >= 0) close(stream);
      stream = open(name, O_RDONLY | O_NONBLOCK);
      if (stream < 0) return 0;
      pending_length = 0;
      set_caps();
      break;
    }
    case TVD_POINTER_READ: {
      TvdPointerReading* r = static_cast<TvdPointerReading*>(data);
      int fresh = next_pose();
      if (word == TVD_READ_FULL && !fresh) return 0;
      tvd_put_pose(r, pose, buttons);
      break;
    }
    case TVD_POINTER_CLOSE:
      if (stream >= 0) close(stream);
      stream = -1;
      break;
    default:
      break;
  }
  return reinterpret_cast<intptr_t>(&caps);
}

const TvdPointerDriver table = {
    {TVD_MAGIC, TVD_KIND_POINTER, TVD_ABI_VERSION, sizeof(TvdPointerDriver)},
    "posefile",
    command,
};

}  // namespace

TVD_DRIVER_MARKER(TVD_KIND_POINTER);

extern "C" __attribute__((visibility("default"))) const void* talumen_pointer_driver(const TvdHost*) {
  return &table;
}
