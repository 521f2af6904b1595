// The View: derived projection values, side planes, view matrix, horizon
// queries and the stereo eye views.
#include "render/view.h"

#include "geometry/fixed_point.h"

StereoParams stereo_params;
EyeView eye_views[2];

// Index of the highest set bit of a nonzero value, -1 for 0.
static int highest_bit(uint32_t v) {
  return v == 0 ? -1 : 31 - __builtin_clz(v);
}

// Slope index (product / 16-bit divisor) >> 12, limited to the tables.
// A divisor that is zero or negative (a window edge at or beyond the
// centre) gives slope 0, a plane that culls nothing beside the eye.
static int slope_index(int64_t product, int32_t divisor) {
  int16_t d = static_cast<int16_t>(divisor);
  if (d <= 0) return 0;
  int64_t i = (product / d) >> 12;
  if (i < 0) return 0;
  if (i > SLOPE_TABLE_SIZE - 1) return SLOPE_TABLE_SIZE - 1;
  return static_cast<int>(i);
}

// Cuts a scale to at most 16 significant bits; returns the compensating
// shift (2 plus the bits dropped).
static int16_t reduce_scale(int32_t full, int32_t* reduced) {
  int b = highest_bit(static_cast<uint32_t>(full));
  if (b > 15) {
    *reduced = static_cast<int32_t>(static_cast<uint32_t>(full) >> (b - 15));
    return static_cast<int16_t>(2 + (b - 15));
  }
  *reduced = full;
  return 2;
}

// Half of a window's extent from its first to its last pixel. A window
// whose last edge lies before its first (right < left) has no extent, and
// none is wider than the 16-bit screen coordinates reach, so that the
// products of the projection stay in range.
static int32_t half_extent(int32_t first, int32_t last) {
  int64_t extent = static_cast<int64_t>(last) - first;
  if (extent < 0) extent = 0;
  if (extent > 65535) extent = 65535;
  return static_cast<int32_t>(extent >> 1);
}

void compute_view(View* v) {
  v->half_width = half_extent(v->left, v->right);
  v->half_height = half_extent(v->top, v->bottom);
  int16_t hx = static_cast<int16_t>((static_cast<int64_t>(v->left) + v->right) / 2);
  int16_t hy = static_cast<int16_t>((static_cast<int64_t>(v->top) + v->bottom) / 2);
  v->centre_x = static_cast<int16_t>(hx + static_cast<int16_t>(v->x_offset));
  v->centre_y = static_cast<int16_t>(hy + static_cast<int16_t>(v->y_offset));

  int64_t z = v->zoom;
  if (z < ZOOM_MIN) z = ZOOM_MIN;
  if (z > ZOOM_MAX) z = ZOOM_MAX;
  int32_t xo = static_cast<int16_t>(v->x_offset);
  int32_t yo = static_cast<int16_t>(v->y_offset);
  if (v->orientation & MIRROR_LEFT_RIGHT) xo = -xo;
  if (v->orientation & MIRROR_UP_DOWN) yo = -yo;

  uint32_t hw = static_cast<uint32_t>(v->half_width);
  uint32_t hh = static_cast<uint32_t>(v->half_height);
  // Vertical focal length: zoom times aspect (16.16).
  uint32_t za = static_cast<uint32_t>((static_cast<uint64_t>(z) * static_cast<uint32_t>(v->aspect)) >> 16);
  int64_t zx = z * static_cast<int64_t>(hw);
  // k * half_height; a window of one row has no k, its limit is za * hw.
  int64_t kh;
  if (hh != 0) {
    uint32_t k = static_cast<uint32_t>((static_cast<uint64_t>(za) * hw) / hh);
    kh = static_cast<int64_t>(k) * hh;
  } else {
    kh = static_cast<int64_t>(static_cast<uint64_t>(za) * hw);
  }
  int idx[4];
  idx[SIDE_LEFT] = slope_index(zx, v->half_width + xo);
  idx[SIDE_RIGHT] = slope_index(zx, v->half_width - xo);
  idx[SIDE_LOWER] = slope_index(kh, v->half_height + yo);
  idx[SIDE_UPPER] = slope_index(kh, v->half_height - yo);
  for (int j = 0; j < 4; j++) {
    v->side_planes[j][0] = slope_cos_table[idx[j]];
    v->side_planes[j][1] = slope_sin_table[idx[j]];
  }

  v->x_scale_full = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(z) * hw));
  v->y_scale_full = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(za) * hw));
  v->x_shift = reduce_scale(v->x_scale_full, &v->x_scale);
  v->y_shift = reduce_scale(v->y_scale_full, &v->y_scale);
}

