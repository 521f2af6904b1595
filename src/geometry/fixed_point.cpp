// Fixed-point tables and scalar routines: trigonometry by table
// interpolation, fraction products, scale factors, distances and normals.
#include "geometry/fixed_point.h"

#include <cmath>

#include "geometry/object.h"

#if defined(TALUMEN_MADE_MATH_TABLES)
// The tables as build_math_tables below made them when the program was
// compiled (math_tables_main.cpp runs it and writes them out): the program
// starts without computing them.
#include "math_tables.inc"
#else
// Fixed-point maths for the geometry code: angles are 16.16 degrees and fractions 2.29, so 1.0 is
// 2^29. Sines, arcsines, arctangents and surface normals come from tables, which are either
// compiled in ready-made or filled by build_math_tables; in the second case it must run before
// those routines are used. Cosine and arccosine are derived from their sine counterparts. Products
// are formed in 64 bits, and several sums go through unsigned types so that overflow wraps instead
// of being undefined.
int32_t sine_table[SINE_TABLE_SIZE];
int32_t atan_table[ATAN_TABLE_SIZE];
int32_t slope_cos_table[SLOPE_TABLE_SIZE];
int32_t slope_sin_table[SLOPE_TABLE_SIZE];
uint16_t sqrt_table[SQRT_TABLE_SIZE];
#endif

void build_math_tables() {
#if !defined(TALUMEN_MADE_MATH_TABLES)
  // 2^29 as a double, the scale of the 2.29 fraction tables.
  constexpr double FRACT_SCALE = 536870912.0;
  for (int i = 0; i < SQRT_TABLE_SIZE; i++)
    sqrt_table[i] = static_cast<uint16_t>(std::sqrt(static_cast<double>(i)) * 1024.0);
  for (int i = 0; i < 256; i++) {
    sine_table[i] = static_cast<int32_t>(std::sin(i * TABLE_PI / 512.0) * FRACT_SCALE);
    atan_table[i] = static_cast<int32_t>(std::atan(i / 256.0) * 3754939.377830971);
  }
  // Interpolation reads entry i + 1 with i up to 255, so entry 256 must exist; it holds the exact
  // end value.
  sine_table[256] = sine_table[257] = FRACT_ONE;
  atan_table[256] = atan_table[257] = ANGLE_45;
  for (int i = 0; i < SLOPE_TABLE_SIZE; i++) {
    double slope = i / 16.0;
    // For a slope t, 1 / sqrt(t * t + 1) is the cosine of its angle and t times that the sine.
    // Entries are 1/16 apart, so index 16 is slope 1, with 0.7071 in both tables.
    float s = static_cast<float>(1.0 / std::sqrt(slope * slope + 1.0));
    slope_cos_table[i] = static_cast<int32_t>(FRACT_SCALE * s);
    slope_sin_table[i] = static_cast<int32_t>(slope * s * FRACT_SCALE);
  }
#endif
}

int32_t fixed_sin(int32_t angle) {
  // 0x5B05B05B = round(2^39 / 360): u counts 2^26 per full turn.
  int64_t p = static_cast<int64_t>(angle) * 0x5B05B05B;
  // Cutting to 32 bits drops whole turns only, as 2^32 is a multiple of 2^26; negative angles
  // therefore work too. Bits 0-15 are the fraction, 16-23 the table index, bit 24 the falling
  // quarter and bit 25 the negative half. 30 degrees gives 0x555555: index 85, fraction 0x5555.
  uint32_t u = static_cast<uint32_t>(round_shift(p, 29));
  uint32_t i = (u >> 16) & 0xFF;
  uint32_t f = u & 0xFFFF;
  if (u & 0x1000000) {
    // The second quarter reads the table backwards. 90 degrees becomes index 255, fraction 65535,
    // and rounding still brings the result to exactly 1.0.
    i = 255 - i;
    f = 65535 - f;
  }
  uint32_t diff = static_cast<uint32_t>(sine_table[i + 1] - sine_table[i]);
  int32_t s = sine_table[i] + static_cast<int32_t>((static_cast<uint64_t>(diff) * f + 0x8000) >> 16);
  return (u & 0x2000000) ? -s : s;
}

int32_t fixed_cos(int32_t angle) {
  // The cosine is the sine a quarter turn ahead.
  return fixed_sin(static_cast<int32_t>(static_cast<uint32_t>(angle) + ANGLE_90));
}

