// Fuzz target: drawing operations of the headless video driver with
// arbitrary coordinates, pages and text, in the mode of 320 x 200 and in
// the sharp modes (the first byte chooses); nothing may be written outside
// page memory (the sanitizers watch the driver's writes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/video_driver.h"

namespace {

// The driver file lies beside the fuzz program; graphics mode is entered
// again only when the input asks for another mode.
bool ready(int16_t mode) {
  static bool loaded = load_video_driver("vdmem.tvd") != nullptr;
  static int16_t entered = -1;
  if (!loaded) return false;
  if (mode != entered) {
    if (!enter_graphics(mode)) return false;
    entered = mode;
  }
  return true;
}

// Takes the next 16-bit value from the input (0 past its end).
int16_t next16(const uint8_t*& p, const uint8_t* end) {
  // A lone last byte is dropped, and moving p to end is what lets the caller's loop finish.
  if (end - p < 2) {
    p = end;
    return 0;
  }
  // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
  int16_t v = (int16_t)(p[0] | (p[1] << 8));
  p += 2;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  // Most inputs draw at 320 x 200; a first byte of 0xF0 or more picks the
  // sharp mode of scale 2 to 6 from its low bits, 0xFF the mode 0x15.
  int16_t mode = 0x14;
  if (p < end && *p >= 0xF0) {
    const int k = 2 + (*p & 0x0F) % 5;
    mode = *p == 0xFF ? 0x15 : (int16_t)(0x14 + 0x100 * (k - 1));
    ++p;
  }
  if (!ready(mode)) {
    std::fprintf(stderr, "vdmem.tvd cannot be loaded beside the fuzz program\n");
    std::abort();
  }
  int16_t xy[64];
  while (p < end) {
    uint8_t op = *p++;
    switch (op % 11) {
      case 0: {
        int16_t n = (int16_t)(next16(p, end) & 31);
        for (int i = 0; i < 2 * n; ++i) xy[i] = next16(p, end);
        fill_polygon(n, xy, next16(p, end));
        break;
      }
      case 1: {
        int16_t n = (int16_t)(next16(p, end) & 31);
        for (int i = 0; i < 2 * n; ++i) xy[i] = next16(p, end);
        fill_pattern_polygon(n, xy, next16(p, end), (uint16_t)next16(p, end), (uint16_t)next16(p, end));
        break;
      }
      case 2: {
        int16_t a = next16(p, end), b = next16(p, end), c = next16(p, end), d = next16(p, end);
        draw_line((int16_t)(a % 2000), (int16_t)(b % 2000), (int16_t)(c % 2000), (int16_t)(d % 2000), 7);
        break;
      }
      case 3: {
        int16_t a = next16(p, end), b = next16(p, end), c = next16(p, end), d = next16(p, end);
        fill_box(a, b, c, d, next16(p, end), next16(p, end));
        break;
      }
      case 4: {
        int16_t v[8];
        for (int16_t& x : v) x = next16(p, end);
        copy_block(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
      }
      case 5: {
        char text[24];
        size_t n = (size_t)(end - p) < sizeof(text) - 1 ? (size_t)(end - p) : sizeof(text) - 1;
        std::memcpy(text, p, n);
        text[n] = 0;
        p += n;
        draw_text(next16(p, end), next16(p, end), 15, text, (int16_t)(n & 1));
        break;
      }
      case 6: {
        int16_t x = next16(p, end), y = next16(p, end), page = next16(p, end);
        show_cursor(x, y, 0, page);
        break;
      }
      case 7:
        hide_cursor(next16(p, end));
        break;
      case 9: {
        int16_t n = (int16_t)(next16(p, end) & 31);
        for (int i = 0; i < 2 * n; ++i) xy[i] = next16(p, end);
        page_fill_pattern_polygon(n, xy, next16(p, end), (uint16_t)next16(p, end), (uint16_t)next16(p, end));
        break;
      }
      case 10: {
        int16_t a = next16(p, end), b = next16(p, end), c = next16(p, end), d = next16(p, end);
        page_draw_line(a, b, c, d, next16(p, end));
        page_fill_box(a, b, c, d, next16(p, end), 9);
        break;
      }
      default:
        draw_point(next16(p, end), next16(p, end), 3);
        set_draw_page(next16(p, end));
        select_output((int16_t)(next16(p, end) & 7));
        break;
    }
  }
  return 0;
}
