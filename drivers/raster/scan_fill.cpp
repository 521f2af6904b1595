// Polygon fill by scan conversion: exactly the pixels whose centres lie
// inside, with the solid and the two-row-mask patterned variants.
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "raster/raster.h"

// GCC takes the C library's header; clang's C++ does not (the header is C),
// and asks the processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <sys/platform/x86.h>
#define FILL_CPU_HAS(gcc_name, library_name) CPU_FEATURE_ACTIVE(library_name)
#else
#define FILL_CPU_HAS(gcc_name, library_name) (__builtin_cpu_init(), __builtin_cpu_supports(gcc_name))
#endif

#if defined(__x86_64__)
#if defined(__clang__)
#include <immintrin.h>
#else
// GCC 12 takes the undefined vectors some AVX-512 intrinsics start from for
// values used before set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#endif

namespace {

// One non-horizontal edge, walked down the rows it crosses. For row y the
// first pixel right of the edge is ceil(N / D) with
//   N = (2 (y - y0) + 1) dx + (2 x0 - 1) dy,  D = 2 dy   (y0 < y1),
// i.e. the first pixel whose centre lies at or right of the crossing.
// N is kept as quotient q and remainder r (0 <= r < D) and stepped exactly.
struct Edge {
  int y_first, y_last;  // rows covered, inclusive, already clipped
  int64_t q, r, d;      // N = q * D + r
  int64_t step_q, step_r;
};

// Floor division and the matching non-negative remainder, for d > 0.
inline void floor_divmod(int64_t n, int64_t d, int64_t* q, int64_t* r) {
  int64_t qq, rr;
  if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX) {
    // The usual case; 32-bit division is much cheaper.
    qq = (int32_t)n / (int32_t)d;
    rr = (int32_t)n % (int32_t)d;
  } else {
    qq = n / d;
    rr = n % d;
  }
  if (rr < 0) {
    rr += d;
    qq -= 1;
  }
  *q = qq;
  *r = rr;
}

// Sets up the edge from (xa, ya) to (xb, yb); false if it covers no
// visible row.
bool make_edge(int xa, int ya, int xb, int yb, Edge* e) {
  if (ya == yb) return false;
  if (ya > yb) {
    int t = xa;
    xa = xb;
    xb = t;
    t = ya;
    ya = yb;
    yb = t;
  }
  // Rows y with ya <= y < yb have their centre y + 0.5 strictly inside.
  int first = ya < 0 ? 0 : ya;
  int last = yb - 1 > raster_height - 1 ? raster_height - 1 : yb - 1;
  if (first > last) return false;
  int64_t dx = xb - xa, dy = yb - ya;
  e->y_first = first;
  e->y_last = last;
  e->d = 2 * dy;
  int64_t n = (2 * (int64_t)(first - ya) + 1) * dx + (2 * (int64_t)xa - 1) * dy;
  floor_divmod(n, e->d, &e->q, &e->r);
  if (last > first) {
    floor_divmod(2 * dx, e->d, &e->step_q, &e->step_r);
  } else {
    // One row only: the edge never steps.
    e->step_q = 0;
    e->step_r = 0;
  }
  return true;
}

// The crossing of the edge on its current row, clamped to 0..320.
inline int edge_pixel(const Edge* e) {
  int64_t c = e->q + (e->r > 0 ? 1 : 0);
  if (c < 0) return 0;
  if (c > raster_width) return raster_width;
  return (int)c;
}

// Moves the edge down one row (without a branch: the carry is data).
inline void edge_step(Edge* e) {
  e->q += e->step_q;
  e->r += e->step_r;
  int64_t carry = e->r >= e->d;
  e->r -= carry * e->d;
  e->q += carry;
}

// 32 bytes stored as one unaligned vector.
typedef uint8_t SpanBytes __attribute__((vector_size(32), aligned(1), may_alias));

