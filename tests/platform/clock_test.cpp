// The clock: virtual time advancing only while the program waits, the tick
// routine under the interrupt lock, and the real-time timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"

namespace {

// Checks a clock that in virtual mode moves on only when the program waits or advances it, and in
// real mode runs with host time. The fixture selects the virtual clock and zeroes the count; a
// test then programs a divisor, lets counts pass and compares ticks. Times are in counts of
// 1190000 per second. The count is atomic because in real mode the routine runs on a timer thread.
std::atomic<int> ticks_seen{0};
void count_tick() { ++ticks_seen; }

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unset first, because the variable overrides the request for a virtual clock.
    unsetenv("TALUMEN_CLOCK");
    clock_select(true);
    ticks_seen = 0;
  }
  void TearDown() override { pit_stop(); }
};

TEST_F(VirtualClock, TimeStandsStillUntilTheProgramWaits) {
  ASSERT_TRUE(clock_is_virtual());
  uint64_t t0 = clock_now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(clock_now(), t0);
  pause_ms(1000);
  EXPECT_EQ(clock_now(), t0 + CLOCK_COUNTS_PER_SECOND);
}

TEST_F(VirtualClock, TicksComeAtTheProgrammedRate) {
  struct Case {
    uint16_t divisor;
    // Whole ticks only: 1190000 / 6500 gives 183. A divisor of 0 counts as 65536, which gives 18.
    uint32_t per_second;
  } cases[] = {{6500, 1190000 / 6500}, {59500, 20}, {0, 1190000 / 65536}};
  for (const Case& c : cases) {
    ticks_seen = 0;
    uint32_t before = pit_ticks();
    pit_start(c.divisor, count_tick);
    clock_advance(CLOCK_COUNTS_PER_SECOND);
    EXPECT_EQ((uint32_t)ticks_seen, c.per_second) << c.divisor;
    EXPECT_EQ(pit_ticks() - before, c.per_second) << c.divisor;
  }
  pit_start(6500, count_tick);
  EXPECT_EQ(pit_read_count(), 6500);
  clock_advance(1000);
  EXPECT_EQ(pit_read_count(), 5500);
}

TEST_F(VirtualClock, ATickDueWhileInterruptsAreOffRunsOnceWhenEnabled) {
  pit_start(6500, count_tick);
  {
    InterruptGuard off;
    // Three periods pass under the lock, but at most one tick is kept pending; it runs when the
    // guard goes out of scope.
    clock_advance(6500 * 3);
    EXPECT_EQ(ticks_seen, 0);
  }
  EXPECT_EQ(ticks_seen, 1);
  clock_advance(6500);
  EXPECT_EQ(ticks_seen, 2);
}

TEST_F(VirtualClock, RetraceWaitsEndOnSeventyHertzBoundaries) {
  uint64_t t0 = clock_now();
  wait_retrace();
  uint64_t t1 = clock_now();
  EXPECT_GT(t1, t0);
  EXPECT_EQ(t1 % RETRACE_COUNTS, 0u);
  wait_retrace();
  EXPECT_EQ(clock_now(), t1 + RETRACE_COUNTS);
  pit_start(6500, count_tick);
  uint32_t before = pit_ticks();
  wait_ticks(9);
  EXPECT_EQ(pit_ticks() - before, 9u);
  EXPECT_EQ(ticks_seen, 9);
}

std::atomic<uint64_t> tick_times[4];
void note_tick_time() {
  int n = ticks_seen++;
  if (n < 4) tick_times[n] = clock_now();
}

TEST_F(VirtualClock, AligningPutsTheNextTickOneDivisorAfterTheRetrace) {
  pit_start(6000, note_tick_time);
  // Leaves the count 345 into a period, so the alignment has a running phase to discard.
  clock_advance(12345);
  ticks_seen = 0;
  uint32_t before = pit_ticks();
  pit_align_to_retrace();
  uint64_t retrace = (clock_now() / RETRACE_COUNTS + 1) * RETRACE_COUNTS;
  // Ends exactly on the second aligned tick, which must already be counted.
  clock_advance(retrace + 2 * 6000 - clock_now());
  ASSERT_EQ(ticks_seen, 2);
  EXPECT_EQ(tick_times[0], retrace + 6000);
  EXPECT_EQ(tick_times[1], retrace + 12000);
  EXPECT_EQ(pit_ticks() - before, 2u);
}

TEST(RealClock, TheTimerThreadTicksAndWaitsWhileInterruptsAreOff) {
  setenv("TALUMEN_CLOCK", "real", 1);
  clock_select(true);
  ASSERT_FALSE(clock_is_virtual());
  ticks_seen = 0;
  pit_start(2380, count_tick);  // 500 Hz
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(ticks_seen, 0);
  int seen;
  {
    InterruptGuard off;
    seen = ticks_seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks_seen, seen);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(ticks_seen, seen);
  pit_stop();
  // Gives a tick already under way time to finish before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  seen = ticks_seen;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ticks_seen, seen);
  unsetenv("TALUMEN_CLOCK");
  // The choice of clock outlives the test, so the virtual one is restored.
  clock_select(true);
  EXPECT_TRUE(clock_is_virtual());
}

}  // namespace
