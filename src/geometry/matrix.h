// Matrices: rigid poses as a 2.29 rotation plus an integer translation,
// rotation orders, products, inversion, point transforms and the transforms
// of whole Reps and Objects.
#pragma once

#include <cstdint>

struct Object;
struct Rep;

// A pose: p' = R*p + t (column vectors). Column j of r is the image of model
// axis j. Twelve 32-bit values, copied as a block.
struct Matrix {
  int32_t r[3][3];  // rotation, 2.29 fractions
  int32_t t[3];     // translation, world units
};

// Rotation-order code; only the low three bits matter. Bit 2 reverses the
// order of codes 0-2. Codes 3 and 7 leave the rotation part as it was.
using ROTATION_ORDER = int16_t;
constexpr ROTATION_ORDER ORDER_YXZ = 0;  // Ry(b)*Rx(a)*Rz(c): roll, tilt, pan (default)
constexpr ROTATION_ORDER ORDER_XYZ = 1;  // Rx(a)*Ry(b)*Rz(c)
constexpr ROTATION_ORDER ORDER_XZY = 2;  // Rx(a)*Rz(c)*Ry(b)
constexpr ROTATION_ORDER ORDER_ZXY = 4;  // Rz(c)*Rx(a)*Ry(b)
constexpr ROTATION_ORDER ORDER_ZYX = 5;  // Rz(c)*Ry(b)*Rx(a)
constexpr ROTATION_ORDER ORDER_YZX = 6;  // Ry(b)*Rz(c)*Rx(a) (pointer cursor)

// R = identity, t = 0.
void identity_matrix(Matrix* m);
// dst = src.
void copy_matrix(const Matrix* src, Matrix* dst);
// (x, y, z) <- R*(x, y, z) + t; rounding is applied before t is added.
void transform_point(const Matrix* m, int32_t* x, int32_t* y, int32_t* z);
// (x, y, z) <- R*(x, y, z): for directions and normals.
void rotate_point(const Matrix* m, int32_t* x, int32_t* y, int32_t* z);
// Rotation of c <- Ra*Rb; c's translation is untouched; c may be a or b.
void rotation_product(const Matrix* a, const Matrix* b, Matrix* c);
// c <- a*b (b acts first): Rc = Ra*Rb, tc = Ra*tb + ta; c may be a or b.
void matrix_product(const Matrix* a, const Matrix* b, Matrix* c);
// Rotation of dst <- transpose of src's; dst's translation untouched;
// src == dst allowed.
void transpose_rotation(const Matrix* src, Matrix* dst);
// dst <- inverse of the rigid transform src: R' = R^T, t' = R^T*(-t);
// src == dst allowed.
void inverse_matrix(const Matrix* src, Matrix* dst);
// Column k <- column (k+1 mod 3) x column (k+2 mod 3); k outside 0..2 does
// nothing.
void rebuild_axis(Matrix* m, int k);
// Builds m from angles a, b, c about X, Y, Z in the given order and the
// translation (tx, ty, tz). Single-axis rotations are built directly.
void rotation_matrix(Matrix* m, int32_t a, int32_t b, int32_t c,
                     int32_t tx, int32_t ty, int32_t tz, ROTATION_ORDER order);
// rotation_matrix with order code 0.
void standard_matrix(Matrix* m, int32_t a, int32_t b, int32_t c,
                     int32_t tx, int32_t ty, int32_t tz);
// Angles about X, Y, Z such that standard_matrix reproduces m's rotation.
// Near-vertical tilt (pan and roll inseparable): the whole turn about the
// vertical is given to b and c is 0.
void matrix_to_angles(const Matrix* m, int32_t* a, int32_t* b, int32_t* c);
// m's Z axis (column 2) along (dx, dy, dz), no roll, zero translation.
void matrix_from_direction(Matrix* m, int32_t dx, int32_t dy, int32_t dz);
// Rescales rows, then columns, of the rotation to unit length, removing drift.
void renormalise_matrix(Matrix* m);

// Every vertex's world coordinates <- m * model coordinates, every polygon's
// world normal <- R * model normal; the Rep's update count + 1.
void transform_rep(Rep* rep, const Matrix* m);
// The Object's world sphere centre <- m * model centre; its update count + 1.
void transform_sphere_centre(Object* object, const Matrix* m);
// Places an Object once: transform_sphere_centre and transform_rep of the
// current Rep, then both update counts + 1 again so they stay equal. The
// placement matrix is not kept anywhere, so every other Rep is transformed
// too and given the Object's update count: whichever Rep the renderer later
// chooses for an Object without an owner Segment is already at its placement.
void transform_object(Object* object, const Matrix* m);
