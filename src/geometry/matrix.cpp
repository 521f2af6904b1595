// Matrices: construction from angles, products, inversion, angle recovery,
// repair of drift, and the transforms of points, Reps and Objects.
#include "geometry/matrix.h"

#include <cmath>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/object.h"

// Round-half-up of (a0*b0 + a1*b1 + a2*b2) / 2^29, summed exactly in 64 bits
// (accumulated as unsigned so that an absurd overflow wraps rather than being
// undefined).
static inline int32_t dot3_29(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
  uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(a0) * b0) +
               static_cast<uint64_t>(static_cast<int64_t>(a1) * b1) +
               static_cast<uint64_t>(static_cast<int64_t>(a2) * b2);
  // Rounding once, after the exact sum, keeps the error to half a unit, where three separately
  // rounded products could be off by one and a half. A row (FRACT_ONE, 0, 0) applied to (7, y, z)
  // gives 7 * 2^29 / 2^29 = 7 exactly.
  return static_cast<int32_t>(round_shift(static_cast<int64_t>(s), 29));
}

// 32-bit machine addition (wraps instead of overflowing).
static inline int32_t wrapped_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void identity_matrix(Matrix* m) {
  std::memset(m, 0, sizeof(Matrix));
  m->r[0][0] = m->r[1][1] = m->r[2][2] = FRACT_ONE;
}

void copy_matrix(const Matrix* src, Matrix* dst) {
  // memmove rather than memcpy, so that src and dst may be the same matrix.
  std::memmove(dst, src, sizeof(Matrix));
}

void transform_point(const Matrix* m, int32_t* x, int32_t* y, int32_t* z) {
  // The pointers are both input and output, so all three values are read before the first one is
  // overwritten.
  int32_t px = *x, py = *y, pz = *z;
  *x = wrapped_add(dot3_29(m->r[0][0], px, m->r[0][1], py, m->r[0][2], pz), m->t[0]);
  *y = wrapped_add(dot3_29(m->r[1][0], px, m->r[1][1], py, m->r[1][2], pz), m->t[1]);
  *z = wrapped_add(dot3_29(m->r[2][0], px, m->r[2][1], py, m->r[2][2], pz), m->t[2]);
}

void rotate_point(const Matrix* m, int32_t* x, int32_t* y, int32_t* z) {
  int32_t px = *x, py = *y, pz = *z;
  *x = dot3_29(m->r[0][0], px, m->r[0][1], py, m->r[0][2], pz);
  *y = dot3_29(m->r[1][0], px, m->r[1][1], py, m->r[1][2], pz);
  *z = dot3_29(m->r[2][0], px, m->r[2][1], py, m->r[2][2], pz);
}

void rotation_product(const Matrix* a, const Matrix* b, Matrix* c) {
  // The product is built in a local array because c may be a or b, whose elements are still needed
  // until the last one is done.
  int32_t r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r[i][j] = dot3_29(a->r[i][0], b->r[0][j], a->r[i][1], b->r[1][j], a->r[i][2], b->r[2][j]);
  std::memcpy(c->r, r, sizeof(r));
}

void matrix_product(const Matrix* a, const Matrix* b, Matrix* c) {
  // The translation is worked out before rotation_product runs. When c is a, writing the rotation
  // first would make transform_point use the product in place of Ra.
  int32_t tx = b->t[0], ty = b->t[1], tz = b->t[2];
  transform_point(a, &tx, &ty, &tz);
  rotation_product(a, b, c);
  c->t[0] = tx;
  c->t[1] = ty;
  c->t[2] = tz;
}

void transpose_rotation(const Matrix* src, Matrix* dst) {
  int32_t r[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = src->r[j][i];
  std::memcpy(dst->r, r, sizeof(r));
}

void inverse_matrix(const Matrix* src, Matrix* dst) {
  // Negated as unsigned, so that the most negative value wraps to itself instead of overflowing.
  // It is read before dst is touched, since src may be dst.
  int32_t x = static_cast<int32_t>(0u - static_cast<uint32_t>(src->t[0]));
  int32_t y = static_cast<int32_t>(0u - static_cast<uint32_t>(src->t[1]));
  int32_t z = static_cast<int32_t>(0u - static_cast<uint32_t>(src->t[2]));
  transpose_rotation(src, dst);
  // transform_point adds the translation of the matrix it is given, so it must be zero while R^T
  // is applied to -t. With an identity rotation and t = (5, 0, 0) the result is (-5, 0, 0).
  dst->t[0] = dst->t[1] = dst->t[2] = 0;
  transform_point(dst, &x, &y, &z);
  dst->t[0] = x;
  dst->t[1] = y;
  dst->t[2] = z;
}

void rebuild_axis(Matrix* m, int k) {
  if (k < 0 || k > 2) return;
  // The cyclic choice of u and v keeps the axes right-handed: for k = 1 the sources are columns 2
  // and 0, and Z x X = Y. Both must already be final and of unit length.
  int u = (k + 1) % 3, v = (k + 2) % 3;
  int32_t col[3];
  for (int i = 0; i < 3; i++) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    // Each product can reach 2^62 in size, so their difference can pass the signed 64-bit range.
    // Unsigned arithmetic lets it wrap.
    uint64_t d = static_cast<uint64_t>(static_cast<int64_t>(m->r[i1][u]) * m->r[i2][v]) -
                 static_cast<uint64_t>(static_cast<int64_t>(m->r[i2][u]) * m->r[i1][v]);
    col[i] = static_cast<int32_t>(round_shift(static_cast<int64_t>(d), 29));
  }
  for (int i = 0; i < 3; i++) m->r[i][k] = col[i];
}

