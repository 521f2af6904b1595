// Tests of the fixed-point tables, the trigonometric functions and the scalar
// routines, against references written from the table formulas.
#include "geometry/fixed_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/object.h"

namespace {

// Checks the integer sine, arcsine, arctangent, scaling and normal routines in two ways: bit for
// bit against slower references, and within a tolerance against the floating-point library. The
// references take their numbers from ReferenceTables, which ref() builds once, so a wrong program
// table cannot hide by being used on both sides. Angles are degrees with 16 fraction bits
// (0x5A0000 is 90) and fractions have 29 (0x20000000 is 1.0). The tables use this short pi, so
// expected values must use it too.
constexpr double PI_T = 3.14159;

// The tables as the formulas define them, built here independently.
struct ReferenceTables {
  // Interpolation reads entry i + 1 with i up to 255, so the sine and arctangent tables need an
  // entry 256 holding the end value.
  int64_t sine[258], atan[258], slope_cos[800], slope_sin[800], root[1024];
  ReferenceTables() {
    for (int i = 0; i < 256; i++) {
      // A quarter wave in 256 steps: entry 128 is the sine of 45 degrees.
      sine[i] = static_cast<int64_t>(std::trunc(std::sin(i * PI_T / 512) * std::ldexp(1.0, 29)));
      atan[i] = static_cast<int64_t>(std::trunc(std::atan(i / 256.0) * (65536.0 * 180.0 / PI_T)));
    }
    // Set by hand, since with the short pi the formulas miss the exact ends: the sine would be cut
    // to 536870911 instead of 536870912, and the arctangent would be 2949122 instead of 2949120.
    sine[256] = sine[257] = 1 << 29;
    atan[256] = atan[257] = 45 * 65536;
    for (int i = 0; i < 800; i++) {
      // The cosine of the angle whose slope is i / 16. Rounding it to float first is part of the
      // formula: for values between 0.5 and 1 it leaves slope_cos a multiple of 32, and a double
      // here would change the low bits.
      float s = static_cast<float>(1.0 / std::sqrt((i / 16.0) * (i / 16.0) + 1.0));
      slope_cos[i] = static_cast<int64_t>(std::trunc(std::ldexp(static_cast<double>(s), 29)));
      slope_sin[i] = static_cast<int64_t>(std::trunc(std::ldexp((i / 16.0) * s, 29)));
    }
    for (int i = 0; i < 1024; i++) root[i] = static_cast<int64_t>(std::trunc(std::sqrt(i) * 1024.0));
  }
};

const ReferenceTables& ref() {
  static ReferenceTables t;
  return t;
}

// Each FixedTrig test calls this first, so that it also passes when run alone or in another order.
void ensure_tables() {
  build_math_tables();
}

// floor(p / 2^n + 1/2) with exact 128-bit arithmetic.
int64_t round_half_up(__int128 p, int n) {
  __int128 d = static_cast<__int128>(1) << n;
  __int128 q = p + d / 2;
  __int128 f = q / d;
  // Division cuts toward zero, so a negative quotient with a remainder goes one lower to become a
  // floor. For p = -5 and n = 2, q is -3, the quotient 0 becomes -1, and -1.25 has rounded to -1.
  if ((q % d) != 0 && q < 0) f -= 1;
  return static_cast<int64_t>(f);
}

// Sine by the interpolation rule, with positions found by division and
// remainder rather than bit masks.
int32_t reference_sin(int32_t a) {
  const auto& T = ref().sine;
  // Turns degrees into table positions, 2^26 to a full turn: the factor over 2^29 is about 2.8444,
  // so 90 degrees (5898240) becomes 2^24, the start of quadrant 1.
  int64_t u = round_half_up(static_cast<__int128>(a) * 1527099483LL, 29);
  // 2^26 divides 2^32, so dropping the high bits keeps the position in the turn, for negative
  // angles too: -90 degrees lands at the start of quadrant 3.
  uint32_t wrapped = static_cast<uint32_t>(u);      // keep the low 32 bits
  uint32_t turn = wrapped % (1u << 26);               // position in one full turn
  uint32_t quadrant = turn / (1u << 24);
  uint32_t within = turn % (1u << 24);
  int64_t i = within / 65536, f = within % 65536;
  // Odd quadrants read the table backwards. At exactly 90 degrees i = 0 and f = 0 become 255 and
  // 65535, and rounding the interpolated step still gives exactly 1.0.
  if (quadrant % 2 == 1) {
    i = 255 - i;
    f = 65535 - f;
  }
  int64_t s = T[i] + round_half_up(static_cast<__int128>(T[i + 1] - T[i]) * f, 16);
  return static_cast<int32_t>(quadrant >= 2 ? -s : s);
}

// Arcsine: the largest table entry not above |s| by search, then the
// interpolation and the quarter-turn scaling.
int32_t reference_asin(int32_t s) {
  const auto& T = ref().sine;
  if (s == 0) return 0;
  // Widened before the sign change, because INT32_MIN has no positive 32-bit counterpart.
  int64_t m = s < 0 ? -static_cast<int64_t>(s) : s;
  int64_t result;
  // Fractions of one and beyond are held at 90 degrees, which also keeps i + 1 within the table
  // below.
  if (m >= (1 << 29)) {
    result = 90 * 65536;
  } else {
    int64_t i = std::upper_bound(T, T + 256, m) - T - 1;
    int64_t d = m - T[i];
    int64_t f = d == 0 ? 0 : (d * 65536) / (T[i + 1] - T[i]);
    __int128 v = i * 65536 + f;
    // 0x5A000000 over 2^32 is 90 / 256, the degrees in one table step. A sine of 0.5 sits near
    // step 85.33, which gives 30 degrees.
    __int128 prod = v * 0x5A000000LL;
    result = static_cast<int64_t>(prod >> 32);
  }
  return static_cast<int32_t>(s < 0 ? -result : result);
}

// Arctangent by the ratio rule with the quadrant folding written out.
int32_t reference_atan2(int32_t p, int32_t q) {
  const auto& A = ref().atan;
  int64_t ap = std::llabs(static_cast<int64_t>(p)), aq = std::llabs(static_cast<int64_t>(q));
  int64_t theta;
  // Tested before ap, so that 0,0 gives 90 degrees and not 0.
  if (aq == 0) {
    theta = 90 * 65536;
  } else if (ap == 0) {
    theta = 0;
  } else {
    // Dividing the smaller magnitude by the larger keeps the ratio below one, the range the table
    // covers (0 to 45 degrees); the swap is undone below as 90 degrees minus the angle.
    bool swapped = ap > aq;
    if (swapped) std::swap(ap, aq);
    if (ap == aq) {
      theta = 45 * 65536;
    } else {
      // Eight bits of table index above 16 bits of fraction: a ratio of 1/2 gives 2^23, so i = 128
      // and f = 0. The shifted value stays below 2^55 and fits.
      int64_t r = (ap << 24) / aq;
      int64_t i = r / 65536, f = r % 65536;
      int64_t step = A[i + 1] - A[i];
      int64_t part = step * f;
      theta = A[i] + (part >= 0 ? part / 65536 : -((-part + 65535) / 65536));
    }
    if (swapped) theta = 90 * 65536 - theta;
  }
  // The signs pick the quadrant for the angle of the magnitudes: with 45 degrees, -1,-1 gives -135
  // and 1,-1 gives 135. A zero p counts as positive, so 0,-5 gives +180.
  if (q < 0 && p < 0) return static_cast<int32_t>(theta - 180 * 65536);
  if (q < 0) return static_cast<int32_t>(180 * 65536 - theta);
  if (p < 0) return static_cast<int32_t>(-theta);
  return static_cast<int32_t>(theta);
}

TEST(MathTables, MatchTheirFormulas) {
  ensure_tables();
  const auto& r = ref();
  // The loops run to the program's table sizes, so a table made longer needs a longer reference
  // array as well.
  for (int i = 0; i < SINE_TABLE_SIZE; i++) ASSERT_EQ(sine_table[i], r.sine[i]) << "sine " << i;
  for (int i = 0; i < ATAN_TABLE_SIZE; i++) ASSERT_EQ(atan_table[i], r.atan[i]) << "atan " << i;
  for (int i = 0; i < SLOPE_TABLE_SIZE; i++) {
    ASSERT_EQ(slope_cos_table[i], r.slope_cos[i]) << "slope cos " << i;
    ASSERT_EQ(slope_sin_table[i], r.slope_sin[i]) << "slope sin " << i;
  }
  for (int i = 0; i < SQRT_TABLE_SIZE; i++) ASSERT_EQ(sqrt_table[i], r.root[i]) << "sqrt " << i;
  // The table pi, not the exact one: the last quarter-wave entry shows it.
  EXPECT_NE(sine_table[128], static_cast<int32_t>(std::sin(M_PI / 4) * std::ldexp(1.0, 29)));
}

TEST(FixedTrig, EdgeValues) {
  ensure_tables();
  struct Case {
    const char* what;
    int32_t got, want;
  };
  const std::vector<Case> cases = {
      {"sin 0", fixed_sin(0), 0},
      {"sin 90", fixed_sin(0x5A0000), 0x20000000},
      {"sin -90", fixed_sin(-0x5A0000), -0x20000000},
      {"sin 180", fixed_sin(0xB40000), 0},
      {"cos 0", fixed_cos(0), 0x20000000},
      {"cos 180", fixed_cos(0xB40000), -0x20000000},
      {"asin 1", fixed_asin(0x20000000), 0x5A0000},
      {"asin max", fixed_asin(0x7FFFFFFF), 0x5A0000},
      {"asin min", fixed_asin(INT32_MIN), -0x5A0000},
      {"asin -1", fixed_asin(-0x20000000), -0x5A0000},
      {"asin 0", fixed_asin(0), 0},
      {"acos 1", fixed_acos(0x20000000), 0},
      {"acos -1", fixed_acos(-0x20000000), 0xB40000},
      {"acos 0", fixed_acos(0), 0x5A0000},
      {"atan2 1,1", fixed_atan2(1, 1), 0x2D0000},
      {"atan2 0,-5", fixed_atan2(0, -5), 0xB40000},
      {"atan2 -5,0", fixed_atan2(-5, 0), -0x5A0000},
      {"atan2 0,0", fixed_atan2(0, 0), 0x5A0000},
      {"atan2 -1,-1", fixed_atan2(-1, -1), -0x870000},
      {"atan2 1,-1", fixed_atan2(1, -1), 0x870000},
      {"atan2 min,min", fixed_atan2(INT32_MIN, INT32_MIN), -0x870000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FixedTrig, SineSweepOverAllAngles) {
  ensure_tables();
  int64_t worst = 0;
  // The counter has 64 bits because the last step goes past INT32_MAX. The odd stride makes the
  // samples differ in their low bits, so many interpolation fractions are tried.
  for (int64_t a = INT32_MIN; a <= INT32_MAX; a += 997) {
    int32_t angle = static_cast<int32_t>(a);
    int32_t s = fixed_sin(angle);
    ASSERT_EQ(s, reference_sin(angle)) << "angle " << angle;
    // The table pi is slightly short, so compare with a sine at the same pi,
    // taken of the angle reduced to one turn.
    double radians = std::fmod(angle / 65536.0, 360.0) * PI_T / 180.0;
    double err = std::fabs(s - std::sin(radians) * std::ldexp(1.0, 29));
    worst = std::max<int64_t>(worst, static_cast<int64_t>(err));
  }
  // The chord between two entries alone strays by up to about 2500 units, and near a full turn the
  // short pi adds up to about 2850.
  EXPECT_LT(worst, 6000);  // interpolation error of a 256-step quarter wave
  for (int32_t angle : {INT32_MIN, INT32_MAX, -1, 1, 0x5A0000 - 1, 0x5A0000 + 1})
    EXPECT_EQ(fixed_sin(angle), reference_sin(angle)) << angle;
}

TEST(FixedTrig, SineWrapsAtFullTurn) {
  ensure_tables();
  for (int32_t a = -0x2000000; a < 0x2000000; a += 12345) {
    // The factor makes a full turn 1/1024 of a position short of 2^26, so rounding can shift the
    // position by one. Near zero one position is worth about 50 units of sine, hence 64.
    EXPECT_LE(std::abs(fixed_sin(a + 360 * 65536) - fixed_sin(a)), 64) << a;
    EXPECT_EQ(fixed_cos(a), fixed_sin(a + 0x5A0000)) << a;
  }
}

TEST(FixedTrig, ArcsineSweepOverAllFractions) {
  ensure_tables();
  int32_t previous = INT32_MIN;
  for (int64_t s = INT32_MIN; s <= INT32_MAX; s += 509) {
    int32_t v = static_cast<int32_t>(s);
    int32_t a = fixed_asin(v);
    ASSERT_EQ(a, reference_asin(v)) << "s " << v;
    ASSERT_GE(a, previous) << "not monotonic at " << v;
    ASSERT_GE(a, -0x5A0000);
    ASSERT_LE(a, 0x5A0000);
    previous = a;
    // Beyond one the arcsine is held at 90 degrees, so the sine could not lead back to v.
    if (v > -(1 << 29) && v < (1 << 29)) {
      // One angle unit moves the sine by up to about 143, so the round trip cannot be exact.
      ASSERT_NEAR(fixed_sin(a), v, 12000) << "sin(asin(s)) at " << v;
      ASSERT_EQ(fixed_acos(v), 0x5A0000 - a);
    }
  }
}

TEST(FixedTrig, ArctangentSweepOverAllDirections) {
  ensure_tables();
  // Magnitudes from 0 to the extremes, every sign combination.
  std::vector<int32_t> values = {0, 1, 2, 3, 7, 100, 255, 256, 257, 1000, 65535, 65536,
                                 1 << 20, 123456789, INT32_MAX - 1, INT32_MAX, INT32_MIN};
  for (int64_t v = 1; v < INT32_MAX; v = v * 3 + 11) values.push_back(static_cast<int32_t>(v));
  size_t base = values.size();
  // Only the first base entries are visited while the vector grows, and the test for positive
  // values leaves out INT32_MIN, which cannot be negated.
  for (size_t i = 0; i < base; i++)
    if (values[i] > 0) values.push_back(-values[i]);
  for (int32_t p : values)
    for (int32_t q : values) {
      int32_t theta = fixed_atan2(p, q);
      ASSERT_EQ(theta, reference_atan2(p, q)) << p << "," << q;
      // -180 itself comes out when a tiny negative p meets a huge negative q.
      ASSERT_GE(theta, -0xB40000);
      ASSERT_LE(theta, 0xB40000);
      // 0,0 has no true direction to compare with; only the reference decides it.
      if (p != 0 || q != 0) {
        // Dividing by the short pi stretches the true angle by about 10 units at 180 degrees,
        // which the limit of 16 leaves room for.
        double want = std::atan2(static_cast<double>(p), static_cast<double>(q)) * 65536.0 * 180.0 / PI_T;
        double diff = std::remainder(theta - want, 360.0 * 65536.0 * PI_T / M_PI);
        if (std::fabs(diff) > 16.0) diff = std::remainder(theta - want, 360.0 * 65536.0);
        ASSERT_LE(std::fabs(diff), 16.0) << p << "," << q;
      }
    }
  // A dense sweep of one octant's ratios.
  for (int32_t p = 0; p <= 1 << 20; p += 37) {
    // A table step spans 4096 values of p here, so each is sampled about 110 times.
    int32_t q = 1 << 20;
    ASSERT_EQ(fixed_atan2(p, q), reference_atan2(p, q)) << p;
  }
}

TEST(FixedScalar, ProductsAndScales) {
  struct Case {
    const char* what;
    int64_t got, want;
  };
  const int32_t half = 0x10000000;
  // The expected scale is twice the third argument over the difference of the first two, with 16
  // fraction bits: 2 * 1 / 3 is cut to 43690. The offset is added before scaling: 2.0 * (10 - 4) =
  // 12.
  const std::vector<Case> cases = {
      {"one times one", fract_mul(FRACT_ONE, FRACT_ONE), FRACT_ONE},
      {"half of 3 rounds up", fract_mul(half, 3), 2},
      {"half of -3 rounds up", fract_mul(half, -3), -1},
      {"half of -1 rounds to 0", fract_mul(half, -1), 0},
      {"-1 times -1", fract_mul(-FRACT_ONE, -FRACT_ONE), FRACT_ONE},
      {"sum2_div negative d", sum2_div(0, 1, 0, -1000, 0, 0), -1000},
      {"sum2_div truncates toward zero", sum2_div(7, 2, 0, 0, -1, 0), -3},
      {"sum2_div 64-bit numerator", sum2_div(100000, 100000, 100000, 0, 100000, 100000), 200000},
      {"sum2_div zero divisor", sum2_div(1, 0, 1, 1, 1, 1), 0},
      {"sum2_div by -1 of min", sum2_div(0, -1, 0, INT32_MIN, 0, 0), INT32_MIN},
      {"scale equal ends", scale_factor16(5, 5, 100), 0},
      {"scale 1.0", scale_factor16(100, 0, 50), 65536},
      {"scale negative span", scale_factor16(0, 100, 50), -65536},
      {"scale truncates", scale_factor16(3, 0, 1), 43690},
      {"apply rounds half up", apply_scale16(32768, 1, 0), 1},
      {"apply negative half", apply_scale16(32768, -1, 0), 0},
      {"apply with offset", apply_scale16(131072, 10, -4), 12},
      {"manhattan", manhattan_distance(1, -2, 3, -4, 5, -6), 5 + 7 + 9},
      {"manhattan zero", manhattan_distance(7, 7, 7, 7, 7, 7), 0},
      {"length 3 4", vector_length2(3, 4), 5},
      {"length truncates", vector_length2(1, 1), 1},
      {"length of fraction", vector_length2(FRACT_ONE, 0), FRACT_ONE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FixedScalar, ScaleVectorToLength) {
  int32_t x = 3, y = 0, z = 4;
  scale_vector_to_length(50, &x, &y, &z);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 40);
  x = 1000, y = -1000, z = 0;
  scale_vector_to_length(FRACT_ONE, &x, &y, &z);
  EXPECT_NEAR(x, 379625062, 64);
  EXPECT_NEAR(y, -379625062, 64);
  // A zero vector has no length to divide by and must come back as zero.
  x = y = z = 0;
  scale_vector_to_length(FRACT_ONE, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
}

TEST(FixedScalar, SphereDistance) {
  Object o{};
  o.world_centre[0] = 100;
  o.world_centre[1] = -50;
  o.world_centre[2] = 10;
  o.radius = 20;
  struct Case {
    int32_t x, y, z, want;
  };
  // At 14,14 from the centre the squares sum to 392, within 20 * 20 = 400; at 15,15 they make 450.
  // In the last case the coordinate differences do not fit in 32 bits.
  const std::vector<Case> cases = {
      {100, -50, 10, 0},                   // the centre
      {120, -50, 10, 20},                  // exactly on the sphere
      {121, -50, 10, OUTSIDE_DISTANCE},    // one unit beyond along an axis
      {100, -30, 10, 20},
      {100, -50, -11, OUTSIDE_DISTANCE},
      {114, -36, 10, 28},                  // inside, manhattan distance
      {115, -35, 10, OUTSIDE_DISTANCE},    // within the box, outside the sphere
      {INT32_MIN, INT32_MAX, 0, OUTSIDE_DISTANCE},
  };
  for (const Case& c : cases) EXPECT_EQ(sphere_distance(&o, c.x, c.y, c.z), c.want) << c.x << " " << c.y << " " << c.z;
}

TEST(FixedScalar, NormalFromPoints) {
  ensure_tables();
  int32_t nx, ny, nz;
  // Points on one line have no normal: all three components come back as -1.
  EXPECT_EQ(normal_from_points(0, 0, 0, 5, 5, 5, 10, 10, 10, &nx, &ny, &nz), 0);
  EXPECT_EQ(nx, -1);
  EXPECT_EQ(ny, -1);
  EXPECT_EQ(nz, -1);
  // Returns 0 as well, but here it is the exponent of a cross product of 1 (2^0), so the return
  // value alone does not tell a missing normal from a valid one.
  EXPECT_EQ(normal_from_points(0, 0, 0, 1, 0, 0, 1, 1, 0, &nx, &ny, &nz), 0);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(nz, -0x20000000);
  // Clockwise as the eye sees it looking along +Z (X right, Y up): a back
  // face, whose normal points away from the eye, +Z. The table
  // root is truncated, so the length comes out a little above one.
  EXPECT_EQ(normal_from_points(0, 0, 0, 0, 1000, 0, 1000, 1000, 0, &nx, &ny, &nz), 19);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  // The raw cross product is -1000000 along Z, between 2^19 and 2^20, hence the 19 above.
  EXPECT_EQ(nz, 537834711);  // 1024e6 * 8192 / sqrt_table[232]

  // Random triangles: unit length (slightly above 1), direction of -C, and
  // the exponent of the raw cross product.
  uint64_t seed = 12345;
  // The fixed seed repeats the same triangles in each run. The high bits are used, as the low bits
  // of such a generator repeat quickly; the result lies in -range to range.
  auto next = [&seed](int32_t range) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>((seed >> 33) % (2 * static_cast<uint64_t>(range) + 1)) - range;
  };
  for (int n = 0; n < 5000; n++) {
    // Alternates small triangles with ones whose cross products outgrow 32 bits. They stay below
    // 2^53, so the doubles below hold them exactly.
    int32_t range = n % 2 ? 100 : 1000000;
    int32_t p[9];
    for (int32_t& v : p) v = next(range);
    double ax = double(p[3]) - p[0], ay = double(p[4]) - p[1], az = double(p[5]) - p[2];
    // The second edge starts at the second point, not the first; the sign of the expected normal
    // rests on this order.
    double bx = double(p[6]) - p[3], by = double(p[7]) - p[4], bz = double(p[8]) - p[5];
    double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    double len = std::sqrt(cx * cx + cy * cy + cz * cz);
    int e = normal_from_points(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], &nx, &ny, &nz);
    // Without a direction there is nothing to compare, and the logarithm below needs a value above
    // zero.
    if (len == 0) continue;
    double big = std::max({std::fabs(cx), std::fabs(cy), std::fabs(cz)});
    ASSERT_EQ(e, static_cast<int>(std::floor(std::log2(big))));
    double one = std::ldexp(1.0, 29);
    ASSERT_NEAR(nx, -cx / len * one, one / 80);
    ASSERT_NEAR(ny, -cy / len * one, one / 80);
    ASSERT_NEAR(nz, -cz / len * one, one / 80);
    double got = std::sqrt(double(nx) * nx + double(ny) * ny + double(nz) * nz);
    // The limits are lopsided because dividing by a root that was cut down makes the normal too
    // long, not too short.
    ASSERT_GE(got, one * 0.9999);
    ASSERT_LE(got, one * 1.013);
  }
}

}  // namespace
