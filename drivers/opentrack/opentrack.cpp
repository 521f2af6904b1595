// opentrack.tvd: a head tracker and 6D pointer fed by OpenTrack's "UDP over
// network" output: datagrams of six little-endian doubles, x, y, z in
// centimetres and yaw, pitch, roll in degrees.
//
// Settings: TALUMEN_OPENTRACK_PORT (default 4242) and
// TALUMEN_OPENTRACK_ADDRESS, the local address to listen on (default
// 127.0.0.1, this machine only; 0.0.0.0 listens on every network).
//
// A reading takes the newest well-formed datagram waiting; a datagram of
// another size, or with a value that is not a finite number, is dropped.
// Reading never waits: with no new datagram the full read reports nothing
// new. Positions become world units of a millimetre (1 cm = 10), angles
// the program's angle units (1/65536 degree): yaw turns about y, pitch
// about x, roll about z.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver_abi.h"
#include "pointer_pose.h"

namespace {

constexpr int DATAGRAM_BYTES = 48;
constexpr double MAX_CENTIMETRES = 100000.0;  // 1 km
constexpr double MAX_DEGREES = 32767.0;

TvdPointerCaps caps;
int sock = -1;
int32_t pose[6] = {0, 0, 0, 0, 0, 0};  // x, y, z, rx, ry, rz as raw values

double little_endian_double(const unsigned char* b) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; i--) bits = (bits << 8) | b[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

int32_t clamp_round(double v, double limit, double scale) {
  if (v > limit) v = limit;
  if (v < -limit) v = -limit;
  return static_cast<int32_t>(std::lround(v * scale));
}

// Takes every datagram waiting; keeps the newest good one. Returns 1 when
// one was taken.
int take_datagrams() {
  if (sock < 0) return 0;
  int fresh = 0;
  unsigned char buffer[DATAGRAM_BYTES + 1];
  for (;;) {
    ssize_t got = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) break;  // nothing more waiting (or an error: nothing new)
    if (got != DATAGRAM_BYTES) continue;
    double v[6];
    bool finite = true;
    for (int i = 0; i < 6; i++) {
      v[i] = little_endian_double(buffer + 8 * i);
      if (!std::isfinite(v[i])) finite = false;
    }
    if (!finite) continue;
    pose[0] = clamp_round(v[0], MAX_CENTIMETRES, 10.0);
    pose[1] = clamp_round(v[1], MAX_CENTIMETRES, 10.0);
    pose[2] = clamp_round(v[2], MAX_CENTIMETRES, 10.0);
    pose[4] = clamp_round(v[3], MAX_DEGREES, 65536.0);  // yaw about y
    pose[3] = clamp_round(v[4], MAX_DEGREES, 65536.0);  // pitch about x
    pose[5] = clamp_round(v[5], MAX_DEGREES, 65536.0);  // roll about z
    fresh = 1;
  }
  return fresh;
}

int open_socket() {
  long port = 4242;
  if (const char* text = std::getenv("TALUMEN_OPENTRACK_PORT")) {
    char* end = nullptr;
    port = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || port < 1 || port > 65535) {
      std::fprintf(stderr, "opentrack: TALUMEN_OPENTRACK_PORT=%s is not a port number (1-65535)\n", text);
      return -1;
    }
  }
  const char* address = std::getenv("TALUMEN_OPENTRACK_ADDRESS");
  if (address == nullptr || *address == '\0') address = "127.0.0.1";
  sockaddr_in where;
  std::memset(&where, 0, sizeof where);
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address, &where.sin_addr) != 1) {
    std::fprintf(stderr, "opentrack: TALUMEN_OPENTRACK_ADDRESS=%s is not an IPv4 address\n", address);
    return -1;
  }
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    std::fprintf(stderr, "opentrack: no UDP socket: %s\n", std::strerror(errno));
    return -1;
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    std::fprintf(stderr, "opentrack: cannot listen on %s:%ld: %s\n", address, port, std::strerror(errno));
    close(s);
    return -1;
  }
  return s;
}

int open_receiver() {
  if (sock < 0) sock = open_socket();
  if (sock < 0) return 0;
  tvd_set_pose_caps(&caps, 0, "OpenTrack UDP receiver");
  return 1;
}

void close_receiver() {
  if (sock >= 0) close(sock);
  sock = -1;
}

const TvdPoseSource source = {open_receiver, take_datagrams, close_receiver, pose, nullptr, &caps};

}  // namespace

TVD_POSE_DRIVER("opentrack", source)
