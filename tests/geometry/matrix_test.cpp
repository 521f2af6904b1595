// Tests of matrices: rotation orders, products, inversion, angle recovery,
// repair of drift and the transforms of Reps and Objects.
#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"

namespace {

// Angles are fixed point with 16 fraction bits, so one degree is 65536 and 180 * DEG is 11796480,
// well inside int32_t.
constexpr int32_t DEG = 65536;
// The scale of rotation elements, 2^29, as a double. Dividing an element by it gives the plain
// value, so 268435456 stands for 0.5.
constexpr double ONE = 536870912.0;

// A linear congruential generator whose state wraps modulo 2^64. A fixed seed gives the same
// sequence on every run, so a failing case can be repeated by its index.
struct Rng {
  uint64_t s;
  int32_t range(int32_t lo, int32_t hi) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // Both ends are included. The span is computed in 64 bits because hi - lo + 1 can overflow
    // int32_t, and the upper bits of the state are used since the low bits of such a generator
    // repeat with short periods.
    return lo + static_cast<int32_t>((s >> 33) % static_cast<uint64_t>(int64_t(hi) - lo + 1));
  }
};

using D3 = std::array<std::array<double, 3>, 3>;

// With column vectors, mul(a, b) applies b first and then a, so the nested products in the tests
// below read from right to left.
D3 mul(const D3& a, const D3& b) {
  D3 c{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// The elementary rotations in floating point from the fixed sine and cosine,
// so that only the product rounding is compared.
D3 rx(int32_t a) {
  double c = fixed_cos(a) / ONE, s = fixed_sin(a) / ONE;
  return D3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
D3 ry(int32_t b) {
  double c = fixed_cos(b) / ONE, s = fixed_sin(b) / ONE;
  return D3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
D3 rz(int32_t c) {
  double co = fixed_cos(c) / ONE, s = fixed_sin(c) / ONE;
  return D3{{{co, -s, 0}, {s, co, 0}, {0, 0, 1}}};
}

// Returns the largest element error in units of 2^-29. The wanted matrix is in plain units and is
// scaled up here, so a tolerance of 12000 means about 2.2e-5.
double max_rotation_error(const Matrix& m, const D3& want) {
  double worst = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) worst = std::max(worst, std::fabs(m.r[i][j] - want[i][j] * ONE));
  return worst;
}

// Quarter turns must come out exact, with no tolerance: the sine and cosine of 90 degrees have to
// be exactly FRACT_ONE and 0. A tilt of 90 degrees then carries +Y to +Z, so (0, 1000, 0) becomes
// (0, 0, 1000).
TEST(Matrix, StandardMatrixEdgeCases) {
  build_math_tables();
  Matrix m;
  standard_matrix(&m, 90 * DEG, 0, 0, 0, 0, 0);
  EXPECT_EQ(m.r[2][1], FRACT_ONE);
  EXPECT_EQ(m.r[1][2], -FRACT_ONE);
  EXPECT_EQ(m.r[1][1], 0);
  EXPECT_EQ(m.r[2][2], 0);
  int32_t x = 0, y = 1000, z = 0;
  transform_point(&m, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 1000);

  standard_matrix(&m, 0, 90 * DEG, 0, 5, 6, 7);
  EXPECT_EQ(m.r[0][2], FRACT_ONE);
  EXPECT_EQ(m.t[0], 5);
  EXPECT_EQ(m.t[1], 6);
  EXPECT_EQ(m.t[2], 7);
}

// With at most one angle that is not zero, the order cannot matter, so all eight codes must give
// the same matrix. That includes 3 and 7, which leave the rotation alone when several angles are
// set.
TEST(Matrix, SingleAxisShortcutsIgnoreTheOrder) {
  build_math_tables();
  struct Case {
    int32_t a, b, c;
  };
  const std::vector<Case> cases = {{0, 0, 0}, {0, 0, 33 * DEG}, {0, -71 * DEG, 0}, {123 * DEG, 0, 0}};
  for (const Case& k : cases)
    for (ROTATION_ORDER order = 0; order < 8; order++) {
      Matrix m;
      // The fill pattern exposes any element the shortcut fails to write, since 0x55555555 matches
      // none of the wanted values.
      std::memset(&m, 0x55, sizeof m);
      rotation_matrix(&m, k.a, k.b, k.c, 1, 2, 3, order);
      int32_t want[3][3] = {{FRACT_ONE, 0, 0}, {0, FRACT_ONE, 0}, {0, 0, FRACT_ONE}};
      // At most one angle is set in a case, so one branch at most runs. With all three zero, the
      // identity above stands as the wanted result.
      if (k.c) {
        want[0][0] = want[1][1] = fixed_cos(k.c);
        want[1][0] = fixed_sin(k.c);
        want[0][1] = -fixed_sin(k.c);
      } else if (k.b) {
        want[0][0] = want[2][2] = fixed_cos(k.b);
        want[0][2] = fixed_sin(k.b);
        want[2][0] = -fixed_sin(k.b);
      } else if (k.a) {
        want[1][1] = want[2][2] = fixed_cos(k.a);
        want[2][1] = fixed_sin(k.a);
        want[1][2] = -fixed_sin(k.a);
      }
      // The comparison is exact because a single-axis matrix holds the table values themselves,
      // with no product to round.
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) ASSERT_EQ(m.r[i][j], want[i][j]) << "order " << order;
      EXPECT_EQ(m.t[2], 3);
    }
}

// Compares the six codes that build a product with the same product in floating point, over 300
// random angle triples each. Codes 3 and 7 have no product and are tested separately.
TEST(Matrix, EveryRotationOrderBuildsItsProduct) {
  build_math_tables();
  struct Case {
    ROTATION_ORDER order;
    D3 (*build)(int32_t, int32_t, int32_t);
  };
  // The rightmost factor acts first: code 0 is ry * rx * rz, so it rolls by c, then tilts by a,
  // then pans by b.
  const std::vector<Case> cases = {
      {0, [](int32_t a, int32_t b, int32_t c) { return mul(mul(ry(b), rx(a)), rz(c)); }},
      {1, [](int32_t a, int32_t b, int32_t c) { return mul(mul(rx(a), ry(b)), rz(c)); }},
      {2, [](int32_t a, int32_t b, int32_t c) { return mul(mul(rx(a), rz(c)), ry(b)); }},
      {4, [](int32_t a, int32_t b, int32_t c) { return mul(mul(rz(c), rx(a)), ry(b)); }},
      {5, [](int32_t a, int32_t b, int32_t c) { return mul(mul(rz(c), ry(b)), rx(a)); }},
      {6, [](int32_t a, int32_t b, int32_t c) { return mul(mul(ry(b), rz(c)), rx(a)); }},
  };
  Rng rng{7};
  for (const Case& k : cases)
    for (int n = 0; n < 300; n++) {
      int32_t a = rng.range(-180 * DEG, 180 * DEG), b = rng.range(-180 * DEG, 180 * DEG),
              c = rng.range(-180 * DEG, 180 * DEG);
      Matrix m;
      rotation_matrix(&m, a, b, c, 0, 0, 0, k.order);
      // The table sine and cosine are not exactly on the unit circle (about
      // 1e-5), which is all the difference there may be.
      ASSERT_LT(max_rotation_error(m, k.build(a, b, c)), 12000.0) << "order " << k.order;
    }
}

TEST(Matrix, OrderFourPansFirstAndRollsLast) {
  build_math_tables();
  // Roll 90 then pan 90 (code 0) versus pan 90 then roll 90 (code 4), on +X.
  Matrix m0, m4;
  rotation_matrix(&m0, 0, 90 * DEG, 90 * DEG, 0, 0, 0, ORDER_YXZ);
  rotation_matrix(&m4, 0, 90 * DEG, 90 * DEG, 0, 0, 0, ORDER_ZXY);
  // The shortcut does not apply (two angles), so both are full products.
  int32_t x = 1000, y = 0, z = 0;
  transform_point(&m0, &x, &y, &z);  // roll: +X -> +Y; pan: +Y stays
  EXPECT_NEAR(x, 0, 1);
  EXPECT_NEAR(y, 1000, 1);
  EXPECT_NEAR(z, 0, 1);
  // The point is set again because transform_point writes its result over its arguments.
  x = 1000, y = 0, z = 0;
  transform_point(&m4, &x, &y, &z);  // pan: +X -> -Z; roll: -Z stays
  EXPECT_NEAR(x, 0, 1);
  EXPECT_NEAR(y, 0, 1);
  EXPECT_NEAR(z, -1000, 1);
}

// With several angles set, codes 3 and 7 keep the rotation already in the matrix but still store
// the translation. The matrix must therefore hold a valid rotation before such a call.
TEST(Matrix, CodesThreeAndSevenLeaveTheRotation) {
  build_math_tables();
  for (ROTATION_ORDER order : {3, 7}) {
    Matrix m;
    standard_matrix(&m, 10 * DEG, 20 * DEG, 30 * DEG, 0, 0, 0);
    Matrix before = m;
    rotation_matrix(&m, 40 * DEG, 50 * DEG, 60 * DEG, 8, 9, 10, order);
    EXPECT_EQ(std::memcmp(m.r, before.r, sizeof m.r), 0) << order;
    EXPECT_EQ(m.t[0], 8);
  }
}

// Halves round towards positive infinity, and the translation is added afterwards. With a factor
// of one half, 3 gives 1.5, then 2, then 102, while -3 gives -1.5, then -1, then 99. Rounding away
// from zero would give 98 for the latter.
TEST(Matrix, PointTransformsRoundHalfUpBeforeTranslation) {
  Matrix m;
  identity_matrix(&m);
  m.r[0][0] = FRACT_ONE / 2;
  m.t[0] = 100;
  struct Case {
    int32_t in, out;
  };
  for (const Case& c : std::vector<Case>{{3, 102}, {-3, 99}, {-1, 100}, {1, 101}, {0, 100}}) {
    int32_t x = c.in, y = 0, z = 0;
    transform_point(&m, &x, &y, &z);
    EXPECT_EQ(x, c.out) << c.in;
    x = c.in;
    // rotate_point applies the same rounding but leaves out the translation, hence the 100 taken
    // off the wanted value.
    rotate_point(&m, &x, &y, &z);
    EXPECT_EQ(x, c.out - 100) << c.in;
  }
}

// The product written to a separate matrix is the reference. Writing over the left or the right
// factor must give the same bytes, which fails if an element is stored before its old value has
// been used for the last time.
TEST(Matrix, ProductsMayWriteOverAnInput) {
  build_math_tables();
  Rng rng{99};
  for (int n = 0; n < 50; n++) {
    Matrix a, b, c;
    standard_matrix(&a, rng.range(-80 * DEG, 80 * DEG), rng.range(-170 * DEG, 170 * DEG),
                    rng.range(-170 * DEG, 170 * DEG), rng.range(-5000, 5000), rng.range(-5000, 5000),
                    rng.range(-5000, 5000));
    standard_matrix(&b, rng.range(-80 * DEG, 80 * DEG), rng.range(-170 * DEG, 170 * DEG),
                    rng.range(-170 * DEG, 170 * DEG), rng.range(-5000, 5000), rng.range(-5000, 5000),
                    rng.range(-5000, 5000));
    matrix_product(&a, &b, &c);
    Matrix a2 = a, b2 = b;
    matrix_product(&a2, &b, &a2);
    matrix_product(&a, &b2, &b2);
    EXPECT_EQ(std::memcmp(&a2, &c, sizeof c), 0);
    EXPECT_EQ(std::memcmp(&b2, &c, sizeof c), 0);
    // The translation is A applied to B's translation.
    int32_t x = b.t[0], y = b.t[1], z = b.t[2];
    transform_point(&a, &x, &y, &z);
    EXPECT_EQ(c.t[0], x);
    EXPECT_EQ(c.t[2], z);
    Matrix r = a;
    // 77 is a marker: rotation_product must replace the rotation and leave the translation of its
    // output as it was.
    r.t[0] = 77;
    rotation_product(&r, &b, &r);
    EXPECT_EQ(std::memcmp(r.r, c.r, sizeof c.r), 0);
    EXPECT_EQ(r.t[0], 77);
    Matrix t = a;
    // Transposing in place needs care with each pair: storing r[0][1] before its old value is
    // saved would lose what belongs in r[1][0].
    transpose_rotation(&t, &t);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(t.r[i][j], a.r[j][i]);
  }
}

// Checks the inverse on both sides, as inv * M and M * inv. The inverse is the transposed rotation
// with a matching translation, so it is only as good as the rotation is orthonormal.
TEST(Matrix, InverseTimesMatrixIsIdentity) {
  build_math_tables();
  Rng rng{2024};
  for (int n = 0; n < 2000; n++) {
    Matrix m, inv, p, q;
    rotation_matrix(&m, rng.range(-180 * DEG, 180 * DEG), rng.range(-180 * DEG, 180 * DEG),
                    rng.range(-180 * DEG, 180 * DEG), rng.range(-1000000, 1000000),
                    rng.range(-1000000, 1000000), rng.range(-1000000, 1000000),
                    static_cast<ROTATION_ORDER>(rng.range(0, 2)));
    inverse_matrix(&m, &inv);
    matrix_product(&inv, &m, &p);
    matrix_product(&m, &inv, &q);
    // Built rotations are orthonormal only to the table's accuracy (about
    // 3e-5); beyond that, the products must equal R^T*R and R*R^T up to
    // the rounding of one product.
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double rtr = 0, rrt = 0;
        for (int k = 0; k < 3; k++) {
          // Columns multiplied together give R^T * R, and rows multiplied together give R * R^T.
          // The sums carry the scale 2^58, so one division by ONE brings them back to the scale of
          // the elements.
          rtr += double(m.r[k][i]) * m.r[k][j];
          rrt += double(m.r[i][k]) * m.r[j][k];
        }
        ASSERT_NEAR(p.r[i][j], rtr / ONE, 2) << n;
        ASSERT_NEAR(q.r[i][j], rrt / ONE, 2) << n;
        // 24000 units are about 4.5e-5, the room left for the table's error. The two checks before
        // it allow only 2 units, because there that error is part of the wanted value.
        ASSERT_NEAR(p.r[i][j], i == j ? FRACT_ONE : 0, 24000) << n;
      }
    // inv*M moves the origin back exactly up to rounding; M*inv leaves the
    // skew of R*R^T applied to t.
    for (int i = 0; i < 3; i++) {
      // The inverse holds -R^T * t, and the product adds R^T * t to it, so the same skewed
      // rotation cancels itself.
      ASSERT_NEAR(p.t[i], 0, 2) << n;
      double rrt_t = 0;
      for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) rrt_t += double(m.r[i][k]) * m.r[j][k] / ONE / ONE * m.t[j];
      // Here the result is t - R * R^T * t, which is not zero when R is slightly skewed: with t
      // near 1000000, a skew of 2e-5 leaves about 20. The wanted value therefore includes it.
      ASSERT_NEAR(q.t[i], m.t[i] - rrt_t, 3) << n;
    }
    Matrix self = m;
    inverse_matrix(&self, &self);
    ASSERT_EQ(std::memcmp(&self, &inv, sizeof inv), 0);
  }
}