int32_t fixed_asin(int32_t s) {
  if (s == 0) return 0;
  bool negative = s < 0;
  // Negating as unsigned also handles the most negative input, whose magnitude does not fit in 32
  // signed bits.
  uint32_t m = negative ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
  int32_t result;
  // Input at or beyond 1.0, for instance from rounding in a product, is held to 90 degrees.
  if (m >= static_cast<uint32_t>(FRACT_ONE)) {
    result = ANGLE_90;
  } else {
    int i = 0;
    // Binary search for the last entry not above m. The steps 128 down to 1 add up to 255, so i +
    // 1 stays inside the table.
    for (int step = 128; step > 0; step >>= 1)
      if (m >= static_cast<uint32_t>(sine_table[i + step])) i += step;
    int64_t d = static_cast<int64_t>(m) - sine_table[i];
    int64_t f = 0;
    if (d != 0) f = ((d << 16) / (sine_table[i + 1] - sine_table[i])) & 0xFFFF;
    int64_t v = (static_cast<int64_t>(i) << 16) + f;
    // v counts 2^24 per quarter turn and 0x5A is 90, so the product shifted by 32 is in 16.16
    // degrees. An input of 0.5 lands at index 85 and comes out near 30 degrees.
    result = static_cast<int32_t>((v * 0x5A000000LL) >> 32);
  }
  return negative ? -result : result;
}

int32_t fixed_acos(int32_t s) {
  return ANGLE_90 - fixed_asin(s);
}

int32_t fixed_atan2(int32_t p, int32_t q) {
  bool p_negative = p < 0, q_negative = q < 0;
  uint32_t ap = p_negative ? 0u - static_cast<uint32_t>(p) : static_cast<uint32_t>(p);
  uint32_t aq = q_negative ? 0u - static_cast<uint32_t>(q) : static_cast<uint32_t>(q);
  int32_t theta;
  // Tested first, so p = q = 0 gives 90 degrees; with q = 0 a negative p gives -90.
  if (aq == 0) {
    theta = ANGLE_90;
  } else if (ap == 0) {
    theta = 0;
  } else {
    bool swapped = false;
    // The table covers ratios up to 1 only. For a larger one the inverse ratio is looked up and
    // the angle is taken from 90 degrees below.
    if (ap > aq) {
      uint32_t t = ap;
      ap = aq;
      aq = t;
      swapped = true;
    }
    // Equal magnitudes would make the ratio exactly 2^24, whose index masks to 0, so they are
    // answered directly.
    if (ap == aq) {
      theta = ANGLE_45;
    } else {
      // With ap below aq the ratio stays under 2^24: 8 bits of index and 16 of fraction.
      uint64_t r = (static_cast<uint64_t>(ap) << 24) / aq;
      uint32_t i = static_cast<uint32_t>(r >> 16) & 0xFF;
      int64_t f = static_cast<int64_t>(r & 0xFFFF);
      int64_t diff = atan_table[i + 1] - atan_table[i];
      theta = atan_table[i] + static_cast<int32_t>((diff * f) >> 16);
    }
    if (swapped) theta = ANGLE_90 - theta;
  }
  // The first-quarter angle is moved to the quarter the signs name: p = q = -1 gives 45 - 180 =
  // -135 degrees.
  if (q_negative && p_negative) return theta - ANGLE_180;
  if (q_negative) return ANGLE_180 - theta;
  if (p_negative) return -theta;
  return theta;
}

int32_t fract_mul(int32_t a, int32_t b) {
  // Two 2.29 factors give 58 fraction bits; dropping 29 returns to 2.29.
  return static_cast<int32_t>(round_shift(static_cast<int64_t>(a) * b, 29));
}

int32_t sum2_div(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  // Computes (a * e + c * f + d) / b, with 0 for a zero divisor.
  if (b == 0) return 0;
  // Summed as unsigned so that an overflowing numerator wraps instead of
  // being undefined.
  uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(a) * e) +
               static_cast<uint64_t>(static_cast<int64_t>(c) * f) +
               static_cast<uint64_t>(static_cast<int64_t>(d));
  int64_t numerator = static_cast<int64_t>(n);
  // Dividing the lowest 64-bit value by -1 would overflow, so the low word is negated instead.
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(n));
  return static_cast<int32_t>(numerator / b);
}

int32_t scale_factor16(int32_t hi, int32_t lo, int32_t range) {
  if (hi == lo) return 0;
  int32_t span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
  int64_t numerator = static_cast<int64_t>(range) * 131072;
  // For hi 300, lo -100 and range 100 this is 100 * 131072 / 400 = 32768, or 0.5. apply_scale16
  // with offset -100 then takes raw 300 to 100 and raw -100 to -100.
  return static_cast<int32_t>(numerator / span);
}

int32_t apply_scale16(int32_t factor, int32_t raw, int32_t offset) {
  int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(raw) + static_cast<uint32_t>(offset));
  return static_cast<int32_t>(round_shift(static_cast<int64_t>(sum) * factor, 16));
}

// |a - b| of two 32-bit values, with the difference wrapping as on the machine
// word instead of overflowing.
static inline uint32_t wrapped_abs_diff(int32_t a, int32_t b) {
  uint32_t d = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  return (d & 0x80000000u) ? 0u - d : d;
}

int32_t manhattan_distance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
  // The total is meaningful while the three differences add up to less than 2^31.
  return static_cast<int32_t>(wrapped_abs_diff(x1, x2) + wrapped_abs_diff(y1, y2) +
                              wrapped_abs_diff(z1, z2));
}

