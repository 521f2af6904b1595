// The fast timer in virtual time: rate, tick count and the frame countdown.
#include <gtest/gtest.h>

#include <vector>

#include "devices/timer.h"
#include "platform/clock.h"

namespace {

std::vector<int> frame_calls;
int tick_calls = 0;

void record_frame(int remaining) { frame_calls.push_back(remaining); }
void record_tick() { tick_calls++; }

std::vector<uint64_t> frame_starts;
// Notes the time of each frame's first tick.
void record_frame_start(int remaining) {
  if (remaining == ticks_per_frame - 1) frame_starts.push_back(clock_now());
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_select(true);
    frame_calls.clear();
    tick_calls = 0;
  }
  void TearDown() override { timer_stop(); }
};

TEST_F(TimerTest, PlainTimerRunsAt183TicksASecond) {
  timer_setup_plain();
  EXPECT_EQ(ticks_per_second(), 183);
  EXPECT_EQ(get_ticks(), 0u);
  clock_advance(6500ull * 10);
  EXPECT_EQ(get_ticks(), 10u);
  set_ticks(1000);
  clock_advance(6500ull * 3);
  EXPECT_EQ(get_ticks(), 1003u);
}

TEST_F(TimerTest, FrameCallbackChoosesTicksPerFrameFromTheRetrace) {
  // The virtual retrace is 17,000 counts: P = 16,900, 2 ticks of 8,450.
  EXPECT_EQ(measure_frame_period(), RETRACE_COUNTS - 100);
  timer_setup(record_frame, record_tick, 6500);
  EXPECT_EQ(ticks_per_frame, 2);
  EXPECT_EQ(ticks_per_second(), static_cast<int16_t>(PIT_HZ / 8450));
  clock_advance(8450ull * 5);
  // The countdown starts at 0, then counts down from 2 to 0 in each frame.
  EXPECT_EQ(frame_calls, (std::vector<int>{-1, 1, 0, 1, 0}));
  EXPECT_EQ(tick_calls, 5);
}

TEST_F(TimerTest, EverySixthFrameRealignsTheTicksToTheRetrace) {
  frame_starts.clear();
  timer_setup(record_frame_start, nullptr, 6500);
  ASSERT_EQ(ticks_per_frame, 2);
  clock_advance(17000ull * 20);
  // Frames of 16,900 counts drift 100 counts a retrace; after a
  // realignment a frame's first tick comes one divisor after a retrace.
  int aligned = 0;
  for (uint64_t t : frame_starts) {
    if (t >= 8450 && (t - 8450) % RETRACE_COUNTS == 0) aligned++;
  }
  EXPECT_GE(aligned, 2) << frame_starts.size() << " frames";
}

TEST_F(TimerTest, StoppedTimerKeepsItsCount) {
  timer_setup_plain();
  clock_advance(6500ull * 4);
  timer_stop();
  clock_advance(6500ull * 40);
  EXPECT_EQ(get_ticks(), 4u);
}

}  // namespace