void rotation_matrix(Matrix* m, int32_t a, int32_t b, int32_t c,
                     int32_t tx, int32_t ty, int32_t tz, ROTATION_ORDER order) {
  if ((a == 0 && b == 0) || (a == 0 && c == 0) || (b == 0 && c == 0)) {
    // Rotation about one axis (or none): built directly, whatever the order.
    identity_matrix(m);
    if (c != 0) {
      // Column 0 becomes (cos c, sin c, 0), so a turn of 90 degrees takes the X axis to +Y. The
      // other two cases follow the same cycle: b takes Z towards X, and a takes Y towards Z.
      m->r[0][0] = m->r[1][1] = fixed_cos(c);
      m->r[1][0] = fixed_sin(c);
      m->r[0][1] = -m->r[1][0];
    } else if (b != 0) {
      m->r[0][0] = m->r[2][2] = fixed_cos(b);
      m->r[0][2] = fixed_sin(b);
      m->r[2][0] = -m->r[0][2];
    } else if (a != 0) {
      m->r[1][1] = m->r[2][2] = fixed_cos(a);
      m->r[2][1] = fixed_sin(a);
      m->r[1][2] = -m->r[2][1];
    }
  } else if ((order & 3) != 3) {
    int32_t ca = fixed_cos(a), sa = fixed_sin(a);
    int32_t cb = fixed_cos(b), sb = fixed_sin(b);
    int32_t cc = fixed_cos(c), sc = fixed_sin(c);
    // The cosines stay as they are because cos(-x) = cos(x). For code 5 the switch builds
    // Rx(-a)*Ry(-b)*Rz(-c), and the transpose at the end makes it Rz(c)*Ry(b)*Rx(a).
    if (order & 4) {
      sa = -sa;
      sb = -sb;
      sc = -sc;
    }
    auto mul = fract_mul;
    switch (order & 3) {
      case 0:
        m->r[0][0] = mul(cc, cb) + mul(mul(sc, sa), sb);
        m->r[1][0] = mul(ca, sc);
        m->r[2][0] = mul(mul(cb, sc), sa) - mul(cc, sb);
        m->r[0][2] = mul(ca, sb);
        m->r[1][2] = -sa;
        m->r[2][2] = mul(ca, cb);
        // Column 1 comes from columns 2 and 0, which must both be complete by now. Being their
        // cross product, it is perpendicular to them up to rounding.
        rebuild_axis(m, 1);
        break;
      case 1:
        m->r[0][0] = mul(cc, cb);
        m->r[1][0] = mul(ca, sc) + mul(mul(cc, sa), sb);
        m->r[2][0] = mul(sc, sa) - mul(mul(cc, ca), sb);
        m->r[0][2] = sb;
        m->r[1][2] = -mul(cb, sa);
        m->r[2][2] = mul(ca, cb);
        rebuild_axis(m, 1);
        break;
      default:
        m->r[0][0] = mul(cc, cb);
        m->r[1][0] = mul(sa, sb) + mul(mul(ca, cb), sc);
        m->r[2][0] = mul(mul(cb, sc), sa) - mul(ca, sb);
        // In this order the short column is the middle one, so columns 0 and 1 are computed and
        // column 2 is rebuilt as X x Y.
        m->r[0][1] = -sc;
        m->r[1][1] = mul(cc, ca);
        m->r[2][1] = mul(cc, sa);
        rebuild_axis(m, 2);
        break;
    }
    // Negated sines and a transpose turn P*Q*S into S*Q*P with the same angles.
    if (order & 4) transpose_rotation(m, m);
  }
  // The translation is set on every path. With code 3 or 7 and two or more nonzero angles, it is
  // the only part of m that changes.
  m->t[0] = tx;
  m->t[1] = ty;
  m->t[2] = tz;
}

void standard_matrix(Matrix* m, int32_t a, int32_t b, int32_t c,
                     int32_t tx, int32_t ty, int32_t tz) {
  rotation_matrix(m, a, b, c, tx, ty, tz, ORDER_YXZ);
}

