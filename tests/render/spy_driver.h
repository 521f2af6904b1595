// A recorder in front of the headless driver's polygon fill, shared by the
// tests that check which polygons the renderer hands to the driver.
#pragma once

#include <cstdint>
#include <vector>

#include "render/colour.h"
#include "render/screen_polygon.h"
#include "render/video_driver.h"
#include "render_scene.h"

// What the driver's polygon fill received, call by call.
struct FillCall {
  std::vector<int16_t> xy;
  int16_t colour;
};
inline std::vector<FillCall> fills;
inline const TvdVideoDriver* real_fill_table = nullptr;
inline VideoDriver fill_spy;
inline TvdVideoDriver fill_spy_table;

// Records the call, then lets the headless driver fill the polygon.
inline void record_fill(int16_t count, const int16_t* xy, int16_t colour) {
  fills.push_back({std::vector<int16_t>(xy, xy + 2 * count), colour});
  real_fill_table->fill_polygon(count, xy, colour);
}

// Records each plain fill of a batch as a call of its own (patterned ones
// are not recorded, as fill_pattern_polygon is not), then lets the
// headless driver fill the batch.
inline void record_batch(int32_t count, const TvdPolygon* polygons) {
  for (int32_t i = 0; i < count; i++)
    if (polygons[i].mask1 == 0xFF && polygons[i].mask2 == 0xFF)
      fills.push_back({std::vector<int16_t>(polygons[i].xy, polygons[i].xy + 2 * polygons[i].count), polygons[i].colour});
  real_fill_table->fill_polygons(count, polygons);
}

// Builds the renderer's tables, loads the headless driver and enters mode
// 0x14 once per test program; then makes the recording copy of the driver
// current, with 256 colours, filled polygons and page 0 to draw on, and
// clears the record. False when the driver file cannot be loaded or
// graphics fail to start.
inline bool install_fill_spy() {
  ensure_renderer();
  if (real_fill_table == nullptr) {
    VideoDriver* d = load_video_driver(TALUMEN_BIN_DIR "/vdmem.tvd");
    if (d == nullptr || enter_graphics(0x14) == 0) return false;
    real_fill_table = d->table;
    fill_spy = *d;
    fill_spy_table = *d->table;
    fill_spy_table.fill_polygon = record_fill;
    fill_spy_table.fill_polygons = record_batch;
    fill_spy.table = &fill_spy_table;
  }
  current_video_driver = &fill_spy;
  max_colour_index = 255;
  outline_mode = 0;
  set_draw_page(0);
  fills.clear();
  return true;
}

// The colours of the recorded fills, in call order.
inline std::vector<int16_t> fill_colours() {
  std::vector<int16_t> c;
  for (const FillCall& f : fills) c.push_back(f.colour);
  return c;
}
