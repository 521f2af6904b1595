// Fixed-point number formats, the trigonometric and square-root tables, and
// the scalar routines (fraction products, distances, plane normals) shared by
// the geometry, rendering and pointer code.
#pragma once

#include <cstdint>

struct Object;

// Number formats used throughout the system:
//   world units   32-bit signed integers, no fraction bits (positions, lengths)
//   angles        32-bit signed, ANGLE_UNIT units per degree, wrapping at 360
//   fractions     2.29 signed: FRACT_ONE = 1.0, range [-4, 4)
//   scale factors 16.16 signed: 65536 = 1.0
// Products of two 32-bit values are formed in 64 bits and brought back by an
// arithmetic shift with round-half-up: floor(P / 2^n + 1/2).
constexpr int32_t FRACT_ONE = 0x20000000;
constexpr int32_t ANGLE_UNIT = 65536;
constexpr int32_t ANGLE_45 = 0x2D0000;
constexpr int32_t ANGLE_90 = 0x5A0000;
constexpr int32_t ANGLE_180 = 0xB40000;
constexpr int32_t ANGLE_360 = 0x1680000;
// Result of sphere_distance for a point outside the sphere.
constexpr int32_t OUTSIDE_DISTANCE = 0x7FFFFFFF;
// Pi as every table formula takes it, and the radians-to-angle-units factor.
constexpr double TABLE_PI = 3.14159;
constexpr double RADIANS_TO_ANGLE = 65536.0 * 180.0 / TABLE_PI;

// Table sizes.
constexpr int SINE_TABLE_SIZE = 258;
constexpr int ATAN_TABLE_SIZE = 258;
constexpr int SLOPE_TABLE_SIZE = 800;
constexpr int SQRT_TABLE_SIZE = 1024;

// sine_table[i] = trunc(sin(i * pi / 512) * 2^29) for i < 256; entries 256 and
// 257 are FRACT_ONE exactly: one quarter wave in 256 steps plus guards.
extern int32_t sine_table[SINE_TABLE_SIZE];
// atan_table[i] = trunc(atan(i / 256) * RADIANS_TO_ANGLE) for i < 256; entries
// 256 and 257 are 45 degrees exactly.
extern int32_t atan_table[ATAN_TABLE_SIZE];
// Cosine and sine (2.29) of the angle whose tangent is i/16, read by the view
// set-up for the side clipping planes.
extern int32_t slope_cos_table[SLOPE_TABLE_SIZE];
extern int32_t slope_sin_table[SLOPE_TABLE_SIZE];
// sqrt_table[i] = trunc(sqrt(i) * 1024), 6.10 format; read by
// normal_from_points only.
extern uint16_t sqrt_table[SQRT_TABLE_SIZE];

// Truncation of a floating-point value toward zero into 32 bits, as text
// input and table building convert; values beyond the range saturate and
// NaN gives 0.
inline int32_t trunc_to_int32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// One turn in angle units: 360 x 65536.
constexpr int32_t ANGLE_TURN = 23592960;

// An angle, or a sum of angles formed in 64 bits, reduced into one turn,
// more than -180 and at most 180 degrees. Angles that only ever grow (a
// turn key held, U pressed again and again) then never leave 32 bits, and
// a whole number of turns leaves the direction exactly as it was, which a
// wrap at 2^32 (not a multiple of 360 degrees) would not.
inline int32_t reduce_angle(int64_t a) {
  int64_t r = a % ANGLE_TURN;
  if (r > ANGLE_TURN / 2) r -= ANGLE_TURN;
  if (r <= -ANGLE_TURN / 2) r += ANGLE_TURN;
  return static_cast<int32_t>(r);
}

// A sum formed in 64 bits, saturated at the 32-bit range: positions and
// lengths that stop at the edge of the world instead of jumping to its
// other side.
inline int32_t saturate_int32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Decimal degrees as angle units: x 65536, truncated as above.
inline int32_t degrees_to_angle(double degrees) { return trunc_to_int32(degrees * 65536.0); }

// A decimal number as a 16.16 value (scales, zoom): x 65536, truncated as
// above.
inline int32_t to_fixed_16(double value) { return trunc_to_int32(value * 65536.0); }

// Round-half-up of p / 2^n for 1 <= n <= 62: floor(p / 2^n) plus bit n-1 of p.
inline int64_t round_shift(int64_t p, int n) {
  return (p >> n) + ((p >> (n - 1)) & 1);
}

// Builds the five tables: square roots, then sine and arctangent, then the
// two slope tables. Called once by the renderer's initialisation before any
// other routine here is used. The program's own build makes them when it
// is compiled, by the same formulas (a program of the build runs them), and
// this then has nothing left to do.
void build_math_tables();

// Sine of any angle, wrapping modulo 360 degrees; a 2.29 fraction.
int32_t fixed_sin(int32_t angle);
// fixed_sin(angle + 90 degrees).
int32_t fixed_cos(int32_t angle);
// Arcsine of a 2.29 fraction, in [-90, 90] degrees; |s| >= 1.0 gives +-90.
int32_t fixed_asin(int32_t s);
// 90 degrees - fixed_asin(s), in [0, 180] degrees.
int32_t fixed_acos(int32_t s);
// Angle of the vector with cosine-like component q and sine-like component
// p, in (-180, 180] degrees. (0, 0) gives 90 degrees.
int32_t fixed_atan2(int32_t p, int32_t q);

// Round-half-up of a*b / 2^29 (64-bit product).
int32_t fract_mul(int32_t a, int32_t b);
// (a*e + c*f + d) / b with an exact 64-bit numerator, truncated toward zero.
// A zero divisor gives 0.
int32_t sum2_div(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
// 16.16 factor (range * 2^17) / (hi - lo), truncated; 0 if hi == lo.
int32_t scale_factor16(int32_t hi, int32_t lo, int32_t range);
// Round-half-up of ((raw + offset) * factor) / 2^16; raw + offset is a 32-bit sum.
int32_t apply_scale16(int32_t factor, int32_t raw, int32_t offset);

// |x1-x2| + |y1-y2| + |z1-z2|, 32-bit.
int32_t manhattan_distance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);
// OUTSIDE_DISTANCE if (x, y, z) lies outside the Object's world bounding
// sphere (a point exactly on it is inside), else the manhattan distance from
// the sphere's world centre to the point.
int32_t sphere_distance(const Object* object, int32_t x, int32_t y, int32_t z);

// Unit normal -C/|C| (2.29) of the plane through p1, p2, p3, where C is
// (p2 - p1) x (p3 - p2). Returns the index of the highest set bit of the raw
// cross product (callers prefer triples with a large exponent). Collinear
// points store the integer -1 in all three outputs and return 0.
int normal_from_points(int32_t x1, int32_t y1, int32_t z1,
                       int32_t x2, int32_t y2, int32_t z2,
                       int32_t x3, int32_t y3, int32_t z3,
                       int32_t* nx, int32_t* ny, int32_t* nz);

// trunc(sqrt(a^2 + b^2)) in floating point, a and b first rounded to single
// precision.
int32_t vector_length2(int32_t a, int32_t b);
// Rescales the integer vector to length len (floating point). A zero vector
// is left unchanged.
void scale_vector_to_length(int32_t len, int32_t* x, int32_t* y, int32_t* z);
