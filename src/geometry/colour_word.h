// The 16-bit polygon colour word that every Polygon carries.
#pragma once

#include <cstdint>

// The polygon colour word:
//   bit 15      HIGHLIGHT: the polygon belongs to a selected Object
//   bit 14      passed through
//   bits 12-13  surface type (SURFACE_*)
//   bits 8-11   hue 0-15
//   bits 0-7    brightness (Absolute hue 0: the palette index itself)
// The driver colour word that shading gives keeps bits 12-15 and holds the
// palette index in the low bits (bit 8 marks the brighter variant of a Metal
// or Glass shade on 256-colour screens).
constexpr uint16_t HIGHLIGHT = 0x8000;
constexpr uint16_t SURFACE_MASK = 0x3000;
constexpr uint16_t SURFACE_ABSOLUTE = 0x0000;
constexpr uint16_t SURFACE_COSINE = 0x1000;
constexpr uint16_t SURFACE_METAL = 0x2000;
constexpr uint16_t SURFACE_GLASS = 0x3000;
constexpr uint16_t HUE_MASK = 0x0F00;
constexpr uint16_t BRIGHTNESS_MASK = 0x00FF;