// Rebuilds one column from the other two as their cross product. An axis number outside 0 to 2
// must leave the whole matrix unchanged.
TEST(Matrix, RebuildAxis) {
  build_math_tables();
  Matrix m;
  standard_matrix(&m, 20 * DEG, -35 * DEG, 70 * DEG, 0, 0, 0);
  Matrix before = m;
  rebuild_axis(&m, 3);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  rebuild_axis(&m, -1);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  for (int k = 0; k < 3; k++) {
    Matrix r = before;
    for (int i = 0; i < 3; i++) r.r[i][k] = 0;
    rebuild_axis(&r, k);
    // The cyclic order sets the sign: column 1 is column 2 times column 0. Swapping u and v would
    // give the opposite axis and turn the rotation into a mirror image.
    int u = (k + 1) % 3, v = (k + 2) % 3;
    for (int i = 0; i < 3; i++) {
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      __int128 d = static_cast<__int128>(before.r[i1][u]) * before.r[i2][v] -
                   static_cast<__int128>(before.r[i2][u]) * before.r[i1][v];
      // The products carry the scale 2^58. Adding 2^28 before the shift by 29 rounds to nearest,
      // with halves going up.
      int64_t want = static_cast<int64_t>((d + (1 << 28)) >> 29);
      EXPECT_EQ(r.r[i][k], want) << k << " " << i;
      // The rebuilt column only comes near the original, since the original was made from table
      // values that are not exactly orthonormal.
      EXPECT_NEAR(r.r[i][k], before.r[i][k], 16000) << k;
      // The other columns are untouched.
      EXPECT_EQ(r.r[i][u], before.r[i][u]);
    }
  }
  // Exact case: columns 1 and 2 of the identity give column 0.
  identity_matrix(&m);
  // Clearing the element makes sure the result comes from the other columns: (2^58 + 2^28) >> 29
  // is exactly 2^29.
  m.r[0][0] = 0;
  rebuild_axis(&m, 0);
  EXPECT_EQ(m.r[0][0], FRACT_ONE);
}

