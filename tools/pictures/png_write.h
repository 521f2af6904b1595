// Writes RGB pictures as PNG files with nothing but the standard library:
// an indexed picture when it holds at most 256 colours (every screen of the
// program does), true colour otherwise. The image data is compressed with
// fixed Huffman codes and two kinds of match, a run of the pixel before and
// a copy of the row above, which is what pictures of flat-shaded polygons
// and text are made of. The same picture always gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace png_write {

// An RGB picture, row by row, three bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Bits packed from the least significant end, as deflate wants them.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) put((value >> i) & 1);
  }
  // A Huffman code goes out from its most significant bit.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; i--) put((value >> i) & 1);
  }
  std::vector<uint8_t> finish() {
    if (used_ > 0) out_.push_back(current_);
    used_ = 0;
    current_ = 0;
    return out_;
  }

 private:
  void put(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) {
      out_.push_back(current_);
      used_ = 0;
      current_ = 0;
    }
  }
  std::vector<uint8_t> out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of symbol s (0-287).
inline void fixed_symbol(BitWriter& w, int s) {
  if (s < 144) w.code(0x30 + s, 8);
  else if (s < 256) w.code(0x190 + (s - 144), 9);
  else if (s < 280) w.code(s - 256, 7);
  else w.code(0xC0 + (s - 280), 8);
}

inline void fixed_match(BitWriter& w, int length, int distance) {
  static const int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (LENGTH_BASE[l] > length) l--;
  fixed_symbol(w, 257 + l);
  w.bits(static_cast<uint32_t>(length - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
  int d = 29;
  while (DIST_BASE[d] > distance) d--;
  w.code(static_cast<uint32_t>(d), 5);
  w.bits(static_cast<uint32_t>(distance - DIST_BASE[d]), DIST_EXTRA[d]);
}

// One deflate block with fixed codes; matches look one byte back and one
// row (stride bytes) back.
inline std::vector<uint8_t> deflate_rows(const std::vector<uint8_t>& data, size_t stride) {
  BitWriter w;
  w.bits(1, 1);  // last block
  w.bits(1, 2);  // fixed Huffman codes
  size_t i = 0;
  auto match_length = [&](size_t distance) {
    size_t n = 0;
    while (i + n < data.size() && n < 258 && data[i + n] == data[i + n - distance]) n++;
    return n;
  };
  while (i < data.size()) {
    size_t best = 0, best_distance = 0;
    if (i >= stride && stride <= 32768) {
      best = match_length(stride);
      best_distance = stride;
    }
    if (i >= 1) {
      size_t n = match_length(1);
      if (n > best) {
        best = n;
        best_distance = 1;
      }
    }
    if (best >= 3) {
      fixed_match(w, static_cast<int>(best), static_cast<int>(best_distance));
      i += best;
    } else {
      fixed_symbol(w, data[i]);
      i++;
    }
  }
  fixed_symbol(w, 256);
  return w.finish();
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

// The PNG file of the picture, as bytes.
inline std::vector<uint8_t> encode(const Picture& p) {
  std::map<uint32_t, int> index;
  std::vector<uint8_t> palette;
  const size_t pixels = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  for (size_t i = 0; i < pixels && index.size() <= 256; i++) {
    uint32_t c = (uint32_t{p.rgb[3 * i]} << 16) | (uint32_t{p.rgb[3 * i + 1]} << 8) | p.rgb[3 * i + 2];
    if (index.emplace(c, static_cast<int>(index.size())).second) {
      palette.insert(palette.end(), {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]});
    }
  }
  const bool indexed = index.size() <= 256;
  const size_t row_bytes = indexed ? static_cast<size_t>(p.width) : static_cast<size_t>(p.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; y++) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < p.width; x++) {
      const uint8_t* c = &p.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x))];
      if (indexed) {
        raw.push_back(static_cast<uint8_t>(index[(uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]]));
      } else {
        raw.insert(raw.end(), c, c + 3);
      }
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  std::vector<uint8_t> deflated = deflate_rows(raw, row_bytes + 1);
  z.insert(z.end(), deflated.begin(), deflated.end());
  put32(z, adler32(raw));

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(p.width));
  put32(header, static_cast<uint32_t>(p.height));
  header.insert(header.end(), {8, static_cast<uint8_t>(indexed ? 3 : 2), 0, 0, 0});
  chunk(out, "IHDR", header);
  if (indexed) chunk(out, "PLTE", palette);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// Writes the PNG file through a temporary file beside it, renamed over the
// target only when every byte was written; false on failure.
inline bool save(const Picture& p, const std::string& path) {
  std::vector<uint8_t> bytes = encode(p);
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Reads a binary PPM (P6, maxval 255); an empty picture when it is not one.
inline Picture read_ppm(const std::string& path) {
  Picture p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && w > 0 && h > 0 && maxval == 255) {
    std::fgetc(f);
    p.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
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