void matrix_to_angles(const Matrix* m, int32_t* a, int32_t* b, int32_t* c) {
  int32_t r12 = m->r[1][2];
  uint32_t magnitude = r12 < 0 ? 0u - static_cast<uint32_t>(r12) : static_cast<uint32_t>(r12);
  // In the default order r[1][2] is -sin a, so the arcsine gives the tilt directly. Close to 1.0
  // the arcsine is so steep that a tiny error in r12 would become a large one in the angle, so the
  // other branch works from the cosine.
  if (magnitude <= 536334041u) {
    *a = -fixed_asin(r12);
  } else {
    // These two elements are cos a * sin b and cos a * cos b, so the length of the pair is |cos a|
    // whatever the pan.
    int32_t h = vector_length2(m->r[0][2], m->r[2][2]);
    if (h <= 2000000) {
      // Tilt within a fraction of a degree of vertical: pan and roll turn
      // about the same axis and only their sum (tilt down) or difference
      // (tilt up) is fixed. All of it goes to the pan, read from column 0,
      // which is then (cos b, 0, -sin b) for either sign of the tilt.
      *a = r12 > 0 ? -ANGLE_90 : ANGLE_90;
      *b = fixed_atan2(-m->r[2][0], m->r[0][0]);
      *c = 0;
      return;
    }
    *a = r12 > 0 ? -fixed_acos(h) : fixed_acos(h);
  }
  *b = fixed_atan2(m->r[0][2], m->r[2][2]);
  *c = fixed_atan2(m->r[1][0], m->r[1][1]);
}


void matrix_from_direction(Matrix* m, int32_t dx, int32_t dy, int32_t dz) {
  double x = dx, y = dy, z = dz;
  double length = std::sqrt(x * x + y * y + z * z);
  // Pan is measured from +Z towards +X: (1, 0, 0) gives 90 degrees and (0, 0, 1) gives 0. A zero
  // direction gives 0 here and takes the guarded 0 for the pitch, so the result is the identity.
  float yaw = static_cast<float>(std::atan2(x, z));
  float pitch = length > 0.0 ? static_cast<float>(std::asin(y / length)) : 0.0f;
  int32_t b = trunc_to_int32(yaw * 3754939.378);
  int32_t a = trunc_to_int32(pitch * 3754939.378);
  // The tilt is negated because a positive a turns the Z axis towards -Y, as the -sin a in r[1][2]
  // shows.
  standard_matrix(m, -a, b, 0, 0, 0, 0);
}

void renormalise_matrix(Matrix* m) {
  // Only lengths are corrected, not the angles between axes. The column pass comes last, so the
  // columns end at unit length up to rounding while the rows may be slightly off again.
  for (int i = 0; i < 3; i++) scale_vector_to_length(FRACT_ONE, &m->r[i][0], &m->r[i][1], &m->r[i][2]);
  for (int j = 0; j < 3; j++) scale_vector_to_length(FRACT_ONE, &m->r[0][j], &m->r[1][j], &m->r[2][j]);
}

void transform_rep(Rep* rep, const Matrix* m) {
  const int32_t r00 = m->r[0][0], r01 = m->r[0][1], r02 = m->r[0][2];
  const int32_t r10 = m->r[1][0], r11 = m->r[1][1], r12 = m->r[1][2];
  const int32_t r20 = m->r[2][0], r21 = m->r[2][1], r22 = m->r[2][2];
  const int32_t t0 = m->t[0], t1 = m->t[1], t2 = m->t[2];
  // World coordinates are worked out afresh from the model coordinates each time, so rounding
  // errors do not build up over repeated placements.
  Vertex* v = rep->verts;
  for (int i = 0, n = rep->nverts; i < n; i++, v++) {
    int32_t x = v->x, y = v->y, z = v->z;
    v->wx = wrapped_add(dot3_29(r00, x, r01, y, r02, z), t0);
    v->wy = wrapped_add(dot3_29(r10, x, r11, y, r12, z), t1);
    v->wz = wrapped_add(dot3_29(r20, x, r21, y, r22, z), t2);
  }
  Polygon* p = rep->polys;
  for (int i = 0, n = rep->npolys; i < n; i++, p++) {
    const int32_t* normal = rep->normals[i];
    int32_t x = normal[0], y = normal[1], z = normal[2];
    p->world_normal[0] = dot3_29(r00, x, r01, y, r02, z);
    p->world_normal[1] = dot3_29(r10, x, r11, y, r12, z);
    p->world_normal[2] = dot3_29(r20, x, r21, y, r22, z);
    // This must follow both the vertex loop and the new normal, since the plane depends on the
    // corners' world positions as well as on the normal.
    update_polygon_plane(rep, p);
  }
  rep->update_count++;
}

void transform_sphere_centre(Object* object, const Matrix* m) {
  int32_t x = object->centre[0], y = object->centre[1], z = object->centre[2];
  transform_point(m, &x, &y, &z);
  object->world_centre[0] = x;
  object->world_centre[1] = y;
  object->world_centre[2] = z;
  object->update_count++;
}

void transform_object(Object* object, const Matrix* m) {
  Rep* current = object->current;
  if (!current) return;
  transform_sphere_centre(object, m);
  transform_rep(current, m);
  // The two helpers have each added one already, so both counts rise by 2 in all.
  object->update_count++;
  current->update_count++;
  // The matrix is not kept: bring every other Rep to the same placement now,
  // so that no Rep the renderer may choose later is stale.
  for (Rep* rep = object->reps; rep; rep = rep->next) {
    if (rep == current) continue;
    transform_rep(rep, m);
    // This replaces the count that transform_rep has just raised, because a Rep that was not
    // current may have started from a different number.
    rep->update_count = object->update_count;
  }
}
