// The renderer's output of one projected polygon: point, line, outline or
// plain or patterned fill through the video driver.
#include "render/screen_polygon.h"

#include "render/colour.h"
#include "render/screen.h"
#include "render/video_driver.h"

int outline_mode = 0;

PolygonBatch polygon_batch;

void flush_polygon_batch() {
  PolygonBatch& b = polygon_batch;
  if (b.count > 0) fill_polygons(b.count, b.polygons);
  b.count = 0;
  b.points = 0;
}

void begin_polygon_batch() {
  flush_polygon_batch();
  polygon_batch.open = true;
}

void end_polygon_batch() {
  flush_polygon_batch();
  polygon_batch.open = false;
}

// The closed outline through the points in the given colour, each side
// drawn from its later corner back to the one before it.
static void draw_outline(int count, const int16_t* xy, int colour) {
  int16_t last_x = xy[2 * (count - 1)], last_y = xy[2 * (count - 1) + 1];
  for (int i = 0; i < count; i++) {
    page_draw_line(xy[2 * i], xy[2 * i + 1], last_x, last_y, static_cast<int16_t>(colour));
    last_x = xy[2 * i];
    last_y = xy[2 * i + 1];
  }
}

void draw_screen_polygon(int count, const int16_t* xy, uint16_t colour, int32_t depth) {
  (void)depth;
  int16_t c = static_cast<int16_t>(colour & 0x0FFF);
  if (count <= 0) return;
  if (polygon_batch.open) {
    if (int16_t* xy_copy = batch_polygon_points(count, colour)) {
      for (int i = 0; i < 2 * count; i++) xy_copy[i] = xy[i];
      return;
    }
    // Anything else is drawn after what was gathered before it.
    flush_polygon_batch();
  }
  if (count == 1) {
    begin_draw();
    page_draw_point(xy[0], xy[1], c);
    end_draw();
    return;
  }
  if (count == 2) {
    page_draw_line(xy[0], xy[1], xy[2], xy[3], c);
    return;
  }
  if (outline_mode) {
    draw_outline(count, xy, outline_colour);
    return;
  }
  fill_colour_polygon(count, xy, colour);
  if (colour & HIGHLIGHT) draw_outline(count, xy, highlight_colour);
}

void fill_colour_polygon(int count, const int16_t* xy, uint16_t colour) {
  int16_t c = static_cast<int16_t>(colour & 0x0FFF);
  unsigned kind = (colour >> 12) & 3;
  if ((FILL_MASK1[kind] & FILL_MASK2[kind]) == 0xFF) page_fill_polygon(static_cast<int16_t>(count), xy, c);
  else page_fill_pattern_polygon(static_cast<int16_t>(count), xy, c, FILL_MASK1[kind], FILL_MASK2[kind]);
}