// A value times k, held within 16 (or 32) signed bits.
static int32_t scaled16(int64_t v, int k) {
  int64_t p = v * k;
  return static_cast<int32_t>(p < INT16_MIN ? INT16_MIN : (p > INT16_MAX ? INT16_MAX : p));
}
static int32_t scaled32(int64_t v, int k) {
  int64_t p = v * k;
  return static_cast<int32_t>(p < INT32_MIN ? INT32_MIN : (p > INT32_MAX ? INT32_MAX : p));
}

void scale_view(const View* v, int k, View* out) {
  *out = *v;
  compute_view(out);
  if (k <= 1) return;
  // The window covers every page pixel of its screen pixels; the centre,
  // the half extents and the projection scales grow k times, so that a
  // point lands where it did on the screen, k times as far from the
  // corner, and the field of view stays the same. The side planes depend
  // only on ratios of these and stay as they are.
  out->left = scaled32(v->left, k);
  out->top = scaled32(v->top, k);
  out->right = scaled32(static_cast<int64_t>(v->right) + 1, k) - 1;
  out->bottom = scaled32(static_cast<int64_t>(v->bottom) + 1, k) - 1;
  out->x_offset = scaled16(static_cast<int16_t>(v->x_offset), k);
  out->y_offset = scaled16(static_cast<int16_t>(v->y_offset), k);
  out->half_width = scaled32(out->half_width, k);
  out->half_height = scaled32(out->half_height, k);
  out->centre_x = scaled16(out->centre_x, k);
  out->centre_y = scaled16(out->centre_y, k);
  out->x_scale_full = static_cast<int32_t>(static_cast<uint32_t>(out->x_scale_full) * static_cast<uint32_t>(k));
  out->y_scale_full = static_cast<int32_t>(static_cast<uint32_t>(out->y_scale_full) * static_cast<uint32_t>(k));
  out->x_shift = reduce_scale(out->x_scale_full, &out->x_scale);
  out->y_shift = reduce_scale(out->y_scale_full, &out->y_scale);
}

void set_view_angles(View* v) {
  Matrix m;
  standard_matrix(&m, v->tilt, v->pan, v->roll, v->position[0], v->position[1], v->position[2]);
  transpose_rotation(&m, &v->view_matrix);
  for (int i = 0; i < 3; i++) v->view_matrix.t[i] = v->position[i];
}

void set_view_matrix(View* v, const Matrix* m) {
  transpose_rotation(m, &v->view_matrix);
  for (int i = 0; i < 3; i++) v->view_matrix.t[i] = m->t[i];
}

void get_view_matrix(const View* v, Matrix* m) {
  transpose_rotation(&v->view_matrix, m);
  for (int i = 0; i < 3; i++) m->t[i] = v->view_matrix.t[i];
}

// The View's full scales with the mirror signs applied.
static void mirrored_scales(const View* v, int64_t* sxf, int64_t* syf) {
  *sxf = v->x_scale_full;
  *syf = v->y_scale_full;
  if (v->orientation & MIRROR_LEFT_RIGHT) *sxf = -*sxf;
  if (v->orientation & MIRROR_UP_DOWN) *syf = -*syf;
}

// a / b truncating; a zero divisor (a window without width or height)
// contributes 0.
static int64_t div_or_zero(int64_t a, int64_t b) {
  return b == 0 ? 0 : a / b;
}

// Limits a screen coordinate to the 16-bit range.
static int32_t clamp16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int32_t>(v);
}

int sky_at(int32_t x, int32_t y, const View* v) {
  int64_t sxf, syf;
  mirrored_scales(v, &sxf, &syf);
  const int32_t (*r)[3] = v->view_matrix.r;
  int64_t dx = static_cast<int64_t>(x) - v->centre_x;
  int64_t dy = static_cast<int64_t>(v->centre_y) - y;
  int64_t s = div_or_zero(dx * r[0][1], sxf) + div_or_zero(dy * r[1][1], syf);
  return s >= (static_cast<int64_t>(-static_cast<int64_t>(r[2][1])) >> 16) ? 1 : 0;
}

