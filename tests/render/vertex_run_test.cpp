// The vector forms of the vertex pass give every vertex what the
// one-at-a-time pass gives, and every vertex they project the screen point
// and outcode that projecting it alone gives: at the 32-bit limits of the
// coordinates, the rows and the eye, at hither and yon, at the window's
// edges, for quotients at and beside whole numbers, for numerators that
// outgrow 32 bits, and for every length of the last group.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/processor.h"
#include "render/projection.h"
#include "render/renderer.h"
#include "render/vertex_run.h"
#include "render_scene.h"

namespace {

// The view values the pass reads.
struct Frame {
  int32_t eye[3];
  int32_t r2[3], xrow[3], yrow[3];
  int16_t x_shift, y_shift;
  int32_t hither4, yon4;
  int32_t left4, right4, top4, bottom4;
  int32_t centre_x4, centre_y4;
};

void load_frame(const Frame& f) {
  RenderState& rs = render_state;
  for (int c = 0; c < 3; c++) {
    rs.eye[c] = f.eye[c];
    rs.r2[c] = f.r2[c];
    rs.xrow[c] = f.xrow[c];
    rs.yrow[c] = f.yrow[c];
  }
  rs.x_shift = f.x_shift;
  rs.y_shift = f.y_shift;
  rs.hither4 = f.hither4;
  rs.yon4 = f.yon4;
  rs.left4 = f.left4;
  rs.right4 = f.right4;
  rs.top4 = f.top4;
  rs.bottom4 = f.bottom4;
  rs.centre_x4 = f.centre_x4;
  rs.centre_y4 = f.centre_y4;
}

constexpr int32_t ONE = 1 << 27;

// Rows that make z4, x4 and y4 exactly a vertex's wx, wy and wz (the eye
// at the origin), so that cases can choose each quotient.
Frame exact_frame(int16_t x_shift, int16_t y_shift, int32_t hither4) {
  return Frame{{0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}, x_shift, y_shift, hither4, 1 << 30,
               -1280,     1276,        -800,        796,         0,       0};
}

Vertex vertex(int32_t wx, int32_t wy, int32_t wz) {
  Vertex v{};
  v.x = 0x5A5A5A5A;  // model coordinates the pass must not read
  v.wx = wx;
  v.wy = wy;
  v.wz = wz;
  return v;
}

// Numerators at, just above and just below whole multiples of depths from
// 1 to the 32-bit limit, the extremes of 32 bits among them.
std::vector<Vertex> quotient_vertices(std::mt19937& rng) {
  // Every depth to 300 (whose reciprocals rounded either way include
  // many below the true value: 49 times the nearest double to 1/49 is
  // below 1) and larger ones to the limit.
  std::vector<int32_t> depths = {1088, 65535, 65536, 1000003, (1 << 24) + 1, (1 << 30) - 1, 1 << 30, INT32_MAX};
  for (int32_t z = 1; z <= 300; z++) depths.push_back(z);
  std::vector<Vertex> out;
  std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX);
  for (int32_t z : depths) {
    std::vector<int64_t> quotients = {0, 1, -1, 2, -2, INT32_MAX / z, INT32_MIN / z, 3, -1000};
    for (int r = 0; r < 4; r++) quotients.push_back(any(rng) / z);
    for (int64_t k : quotients)
      for (int64_t e : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{z} - 1, 1 - int64_t{z}}) {
        int64_t n = k * z + e;
        if (n < INT32_MIN || n > INT32_MAX) continue;
        out.push_back(vertex(z, static_cast<int32_t>(n), static_cast<int32_t>(-n - (n < 0 ? 0 : 1))));
      }
    out.push_back(vertex(z, INT32_MIN, INT32_MIN));
    out.push_back(vertex(z, INT32_MAX, INT32_MAX));
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

// Coordinates at the edges of 32 bits and at random, whose differences to
// an eye near the limits wrap.
std::vector<Vertex> wild_vertices(std::mt19937& rng, int n) {
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), small(-3000, 3000);
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  std::vector<Vertex> out;
  for (int i = 0; i < n; i++) {
    int32_t c[3];
    for (int k = 0; k < 3; k++) {
      int kind = static_cast<int>(rng() % 4);
      c[k] = kind == 0 ? edges[rng() % 7] : kind == 1 ? small(rng) : any(rng);
    }
    out.push_back(vertex(c[0], c[1], c[2]));
  }
  return out;
}

