// The port layer: nothing connected by default, the output registers read
// back, real backends that cannot be opened say so once and leave nothing
// connected, the timer's latched count, and the hand script reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../scratch_dir.h"
#include "platform/clock.h"
#include "platform/port_models.h"
#include "platform/ports.h"

namespace {

struct Ports : ::testing::Test {
  void TearDown() override {
    // The variables are cleared before ports_reset, so a device set by one test is not picked up
    // again by the next.
    for (const char* v : {"TALUMEN_LPT1", "TALUMEN_LPT2", "TALUMEN_COM1", "TALUMEN_COM2"}) unsetenv(v);
    ports_reset();
  }
  // Changing the variable is not enough by itself: ports_reset follows so that the next port
  // access works from the new value.
  void set(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
    ports_reset();
  }
};

TEST_F(Ports, NothingConnectedReadsAllOnesAndTheOutputRegistersReadBack) {
  ports_reset();
  // LPT1 starts at 0x378 and COM1 at 0x3F8, so 0x379 and 0x3FE are status inputs at offsets 1 and
  // 6, while 0x378 and 0x3FC are outputs that give back the last byte written.
  EXPECT_EQ(port_in(0x379), 0xFF);
  port_out(0x378, 0x5A);
  EXPECT_EQ(port_in(0x378), 0x5A);
  port_out(0x3FC, 0x30);
  EXPECT_EQ(port_in(0x3FC), 0x30);
  EXPECT_EQ(port_in(0x3FE), 0xFF);
  EXPECT_EQ(port_in(0x300), 0xFF);  // no device at all
}

TEST_F(Ports, RealBackendsThatCannotOpenSaySoOnceAndLeaveNothingConnected) {
  struct Case {
    const char* setting;
    const char* value;
    uint16_t read_port;
    const char* message;
  };
  const Case cases[] = {
      {"TALUMEN_LPT1", "/dev/parport-missing", 0x379, "LPT1 (port 0x378): TALUMEN_LPT1=/dev/parport-missing: cannot open"},
      {"TALUMEN_LPT2", "/dev/null", 0x279, "LPT2 (port 0x278): TALUMEN_LPT2=/dev/null: not a parallel port (ppdev)"},
      {"TALUMEN_COM1", "/dev/ttyS-missing", 0x3FE, "COM1 (port 0x3F8): TALUMEN_COM1=/dev/ttyS-missing: cannot open"},
      {"TALUMEN_COM2", "/dev/null", 0x2FE, "COM2 (port 0x2F8): TALUMEN_COM2=/dev/null: not a serial port with modem lines"},
      {"TALUMEN_COM1", "glove:hand.txt", 0x3FE, "the glove goes on a printer port"},
      {"TALUMEN_LPT1", "scanner", 0x379, "unknown device 'scanner'"},
  };
  for (const Case& c : cases) {
    set(c.setting, c.value);
    testing::internal::CaptureStderr();
    // Two reads of the same port: both must give 0xFF, and the second must not repeat the message.
    uint8_t first = port_in(c.read_port);
    uint8_t second = port_in(c.read_port);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 0xFF) << c.value;
    EXPECT_EQ(second, 0xFF) << c.value;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("nothing connected there"), std::string::npos) << err;
    // The inner find gives the first match and the outer search starts one character after it, so
    // npos here means the text occurs exactly once.
    EXPECT_EQ(err.find("nothing connected", err.find("nothing connected") + 1), std::string::npos)
        << "said once: " << err;
    // Cleared within the loop so that the next row is tested with its own setting alone, as rows
    // for different ports follow each other.
    unsetenv(c.setting);
  }
}

TEST_F(Ports, TheTimerCountIsLatchedLowByteFirstAndRunsDownWithTheBusReads) {
  port_out(0x43, 0x00);
  uint16_t first = static_cast<uint16_t>(port_in(0x40) | (port_in(0x40) << 8));
  port_read_timer(1000);
  port_out(0x43, 0x00);
  uint16_t second = static_cast<uint16_t>(port_in(0x40) | (port_in(0x40) << 8));
  // 1000 reads plus the latch write and one count read, 1.19 counts each.
  EXPECT_NEAR(static_cast<uint16_t>(first - second), 1193.57, 1.0);
}

