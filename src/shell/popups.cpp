// Pop-up boxes: centred panels with a shadow, boxes of lines, one-line
// messages and prompts that read a text field from the keyboard.
#include "shell/popups.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_files.h"
#include "platform/log.h"
#include "render/cursor.h"
#include "render/screen.h"
#include "render/video_driver.h"
#include "shell/display.h"

// Text colour and panel colour of every box.
constexpr int BOX_TEXT_COLOUR = 14;
constexpr int BOX_PANEL_COLOUR = 4;
// Widest box of lines, pixels.
constexpr int MAX_LINES_WIDTH = 300;

void place_box(int w, int h, int* x, int* y) {
  const ScreenInfo* si = screen_info();
  int cx = si ? si->centre_x : PAGE_WIDTH / 2;
  int cy = si ? si->centre_y : PAGE_HEIGHT / 2;
  // A box wider than the screen starts at its left edge: masking a
  // negative corner would put it thousands of pixels off the screen.
  int left = cx - w / 2;
  int bx = (left < 0 ? 0 : left) & 0xFF8;
  int by = cy - (h >> 1);
  left_page = current_page;
  right_page = current_page;
  fill_box_clipped(bx - 2, by - 2, bx + w + 8, by + h + 8, 0);
  fill_box_clipped(bx - 5, by - 5, bx + w + 5, by + h + 5, BOX_PANEL_COLOUR);
  *x = bx;
  *y = by;
}

void show_lines(const char* const* texts) {
  int count = 0, longest = 0;
  for (; texts[count] != nullptr; count++) {
    int len = static_cast<int>(std::strlen(texts[count]));
    if (len > longest) longest = len;
  }
  int width = 8 * longest;
  if (width > MAX_LINES_WIDTH) width = MAX_LINES_WIDTH;
  int16_t page = cursor_hide();
  int x, y;
  place_box(width, 8 * count, &x, &y);
  for (int i = 0; i < count; i++) draw_string(x, y + 8 * i, BOX_TEXT_COLOUR, texts[i]);
  cursor_show(page);
}

// Right edge of the screen, pixels.
static int screen_right() {
  const ScreenInfo* si = screen_info();
  return si ? si->right : PAGE_WIDTH - 1;
}

int box_columns(int frame) {
  // A box of text width w reaches from about centre - w/2 - 5 to
  // centre + w/2 + 8 (its shadow); w is kept so that both ends stay on the
  // screen, and a multiple of 8 to the left absorbs the rounding.
  const ScreenInfo* si = screen_info();
  int cx = si ? si->centre_x : PAGE_WIDTH / 2;
  int room = 2 * (screen_right() - cx - 8) - frame;
  int columns = room / 8;
  return columns < 1 ? 1 : columns;
}

// Splits text into lines of at most `columns` characters: at each newline,
// and else at the last blank that keeps a line within the limit (a word
// longer than a line is cut). Returns the number of lines.
static int wrap_text(const char* text, int columns, std::string* lines, int capacity) {
  int count = 0;
  const char* p = text;
  while (*p != '\0' && count < capacity) {
    const char* end = p;
    const char* blank = nullptr;
    while (*end != '\0' && *end != '\n' && end - p < columns) {
      if (*end == ' ') blank = end;
      end++;
    }
    const char* next = end;
    if (*end != '\0' && *end != '\n' && *end != ' ' && blank != nullptr) {
      end = blank;
      next = blank + 1;
    } else if (*end == '\n' || *end == ' ') {
      next = end + 1;
    }
    lines[count++].assign(p, static_cast<size_t>(end - p));
    p = next;
  }
  return count;
}

// Most lines a message box shows.
constexpr int MESSAGE_LINES_MAX = 12;

void confirm_saved(const char* name) {
  char text[PATH_TEXT_SIZE + 8];
  std::snprintf(text, sizeof text, "Saved %s", name);
  message_box(text);
  screen_settings.screen_overwritten = 1;
  log_printf("%s\n", text);
}

void message_box(const char* text) {
  int16_t page = cursor_hide();
  int x, y;
  int columns = box_columns(16);
  if (std::strchr(text, '\n') == nullptr && static_cast<int>(std::strlen(text)) <= columns) {
    place_box(8 * static_cast<int>(std::strlen(text)) + 16, 24, &x, &y);
    draw_string(x + 8, y + 8, BOX_TEXT_COLOUR, text);
    cursor_show(page);
    return;
  }
  // A text longer than the screen is wide goes on several lines.
  std::string lines[MESSAGE_LINES_MAX];
  int count = wrap_text(text, columns, lines, MESSAGE_LINES_MAX);
  size_t longest = 0;
  for (int i = 0; i < count; i++) longest = lines[i].size() > longest ? lines[i].size() : longest;
  place_box(8 * static_cast<int>(longest) + 16, 8 * count + 16, &x, &y);
  for (int i = 0; i < count; i++) draw_string(x + 8, y + 8 + 8 * i, BOX_TEXT_COLOUR, lines[i].c_str());
  cursor_show(page);
}

int prompt_text(const char* message, char* buffer, int n) {
  int mlen = static_cast<int>(std::strlen(message));
  // The field shows n cells, or as many as fit on the screen beside the
  // message; a longer text shows its end.
  int cells = box_columns(10) - mlen;
  if (cells < 1) cells = 1;
  if (cells > n) cells = n;
  int16_t page = cursor_hide();
  int x, y;
  place_box(8 * mlen + 8 * cells + 10, 18, &x, &y);
  draw_string(x, y, BOX_TEXT_COLOUR, message);
  int fx = x + 8 * mlen;
  int len = 0;
  buffer[0] = 0;
  auto shown = [&]() { return len > cells ? buffer + (len - cells) : buffer; };
  for (;;) {
    uint16_t k = read_key();
    if (k == KEY_ESC || k == KEY_ENTER) {
      cursor_show(page);
      return k;
    }
    if (k == KEY_BACKSPACE) {
      if (len > 0) {
        int visible = len < cells ? len : cells;
        fill_box_clipped(fx, y, fx + 8 * visible, y + 8, BOX_PANEL_COLOUR);
        buffer[--len] = 0;
        draw_string(fx, y, BOX_TEXT_COLOUR, shown());
      }
    } else if (k >= 32 && k <= 126) {
      if (len < n) {
        buffer[len++] = static_cast<char>(k);
        buffer[len] = 0;
        if (len > cells) fill_box_clipped(fx, y, fx + 8 * cells, y + 8, BOX_PANEL_COLOUR);
        draw_string(fx, y, BOX_TEXT_COLOUR, shown());
      }
    }
  }
}

int prompt_answer(const char* message, char* buffer, int n) {
  int key = prompt_text(message, buffer, n);
  if (key == 27) buffer[0] = '\0';
  return key;
}
