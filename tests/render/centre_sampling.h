// Centre sampling, the reference for the driver's polygon fill: a pixel is
// filled when its centre lies strictly inside the polygon.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/video_driver.h"

// 1 when the centre of pixel (x, y) is strictly inside the polygon of x, y
// pairs (even-odd), 0 outside, -1 exactly on an edge (either answer is
// right).
inline int centre_inside(const std::vector<int16_t>& xy, int x, int y) {
  double px = x + 0.5, py = y + 0.5;
  int n = (int)xy.size() / 2;
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    if ((yi > py) != (yj > py)) {
      double cx = xi + (py - yi) * (xj - xi) / (yj - yi);
      if (std::fabs(cx - px) < 1e-9) return -1;
      if (px < cx) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

// Every pixel of the page px agrees with centre sampling of the polygon
// filled in colour 7 (outside the polygon's bounding box it must be
// untouched); returns the first disagreement as "x,y" or an empty string.
inline std::string first_difference(const std::vector<int16_t>& xy, const std::vector<uint8_t>& px) {
  int x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (size_t i = 0; i < xy.size(); i += 2) {
    x0 = std::min(x0, (int)xy[i]);
    x1 = std::max(x1, (int)xy[i]);
    y0 = std::min(y0, (int)xy[i + 1]);
    y1 = std::max(y1, (int)xy[i + 1]);
  }
  for (int y = 0; y < PAGE_HEIGHT; ++y)
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      int want = x < x0 || x > x1 || y < y0 || y > y1 ? 0 : centre_inside(xy, x, y);
      if (want >= 0 && (px[y * PAGE_WIDTH + x] == 7) != (want == 1))
        return std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}
