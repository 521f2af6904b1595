// The vertex records of the per-polygon path: a vertex in view space and on
// the screen, its window outcode, and the scratch kept for each corner an
// Object's pass meets.
#pragma once

#include <cstdint>

// A vertex in view space and on the screen, allocated from the top of the
// renderer's work buffer: one per Vertex per Object per list, plus one per
// intersection.
struct ProjVertex {
  int32_t x4;         // view x * 4 * x_scale / 65536
  int32_t y4;         // view y * 4 * y_scale / 65536
  int32_t z4;         // view depth * 4 (quarter units)
  int32_t sx;         // screen x * 4, low two bits 0
  int32_t sy;         // screen y * 4, low two bits 0
  uint8_t outcode;    // OUT_* bits against the window
  uint8_t projected;  // nonzero once sx, sy and outcode are valid
  uint8_t zclip;      // a Rep's vertex run: 1 nearer than hither, 2 beyond yon
};

// Outcode bits.
constexpr uint8_t OUT_LEFT = 0x01;    // sx < 4 * left
constexpr uint8_t OUT_RIGHT = 0x02;   // sx > 4 * right
constexpr uint8_t OUT_TOP = 0x04;     // sy < 4 * top
constexpr uint8_t OUT_BOTTOM = 0x08;  // sy > 4 * bottom

// Longest projected list of one polygon.
constexpr int MAX_POLY_POINTS = 20;

// What the per-polygon path works out once per pass over an Object for
// each corner it meets: the view depth, the depth clip bits and the
// projected vertex (null until one is made). Valid while `pass` equals
// render_pass; the renderer keeps one for every corner (corner_scratch).
struct CornerScratch {
  int32_t vz;       // view depth in quarter world units
  uint32_t zclip;   // bit 0: nearer than hither; bit 1: beyond yon
  ProjVertex* proj;
  uint64_t pass;    // the pass that computed vz, zclip and proj
};
