// Fuzz target: OpenTrack datagrams through the receiver driver file, the
// pointer layer, the head tracker, the 6D pointer's cursor and the body's
// view. The input is read 48 bytes a datagram; each 8-byte value is taken
// by its first byte's choice as raw bits (NaN and infinities included) or
// as a finite value at or past the ends of the ranges the receiver keeps
// (the largest doubles, 1e300, the kilometre and degree limits and just
// beyond). Every datagram is sent to the receiver over the loopback and
// read once, as a main-loop pass reads it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/pointer.h"
#include "geometry/fixed_point.h"
#include "geometry/segment.h"
#include "render/view.h"
#include "shell/body.h"
#include "shell/hand_cursor.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

namespace {

int sender = -1;
sockaddr_in receiver_address;
PointerDriver* pointer = nullptr;

// A free loopback port for the receiver.
int free_port() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    std::abort();
  close(s);
  return ntohs(a.sin_port);
}

// One value of a datagram from 8 input bytes.
double value_of(const uint8_t* b) {
  static const double EDGES[] = {DBL_MAX,   -DBL_MAX,   1e300,    -1e300,   100000.0, -100000.0, 100000.1,
                                 -100000.1, 32767.0,    -32767.0, 32767.99, -32768.5, 0.0,       DBL_MIN};
  double raw;
  std::memcpy(&raw, b, sizeof raw);
  if (b[0] < 128) return raw;
  double edge = EDGES[b[0] % (sizeof EDGES / sizeof EDGES[0])];
  // The other bytes move it a little, keeping it finite.
  return edge + static_cast<double>(static_cast<int8_t>(b[1])) * (b[2] & 1 ? 1e-3 : 1.0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string port = std::to_string(free_port());
  setenv("TALUMEN_OPENTRACK_PORT", port.c_str(), 1);
  build_math_tables();
  make_body();
  pointer = pointer_init(256, "opentrack.tvd");
  if (pointer == nullptr) std::abort();
  pointer_set_scales(pointer, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000);
  head_device = pointer;
  pointer_segment = new_segment(body_segment);
  device_settings.pointer_mode = 1;
  sender = socket(AF_INET, SOCK_DGRAM, 0);
  if (sender < 0) std::abort();
  std::memset(&receiver_address, 0, sizeof receiver_address);
  receiver_address.sin_family = AF_INET;
  receiver_address.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
  receiver_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 48 <= size && at < 48 * 16; at += 48) {
    unsigned char datagram[48];
    for (int i = 0; i < 6; i++) {
      double v = value_of(data + at + 8 * i);
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      for (int k = 0; k < 8; k++) datagram[8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    // As a pass of the main loop: the head tracker, then the pointer's
    // cursor (each with the datagram sent for it), then the view drawn
    // from the body's eye.
    auto send = [&datagram]() {
      sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&receiver_address),
             sizeof receiver_address);
    };
    send();
    head_update();
    send();
    PointerReading r;
    pointer_cursor_update(pointer, &r);
    View v = *shell_world.current_view;
    View w;
    body_view(&v, &w);
    compute_view(&w);
  }
  return 0;
}