// The tilt stays within 88 degrees, where pan and roll can still be told apart. The uneven steps
// reach angles that are not whole degrees, and 32 units are about 0.0005 degree. Pan and roll stay
// short of 180 degrees, as -180 and 180 are the same turn but differ by 360 as numbers.
TEST(Matrix, AnglesRoundTrip) {
  build_math_tables();
  for (int32_t a = -88 * DEG; a <= 88 * DEG; a += 4 * DEG + 1234)
    for (int32_t b = -179 * DEG; b < 180 * DEG; b += 13 * DEG + 777)
      for (int32_t c = -179 * DEG; c < 180 * DEG; c += 17 * DEG + 4321) {
        Matrix m;
        standard_matrix(&m, a, b, c, 0, 0, 0);
        int32_t ra, rb, rc;
        matrix_to_angles(&m, &ra, &rb, &rc);
        ASSERT_NEAR(ra, a, 32) << a << " " << b << " " << c;
        ASSERT_NEAR(rb, b, 32) << a << " " << b << " " << c;
        ASSERT_NEAR(rc, c, 32) << a << " " << b << " " << c;
      }
}

TEST(Matrix, AnglesNearVerticalReproduceTheRotation) {
  build_math_tables();
  // Tilts at and within a fraction of a degree of vertical, where pan and
  // roll cannot be told apart.
  struct Case {
    int32_t a;
    double tolerance;  // what setting the tilt to exactly 90 degrees may cost
  };
  // The tolerance follows the distance from vertical. 6000 units are about 0.092 degree or 0.0016
  // radian, which at the scale 2^29 shifts an element by up to some 860000, within the 1.0e6
  // allowed.
  const std::vector<Case> cases = {{90 * DEG, 12000}, {-90 * DEG, 12000}, {90 * DEG - 6000, 1.0e6},
                                   {-90 * DEG + 6000, 1.0e6}, {89 * DEG + 60000, 2.0e6}};
  for (const Case& k : cases)
    for (int32_t b = -179 * DEG; b < 180 * DEG; b += 23 * DEG + 99)
      for (int32_t c = -179 * DEG; c < 180 * DEG; c += 29 * DEG + 55) {
        Matrix m, back;
        standard_matrix(&m, k.a, b, c, 0, 0, 0);
        int32_t ra, rb, rc;
        matrix_to_angles(&m, &ra, &rb, &rc);
        // 536334041 is 0.999 of FRACT_ONE. When r[1][2] is past that and the rest of its column is
        // small enough, the tilt must be returned as exactly 90 degrees, with either sign.
        if (std::abs(m.r[1][2]) > 536334041 && vector_length2(m.r[0][2], m.r[2][2]) <= 2000000) {
          ASSERT_EQ(std::abs(ra), 90 * DEG);
        }
        ASSERT_EQ(ra > 0, m.r[1][2] < 0) << "tilt sign opposite to r[1][2]";
        // The recovered angles may differ from b and c and still be right, so the matrix they
        // build is compared instead of the angles.
        standard_matrix(&back, ra, rb, rc, 0, 0, 0);
        for (int i = 0; i < 3; i++)
          for (int j = 0; j < 3; j++)
            ASSERT_NEAR(back.r[i][j], m.r[i][j], k.tolerance) << k.a << " " << b << " " << c;
      }
}

