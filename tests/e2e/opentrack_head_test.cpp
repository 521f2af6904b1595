// The OpenTrack receiver end to end: a test thread sends datagrams over
// loopback while the program runs in real time with the receiver as its
// head tracker. A good pose moves and turns the view as head_update says;
// datagrams of the wrong size or with values that are not finite change
// nothing; with no sender the view stays put and the program runs on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

using Datagram = std::vector<unsigned char>;

Datagram pose(double x, double y, double z, double yaw, double pitch, double roll) {
  const double v[6] = {x, y, z, yaw, pitch, roll};
  Datagram d(48);
  for (int i = 0; i < 6; i++) {
    uint64_t bits;
    std::memcpy(&bits, &v[i], 8);
    for (int b = 0; b < 8; b++) d[8 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  return d;
}

// Sends the datagrams in turn to 127.0.0.1:port every 5 ms until stopped.
struct Sender {
  std::atomic<bool> stop{false};
  std::thread thread;
  Sender(int port, std::vector<Datagram> datagrams) {
    thread = std::thread([this, port, datagrams] {
      int s = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<uint16_t>(port));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      while (!stop) {
        for (const Datagram& d : datagrams)
          sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      close(s);
    });
  }
  ~Sender() {
    stop = true;
    thread.join();
  }
};

// A free UDP port on loopback.
int free_port() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

std::string scene() {
  return cube_plg("a", 0, 0, 600, "0x14FF") + cube_plg("b", 300, 100, 900, "0x16FF") +
         cube_plg("c", -300, 0, 1200, "0x19FF");
}

// The world part of a screen dump: rows 30-159, leaving out the texts of
// the overlay (the View's position), the compass and the frame rate.
std::string world_part(const Dump& d) {
  std::string s;
  if (d.size() != 320u * 200u * 3u) return s;
  for (int y = 30; y < 160; y++)
    for (int x = 0; x < 320; x++) {
      if (x >= 200 && y < 115) continue;
      for (int c = 0; c < 3; c++) s += static_cast<char>(d[(y * 320 + x) * 3 + c]);
    }
  return s;
}

// The picture after 300 real ticks, with the tracker on (/H) or not.
std::string picture(const std::string& start, bool tracker, int port, std::string* err = nullptr) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\nheaddev opentrack.tvd 0 0 0 0 0 0\n");
  dir.write("w.wld", start + "\n");
  dir.write("scene.plg", scene());
  dir.write("keys.txt", "ticks:300 ^ \"shot.pcx\" Enter\n");
  std::vector<std::string> args = {"/C", "h.cfg"};
  if (tracker) args.push_back("/H");
  args.push_back("w.wld");
  args.push_back("scene.plg");
  ProgramRun run = run_program("talumen", args, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")},
                                {"TALUMEN_CLOCK", "real"},
                                {"TALUMEN_SCREEN_DUMP", dir.file("d")},
                                {"TALUMEN_OPENTRACK_PORT", std::to_string(port)}},
                               30);
  EXPECT_EQ(run.status, 0) << run.err;
  if (err) *err = run.err;
  return world_part(read_dump(dir.file("d0001.ppm")));
}

size_t differing(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
  return n;
}

TEST(OpenTrackHead, APoseMovesAndTurnsTheEyeAsTheHeadMatrixSays) {
  int port = free_port();
  std::string tracked;
  {
    // 10 cm right and a yaw of 30 degrees: the head is at (100, 0, 0)
    // turned 30 degrees, and the eye 100 up and 100 ahead of it, at
    // (100 + 100 sin 30, 100, 100 cos 30) = (150, 100, 86.6), pan 30.
    Sender sender(port, {pose(10, 0, 0, 30, 0, 0)});
    tracked = picture("start 0,0,0 0,0,0 1", true, port);
  }
  ASSERT_GT(tracked.size(), 1000u);
  std::string expected = picture("start 150,100,87 30,0,0 1", false, port);
  std::string rest = picture("start 0,100,100 0,0,0 1", false, port);
  EXPECT_LT(differing(tracked, expected), differing(tracked, rest) / 10);
}

TEST(OpenTrackHead, WrongSizesAndValuesThatAreNotFiniteChangeNothing) {
  int port = free_port();
  Datagram good = pose(10, 0, 0, 30, 0, 0);
  Datagram shorter(good.begin(), good.end() - 1);
  Datagram longer = good;
  longer.push_back(0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::string bad_run;
  {
    Sender sender(port, {shorter, longer, pose(10, 0, 0, nan, 0, 0), pose(inf, 0, 0, 30, 0, 0),
                         pose(10, -inf, 0, 30, 0, 0)});
    bad_run = picture("start 0,0,0 0,0,0 1", true, port);
  }
  // The eye stays at the body's (0, 100, 100).
  std::string rest = picture("start 0,100,100 0,0,0 1", false, port);
  ASSERT_GT(rest.size(), 1000u);
  EXPECT_EQ(differing(bad_run, rest), 0u);
}

TEST(OpenTrackHead, WithNoSenderTheViewStaysPutAndNothingBlocks) {
  int port = free_port();
  auto begin = std::chrono::steady_clock::now();
  std::string quiet = picture("start 0,0,0 0,0,0 1", true, port);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::string rest = picture("start 0,100,100 0,0,0 1", false, port);
  EXPECT_EQ(differing(quiet, rest), 0u);
  EXPECT_LT(seconds, 10.0) << "300 ticks are under 2 seconds";
}

TEST(OpenTrackPointer, AsThe6DPointerThePoseMovesThePointerCursor) {
  auto run = [](int port, bool send) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("hand"));
    std::filesystem::copy_file(source_dir() + "/worlds/hand/pointer.plg", dir.file("pointer.plg"));
    dir.write("h.cfg", "videodev vdmem.tvd 14\nptrdev opentrack.tvd 1 1 1 1 1 1\nptrcursor pointer.plg\n");
    dir.write("w.wld", "start 0,0,0 0,0,0 1\n");
    dir.write("keys.txt", "ticks:300 ^ \"shot.pcx\" Enter\n");
    std::unique_ptr<Sender> sender;
    if (send) sender = std::make_unique<Sender>(port, std::vector<Datagram>{pose(-20, -10, 0, 0, 0, 0)});
    ProgramRun r = run_program("talumen", {"/C", "h.cfg", "/G", "w.wld"}, dir.path,
                               {{"TALUMEN_KEYS", dir.file("keys.txt")},
                                {"TALUMEN_CLOCK", "real"},
                                {"TALUMEN_SCREEN_DUMP", dir.file("d")},
                                {"TALUMEN_OPENTRACK_PORT", std::to_string(port)}},
                               30);
    EXPECT_EQ(r.status, 0) << r.err;
    return world_part(read_dump(dir.file("d0001.ppm")));
  };
  int port = free_port();
  std::string still = run(port, false);
  std::string moved = run(port, true);
  ASSERT_GT(still.size(), 1000u);
  EXPECT_GT(differing(still, moved), 30u);
}

TEST(OpenTrackHead, APortInUseIsReportedAndTheProgramRunsWithoutTheTracker) {
  int port = free_port();
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string err;
  std::string shot = picture("start 0,0,0 0,0,0 1", true, port, &err);
  close(holder);
  EXPECT_NE(err.find("opentrack: cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << err;
  EXPECT_GT(shot.size(), 1000u) << "no picture";
}

}  // namespace
