// The screen cursor over the video driver's show_cursor and hide_cursor,
// which keep the pixels under it.
#include "render/cursor.h"

#include "devices/pointer.h"
#include "render/video_driver.h"

// Tracks the cursor's position, page and hide depth in one shared record and draws only while the
// depth is at least 0. A move made while hidden is just stored, so the show that brings the depth
// back to 0 draws at the latest position.
ScreenCursor screen_cursor = {0, 0, -1, 0};

void cursor_move(int16_t x, int16_t y) {
  screen_cursor.x = x;
  screen_cursor.y = y;
  if (screen_cursor.depth >= 0) {
    set_draw_page(screen_cursor.page);
    hide_cursor(screen_cursor.page);
    show_cursor(x, y, 0, screen_cursor.page);
  }
}

int16_t cursor_hide() {
  if (screen_cursor.depth >= 0) hide_cursor(screen_cursor.page);
  screen_cursor.depth = static_cast<int16_t>(screen_cursor.depth - 1);
  return screen_cursor.page;
}

// Shows must balance hides: two hides from 0 give -2, the first show reaches -1 and draws nothing.
void cursor_show(int16_t page) {
  screen_cursor.depth = static_cast<int16_t>(screen_cursor.depth + 1);
  if (screen_cursor.depth == 0) {
    set_draw_page(page);
    screen_cursor.page = page;
    show_cursor(screen_cursor.x, screen_cursor.y, 0, page);
  }
}

uint16_t mouse_read_cursor(PointerDriver* mouse, int16_t* x, int16_t* y, uint16_t* buttons) {
  int16_t nx = 0, ny = 0;
  uint16_t b = 0;
  uint16_t flags = pointer_read_2d(mouse, &nx, &ny, &b);
  if (flags & PTR_POSITION) cursor_move(nx, ny);
  if (x) *x = nx;
  if (y) *y = ny;
  if (buttons) *buttons = b;
  return flags;
}