// Writes colour into [a, b) of one row, a < b. Short spans are written as
// two overlapping stores of the width that fits, which covers the span
// exactly without a loop; long ones as vector stores, aligned between an
// unaligned first and last one. (The build keeps the compiler from turning
// the loop back into a memset call, whose start-up costs more than a whole
// span of a row.)
inline void solid_span(uint8_t* row, int a, int b, uint8_t colour) {
  int n = b - a;
  uint8_t* p = row + a;
  if (n >= 32) {
    SpanBytes v = SpanBytes{} + colour;
    uint8_t* last = p + n - 32;
    *(SpanBytes*)p = v;
    for (uint8_t* q = (uint8_t*)(((uintptr_t)p + 32) & ~(uintptr_t)31); q < last; q += 32) *(SpanBytes*)q = v;
    *(SpanBytes*)last = v;
  } else if (n >= 16) {
    uint8_t v[16];
    std::memset(v, colour, 16);
    std::memcpy(p, v, 16);
    std::memcpy(p + n - 16, v, 16);
  } else if (n >= 8) {
    uint64_t v = 0x0101010101010101ull * colour;
    std::memcpy(p, &v, 8);
    std::memcpy(p + n - 8, &v, 8);
  } else if (n >= 4) {
    uint32_t v = 0x01010101u * colour;
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else {
    p[0] = colour;
    p[n - 1] = colour;
    p[n >> 1] = colour;
  }
}

// Writes colour into x in [a, b) of one row under the mask, whose bits
// each stand for raster_scale pixels.
inline void fill_span(uint8_t* row, int a, int b, uint8_t colour, uint8_t mask) {
  if (mask == 0xFF) {
    solid_span(row, a, b, colour);
    return;
  }
  const int k = raster_scale;
  if (k == 1) {
    for (int x = a; x < b; ++x)
      if (mask & (0x80 >> (x & 7))) row[x] = colour;
    return;
  }
  for (int x = a; x < b; ++x)
    if (mask & (0x80 >> ((x / k) & 7))) row[x] = colour;
}

constexpr int LOCAL_EDGES = 64;

// Sorts a few ints in place (insertion sort; lists are short).
inline void sort_small(int* v, int n) {
  for (int i = 1; i < n; ++i) {
    int x = v[i], j = i;
    while (j > 0 && v[j - 1] > x) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = x;
  }
}

// Fills the spans between crossing pairs of rows y0..y1 (inclusive) whose
// crossings stay the same on every row.
void fill_band_rows(RasterPage* page, int y0, int y1, const int* xs, int n, uint8_t colour, uint8_t mask1,
                    uint8_t mask2) {
  if (mask1 == 0xFF && mask2 == 0xFF && n == 2 && xs[0] == 0 && xs[1] == raster_width) {
    std::memset(page->pixels + y0 * raster_width, colour, (size_t)(y1 - y0 + 1) * raster_width);
    return;
  }
  const int scale = raster_scale;
  for (int y = y0; y <= y1; ++y) {
    uint8_t mask = ((y / scale) & 1) ? mask2 : mask1;
    if (mask == 0) continue;
    uint8_t* row = page->pixels + y * raster_width;
    for (int k = 0; k + 1 < n; k += 2)
      if (xs[k] < xs[k + 1]) fill_span(row, xs[k], xs[k + 1], colour, mask);
  }
}

// Coordinates within this bound keep every edge numerator below 2^30, so
// a polygon inside it is stepped entirely in 32-bit arithmetic.
constexpr int SMALL_COORD = 8192;

// True when the polygon's coordinates all lie within +-SMALL_COORD.
inline bool small_coords(const int16_t* xy, int count) {
  bool ok = true;
  for (int i = 0; i < 2 * count; ++i) ok &= (unsigned)(xy[i] + SMALL_COORD) < 2u * SMALL_COORD;
  return ok;
}

// One edge of a chain in 32-bit form: N = q * d + r as in Edge, for the
// rows up to (not including) y_end.
struct ChainEdge {
  int q, r, d, step_q, step_r;
};

// Reciprocals for exact division by the small divisors of short edges:
// m = floor((2^64 - 1) / d) + 1 gives floor(u / d) = (u * m) >> 64 for
// every u below 2^32, since m * d exceeds 2^64 by less than d.
constexpr int RECIP_MAX = 1024;
struct Reciprocals {
  uint64_t m[RECIP_MAX + 1];
};
constexpr Reciprocals make_reciprocals() {
  Reciprocals t{};
  for (int d = 1; d <= RECIP_MAX; ++d) t.m[d] = UINT64_MAX / (uint64_t)d + 1;
  return t;
}
constexpr Reciprocals RECIPROCALS = make_reciprocals();

// Floor division and its non-negative remainder for 32-bit n and d > 1.
// A negative n is folded to -n - 1 (its bits inverted), whose quotient
// inverted again is the floor.
inline void floor_divmod32(int n, int d, int* q, int* r) {
  if (d <= RECIP_MAX) {
    int s = n >> 31;
    uint32_t u = (uint32_t)(n ^ s);
    int qq = (int)(uint32_t)(((unsigned __int128)u * RECIPROCALS.m[d]) >> 64) ^ s;
    *q = qq;
    *r = n - qq * d;
    return;
  }
  int qq = n / d, rr = n % d;
  if (rr < 0) {
    rr += d;
    qq -= 1;
  }
  *q = qq;
  *r = rr;
}

// Sets up the edge from the upper end (xa, ya) to (xb, yb), ya < yb, at
// row f (ya <= f < yb); the step is worked out only when the edge goes on
// past f within the page.
inline void chain_edge_at(int xa, int ya, int xb, int yb, int f, ChainEdge* e) {
  int dx = xb - xa, dy = yb - ya;
  e->d = 2 * dy;
  floor_divmod32((2 * (f - ya) + 1) * dx + (2 * xa - 1) * dy, e->d, &e->q, &e->r);
  if (yb - 1 > f && f < raster_height - 1) {
    floor_divmod32(2 * dx, e->d, &e->step_q, &e->step_r);
  } else {
    e->step_q = 0;
    e->step_r = 0;
  }
}

// The crossing of a chain edge on its current row, clamped to 0..320.
inline int chain_pixel(const ChainEdge* e) {
  int c = e->q + (e->r > 0 ? 1 : 0);
  if (c < 0) return 0;
  if (c > raster_width) return raster_width;
  return c;
}

// Moves a chain edge down one row.
inline void chain_step(ChainEdge* e) {
  e->q += e->step_q;
  e->r += e->step_r;
  int carry = e->r >= e->d;
  e->r -= carry * e->d;
  e->q += carry;
}

// One side of a polygon walked down from its top corner: the corner the
// current edge starts at, the direction through the corners (+1 or -1)
// and that edge's end row.
struct Chain {
  int at, dir, y_end;
  ChainEdge e;
};

// Moves the chain to the edge that covers row y (at or after its current
// corner) and sets that edge up there. The polygon runs down once and up
// once, so the walk ends before it comes round.
inline void chain_enter(Chain* c, const int16_t* xy, int count, int y) {
  int a = c->at;
  for (int k = 0; k < count; ++k) {
    int b = a + c->dir;
    if (b == count) b = 0;
    if (b < 0) b = count - 1;
    if (xy[2 * b + 1] > y) {
      c->at = a;
      c->y_end = xy[2 * b + 1];
      chain_edge_at(xy[2 * a], xy[2 * a + 1], xy[2 * b], xy[2 * b + 1], y, &c->e);
      return;
    }
    a = b;
  }
}

// An edge in ceiling form for the triangle loop: the crossing pixel c =
// ceil(N / D) itself, with N = c * D - s and 0 <= s < D, stepped by
// 2 dx = kq * D + kr. Keeping c rather than the floor saves the rounding
// on every row.
struct CeilEdge {
  int c, s, d, kq, kr;
};

inline CeilEdge ceil_edge(int xa, int ya, int xb, int yb, int f) {
  ChainEdge e;
  chain_edge_at(xa, ya, xb, yb, f, &e);
  CeilEdge k;
  k.d = e.d;
  k.c = e.q + (e.r > 0 ? 1 : 0);
  k.s = e.r > 0 ? e.d - e.r : 0;
  k.kq = e.step_q;
  k.kr = e.step_r;
  return k;
}

// An edge of a triangle whose corners all lie on the page's columns, for
// its rows: there every crossing lies between 0 and 320, so N > -D and the
// crossing pixel ceil(N / D) is floor(m / D) for m = N + D - 1, which stays
// far below 2^32 and is found by one multiplication with the reciprocal
// of D. m moves by 2 dx a row, so the rows depend on each other only by
// one addition.
struct ReciprocalEdge {
  uint64_t m, reciprocal;
  int64_t step;
};

inline ReciprocalEdge reciprocal_edge(int xa, int ya, int xb, int yb, int f) {
  int dx = xb - xa, dy = yb - ya, d = 2 * dy;
  ReciprocalEdge e;
  e.m = (uint64_t)((int64_t)(2 * (f - ya) + 1) * dx + (int64_t)(2 * xa - 1) * dy + d - 1);
  e.reciprocal = d <= RECIP_MAX ? RECIPROCALS.m[d] : UINT64_MAX / (uint64_t)d + 1;
  e.step = 2 * (int64_t)dx;
  return e;
}

inline int crossing(const ReciprocalEdge& e) { return (int)(((unsigned __int128)e.m * e.reciprocal) >> 64); }

// The solid fill of a polygon whose corners run down once and up once (so
// every row it covers is crossed by exactly two edges, one on each side)
// with every coordinate within +-SMALL_COORD. The pixels are those of the
// general scan below: each row's two crossings are found the same way and
// the span between them filled. False, with nothing drawn, for any other
// polygon.
[[gnu::noinline]] bool fill_monotone_solid(RasterPage* page, int count, const int16_t* xy, uint8_t colour) {
  int top = 0, y_min = xy[1], y_max = xy[1];
  int turns = 0, last_dir = 0;
  for (int i = 0; i < count; ++i) {
    int x = xy[2 * i], y = xy[2 * i + 1];
    if (x < -SMALL_COORD || x >= SMALL_COORD || y < -SMALL_COORD || y >= SMALL_COORD) return false;
    if (y < y_min) {
      y_min = y;
      top = i;
    }
    if (y > y_max) y_max = y;
    int j = i + 1 == count ? 0 : i + 1;
    int dy = xy[2 * j + 1] - y;
    if (dy != 0) {
      int dir = dy > 0 ? 1 : -1;
      if (last_dir != 0 && dir != last_dir) ++turns;
      last_dir = dir;
    }
  }
  // Turns round a closed outline come in pairs, so at most two between
  // its corners in order means no turn at the closing corner either.
  if (turns > 2) return false;
  int y = y_min < 0 ? 0 : y_min;
  int y_stop = y_max > raster_height ? raster_height : y_max;
  if (y >= y_stop) return true;
  Chain left{top, 1, 0, {}}, right{top, -1, 0, {}};
  chain_enter(&left, xy, count, y);
  chain_enter(&right, xy, count, y);
  uint8_t* row = page->pixels + y * raster_width;
  for (;;) {
    int a = chain_pixel(&left.e), b = chain_pixel(&right.e);
    if (a > b) {
      int t = a;
      a = b;
      b = t;
    }
    // Two edges that do not move give the same span on every row until
    // one of them ends.
    int rows = 1;
    if ((left.e.step_q | left.e.step_r | right.e.step_q | right.e.step_r) == 0) {
      int end = left.y_end < right.y_end ? left.y_end : right.y_end;
      rows = (end < y_stop ? end : y_stop) - y;
    }
    if (a == 0 && b == raster_width) {
      std::memset(row, colour, (size_t)rows * raster_width);
    } else if (a < b) {
      for (int k = 0; k < rows; ++k) solid_span(row + k * raster_width, a, b, colour);
    }
    y += rows;
    if (y >= y_stop) break;
    row += rows * raster_width;
    if (y >= left.y_end) chain_enter(&left, xy, count, y);
    else chain_step(&left.e);
    if (y >= right.y_end) chain_enter(&right, xy, count, y);
    else chain_step(&right.e);
  }
  return true;
}

// The general scan: every edge's crossings, row band by row band, for any
// polygon and either mask (count >= 3).
[[gnu::noinline]] void fill_general(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                                    uint8_t mask2) {
  Edge local_edges[LOCAL_EDGES];
  int local_xs[LOCAL_EDGES];
  int local_cuts[2 * LOCAL_EDGES];
  Edge* edges = local_edges;
  int* xs = local_xs;
  int* cuts = local_cuts;
  if (count > LOCAL_EDGES) {
    edges = (Edge*)std::malloc(sizeof(Edge) * (size_t)count);
    xs = (int*)std::malloc(sizeof(int) * (size_t)count);
    cuts = (int*)std::malloc(sizeof(int) * 2 * (size_t)count);
    if (!edges || !xs || !cuts) {
      std::free(edges);
      std::free(xs);
      std::free(cuts);
      return;
    }
  }
  int n_edges = 0, n_cuts = 0;
  for (int i = 0; i < count; ++i) {
    int j = i + 1 == count ? 0 : i + 1;
    Edge* e = &edges[n_edges];
    if (make_edge(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1], e)) {
      cuts[n_cuts++] = e->y_first;
      cuts[n_cuts++] = e->y_last + 1;
      ++n_edges;
    }
  }
  // The rows fall into bands between edge ends; within a band the same
  // edges cross every row.
  if (n_cuts > 2 * LOCAL_EDGES)
    std::sort(cuts, cuts + n_cuts);
  else
    sort_small(cuts, n_cuts);
  for (int c = 0; c + 1 < n_cuts; ++c) {
    int y0 = cuts[c], y1 = cuts[c + 1] - 1;
    if (y1 < y0) continue;
    bool fixed = true;
    int active = 0;
    for (int k = 0; k < n_edges; ++k) {
      const Edge* e = &edges[k];
      if (e->y_first > y0 || e->y_last < y1) continue;
      ++active;
      if (e->step_q != 0 || e->step_r != 0) fixed = false;
    }
    if (active < 2) continue;
    if (fixed) {
      // Only vertical edges: every row of the band is the same.
      int n = 0;
      for (int k = 0; k < n_edges; ++k) {
        const Edge* e = &edges[k];
        if (e->y_first <= y0 && e->y_last >= y1) xs[n++] = edge_pixel(e);
      }
      sort_small(xs, n);
      fill_band_rows(page, y0, y1, xs, n, colour, mask1, mask2);
      continue;
    }
    if (active == 2 && mask1 == 0xFF && mask2 == 0xFF) {
      // The usual case, a convex polygon filled solid: two edges per row.
      Edge* pair[2];
      int m = 0;
      for (int k = 0; k < n_edges && m < 2; ++k)
        if (edges[k].y_first <= y0 && edges[k].y_last >= y1) pair[m++] = &edges[k];
      uint8_t* row = page->pixels + y0 * raster_width;
      for (int y = y0; y <= y1; ++y, row += raster_width) {
        int a = edge_pixel(pair[0]), b = edge_pixel(pair[1]);
        edge_step(pair[0]);
        edge_step(pair[1]);
        if (a > b) {
          int t = a;
          a = b;
          b = t;
        }
        if (a < b) solid_span(row, a, b, colour);
      }
      continue;
    }
    for (int y = y0; y <= y1; ++y) {
      int n = 0;
      for (int k = 0; k < n_edges; ++k) {
        Edge* e = &edges[k];
        if (e->y_first > y0 || e->y_last < y1) continue;
        xs[n++] = edge_pixel(e);
        edge_step(e);
      }
      sort_small(xs, n);
      fill_band_rows(page, y, y, xs, n, colour, mask1, mask2);
    }
  }
  if (edges != local_edges) {
    std::free(edges);
    std::free(xs);
    std::free(cuts);
  }
}

