// The headless display for tests of the screen, pop-ups and pictures: the
// memory video driver in graphics mode, default 256-colour settings, the
// renderer and an empty world, and page reading helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/colour.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "world_files/split_tree.h"

// Opens the display once per test program; false if the driver is missing.
inline bool open_test_display() {
  static const bool ok = [] {
    if (load_video_driver("vdmem.tvd") == nullptr) return false;
    screen_settings.video_mode = 0x14;
    if (start_graphics() == 0) return false;
    const ScreenInfo* si = screen_info();
    max_colour_index = static_cast<int16_t>(si->colour_count - 1);
    set_default_colours();
    init_renderer(RENDERER_KB, RENDERER_MAX_POLYS);
    if (world_split_root == nullptr) init_split_tree();
    return true;
  }();
  return ok;
}

// An empty world: a new split tree. The old trees stay reachable, so that
// their Objects are not counted as leaks.
inline void fresh_world() {
  static std::vector<Split*>* old_worlds = new std::vector<Split*>;  // never destroyed
  old_worlds->push_back(world_split_root);
  world_split_root = nullptr;
  init_split_tree();
}

// The pixels of a page in linear order.
inline std::vector<uint8_t> page_pixels_of(int page) {
  std::vector<uint8_t> p(PAGE_BYTES);
  read_page(static_cast<int16_t>(page), p.data());
  return p;
}

inline uint8_t pixel_at(const std::vector<uint8_t>& p, int x, int y) { return p[y * PAGE_WIDTH + x]; }

// A View of the whole 320 x 200 screen at the origin with the given angles
// in degrees, derived values computed.
inline View screen_view(double pan, double tilt, double roll, double zoom = 3.0) {
  View v{};
  v.left = 0;
  v.top = 0;
  v.right = 319;
  v.bottom = 199;
  v.aspect = screen_info() ? screen_info()->aspect : 0x10000;
  v.zoom = static_cast<int32_t>(zoom * 65536);
  v.pan = static_cast<int32_t>(pan * 65536);
  v.tilt = static_cast<int32_t>(tilt * 65536);
  v.roll = static_cast<int32_t>(roll * 65536);
  v.hither = 10;
  v.yon = 100000;
  compute_view(&v);
  set_view_angles(&v);
  return v;
}

#define REQUIRE_TEST_DISPLAY() ASSERT_TRUE(open_test_display()) << "vdmem.tvd could not be opened"
