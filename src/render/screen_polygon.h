// The renderer's output of one projected polygon into the video driver: a
// point, a line, an outline or a plain or patterned fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver_abi.h"
#include "geometry/colour_word.h"

// Wireframe drawing: bit 0 of the loaded View's render_flags, taken over by
// load_view.
extern int outline_mode;

// Draws count points xy (x, y pairs, in page pixels: the renderer projects
// through a View of the page): one point as a pixel, two as a
// line, more as a filled polygon (an outline in outline_colour in
// outline_mode; a highlighted colour word also gets an outline in
// highlight_colour). depth is not used here.
void draw_screen_polygon(int count, const int16_t* xy, uint16_t colour, int32_t depth);
// Fills the polygon (in page pixels) with the colour in bits 0-11: patterned (row masks
// 0xFF, 0x00) for kind 2 in bits 12-13, patterned (0xAA, 0xFF) for kind 3,
// solid otherwise.
void fill_colour_polygon(int count, const int16_t* xy, uint16_t colour);
// Between these two, the filled polygons of draw_screen_polygon are
// gathered and handed to the driver in batches (in order, and before any
// point, line or outline drawn after them); the end hands over the rest.
void begin_polygon_batch();
void end_polygon_batch();
// The open batch: polygons gathered for the driver's batch entry, with a
// copy of their points.
constexpr int BATCH_POLYGONS = 256;
constexpr int BATCH_POINTS = 4096;
struct PolygonBatch {
  bool open;
  int count;   // polygons gathered
  int points;  // points gathered
  TvdPolygon polygons[BATCH_POLYGONS];
  int16_t xy[2 * BATCH_POINTS];
};
extern PolygonBatch polygon_batch;
// Hands the gathered polygons to the driver and empties the batch.
void flush_polygon_batch();

// Row masks of a fill by the kind in bits 12-13 of its colour word:
// patterned (0xFF, 0x00) for kind 2, (0xAA, 0xFF) for kind 3, solid
// (0xFF, 0xFF) otherwise.
constexpr uint16_t FILL_MASK1[4] = {0xFF, 0xFF, 0xFF, 0xAA};
constexpr uint16_t FILL_MASK2[4] = {0xFF, 0xFF, 0x00, 0xFF};

// The masks of each kind side by side, the first in the low half.
constexpr uint32_t FILL_MASKS[4] = {FILL_MASK1[0] | FILL_MASK2[0] << 16u, FILL_MASK1[1] | FILL_MASK2[1] << 16u,
                                    FILL_MASK1[2] | FILL_MASK2[2] << 16u, FILL_MASK1[3] | FILL_MASK2[3] << 16u};
static_assert(offsetof(TvdPolygon, colour) == offsetof(TvdPolygon, count) + 2 &&
              offsetof(TvdPolygon, mask1) == offsetof(TvdPolygon, count) + 4 &&
              offsetof(TvdPolygon, mask2) == offsetof(TvdPolygon, count) + 6);
// The batch entry of a plain fill of count points at xy in the colour
// word, its count, colour and masks made as one 8-byte word.
inline TvdPolygon plain_fill_entry(int count, uint16_t colour, const int16_t* xy) {
  uint64_t word = static_cast<uint16_t>(count) | static_cast<uint64_t>(colour & 0x0FFFu) << 16 |
                  static_cast<uint64_t>(FILL_MASKS[(colour >> 12) & 3]) << 32;
  TvdPolygon e;
  e.xy = xy;
  std::memcpy(&e.count, &word, 8);
  return e;
}

// Puts a plain fill of count points at xy into the open batch at place
// `batched`, the batch's count that the caller holds (given back to
// polygon_batch.count before anything else draws), handing the batch to
// the driver first when its polygons are full.
inline void batch_put_at(int& batched, int count, uint16_t colour, const int16_t* xy) {
  PolygonBatch& b = polygon_batch;
  if (batched == BATCH_POLYGONS) {
    b.count = batched;
    flush_polygon_batch();
    batched = 0;
  }
  b.polygons[batched++] = plain_fill_entry(count, colour, xy);
}

// The same at the batch's own count.
inline void batch_put(int count, uint16_t colour, const int16_t* xy) {
  batch_put_at(polygon_batch.count, count, colour, xy);
}

// Room in the open batch for a filled polygon of count points (count > 2)
// in the colour word: the caller writes its x, y pairs there, and the
// polygon is drawn as draw_screen_polygon would draw it. Null when no
// batch is open or the polygon is not a plain batched fill (outline mode,
// a highlighted colour); draw_screen_polygon then draws it.
inline int16_t* batch_polygon_points(int count, uint16_t colour) {
  PolygonBatch& b = polygon_batch;
  if (!b.open || count <= 2 || outline_mode || (colour & HIGHLIGHT) || count > BATCH_POINTS) return nullptr;
  // Both kinds of room are made before the points are placed.
  if (b.count == BATCH_POLYGONS || b.points + count > BATCH_POINTS) flush_polygon_batch();
  int16_t* xy = b.xy + 2 * b.points;
  b.points += count;
  batch_put(count, colour, xy);
  return xy;
}

// A filled polygon of 3 to BATCH_POINTS points whose points the caller
// keeps unchanged until the batch ends, for a caller that knows a batch
// is open and outline mode is off (plain_batch_open()) and that holds the
// batch's count in `batched` (taken from polygon_batch.count, and given
// back to it before anything else draws): true when it went into the
// batch (false for a highlighted colour, drawn otherwise). A full batch
// goes to the driver first.
inline bool plain_batch_open() { return polygon_batch.open && !outline_mode; }
inline bool batch_polygon_ref(int& batched, int count, uint16_t colour, const int16_t* xy) {
  if (colour & HIGHLIGHT) return false;
  batch_put_at(batched, count, colour, xy);
  return true;
}