TEST(HandScript, KeyPositionsEventsAndErrorsWithTheirLine) {
  HandScript s;
  std::string error;
  ASSERT_TRUE(parse_hand_script("# a hand\nrate 60\nwiring 0x04 0x08 0x20\n0 1 2 3 4 0 1 2 3\n"
                                "1.5 -128 127 0 11 3 3 3 3 0x7F\nglitch 1 y 20\nnoise 0 2 1\ndrop 3 4\n",
                                "h.txt", &s, &error))
      << error;
  EXPECT_EQ(s.rate, 60.0);
  // The wiring line gives clock, latch and data masks in that order, so data is the third number,
  // 0x20.
  EXPECT_EQ(s.clock_mask, 0x04);
  EXPECT_EQ(s.data_mask, 0x20);
  ASSERT_EQ(s.keys.size(), 2u);
  // The first position stops after its nine numbers, and keys then defaults to 0xFF. The second
  // gives a tenth, 0x7F.
  EXPECT_EQ(s.keys[0].keys, 0xFF);
  EXPECT_EQ(s.keys[1].keys, 0x7F);
  EXPECT_EQ(s.keys[1].x, -128);
  ASSERT_EQ(s.events.size(), 3u);
  // The glitch comes first in the script, and its axis letter y is stored as index 1.
  EXPECT_EQ(s.events[0].axis, 1);
  struct Bad {
    const char* text;
    const char* message;
  };
  // Each row breaks one rule, and the expected text is a part of the message. The first row has
  // eight numbers where a position needs nine; rows with an error on their second line also check
  // the line number.
  const Bad bad[] = {
      {"0 0 0 0 0 0 0 0\n", "h.txt line 1: a key position is"},
      {"0 0 0 0 0 0 0 0 0\n1 200 0 0 0 0 0 0 0\n", "h.txt line 2: x, y and z lie in -128..127"},
      {"0 0 0 0 12 0 0 0 0\n", "rotation lies in 0..11"},
      {"1 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n", "line 2: key positions go forward in time"},
      {"rate 0\n", "rate needs"},
      {"wiring 1 1 16\n", "clock and latch share a line"},
      {"glitch 1 w 3\n", "glitch axis must be x, y or z"},
      {"drop 2 1\n", "the range ends before it starts"},
      {"noise 0 2 15555555555555555\n", "noise lies in 0..127"},
      {"glitch 1 x 300\n", "a glitch lies in -255..255"},
      {"0 0 0 0 0 0 0 0 0 0x100\n", "keys is a byte"},
      {"0 0 0 0 0 0 0 0 0 1 extra\n", "unexpected text"},
      {"0 nan 0 0 0 0 0 0 0\n", "a key position is"},
      {"# nothing\n", "h.txt: no key position of the hand"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(parse_hand_script(b.text, "h.txt", &s, &error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.text << " -> " << error;
  }
}

TEST_F(Ports, TheGlassesModelRecordsTheEyeOfEachFrameToItsFile) {
  ScratchDir dir;
  set("TALUMEN_COM1", "glasses:" + dir.file("eyes.txt"));
  // Left open for three frames, right for two, then both shut.
  clock_advance(RETRACE_COUNTS - clock_now() % RETRACE_COUNTS + 100);
  // The clock now stands 100 counts past a frame boundary, so each write falls early in a frame
  // and the advances of 3, 2 and 1 frames cross exactly that many boundaries, giving LLL, RR and
  // -.
  port_out(0x3FC, 0x30);
  clock_advance(RETRACE_COUNTS * 3);
  port_out(0x3FC, 0x20);
  clock_advance(RETRACE_COUNTS * 2);
  port_out(0x3FC, 0x00);
  clock_advance(RETRACE_COUNTS);
  std::vector<char> frames = glasses_model_frames();
  EXPECT_EQ(std::string(frames.begin(), frames.end()), "LLLRR-");
  ports_reset();  // closes the model, writing the record
  EXPECT_EQ(dir.read("eyes.txt"), "# eye open on each video frame (L left, R right, - both shut)\nL\nL\nL\nR\nR\n-\n");
}

TEST(HandFiles, AreReadAsStreamsWithABoundOnALine) {
  // An endless file without line ends and a file with one overlong line are
  // refused at the line, without reading them whole.
  ScratchDir dir;
  dir.write("long.txt", "0 0 0 0 0 0 0 0 0\n# " + std::string(HAND_LINE_MAX, 'x') + "\n");
  dir.write("fits.txt", "0 0 0 0 0 0 0 0 0\n#" + std::string(HAND_LINE_MAX - 1, 'x') + "\n");
  struct Case {
    std::string file;
    const char* error;  // null: opens
  } cases[] = {{"/dev/zero", "/dev/zero line 1: longer than 1024 characters"},
               {dir.file("long.txt"), "long.txt line 2: longer than 1024 characters"},
               {dir.file("fits.txt"), nullptr}};
  for (const Case& c : cases) {
    std::string error;
    GloveModel* g = glove_model_open(c.file, &error);
    if (c.error == nullptr) {
      EXPECT_NE(g, nullptr) << error;
    } else {
      EXPECT_EQ(g, nullptr);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    if (g != nullptr) glove_model_close(g);
  }
}

TEST_F(Ports, TheGlassesRecordReplacesNothingButItsOwnFile) {
  // A file of the user's beside the record keeps its text, a link keeps
  // pointing where it did (the file it names gets the record), and a FIFO
  // is neither replaced nor waited for: the record is reported as not
  // written. (Devices are written in place, as every save does.)
  ScratchDir dir;
  dir.write("eyes.txt.tmp", "the user's own\n");
  dir.write("real.txt", "old\n");
  std::filesystem::create_symlink(dir.file("real.txt"), dir.file("link.txt"));
  ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
  for (const std::string name : {"eyes.txt", "link.txt", "fifo"}) {
    SCOPED_TRACE(name);
    set("TALUMEN_COM1", "glasses:" + dir.file(name));
    port_out(0x3FC, 0x30);
    clock_advance(RETRACE_COUNTS * 2);
    testing::internal::CaptureStderr();
    ports_reset();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("cannot write") != std::string::npos, name == "fifo") << err;
  }
  EXPECT_EQ(dir.read("eyes.txt.tmp"), "the user's own\n");
  EXPECT_NE(dir.read("eyes.txt").find("# eye open"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
  EXPECT_NE(dir.read("real.txt").find("# eye open"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
}

}  // namespace