// Position of the horizon along one screen line: centre - (-t * scale) /
// divisor; with a zero divisor the horizon is parallel to the line and the
// result is 32767 beyond the centre on the side of the limit for a
// divisor approaching zero from above.
// The product of t and the scale can pass 64 bits for a window without
// width and extreme zooms; it is formed in 128 bits, and the result is a
// 16-bit screen coordinate in any case.
static int32_t horizon_solve(int64_t centre, int64_t t, int64_t scale, int64_t divisor, int sign) {
  __int128 num = -static_cast<__int128>(t) * scale;
  if (divisor == 0) {
    int64_t off = num > 0 ? 32767 : (num < 0 ? -32767 : 0);
    return clamp16(centre + sign * off);
  }
  __int128 q = num / divisor;
  if (q > 65536) q = 65536;
  if (q < -65536) q = -65536;
  return clamp16(centre + sign * static_cast<int64_t>(q));
}

int32_t horizon_y(int32_t x, const View* v) {
  int64_t sxf, syf;
  mirrored_scales(v, &sxf, &syf);
  const int32_t (*r)[3] = v->view_matrix.r;
  int64_t dx = static_cast<int64_t>(x) - v->centre_x;
  int64_t t = div_or_zero(dx * r[0][1], sxf) + (r[2][1] >> 16);
  return horizon_solve(v->centre_y, t, syf, r[1][1], -1);
}

int32_t horizon_x(int32_t y, const View* v) {
  int64_t sxf, syf;
  mirrored_scales(v, &sxf, &syf);
  const int32_t (*r)[3] = v->view_matrix.r;
  int64_t dy = static_cast<int64_t>(v->centre_y) - y;
  int64_t t = div_or_zero(dy * r[1][1], syf) + (r[2][1] >> 16);
  return horizon_solve(v->centre_x, t, sxf, r[0][1], 1);
}

// 32-bit product as the PC formed it (wrapping, without overflow traps).
static int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

void set_eye(const StereoParams* p, int eye, int mirror, int16_t shift, int32_t c,
             int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (eye != LEFT_EYE && eye != RIGHT_EYE) return;
  EyeView* e = &eye_views[eye];
  // A zero screen width or convergence distance has no focal length or
  // parallax: the zoom stays 1.0 and the parallax 0.
  int32_t zw = p->screen_width;
  e->zoom = zw == 0 ? 0x10000
                    : static_cast<int32_t>(static_cast<int64_t>(mul32(p->screen_distance, 1 << 17)) / zw);
  int32_t num = mul32(mul32(p->eye_spacing, p->screen_distance), p->pixel_width);
  int32_t den = mul32(mul32(2, p->convergence_distance), p->screen_width);
  int32_t d = den == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(num) / den);
  int32_t h = mul32(p->eye_spacing, p->world_scale) >> 17;
  // The sums and negations are formed in 64 bits: the shift saturates at
  // 16 bits and the angle is taken within one turn, whatever the values.
  int64_t parallax = (eye == LEFT_EYE) == (mirror == 0) ? int64_t{d} : -int64_t{d};
  int64_t shifted = shift + parallax;
  e->shift = static_cast<int16_t>(shifted > INT16_MAX ? INT16_MAX : (shifted < INT16_MIN ? INT16_MIN : shifted));
  int32_t turn = reduce_angle(eye == LEFT_EYE ? -int64_t{c} : int64_t{c});
  standard_matrix(&e->eye_matrix, 0, turn, 0, eye == LEFT_EYE ? -h : h, 0, 0);
  e->window[0] = left;
  e->window[1] = top;
  e->window[2] = right;
  e->window[3] = bottom;
  e->mirror = mirror ? 1 : 0;
}

void eye_view(const View* v, View* dest, int eye) {
  if (eye != LEFT_EYE && eye != RIGHT_EYE) eye = LEFT_EYE;
  const EyeView* e = &eye_views[eye];
  *dest = *v;
  dest->zoom = e->zoom;
  dest->x_offset = dest->x_offset - e->shift;
  Matrix m;
  get_view_matrix(dest, &m);
  matrix_product(&m, &e->eye_matrix, &m);
  set_view_matrix(dest, &m);
  dest->left = e->window[0];
  dest->top = e->window[1];
  dest->right = e->window[2];
  dest->bottom = e->window[3];
  if (e->mirror == 1) dest->orientation ^= MIRROR_LEFT_RIGHT;
  compute_view(dest);
}
