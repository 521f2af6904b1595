// The glove protocol against the software Power Glove on the printer port:
// the mode command, the latch and clock sequence, the bit order, the timing
// windows, and the filters and gestures of complete reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../scratch_dir.h"
#include "devices/glove.h"
#include "devices/timer.h"
#include "platform/clock.h"
#include "platform/ports.h"

namespace {

constexpr uint16_t DEFAULT_DELAYS[GLOVE_DELAY_COUNT] = {12, 140, 892, 2260, 7212, 10000};

struct GloveOnModel : ::testing::Test {
  ScratchDir dir;

  // Puts the software glove with this hand on LPT1 and resets the driver.
  void connect(const std::string& hand) {
    dir.write("hand.txt", hand);
    setenv("TALUMEN_LPT1", ("glove:" + dir.file("hand.txt")).c_str(), 1);
    ports_reset();
    glove_ports = {0x379, 0x378, 0x03, 0, 2, 1, 3, 0x10};
    for (int i = 0; i < GLOVE_DELAY_COUNT; i++) glove_base_delays[i] = DEFAULT_DELAYS[i];
    glove_last_output = 0;
    glove_reset_state();
  }
  void TearDown() override {
    unsetenv("TALUMEN_LPT1");
    ports_reset();
  }
  // One timer tick of 6500 counts, then the poll, as the timer does.
  void poll(int n) {
    for (int i = 0; i < n; i++) {
      clock_advance(6500);
      glove_poll();
    }
  }
};

const char* const STILL_FIST = "0  10 20 -5  3  3 3 3 3\n";

TEST_F(GloveOnModel, CalibrationOnTheModelBusKeepsTheDelays) {
  connect(STILL_FIST);
  // 10000 reads of a microsecond each, and the latch write and count read
  // between the two latches: 11903 counts, a scale just below 1.
  EXPECT_EQ(time_port_reads(10000), 11903);
  glove_base_delays[0] = 24;
  calibrate_glove_delays();
  EXPECT_EQ(glove_delays_in_use[0], 23);
  EXPECT_EQ(glove_delays_in_use[4], 7210);
  EXPECT_EQ(glove_delays_in_use[1], 139);
}

TEST_F(GloveOnModel, ModeCommandThenFilteredReportsOfTheHand) {
  connect(STILL_FIST);
  glove_init(1);
  EXPECT_EQ(glove_model_report().mode_commands, 1u);
  EXPECT_EQ(glove_status(), 0);
  poll(10);  // the ten polls after the mode command are skipped
  EXPECT_EQ(glove_status(), 0);
  poll(60);
  ASSERT_NE(glove_status(), 0);
  GlovePacket p;
  int n = glove_get_packet(&p);
  EXPECT_GT(n, 5);
  EXPECT_EQ(static_cast<int>(glove_model_report().reports_sent), n);
  // The deadband holds x and y 2 and z 1 short of the raw values.
  EXPECT_EQ(static_cast<int8_t>(p.bytes[0]), 8);
  EXPECT_EQ(static_cast<int8_t>(p.bytes[1]), 18);
  EXPECT_EQ(static_cast<int8_t>(p.bytes[2]), -4);
  EXPECT_EQ(p.bytes[3], 3);      // rotation, passed at its third report
  EXPECT_EQ(p.bytes[4], 0xFF);   // all four fingers bent
  EXPECT_EQ(p.bytes[5], 0xFF);   // no key held
  EXPECT_EQ(glove_current_gesture(), GESTURE_FIST);
  EXPECT_EQ(glove_status(), 0);  // taken
  EXPECT_EQ(glove_model_report().misuse_count, 0u);
}

TEST_F(GloveOnModel, ALatchPulseThenClockPulsesShiftOutTheHeaderMostSignificantBitFirst) {
  connect(STILL_FIST);
  glove_init(0);
  clock_advance(6500 * 20);
  // Latch pulse by hand, then read bit by bit: 0xA0 = 1010 0000.
  glove_write(glove_ports.pattern_h);
  glove_write(glove_ports.pattern_l);
  glove_write(glove_ports.pattern_h);
  std::string bits;
  for (int i = 0; i < 8; i++) {
    bits += (port_in(0x379) & 0x10) ? '1' : '0';
    if (i < 7) {
      glove_write(glove_ports.pattern_a);
      glove_write(glove_ports.pattern_h);
    }
  }
  EXPECT_EQ(bits, "10100000");
  EXPECT_EQ(glove_model_report().misuse_count, 0u);
}

TEST_F(GloveOnModel, ReadingFasterThanTheLinesAllowIsRejectedNotMisread) {
  connect(STILL_FIST);
  glove_init(1);
  // D1 of one read: line changes 2 microseconds apart, below the glove's 4.
  glove_base_delays[0] = 1;
  calibrate_glove_delays();
  poll(200);
  EXPECT_EQ(glove_status(), 0);
  GloveModelReport r = glove_model_report();
  EXPECT_GT(r.misuse_count, 0u);
  ASSERT_FALSE(r.misuse.empty());
  EXPECT_NE(r.misuse[0].find("the glove needs 4"), std::string::npos) << r.misuse[0];
}

TEST_F(GloveOnModel, BytesLatchedTooCloseTogetherAreRejected) {
  connect(STILL_FIST);
  glove_init(1);
  glove_base_delays[1] = 10;  // D2: 11 us between bytes, the glove needs 60
  calibrate_glove_delays();
  // The glove drops the report after its header and waits for a new mode
  // command: no report of the hand ever arrives.
  for (int i = 0; i < 400; i++) {
    poll(1);
    GlovePacket p;
    if (glove_get_packet(&p) > 0) {
      EXPECT_NE(static_cast<int8_t>(p.bytes[1]), 18);
    }
  }
  GloveModelReport r = glove_model_report();
  EXPECT_EQ(r.reports_sent, 0u);
  ASSERT_FALSE(r.misuse.empty());
  EXPECT_NE(r.misuse[0].find("after the last one"), std::string::npos) << r.misuse[0];
}

TEST_F(GloveOnModel, OutOfOrderLinesAreReportedAndGiveNoData) {
  struct Case {
    const char* what;
    uint8_t patterns[4];
    const char* message;
  };
  const Case cases[] = {
      {"clock with no latch first", {1, 0, 1, 1}, "no byte latched"},
      {"clock pulse with the latch up", {3, 2, 3, 3}, "latch is up"},
  };
  for (const Case& c : cases) {
    connect(STILL_FIST);
    for (uint8_t pattern : c.patterns) glove_write(pattern);
    GloveModelReport r = glove_model_report();
    ASSERT_FALSE(r.misuse.empty()) << c.what;
    EXPECT_NE(r.misuse.back().find(c.message), std::string::npos) << c.what << ": " << r.misuse.back();
  }
}

TEST_F(GloveOnModel, WrongPatternsGiveAWrongModeCommandAndNoReports) {
  connect(STILL_FIST);
  // Patterns B and L exchanged: the command's one bits are sent with the
  // clock held up.
  glove_ports.pattern_b = 3;
  glove_ports.pattern_l = 2;
  glove_init(1);
  poll(100);
  EXPECT_EQ(glove_model_report().mode_commands, 0u);
  EXPECT_EQ(glove_status(), 0);
  EXPECT_GT(glove_model_report().misuse_count, 0u);
}

TEST_F(GloveOnModel, WithoutReportsTheModeCommandIsSentAgainAfter201Polls) {
  connect("drop 0 100\n0 0 0 0 0 0 0 0 0\n");
  glove_init(1);
  EXPECT_EQ(glove_model_report().mode_commands, 1u);
  poll(10 + 200);
  EXPECT_EQ(glove_model_report().mode_commands, 1u);
  poll(1);
  EXPECT_EQ(glove_model_report().mode_commands, 2u);
}

TEST_F(GloveOnModel, NothingConnectedNeverGivesAReport) {
  unsetenv("TALUMEN_LPT1");
  ports_reset();
  glove_reset_state();
  glove_init(1);
  poll(300);
  EXPECT_EQ(glove_status(), 0);
  EXPECT_FALSE(glove_model_report().attached);
}

TEST_F(GloveOnModel, AGlitchOfTwentyInOneReportIsReplacedByThePreviousOutput) {
  // Reports every 20 ms; the glitch hits the first report after 1 s.
  connect("glitch 1.0 x 20\n0 0 0 0 0 0 0 0 0\n");
  glove_init(1);
  bool saw_jump = false;
  for (int i = 0; i < 400; i++) {
    poll(1);
    GlovePacket p;
    if (glove_status() == 1 && glove_get_packet(&p) > 0 && static_cast<int8_t>(p.bytes[0]) != 0) saw_jump = true;
  }
  EXPECT_FALSE(saw_jump);
  EXPECT_GT(glove_model_report().reports_sent, 50u);
}

TEST_F(GloveOnModel, NoiseOfOneStaysInsideTheDeadband) {
  connect("noise 0 100 1\n0 40 40 40 0 0 0 0 0\n");
  glove_init(1);
  poll(100);
  GlovePacket first;
  ASSERT_GT(glove_get_packet(&first), 0);
  int changes = 0;
  for (int i = 0; i < 300; i++) {
    poll(1);
    GlovePacket p;
    if (glove_get_packet(&p) > 0 && std::memcmp(p.bytes, first.bytes, 3) != 0) changes++;
  }
  EXPECT_EQ(changes, 0);
}

}  // namespace
