// Polygon fill by scan conversion: exactly the pixels whose centres lie
// inside, with the solid and the two-row-mask patterned variants.
#include <cstdlib>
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
  int64_t qq = n / d;
  int64_t rr = n % d;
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
  floor_divmod(2 * dx, e->d, &e->step_q, &e->step_r);
  return true;
}

// The crossing of the edge on its current row, clamped to 0..320.
inline int edge_pixel(const Edge* e) {
  int64_t c = e->q + (e->r > 0 ? 1 : 0);
  if (c < 0) return 0;
  if (c > RASTER_WIDTH) return RASTER_WIDTH;
  return (int)c;
}

inline void edge_step(Edge* e) {
  e->q += e->step_q;
  e->r += e->step_r;
  if (e->r >= e->d) {
    e->r -= e->d;
    e->q += 1;
  }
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

}  // namespace

void raster_fill_polygon(RasterPage* page, int count, const int16_t* xy, uint8_t colour, uint8_t mask1,
                         uint8_t mask2) {
  if (count < 3 || xy == nullptr) return;
  Edge local_edges[LOCAL_EDGES];
  int local_xs[LOCAL_EDGES];
  Edge* edges = local_edges;
  int* xs = local_xs;
  if (count > LOCAL_EDGES) {
    edges = (Edge*)std::malloc(sizeof(Edge) * (size_t)count);
    xs = (int*)std::malloc(sizeof(int) * (size_t)count);
    if (!edges || !xs) {
      std::free(edges);
      std::free(xs);
      return;
    }
  }
  int n_edges = 0;
  int y_first = RASTER_HEIGHT, y_last = -1;
  for (int i = 0; i < count; ++i) {
    int j = i + 1 == count ? 0 : i + 1;
    if (make_edge(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1], &edges[n_edges])) {
      if (edges[n_edges].y_first < y_first) y_first = edges[n_edges].y_first;
      if (edges[n_edges].y_last > y_last) y_last = edges[n_edges].y_last;
      ++n_edges;
    }
  }
  // Whole rows filled solid in a run are written with one memset.
  int full_run_start = -1;
  for (int y = y_first; y <= y_last; ++y) {
    int n = 0;
    for (int k = 0; k < n_edges; ++k) {
      Edge* e = &edges[k];
      if (y < e->y_first || y > e->y_last) continue;
      int c = edge_pixel(e);
      edge_step(e);
      int m = n++;
      while (m > 0 && xs[m - 1] > c) {
        xs[m] = xs[m - 1];
        --m;
      }
      xs[m] = c;
    }
    uint8_t mask = (y & 1) ? mask2 : mask1;
    bool full_row = mask == 0xFF && n == 2 && xs[0] == 0 && xs[1] == RASTER_WIDTH;
    if (full_row) {
      if (full_run_start < 0) full_run_start = y;
      continue;
    }
    if (full_run_start >= 0) {
      std::memset(page->pixels + full_run_start * RASTER_WIDTH, colour,
                  (size_t)(y - full_run_start) * RASTER_WIDTH);
      full_run_start = -1;
    }
    if (mask == 0) continue;
    uint8_t* row = page->pixels + y * RASTER_WIDTH;
    for (int k = 0; k + 1 < n; k += 2)
      if (xs[k] < xs[k + 1]) fill_span(row, xs[k], xs[k + 1], colour, mask);
  }
  if (full_run_start >= 0)
    std::memset(page->pixels + full_run_start * RASTER_WIDTH, colour,
                (size_t)(y_last + 1 - full_run_start) * RASTER_WIDTH);
  if (edges != local_edges) {
    std::free(edges);
    std::free(xs);
  }
}