#if defined(__SSE2__)
// The pixels of every triangle whose bounding box is at most 3 x 3 pixels,
// by the rule of the scan above, indexed by its corners relative to the
// box's top left corner: x0 + 4 y0 + 16 x1 + 64 y1 + 256 x2 + 1024 y2. Bit
// 4 r + c is the pixel c to the right of the box's left side on its row r.
struct TinyBoxPixels {
  uint16_t bits[4096];
};

// ceil(n / d) for d > 0.
constexpr int ceil_div(int n, int d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

constexpr TinyBoxPixels make_tiny_box_pixels() {
  TinyBoxPixels t{};
  for (int key = 0; key < 4096; ++key) {
    int x[3], y[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = (key >> (4 * i)) & 3;
      y[i] = (key >> (4 * i + 2)) & 3;
    }
    for (int r = 0; r < 3; ++r) {
      int cross[3], n = 0;
      for (int i = 0; i < 3; ++i) {
        int j = i == 2 ? 0 : i + 1;
        int xa = x[i], ya = y[i], xb = x[j], yb = y[j];
        if (ya == yb) continue;
        if (ya > yb) {
          int tx = xa, ty = ya;
          xa = xb, ya = yb, xb = tx, yb = ty;
        }
        if (r < ya || r >= yb) continue;
        cross[n++] = ceil_div((2 * (r - ya) + 1) * (xb - xa) + (2 * xa - 1) * (yb - ya), 2 * (yb - ya));
      }
      if (n == 2) {
        int a = cross[0] < cross[1] ? cross[0] : cross[1], b = cross[0] < cross[1] ? cross[1] : cross[0];
        for (int c = a < 0 ? 0 : a; c < b && c < 3; ++c) t.bits[key] = (uint16_t)(t.bits[key] | 1 << (4 * r + c));
      }
    }
  }
  return t;
}
constexpr TinyBoxPixels TINY_BOX_PIXELS = make_tiny_box_pixels();

// The pixels of a window of 8 x 8 inside one edge of a triangle, for
// every edge whose ends lie on the window's grid of 8 x 8 points: entry
// 64 (ax + 8 ay) + (bx + 8 by) for the edge from (ax, ay) to (bx, by),
// bit 8 y + x for pixel (x, y) of the window, set where the pixel's
// centre lies inside by the rule of the tiny fill below (corners in an
// order of positive area, a centre on an edge inside when the edge goes
// up). A triangle's pixels are the three entries of its edges and-ed.
struct EdgePixels {
  uint64_t bits[4096];
};

// floor(n / d) for d > 0.
constexpr int floor_div(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

constexpr EdgePixels make_edge_pixels() {
  EdgePixels t{};
  for (int key = 0; key < 4096; ++key) {
    int ax = (key >> 6) & 7, ay = key >> 9, bx = key & 7, by = (key >> 3) & 7;
    int dx = bx - ax, dy = by - ay, up = dy < 0 ? 1 : 0;
    uint64_t bits = 0;
    for (int y = 0; y < 8; ++y) {
      // With G(x) = a - 2 dy x at the centre of pixel x of the row (twice
      // the cross product of the edge and the centre less a), the pixel is
      // inside when G(x) + up > 0: the pixels left of a crossing for an
      // edge going down, right of it for one going up, all or none for a
      // flat one.
      int a = dx * (2 * y + 1 - 2 * ay) + dy * (2 * ax - 1);
      int first = 0, end = 0;
      if (dy == 0) {
        end = a > 0 ? 8 : 0;
      } else if (dy > 0) {
        end = floor_div(a + up - 1, 2 * dy) + 1;
      } else {
        first = floor_div(-(a + up), -2 * dy) + 1;
        end = 8;
      }
      first = first < 0 ? 0 : (first > 8 ? 8 : first);
      end = end < 0 ? 0 : (end > 8 ? 8 : end);
      for (int x = first; x < end; ++x) bits |= 1ull << (8 * y + x);
    }
    t.bits[key] = bits;
  }
  return t;
}
constexpr EdgePixels EDGE_PIXELS = make_edge_pixels();
#endif

}  // namespace

// The fill entries, built once for any machine and, on x86-64, again for
// AVX2 and for AVX-512.
namespace baseline {
#define FILL_AVX2 0
#define FILL_AVX512 0
#include "raster/fill_entries.inc"
#undef FILL_AVX2
#undef FILL_AVX512
}  // namespace baseline

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define FILL_AVX2 1
#define FILL_AVX512 0
#include "raster/fill_entries.inc"
#undef FILL_AVX2
#undef FILL_AVX512
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx2,bmi2,avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2,bmi2,avx512f,avx512bw,avx512vl")
#endif
namespace avx512 {
#define FILL_AVX2 1
#define FILL_AVX512 1
#include "raster/fill_entries.inc"
#undef FILL_AVX2
#undef FILL_AVX512
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

const RasterFillEntries* raster_fill_entries(int most) {
#if defined(__x86_64__)
  // From what the C library found when the program was loaded: asking the
  // processor again costs tens of microseconds on a virtual machine.
  if (most >= RASTER_FILL_AVX512 && FILL_CPU_HAS("avx512f", AVX512F) && FILL_CPU_HAS("avx512bw", AVX512BW) &&
      FILL_CPU_HAS("avx512vl", AVX512VL) && FILL_CPU_HAS("bmi2", BMI2))
    return &avx512::ENTRIES;
  if (most >= RASTER_FILL_AVX2 && FILL_CPU_HAS("avx2", AVX2)) return &avx2::ENTRIES;
#endif
  (void)most;
  return &baseline::ENTRIES;
}

void raster_fill_polygon(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                         uint8_t mask2) {
  static const RasterFillEntries* const entries = raster_fill_entries(RASTER_FILL_BEST);
  entries->polygon_on_page(page, count, xy, colour, mask1, mask2);
}
