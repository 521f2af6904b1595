// Camera and segment built-ins at the ends of the 32-bit range: camera
// moves past it saturate (real-number sums) or wrap (the integer height),
// and segment turns of many degrees keep the low 32 bits of the angle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "geometry/fixed_point.h"
#include "geometry/segment.h"
#include "kex_run_support.h"
#include "render/view.h"
#include "script/kex_builtins.h"
#include "shell/startup.h"

using namespace kex_runtest;

namespace {

TEST(KexWorldLimits, CameraMovesPastTheRange) {
  shared_start();
  struct Case {
    const char* name;
    const char* source;
    int32_t x, y, z;
  };
  // Integer literals are 16-bit; b is 2000000000.
  const Case cases[] = {
      {"up wraps", "main(;b) { b = 20000 * 20000 * 5; MoveCamera(0, b, 0); MoveCamera(0, b, 0); }", 0, -294967296, 0},
      {"up wraps back", "main(;b) { b = -20000 * 20000 * 5; MoveCamera(0, b, 0); MoveCamera(0, b, 0); }", 0,
       294967296, 0},
      // With pan 0, forward runs along Z and side along X.
      {"forward saturates",
       "main(;b) { b = 20000 * 20000 * 5; MoveCamera(b, 0, 0); MoveCamera(b, 0, 0); MoveCamera(-b, 0, 0); }", 0, 0,
       INT32_MAX - 2000000000},
      {"side saturates", "main(;b) { b = -20000 * 20000 * 5; MoveCamera(0, 0, b); MoveCamera(0, 0, b); }", INT32_MIN,
       0, 0},
  };
  View* saved = current_view;
  for (const Case& c : cases) {
    View view{};
    current_view = &view;
    RunResult r = run_program(c.source);
    EXPECT_TRUE(r.ran) << c.name << "\n" << r.log;
    EXPECT_EQ(view.position[0], c.x) << c.name;
    EXPECT_EQ(view.position[1], c.y) << c.name;
    EXPECT_EQ(view.position[2], c.z) << c.name;
  }
  current_view = saved;
}

TEST(KexWorldLimits, SegmentTurnOfManyDegrees) {
  shared_start();
  build_math_tables();
  // 40000 degrees x 65536 is beyond 32 bits; its low 32 bits are -25536
  // degrees, which is 24 degrees, the same angle as 40000 - 65536. (The
  // degrees are made by a product: integer literals are 16-bit.)
  struct Case {
    int degrees;
    double expected;
  };
  Segment* saved = current_segment;
  for (Case c : {Case{40000, 24.0}, Case{-40000, -24.0}, Case{30, 30.0}}) {
    Segment* s = new_segment(nullptr);
    ASSERT_NE(s, nullptr);
    current_segment = s;
    RunResult r = run_program("main() { Rotate(0, " + std::to_string(c.degrees / 10) + " * 10, 0); }");
    EXPECT_TRUE(r.ran) << r.log;
    int32_t a, b, d;
    get_world_angles(s, &a, &b, &d);
    EXPECT_NEAR(b / 65536.0, c.expected, 0.01) << c.degrees;
    EXPECT_NEAR(a / 65536.0, 0.0, 0.01) << c.degrees;
    EXPECT_NEAR(d / 65536.0, 0.0, 0.01) << c.degrees;
  }
  current_segment = saved;
}

}  // namespace