// Column 2 is where +Z ends up, so it must be the direction scaled to unit length. For (-3, 4, 12)
// the length is 13 and the column is about (-0.231, 0.308, 0.923). The cases include straight up
// and down, and no direction at all.
TEST(Matrix, FromDirection) {
  build_math_tables();
  struct Case {
    int32_t dx, dy, dz;
  };
  const std::vector<Case> cases = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, -5, 0}, {-3, 4, 12},
                                   {1000, -1000, -1000}, {7, 0, -7}, {0, 0, 0}};
  for (const Case& k : cases) {
    Matrix m;
    matrix_from_direction(&m, k.dx, k.dy, k.dz);
    EXPECT_EQ(m.t[0], 0);
    double len = std::sqrt(double(k.dx) * k.dx + double(k.dy) * k.dy + double(k.dz) * k.dz);
    // A zero direction has no unit vector, and dividing by its length would spoil the checks
    // below. The matrix must then keep +Z where it is.
    if (len == 0) {
      EXPECT_EQ(m.r[2][2], FRACT_ONE);
      continue;
    }
    EXPECT_NEAR(m.r[0][2], k.dx / len * ONE, 3000) << k.dx << " " << k.dy << " " << k.dz;
    EXPECT_NEAR(m.r[1][2], k.dy / len * ONE, 3000) << k.dx << " " << k.dy << " " << k.dz;
    EXPECT_NEAR(m.r[2][2], k.dz / len * ONE, 3000) << k.dx << " " << k.dy << " " << k.dz;
    // No roll: the X axis stays horizontal.
    EXPECT_NEAR(m.r[1][0], 0, 4);
  }
}

