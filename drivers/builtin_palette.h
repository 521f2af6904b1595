/* The built-in 256-colour palette of the video drivers: 16 hues of 16
 * entries, dark to bright; hue 0 is a grey ramp from black to white. Shared
 * with the program, which matches the colours of mesh files against it
 * before any driver is loaded. Components are 6-bit (0-63). */
#ifndef TALUMEN_BUILTIN_PALETTE_H
#define TALUMEN_BUILTIN_PALETTE_H

#include <stdint.h>

static inline void builtin_palette_256(uint8_t* rgb768) {
  /* Full-brightness colour of each hue; hue 0 is grey. */
  static const uint8_t HUES[16][3] = {
      {63, 63, 63}, {20, 30, 63}, {20, 63, 20}, {20, 63, 63}, {63, 20, 20}, {63, 20, 63},
      {63, 40, 10}, {50, 50, 56}, {40, 46, 18}, {30, 50, 63}, {40, 63, 30}, {63, 56, 40},
      {63, 40, 50}, {46, 30, 63}, {63, 63, 20}, {63, 48, 36},
  };
  for (int h = 0; h < 16; ++h)
    for (int b = 0; b < 16; ++b) {
      uint8_t* p = rgb768 + 3 * (16 * h + b);
      for (int k = 0; k < 3; ++k) {
        /* Grey runs from black to white; the hues from a dim shade up. */
        int v = h == 0 ? HUES[h][k] * b / 15 : HUES[h][k] * (b + 1) / 16;
        p[k] = (uint8_t)v;
      }
    }
}

#endif
