// Writes RGB pictures as PNG files through libpng (the program's own PNG
// writer): an indexed picture when it holds at most 256 colours (every
// screen of the program does), true colour otherwise. Colours are indexed
// in the order they first appear, so the same picture always gives the same
// bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "render/png_picture.h"

namespace png_write {

// An RGB picture, row by row, three bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The PNG file of the picture, as bytes (empty when libpng refuses it).
inline std::vector<uint8_t> encode(const Picture& p) {
  std::map<uint32_t, int> index;
  std::vector<uint8_t> palette;
  const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  std::vector<uint8_t> indices(pixels);
  for (size_t i = 0; i < pixels && index.size() <= 256; i++) {
    uint32_t c = (uint32_t{p.rgb[3 * i]} << 16) | (uint32_t{p.rgb[3 * i + 1]} << 8) | p.rgb[3 * i + 2];
    auto [at, added] = index.emplace(c, static_cast<int>(index.size()));
    if (added) palette.insert(palette.end(), {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]});
    indices[i] = static_cast<uint8_t>(at->second);
  }
  std::vector<uint8_t> out;
  if (index.size() <= 256) {
    encode_palette_png(p.width, p.height, indices.data(), palette.data(), static_cast<int>(index.size()), &out);
  } else {
    encode_rgb_png(p.width, p.height, p.rgb.data(), &out);
  }
  return out;
}

// Writes the PNG file through the safe writer: a temporary file beside it,
// renamed over the target only when every byte was written; false on
// failure.
inline bool save(const Picture& p, const std::string& path) {
  std::vector<uint8_t> bytes = encode(p);
  if (bytes.empty()) return false;
  SafeFile out;
  if (safe_create(path.c_str(), "wb", &out) == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), out.file);
  return safe_commit(&out);
}

// Reads a binary PPM (P6, maxval 255); an empty picture when it is not one.
inline Picture read_ppm(const std::string& path) {
  Picture p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && w > 0 && h > 0 && maxval == 255) {
    std::fgetc(f);
    // The pixels the header promises must be in the file before any room
    // is taken for them: a header alone can ask for gigabytes.
    const long start = std::ftell(f);
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) < start ||
        static_cast<size_t>(std::ftell(f) - start) < bytes || std::fseek(f, start, SEEK_SET) != 0) {
      std::fclose(f);
      return p;
    }
    p.rgb.resize(bytes);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size()) {
      p.width = w;
      p.height = h;
    } else {
      p.rgb.clear();
    }
  }
  std::fclose(f);
  return p;
}

}  // namespace png_write
