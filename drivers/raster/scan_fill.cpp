// Polygon fill by scan conversion: exactly the pixels whose centres lie
// inside, with the solid and the two-row-mask patterned variants.
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "raster/raster.h"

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
  int last = yb - 1 > RASTER_HEIGHT - 1 ? RASTER_HEIGHT - 1 : yb - 1;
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
  if (c > RASTER_WIDTH) return RASTER_WIDTH;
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

// Writes colour into x in [a, b) of one row under the mask.
inline void fill_span(uint8_t* row, int a, int b, uint8_t colour, uint8_t mask) {
  if (mask == 0xFF) {
    std::memset(row + a, colour, (size_t)(b - a));
    return;
  }
  for (int x = a; x < b; ++x)
    if (mask & (0x80 >> (x & 7))) row[x] = colour;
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
  if (mask1 == 0xFF && mask2 == 0xFF && n == 2 && xs[0] == 0 && xs[1] == RASTER_WIDTH) {
    std::memset(page->pixels + y0 * RASTER_WIDTH, colour, (size_t)(y1 - y0 + 1) * RASTER_WIDTH);
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    uint8_t mask = (y & 1) ? mask2 : mask1;
    if (mask == 0) continue;
    uint8_t* row = page->pixels + y * RASTER_WIDTH;
    for (int k = 0; k + 1 < n; k += 2)
      if (xs[k] < xs[k + 1]) fill_span(row, xs[k], xs[k + 1], colour, mask);
  }
}

}  // namespace

void raster_fill_polygon(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                         uint8_t mask2) {
  if (count < 3 || xy == nullptr) return;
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
      uint8_t* row = page->pixels + y0 * RASTER_WIDTH;
      for (int y = y0; y <= y1; ++y, row += RASTER_WIDTH) {
        int a = edge_pixel(pair[0]), b = edge_pixel(pair[1]);
        edge_step(pair[0]);
        edge_step(pair[1]);
        if (a > b) {
          int t = a;
          a = b;
          b = t;
        }
        if (a < b) std::memset(row + a, colour, (size_t)(b - a));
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