TEST(Matrix, RenormaliseRemovesDrift) {
  build_math_tables();
  Matrix m;
  standard_matrix(&m, 30 * DEG, 40 * DEG, 50 * DEG, 1, 2, 3);
  // Scaling the rows by 1.01, 1.02 and 1.03 spoils the lengths of the columns and also their right
  // angles, so scaling the columns back would not be enough.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m.r[i][j] = static_cast<int32_t>(m.r[i][j] * (1.0 + 0.01 * (i + 1)));
  renormalise_matrix(&m);
  for (int i = 0; i < 3; i++) {
    double row = 0, col = 0;
    for (int j = 0; j < 3; j++) {
      row += double(m.r[i][j]) * m.r[i][j];
      col += double(m.r[j][i]) * m.r[j][i];
    }
    EXPECT_NEAR(std::sqrt(row), ONE, ONE * 1e-4) << i;
    // The columns are held to 200 units but the rows to about 53687, because rows reach unit
    // length only as far as the columns are perpendicular to each other.
    EXPECT_NEAR(std::sqrt(col), ONE, 200) << i;
  }
  EXPECT_EQ(m.t[2], 3);
}

// An Object with two Reps of one triangle each, for the transform tests.
Object* two_rep_object() {
  Object* o = new_object(3, 1);
  add_vertex(o, 0, 0, 0);
  add_vertex(o, 100, 0, 0);
  add_vertex(o, 0, 100, 0);
  Polygon* p = add_polygon(o, 1, 3);
  for (int i = 0; i < 3; i++) add_point(o, p, i);
  compute_object_geometry(o);
  // What is added from here on goes to the new Rep, whose vertex numbers start at 0 again. Its
  // geometry has to be computed separately, and the caller frees the whole Object with
  // free_object.
  add_rep(o, 50, 3, 1);
  add_vertex(o, 0, 0, 0);
  add_vertex(o, 0, 0, 100);
  add_vertex(o, 0, 100, 0);
  p = add_polygon(o, 2, 3);
  for (int i = 0; i < 3; i++) add_point(o, p, i);
  compute_object_geometry(o);
  return o;
}

