// The mouse's screen cursor, drawn by the video driver on one page and
// kept right through page flips and pop-ups: every screen change is
// bracketed by cursor_hide and cursor_show.
#pragma once

#include <cstdint>

struct PointerDriver;

// Cursor state: position, hide depth (0 visible, each hide subtracts 1)
// and the page it was last drawn on. It starts hidden (depth -1) until
// start-up shows it for an open mouse.
struct ScreenCursor {
  int16_t x, y;
  int16_t depth;
  int16_t page;
};
extern ScreenCursor screen_cursor;

// Stores the position; a visible cursor is drawn there at once.
void cursor_move(int16_t x, int16_t y);
// Hides the cursor one level deeper; returns the page it was on.
int16_t cursor_hide();
// One level less hidden; when it becomes visible it is drawn on page.
void cursor_show(int16_t page);

// Reads the mouse's screen position (pointer_read_2d) and moves the
// cursor when the position changed; returns the change flags.
uint16_t mouse_read_cursor(PointerDriver* mouse, int16_t* x, int16_t* y, uint16_t* buttons);