// Vertices before the eye whose screen points fall on and beside the
// window's edges and whose depths fall on and beside hither and yon.
std::vector<Vertex> edge_vertices(const Frame& f) {
  std::vector<Vertex> out;
  const int32_t h = f.hither4;
  for (int32_t d = -5; d <= 5; d++)
    for (int32_t x : {f.left4 - f.centre_x4, f.right4 - f.centre_x4, 0})
      for (int32_t y : {f.centre_y4 - f.top4, f.centre_y4 - f.bottom4, 0})
        out.push_back(vertex(h, (x + d) * h, (y - d) * h));
  for (int32_t d = -5; d <= 5; d++)
    for (int32_t z : {f.hither4, f.yon4}) out.push_back(vertex(z + d, 17 * d, -3 * d));
  return out;
}

// Checks the vector pass in use against the one-at-a-time pass for runs of
// every length from 1 to 20 at the start of verts, and for the whole
// array; a record past the run stays as it was. Counts the vertices the
// vector pass projected into *projected.
void expect_as_one_at_a_time(const std::vector<Vertex>& verts, const std::string& what, int* projected) {
  const bool vectors = vertex_run_vectors;
  std::vector<int> lengths;
  for (int n = 1; n <= 20 && n <= static_cast<int>(verts.size()); n++) lengths.push_back(n);
  lengths.push_back(static_cast<int>(verts.size()));
  for (int n : lengths) {
    const size_t count = static_cast<size_t>(n);
    std::vector<ProjVertex> want(count), got(count + 1);
    vertex_run_vectors = false;
    transform_vertex_run(verts.data(), n, want.data());
    vertex_run_vectors = vectors;
    std::memset(static_cast<void*>(got.data()), 0xA5, sizeof(ProjVertex) * got.size());
    transform_vertex_run(verts.data(), n, got.data());
    ProjVertex untouched;
    std::memset(static_cast<void*>(&untouched), 0xA5, sizeof untouched);
    EXPECT_EQ(std::memcmp(&got[count], &untouched, sizeof untouched), 0) << what << ": past a run of " << n;
    for (size_t i = 0; i < count; i++) {
      const ProjVertex& g = got[i];
      ProjVertex w = want[i];
      ASSERT_EQ(w.projected, 0);
      if (g.projected) {
        (*projected)++;
        EXPECT_EQ(g.zclip & 1, 0) << what << ": projected nearer than hither, vertex " << i;
        project_to_screen(&w);
      }
      ASSERT_TRUE(g.x4 == w.x4 && g.y4 == w.y4 && g.z4 == w.z4 && g.sx == w.sx && g.sy == w.sy &&
                  g.outcode == w.outcode && g.projected == w.projected && g.zclip == w.zclip)
          << what << ", run of " << n << ", vertex " << i << " (" << verts[i].wx << "," << verts[i].wy << ","
          << verts[i].wz << "): got " << g.x4 << "," << g.y4 << "," << g.z4 << " screen " << g.sx << "," << g.sy
          << " out " << int{g.outcode} << " projected " << int{g.projected} << " zclip " << int{g.zclip}
          << ", want " << w.x4 << "," << w.y4 << "," << w.z4 << " screen " << w.sx << "," << w.sy << " out "
          << int{w.outcode} << " zclip " << int{w.zclip};
    }
  }
}

class VertexRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_renderer();
    saved = render_state;
    saved_vectors = vertex_run_vectors;
    saved_wide = vertex_run_wide;
    if (processor_has_avx2()) passes.push_back({"four at a time", false});
    if (processor_has_avx512()) passes.push_back({"eight at a time", true});
    if (passes.empty()) GTEST_SKIP() << "no vector pass here";
  }
  void TearDown() override {
    render_state = saved;
    vertex_run_vectors = saved_vectors;
    vertex_run_wide = saved_wide;
  }
  // Each vector pass against the one-at-a-time pass; the projected counts.
  std::vector<int> check(const std::vector<Vertex>& verts, const std::string& what) {
    std::vector<int> projected;
    for (const Pass& p : passes) {
      vertex_run_vectors = true;
      vertex_run_wide = p.wide;
      projected.push_back(0);
      expect_as_one_at_a_time(verts, what + " (" + p.name + ")", &projected.back());
    }
    return projected;
  }
  struct Pass {
    const char* name;
    bool wide;
  };
  std::vector<Pass> passes;
  RenderState saved{};
  bool saved_vectors = false, saved_wide = false;
};

