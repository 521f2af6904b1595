// The glove poll on the software Power Glove, per timer tick (the share of
// one core it takes at the tick rate in use follows from it: 183 ticks a
// second, 141 in SWITCH stereo); and the time from an OpenTrack datagram to
// the first frame drawn with the new view of the head tracker.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo_world.h"
#include "devices/glove.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "render/frame.h"
#include "render/view.h"
#include "shell/body.h"
#include "shell/shell_state.h"
#include "shell/status.h"

namespace {

// The software glove with a hand that moves and bends, on LPT1.
bool connect_glove() {
  static const bool ok = [] {
    std::string path = "/tmp/talumen-bench-hand.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs("0 0 0 0 0 0 0 0 0\n5 60 -40 20 6 3 3 3 3\n10 -60 40 -20 11 0 0 3 3\n", f);
    std::fclose(f);
    setenv("TALUMEN_LPT1", ("glove:" + path).c_str(), 1);
    ports_reset();
    glove_reset_state();
    glove_init(1);
    return true;
  }();
  return ok;
}

// One timer tick: the clock moves on by the plain timer's divisor (the
// ticks of 6500 counts, 183 a second) and the glove is polled, as the
// timer's tick routine does.
void BM_GlovePollPerTick(benchmark::State& state) {
  if (!connect_glove()) {
    state.SkipWithError("no scratch file for the hand");
    return;
  }
  uint32_t reports_before = glove_model_report().reports_sent;
  double bus_counts = 0;
  for (auto _ : state) {
    clock_advance(6500);
    InterruptGuard guard;
    uint64_t start = clock_now();
    glove_poll();
    bus_counts += static_cast<double>(port_bus_time() - start);
  }
  double reports = glove_model_report().reports_sent - reports_before;
  // What the same polls would take on a real port, where every bus access
  // takes its microsecond: the bus time they advanced.
  state.counters["real_port_us/tick"] = bus_counts / 1.19 / static_cast<double>(state.iterations());
  state.counters["reports/tick"] = reports / static_cast<double>(state.iterations());
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlovePollPerTick)->Unit(benchmark::kMicrosecond);

// The clock's own share of the loop above, to subtract.
void BM_ClockTickAlone(benchmark::State& state) {
  for (auto _ : state) clock_advance(6500);
}
BENCHMARK(BM_ClockTickAlone)->Unit(benchmark::kMicrosecond);

// A poll that finds a report waiting: the header and eight bytes read,
// filtered and matched against the gestures.
void BM_GlovePollWithReport(benchmark::State& state) {
  if (!connect_glove()) {
    state.SkipWithError("no scratch file for the hand");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clock_advance(1190000 / 50);  // one report period: a report is waiting
    state.ResumeTiming();
    InterruptGuard guard;
    glove_poll();
  }
}
BENCHMARK(BM_GlovePollWithReport)->Unit(benchmark::kMicrosecond);

bool open_head_world(int port) {
  static const bool ok = [port] {
    setenv("TALUMEN_OPENTRACK_PORT", std::to_string(port).c_str(), 1);
    if (!open_demo_display()) return false;
    make_body();
    device_settings.head_enabled = 1;
    return head_setup("opentrack.tvd", 0, 0, 0, 0, 0, 0) != nullptr;
  }();
  return ok;
}

// From sendto of a datagram with a new pose to the end of draw_frame of
// the view it gives: the main pass's head_update, then the redraw it asked
// for (the demo world, through the body's eye).
void BM_TrackerDatagramToFrame(benchmark::State& state) {
  int port = 4300 + static_cast<int>(getpid() % 1000);
  if (!open_head_world(port)) {
    state.SkipWithError("no display, demo world or OpenTrack port");
    return;
  }
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The pose changes with every datagram, across the benchmark's runs too.
  static int step = 0;
  long passes = 0;
  for (auto _ : state) {
    double v[6] = {static_cast<double>(step % 20), 0, 0, static_cast<double>(step % 41) - 20, 0, 0};
    step++;
    unsigned char d[48];
    std::memcpy(d, v, sizeof d);  // little-endian machine
    sendto(s, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    main_loop.redraw_requested = 0;
    for (int tries = 0; !main_loop.redraw_requested; tries++) {
      head_update();
      passes++;
      if (tries > 1000000) {
        state.SkipWithError("no new view from the tracker");
        break;
      }
    }
    View eye;
    compute_view(shell_world.current_view);
    body_view(shell_world.current_view, &eye);
    draw_frame(&eye, draw_info_overlay);
  }
  close(s);
  state.counters["passes/datagram"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TrackerDatagramToFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
