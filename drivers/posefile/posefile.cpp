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

int open_stream() {
  const char* name = std::getenv("TALUMEN_POSE_FILE");
  if (name == nullptr || *name == 0) return 0;
  if (stream >= 0) close(stream);
  stream = open(name, O_RDONLY | O_NONBLOCK);
  if (stream < 0) return 0;
  pending_length = 0;
  tvd_set_pose_caps(&caps, TVD_CAP_BUTTONS, "Pose Stream Pointer");
  return 1;
}

void close_stream() {
  if (stream >= 0) close(stream);
  stream = -1;
}

const TvdPoseSource source = {open_stream, next_pose, close_stream, pose, &buttons, &caps};

}  // namespace

TVD_POSE_DRIVER("posefile", source)