TEST_F(VertexRun, QuotientsAtAndBesideWholeNumbers) {
  std::mt19937 rng(7);
  const std::vector<Vertex> verts = quotient_vertices(rng);
  // The renderer's hither is 1 at least, so hither4 is 4 at least.
  for (int32_t hither4 : {4, 12}) {
    load_frame(exact_frame(0, 0, hither4));
    for (int projected : check(verts, "hither4 " + std::to_string(hither4))) EXPECT_GT(projected, 0);
  }
}

// With the shifts at their limits, numerators on either side of the 32-bit
// range: those beyond it are left for the caller to project.
TEST_F(VertexRun, NumeratorsBeyondThirtyTwoBits) {
  std::vector<Vertex> verts;
  const int16_t shifts[][2] = {{0, 30}, {30, 0}, {16, 16}, {1, 29}, {8, 3}};
  for (const auto& sh : shifts) {
    verts.clear();
    for (int16_t s : {sh[0], sh[1]})
      for (int64_t base : {int64_t{1} << (31 - s), -(int64_t{1} << (31 - s))})
        for (int64_t d = -2; d <= 2; d++) {
          int32_t v = static_cast<int32_t>(base + d > INT32_MAX ? INT32_MAX : base + d);
          verts.push_back(vertex(4 + static_cast<int32_t>(d * d), v, static_cast<int32_t>(1 - int64_t{v})));
          verts.push_back(vertex(1 << 20, 3, v));
        }
    load_frame(exact_frame(sh[0], sh[1], 4));
    check(verts, "shifts " + std::to_string(sh[0]) + "," + std::to_string(sh[1]));
  }
}

// Shifts that the vector steps cannot check take the one-at-a-time pass.
TEST_F(VertexRun, ShiftsOutsideTheCheckedRange) {
  std::mt19937 rng(3);
  const std::vector<Vertex> verts = quotient_vertices(rng);
  for (int16_t s : {int16_t{-1}, int16_t{31}}) {
    load_frame(exact_frame(s, 0, 4));
    check(verts, "x shift " + std::to_string(s));
    load_frame(exact_frame(0, s, 4));
    check(verts, "y shift " + std::to_string(s));
  }
}

TEST_F(VertexRun, WindowEdgesHitherAndYon) {
  Frame f = exact_frame(0, 0, 20);
  f.yon4 = 40000;
  f.centre_x4 = 640;
  f.centre_y4 = 400;
  f.left4 = 0;
  f.right4 = 1276;
  f.top4 = 0;
  f.bottom4 = 796;
  load_frame(f);
  for (int projected : check(edge_vertices(f), "edges")) EXPECT_GT(projected, 0);
}

// Rows of every size and sign (within the range where the sums of three
// products stay inside 64 bits, and single entries at the 32-bit limits),
// eyes at the limits, random windows, depths and shifts.
TEST_F(VertexRun, WildRowsEyesAndCoordinates) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> entry(-(1 << 29), 1 << 29), any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> depth(4, 1 << 20), edge(-(1 << 20), 1 << 20);
  std::uniform_int_distribution<int> shift(0, 30), kind(0, 3);
  const std::vector<Vertex> verts = wild_vertices(rng, 203);
  for (int trial = 0; trial < 60; trial++) {
    Frame f{};
    int32_t* rows[3] = {f.r2, f.xrow, f.yrow};
    for (int32_t* r : rows) {
      if (kind(rng) == 0) {
        r[0] = r[1] = r[2] = 0;
        r[rng() % 3] = (rng() & 1) ? INT32_MIN : INT32_MAX;
      } else {
        for (int c = 0; c < 3; c++) r[c] = entry(rng) >> (rng() % 12);
      }
    }
    for (int c = 0; c < 3; c++) f.eye[c] = kind(rng) == 0 ? ((rng() & 1) ? INT32_MIN : INT32_MAX) : any(rng);
    f.x_shift = static_cast<int16_t>(shift(rng));
    f.y_shift = static_cast<int16_t>(shift(rng));
    f.hither4 = depth(rng);
    f.yon4 = f.hither4 + depth(rng);
    f.left4 = edge(rng);
    f.right4 = f.left4 + depth(rng);
    f.top4 = edge(rng);
    f.bottom4 = f.top4 + depth(rng);
    f.centre_x4 = edge(rng);
    f.centre_y4 = edge(rng);
    load_frame(f);
    check(verts, "trial " + std::to_string(trial));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