// Placing a Rep and placing the sphere centre are separate steps with separate counts: the first
// raises only the count of the Rep, the second that of the Object.
TEST(Matrix, TransformRepAndSphereCentre) {
  build_math_tables();
  Object* o = two_rep_object();
  Matrix m;
  standard_matrix(&m, 0, 90 * DEG, 0, 1000, 2000, 3000);
  Rep* rep = o->current;
  transform_rep(rep, &m);
  EXPECT_EQ(rep->update_count, 1);
  EXPECT_EQ(o->update_count, 0);
  // Model (0, 0, 100) turns to (100, 0, 0) and is moved.
  EXPECT_EQ(rep->verts[1].wx, 1100);
  EXPECT_EQ(rep->verts[1].wy, 2000);
  EXPECT_EQ(rep->verts[1].wz, 3000);
  // The model coordinates must survive, as later placements start from them.
  EXPECT_EQ(rep->verts[1].x, 0);
  int32_t nx = rep->normals[0][0], ny = rep->normals[0][1], nz = rep->normals[0][2];
  // A normal is a direction, so it is rotated without the translation.
  rotate_point(&m, &nx, &ny, &nz);
  EXPECT_EQ(rep->polys[0].world_normal[0], nx);
  EXPECT_EQ(rep->polys[0].world_normal[2], nz);
  transform_sphere_centre(o, &m);
  EXPECT_EQ(o->update_count, 1);
  int32_t x = o->centre[0], y = o->centre[1], z = o->centre[2];
  transform_point(&m, &x, &y, &z);
  EXPECT_EQ(o->world_centre[0], x);
  EXPECT_EQ(o->world_centre[1], y);
  EXPECT_EQ(o->world_centre[2], z);
  free_object(o);
}

