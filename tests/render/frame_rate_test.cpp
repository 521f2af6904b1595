// The frame rate shown in real time: frames drawn one after another count
// over the time they took; a frame after a pause, as a still world draws
// them, shows the rate its own ticks allow instead of a stale 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "render/frame.h"

namespace {

constexpr uint64_t SEC = CLOCK_COUNTS_PER_SECOND;

// End times of n frames, newest first, `gap` counts apart, the newest at t.
std::vector<uint64_t> frames(int n, uint64_t gap, uint64_t t) {
  std::vector<uint64_t> ends;
  for (int i = 0; i < n; i++) ends.push_back(t - static_cast<uint64_t>(i) * gap);
  return ends;
}

TEST(FrameRate, FromTheFramesDrawnOrTheFrameAlone) {
  struct Case {
    const char* what;
    std::vector<uint64_t> ends;
    int rate;
  };
  const uint64_t t = 100 * SEC;
  std::vector<uint64_t> after_pause = {t, t - 5 * SEC, t - 6 * SEC};
  std::vector<uint64_t> two_after_pause = {t, t - SEC / 50, t - 9 * SEC};
  const Case cases[] = {
      {"steady 70 a second for two seconds", frames(140, SEC / 70, t), 70},
      {"steady 35 a second", frames(60, SEC / 35, t), 35},
      {"one frame after a pause of five seconds", after_pause, 183},
      {"two frames after a pause", two_after_pause, 183},
      {"the first frame", {t}, 183},
      {"a run shorter than a quarter second", frames(5, SEC / 100, t), 183},
  };
  for (const Case& c : cases) {
    // After a pause the rate is the one the frame's ticks allow, given as
    // 183 (one tick of the plain timer).
    EXPECT_EQ(real_frame_rate(c.ends.data(), static_cast<int>(c.ends.size()), 183), c.rate) << c.what;
  }
}

}  // namespace
