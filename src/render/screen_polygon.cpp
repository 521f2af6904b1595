// The renderer's output of one projected polygon: point, line, outline or
// plain or patterned fill through the video driver.
#include "render/screen_polygon.h"

#include "render/colour.h"
#include "render/screen.h"
#include "render/video_driver.h"

int outline_mode = 0;

// Polygons gathered for the driver's batch entry while a batch is open,
// with a copy of their points.
constexpr int BATCH_POLYGONS = 256;
constexpr int BATCH_POINTS = 4096;
static bool batching = false;
static TvdPolygon batch[BATCH_POLYGONS];
static int16_t batch_xy[2 * BATCH_POINTS];
static int batch_count = 0;
static int batch_points = 0;

// Hands the gathered polygons to the driver.
static void flush_batch() {
  if (batch_count > 0) fill_polygons(batch_count, batch);
  batch_count = 0;
  batch_points = 0;
}

void begin_polygon_batch() {
  flush_batch();
  batching = true;
}

void end_polygon_batch() {
  flush_batch();
  batching = false;
}

// The fill of fill_colour_polygon: the kind in bits 12-13 chooses the masks.
static void colour_masks(uint16_t colour, uint16_t* mask1, uint16_t* mask2) {
  switch ((colour >> 12) & 3) {
    case 2:
      *mask1 = 0xFF;
      *mask2 = 0x00;
      break;
    case 3:
      *mask1 = 0xAA;
      *mask2 = 0xFF;
      break;
    default:
      *mask1 = *mask2 = 0xFF;
      break;
  }
}

int16_t* batch_polygon_points(int count, uint16_t colour) {
  if (!batching || count <= 2 || outline_mode || (colour & HIGHLIGHT) || count > BATCH_POINTS) return nullptr;
  if (batch_count == BATCH_POLYGONS || batch_points + count > BATCH_POINTS) flush_batch();
  TvdPolygon* p = &batch[batch_count++];
  int16_t* xy = batch_xy + 2 * batch_points;
  batch_points += count;
  p->xy = xy;
  p->count = static_cast<int16_t>(count);
  p->colour = static_cast<int16_t>(colour & 0x0FFF);
  colour_masks(colour, &p->mask1, &p->mask2);
  return xy;
}

// The closed outline through the points in the given colour.
static void draw_outline(int count, const int16_t* xy, int colour) {
  move_to(xy[2 * (count - 1)], xy[2 * (count - 1) + 1]);
  for (int i = 0; i < count; i++) line_to(xy[2 * i], xy[2 * i + 1], colour);
}

void draw_screen_polygon(int count, const int16_t* xy, uint16_t colour, int32_t depth) {
  (void)depth;
  int16_t c = static_cast<int16_t>(colour & 0x0FFF);
  if (count <= 0) return;
  if (batching) {
    if (int16_t* xy_copy = batch_polygon_points(count, colour)) {
      for (int i = 0; i < 2 * count; i++) xy_copy[i] = xy[i];
      return;
    }
    // Anything else is drawn after what was gathered before it.
    flush_batch();
  }
  if (count == 1) {
    begin_draw();
    draw_point(xy[0], xy[1], c);
    end_draw();
    return;
  }
  if (count == 2) {
    draw_line(xy[0], xy[1], xy[2], xy[3], c);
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
  switch ((colour >> 12) & 3) {
    case 2:
      fill_pattern_polygon(static_cast<int16_t>(count), xy, c, 0xFF, 0x00);
      break;
    case 3:
      fill_pattern_polygon(static_cast<int16_t>(count), xy, c, 0xAA, 0xFF);
      break;
    default:
      fill_polygon(static_cast<int16_t>(count), xy, c);
      break;
  }
}