TEST(Matrix, TransformObjectPlacesEveryRep) {
  build_math_tables();
  Object* o = two_rep_object();
  Matrix m;
  // Without a rotation, each world coordinate is simply the model coordinate plus 10, 20 or 30.
  standard_matrix(&m, 0, 0, 0, 10, 20, 30);
  transform_object(o, &m);
  EXPECT_EQ(o->update_count, 2);
  EXPECT_EQ(o->current->update_count, 2);
  for (Rep* rep = o->reps; rep; rep = rep->next) {
    // The counts of the Reps must agree with the count of the Object after the call.
    EXPECT_EQ(rep->update_count, o->update_count) << "Rep of size " << rep->size;
    for (int i = 0; i < rep->nverts; i++) {
      EXPECT_EQ(rep->verts[i].wx, rep->verts[i].x + 10);
      EXPECT_EQ(rep->verts[i].wz, rep->verts[i].z + 30);
    }
  }
  // A second placement starts from the model coordinates again.
  transform_object(o, &m);
  EXPECT_EQ(o->update_count, 4);
  ASSERT_EQ(o->reps->size, 50);  // the Rep that was not current
  // Model z is 100, so the second placement gives 130 again. Starting from the world coordinates
  // of the first one would give 160.
  EXPECT_EQ(o->reps->verts[1].wz, 130);
  EXPECT_EQ(o->reps->update_count, 4);
  free_object(o);
  // No current Rep: nothing happens.
  Object bare{};
  // The Object is zeroed, so its current Rep is null. The call must return before it uses that
  // pointer or raises the count.
  transform_object(&bare, &m);
  EXPECT_EQ(bare.update_count, 0);
}

}  // namespace
