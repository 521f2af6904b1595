// Text drawn from the pixel runs it makes: the glyphs of a text are worked
// out once for its place and mode and kept as runs of page pixels, so that
// a text drawn again unchanged, as the overlay is on every frame, is a few
// short fills.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace {

// One text as drawn at one place in one mode: the runs of foreground
// pixels, each a page offset and a length, found when the same text is
// drawn a second time (a text that moves every frame, as the compass
// labels do, is drawn glyph by glyph as before).
struct TextRuns {
  std::string text;
  int x = 0, y = 0, scale = 0, width = 0, height = 0;
  bool mirror = false;
  bool has_runs = false;
  uint64_t used = 0;  // when it was last drawn, for replacing the oldest
  std::vector<uint32_t> offsets;
  std::vector<uint16_t> lengths;
};

constexpr int CACHED_TEXTS = 32;
TextRuns cache[CACHED_TEXTS];
uint64_t draws = 0;
// A page kept all 0 between uses, where a new text is drawn to find its runs.
std::vector<uint8_t> scratch;

bool same_text(const TextRuns& e, int x, int y, const char* text, bool mirror) {
  return e.scale == raster_scale && e.width == raster_width && e.height == raster_height && e.x == x && e.y == y &&
         e.mirror == mirror && e.text == text;
}

// Draws the text onto the scratch page and takes its runs, leaving the page
// all 0 again: only the rows and columns the text's cells can cover are
// looked at.
void find_runs(TextRuns* e, int x, int y, const char* text, bool mirror) {
  if (scratch.size() != static_cast<size_t>(raster_page_bytes)) scratch.assign(static_cast<size_t>(raster_page_bytes), 0);
  RasterPage page = {scratch.data()};
  raster_draw_text(&page, x, y, text, 1, mirror);
  const int cell = 8 * raster_scale, length = cell * static_cast<int>(std::strlen(text));
  int left = mirror ? x - length + 1 : x, right = mirror ? x + 1 : x + length;
  if (left < 0) left = 0;
  if (right > raster_width) right = raster_width;
  int top = y < 0 ? 0 : y, bottom = y + cell > raster_height ? raster_height : y + cell;
  e->offsets.clear();
  e->lengths.clear();
  for (int row = top; row < bottom; ++row) {
    uint8_t* p = scratch.data() + static_cast<size_t>(row) * static_cast<size_t>(raster_width);
    for (int c = left; c < right;) {
      if (p[c] == 0) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < right && p[c] != 0) p[c++] = 0;
      e->offsets.push_back(static_cast<uint32_t>(row * raster_width + start));
      e->lengths.push_back(static_cast<uint16_t>(c - start));
    }
  }
  e->has_runs = true;
}

// Makes the entry the text's, without runs yet.
void remember(TextRuns* e, int x, int y, const char* text, bool mirror) {
  e->text = text;
  e->x = x;
  e->y = y;
  e->mirror = mirror;
  e->scale = raster_scale;
  e->width = raster_width;
  e->height = raster_height;
  e->has_runs = false;
}

}  // namespace

void raster_draw_text_runs(RasterPage* page, int x, int y, const char* text, uint8_t colour, bool mirror) {
  if (text == nullptr) return;
  TextRuns* e = nullptr;
  TextRuns* oldest = &cache[0];
  for (TextRuns& c : cache) {
    if (c.scale != 0 && same_text(c, x, y, text, mirror)) {
      e = &c;
      break;
    }
    if (c.used < oldest->used) oldest = &c;
  }
  if (e == nullptr) {
    remember(oldest, x, y, text, mirror);
    oldest->used = ++draws;
    raster_draw_text(page, x, y, text, colour, mirror);
    return;
  }
  if (!e->has_runs) find_runs(e, x, y, text, mirror);
  e->used = ++draws;
  // The runs of text in the designed mode are a few pixels long: stored
  // one by one, which is quicker than a call for each.
  for (size_t i = 0; i < e->offsets.size(); ++i) {
    uint8_t* p = page->pixels + e->offsets[i];
    const int n = e->lengths[i];
    if (n > 16) {
      std::memset(p, colour, static_cast<size_t>(n));
    } else {
      for (int k = 0; k < n; ++k) p[k] = colour;
    }
  }
}