int32_t sphere_distance(const Object* object, int32_t x, int32_t y, int32_t z) {
  int64_t r = object->radius;
  int64_t dx = static_cast<int64_t>(object->world_centre[0]) - x;
  int64_t dy = static_cast<int64_t>(object->world_centre[1]) - y;
  int64_t dz = static_cast<int64_t>(object->world_centre[2]) - z;
  // This box test rejects far points cheaply and bounds the differences by the radius, so that for
  // a 32-bit radius the sum of squares below fits in 64 unsigned bits. A negative radius puts any
  // point outside.
  if (dx > r || -dx > r || dy > r || -dy > r || dz > r || -dz > r) return OUTSIDE_DISTANCE;
  uint64_t sum = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy) +
                 static_cast<uint64_t>(dz * dz);
  if (sum > static_cast<uint64_t>(r * r)) return OUTSIDE_DISTANCE;
  // The sphere test is Euclidean but the result is the sum of the axis distances: an offset of 3,
  // 4, 0 with radius 5 is inside and returns 7.
  int64_t d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) + (dz < 0 ? -dz : dz);
  // Held one below OUTSIDE_DISTANCE, so an inside point cannot be taken for an outside one.
  return d < OUTSIDE_DISTANCE ? static_cast<int32_t>(d) : OUTSIDE_DISTANCE - 1;
}

// One component of a cross product, u1*v2 - u2*v1, exact in 64 bits (the
// single extreme case that does not fit wraps instead of overflowing).
static inline int64_t cross_term(int32_t u1, int32_t v2, int32_t u2, int32_t v1) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(u1) * v2) -
                              static_cast<uint64_t>(static_cast<int64_t>(u2) * v1));
}

// Difference of two coordinates as a 32-bit machine subtraction.
static inline int32_t wrapped_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int normal_from_points(int32_t x1, int32_t y1, int32_t z1,
                       int32_t x2, int32_t y2, int32_t z2,
                       int32_t x3, int32_t y3, int32_t z3,
                       int32_t* nx, int32_t* ny, int32_t* nz) {
  int32_t ax = wrapped_sub(x2, x1), ay = wrapped_sub(y2, y1), az = wrapped_sub(z2, z1);
  int32_t bx = wrapped_sub(x3, x2), by = wrapped_sub(y3, y2), bz = wrapped_sub(z3, z2);
  int64_t c[3] = {cross_term(ay, bz, az, by), cross_term(az, bx, ax, bz), cross_term(ax, by, ay, bx)};
  // Coincident or collinear points have no normal: the components become -1 and the result is 0.
  if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
    *nx = *ny = *nz = -1;
    return 0;
  }
  uint64_t bits = 0;
  // The highest bit of the combined magnitudes is the highest bit of the largest component.
  for (int64_t v : c) bits |= v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int h = 63 - __builtin_clzll(bits);
  // Moves that bit to position 29. The top parts then stay within 2^14, so their squares add up
  // within 32 bits and the table index lies between 64 and 768, which keeps the length above zero.
  int shift = 29 - h;
  int64_t s[3];
  int32_t sum = 0;
  for (int k = 0; k < 3; k++) {
    s[k] = shift >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(c[k]) << shift) : c[k] >> -shift;
    int32_t top = static_cast<int32_t>(s[k] >> 16);
    sum += top * top;
  }
  // The length is in units of 2^16, so multiplying by 8192 (2^13) before dividing gives 2.29. A
  // cross product of 0, 0, 1 becomes 2^29, sum 2^26, index 64, length 8192 and nz = -2^29: the
  // normal points against the cross product.
  int64_t length = sqrt_table[sum >> 20];
  *nx = static_cast<int32_t>(-((s[0] * 8192) / length));
  *ny = static_cast<int32_t>(-((s[1] * 8192) / length));
  *nz = static_cast<int32_t>(-((s[2] * 8192) / length));
  return h;
}


int32_t vector_length2(int32_t a, int32_t b) {
  double fa = static_cast<float>(a), fb = static_cast<float>(b);
  // The fraction is dropped, not rounded.
  return trunc_to_int32(std::sqrt(fa * fa + fb * fb));
}

void scale_vector_to_length(int32_t len, int32_t* x, int32_t* y, int32_t* z) {
  float fx = static_cast<float>(*x), fy = static_cast<float>(*y), fz = static_cast<float>(*z);
  double length = std::sqrt(static_cast<double>(fx) * fx + static_cast<double>(fy) * fy +
                            static_cast<double>(fz) * fz);
  // A zero vector has no direction and is left unchanged.
  if (length == 0.0) return;
  // For 3, 4, 0 and length 10, k is 2 and the vector becomes 6, 8, 0.
  float k = static_cast<float>(len / length);
  *x = trunc_to_int32(fx * k);
  *y = trunc_to_int32(fy * k);
  *z = trunc_to_int32(fz * k);
}
