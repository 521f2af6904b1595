// The plain floating-point renderer that Talumen's frames are timed against
// draws the same pictures as Talumen: on every measured mesh, the same
// faces, and the same pixels (the same hue, the shade at most one step
// apart where the two lighting sums round differently) except along the
// edges of faces, where fewer than half of the pixels may differ: Talumen's
// corners lie on whole pixels, the plain renderer's anywhere, so an edge
// may move by a pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "anchor/anchor_meshes.h"
#include "anchor/plain_renderer.h"
#include "render/colour.h"
#include "render/renderer.h"
#include "render/video_driver.h"
#include "render_scene.h"

namespace {

constexpr uint8_t BACKGROUND = 3;

// The same colour, or one shade apart in the same hue (index 0 is black).
bool agree(uint8_t a, uint8_t b) {
  if (a == b) return true;
  if (a == BACKGROUND || b == BACKGROUND) return false;
  if (a == 0 || b == 0) return (a | b) % 16 == 1;
  return a / 16 == b / 16 && std::abs(a % 16 - b % 16) <= 1;
}

// True when one of the pixel's eight neighbours has another colour: a
// pixel along an edge of a face.
bool near_an_edge(const std::vector<uint8_t>& p, int x, int y) {
  const uint8_t c = p[y * PAGE_WIDTH + x];
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const int u = x + dx, w = y + dy;
      if (u >= 0 && w >= 0 && u < PAGE_WIDTH && w < PAGE_HEIGHT && p[w * PAGE_WIDTH + u] != c) return true;
    }
  return false;
}

// How two pictures differ: pixels that disagree, those of them away from
// every edge of either picture, and the pixels along edges of the first.
struct Difference {
  int disagreeing = 0, away_from_edges = 0, along_edges = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (int y = 0; y < PAGE_HEIGHT; y++)
    for (int x = 0; x < PAGE_WIDTH; x++) {
      const bool edge = near_an_edge(a, x, y) || near_an_edge(b, x, y);
      d.along_edges += edge;
      if (agree(a[y * PAGE_WIDTH + x], b[y * PAGE_WIDTH + x])) continue;
      d.disagreeing++;
      d.away_from_edges += !edge;
    }
  return d;
}

struct PlainAnchor : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd"), nullptr);
    ASSERT_TRUE(enter_graphics(0x14));
    init_renderer(RENDERER_GROW, RENDERER_GROW);
    saved_max_colour = max_colour_index;
    max_colour_index = 255;
    set_draw_page(0);
  }
  void TearDown() override {
    max_colour_index = saved_max_colour;
    // The other renderer tests draw with the designed capacity.
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
  }
  int16_t saved_max_colour = 0;
};

TEST_F(PlainAnchor, DrawsTheSameFacesAndPixelsAsTalumen) {
  for (const anchor::Mesh& m : anchor::anchor_meshes()) {
    SCOPED_TRACE(m.name);
    const View v = anchor::mesh_view(m);
    std::vector<Object*> objects;
    ObjList* list = anchor::talumen_scene(m, &objects);
    clear_page(0, BACKGROUND);
    load_view(&v);
    render_objlist(list);
    int talumen_faces = 0;
    drawn_entries(&talumen_faces);
    std::vector<uint8_t> ours(PAGE_BYTES);
    read_page(0, ours.data());

    const PlainMesh pm = anchor::plain_mesh(m);
    PlainScratch scratch;
    std::vector<uint8_t> plain(PAGE_BYTES, BACKGROUND);
    const int plain_faces = plain_draw(pm, anchor::plain_camera(v), &scratch, plain.data(), PAGE_WIDTH, PAGE_HEIGHT);

    // Faces seen edge-on may fall either way.
    EXPECT_NEAR(plain_faces, talumen_faces, talumen_faces / 100 + 1);
    int covered = 0;
    for (uint8_t c : ours) covered += c != BACKGROUND;
    const Difference d = compare(ours, plain);
    EXPECT_GT(covered, PAGE_BYTES / 10);
    // Every pixel that disagrees lies along an edge, and fewer than half of
    // the pixels along edges disagree.
    EXPECT_EQ(d.away_from_edges, 0);
    EXPECT_LT(d.disagreeing, d.along_edges / 2) << d.disagreeing << " of " << d.along_edges << " along edges";
    while (Object* o = first_object(list)) {
      remove_from_objlist(o);
      free_object(o);
    }
    free_objlist(list);
  }
}

// A face lit straight on at full brightness takes shade 14 of its hue, one
// facing away from the light black, as Talumen shades Cosine-lit polygons.
TEST(PlainShade, FollowsTheCosineLitShading) {
  struct Case {
    uint16_t colour;
    int g, ambient;
    uint8_t index;
  };
  const Case cases[] = {{0x12FF, 128, 0, 2 * 16 + 14}, {0x12FF, -128, 0, 0}, {0x12FF, 0, 128, 2 * 16 + 14},
                        {0x1540, 64, 40, 5 * 16 + 2}, {0x1F08, 128, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(plain_shade(c.colour, c.g, c.ambient), c.index);
  }
}

}  // namespace
