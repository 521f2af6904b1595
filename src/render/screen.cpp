// The screen: its settings, graphics mode, the pages, sky and ground, colour
// bands, reflection, compass and the small drawing operations.
#include "render/screen.h"

#include <bit>
#include <cstdio>

#include "geometry/matrix.h"
#include "render/colour.h"
#include "render/cursor.h"
#include "render/video_driver.h"
#include "render/view.h"

const uint8_t BAND_RAMP[BAND_RAMP_LENGTH] = {0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1};

static constexpr ScreenSettings SCREEN_SETTINGS_AT_START = {
    STEREO_OFF, 0, 0x14, 0, {0, 0, 320, 200}, 1,
};
ScreenSettings screen_settings = SCREEN_SETTINGS_AT_START;

void reset_screen_settings() { screen_settings = SCREEN_SETTINGS_AT_START; }

int16_t current_page = 0;
int16_t page_limit = 2;
int16_t screen_clear = 1;
int band_background = 0;
int reflection_on = 0;
int compass_on = 1;
int show_fps = 1;
int frame_picture_loaded = 0;
int32_t frame_ticks = 1;

volatile int16_t left_page = 0;
volatile int16_t right_page = 1;
volatile int16_t stereo_status = 0;

// End of the last line_to.
static int16_t last_x = 0;
static int16_t last_y = 0;

int start_graphics() {
  if (enter_graphics(static_cast<int16_t>(screen_settings.video_mode)) == 0) return 0;
  show_page(0);
  set_draw_page(0);
  clear_page(0, 0);
  const ScreenInfo* si = screen_info();
  int16_t colours = si ? si->colour_count : 256;
  page_limit = (si && si->page_count >= 3) ? 2 : 1;
  load_palette(nullptr, colours, static_cast<int16_t>(screen_settings.palette_option));
  return 1;
}

void stop_graphics() { exit_graphics(); }

void clear_to_background(int page) {
  clear_page(static_cast<int16_t>(page), screen_clear_colour);
}

void clear_all_pages() {
  cursor_hide();
  for (int16_t page = 0; page <= 3; page++) {
    if (frame_picture_loaded) {
      const int16_t* rect = screen_settings.screen_rect;
      copy_block(3, 0, 0, page, rect[0], rect[1], rect[2], rect[3]);
    } else {
      clear_to_background(page);
    }
  }
  cursor_show(current_page);
}

void begin_draw() { setup_drawing(0); }

void end_draw() { end_drawing(); }

void move_to(int x, int y) {
  last_x = static_cast<int16_t>(x);
  last_y = static_cast<int16_t>(y);
}

void line_to(int x, int y, int colour) {
  draw_line(static_cast<int16_t>(x), static_cast<int16_t>(y), last_x, last_y, static_cast<int16_t>(colour));
  move_to(x, y);
}

// Limits v to lo..hi.
static int clamp_to(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The driver's polygon fill owns the pixels whose centres lie inside the
// outline, so an inclusive box of pixels is the polygon one past its last
// column and row.
void fill_box_clipped(int x1, int y1, int x2, int y2, int colour) {
  begin_draw();
  const ScreenInfo* si = screen_info();
  int l = si ? si->left : 0, t = si ? si->top : 0;
  int r = si ? si->right : PAGE_WIDTH - 1, b = si ? si->bottom : PAGE_HEIGHT - 1;
  int cx1 = clamp_to(x1, l, r), cy1 = clamp_to(y1, t, b);
  int cx2 = clamp_to(x2, l, r), cy2 = clamp_to(y2, t, b);
  int16_t left = static_cast<int16_t>(cx1 < cx2 ? cx1 : cx2);
  int16_t right = static_cast<int16_t>((cx1 < cx2 ? cx2 : cx1) + 1);
  int16_t top = static_cast<int16_t>(cy1 < cy2 ? cy1 : cy2);
  int16_t bottom = static_cast<int16_t>((cy1 < cy2 ? cy2 : cy1) + 1);
  const int16_t xy[8] = {left, top, left, bottom, right, bottom, right, top};
  fill_polygon(4, xy, static_cast<int16_t>(colour));
  end_draw();
}

void draw_string(int x, int y, int colour, const char* text) {
  draw_text(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(colour), text, 0);
}

void draw_box_outline(int x1, int y1, int x2, int y2, int colour) {
  int16_t a = static_cast<int16_t>(x1), b = static_cast<int16_t>(y1);
  int16_t c = static_cast<int16_t>(x2), d = static_cast<int16_t>(y2), k = static_cast<int16_t>(colour);
  begin_draw();
  draw_line(a, b, c, b, k);
  draw_line(c, b, c, d, k);
  draw_line(c, d, a, d, k);
  draw_line(a, d, a, b, k);
  end_draw();
}

// --- Sky and ground -------------------------------------------------------

// A window edge as a 16-bit screen coordinate (eye windows are 32-bit), so
// that the corners one past the window stay in range.
static int32_t screen_edge(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

int horizon_corner_code(const View* v) {
  int32_t l = screen_edge(v->left), t = screen_edge(v->top), r = screen_edge(v->right),
          b = screen_edge(v->bottom) - 1;
  return sky_at(l, t, v) + 2 * sky_at(r, t, v) + 4 * sky_at(l, b, v) + 8 * sky_at(r, b, v);
}

// Fills the polygon of n points (x, y pairs given as ints, page pixels) in a
// plain colour.
static void fill_plain(int n, const int32_t* pts, int colour) {
  int16_t xy[10];
  for (int i = 0; i < 2 * n; i++) xy[i] = static_cast<int16_t>(pts[i]);
  page_fill_polygon(static_cast<int16_t>(n), xy, static_cast<int16_t>(colour & 0x0FFF));
}

// Cutting off the one corner that differs: the triangle and the pentagon as
// indices into the window's corners (0-3, clockwise from the top left), the
// crossing on the top or bottom edge (4) and the crossing on the left or
// right edge (5); for the top-left, top-right, bottom-left and bottom-right
// corner in that order.
struct CornerCut {
  int8_t triangle[3];
  int8_t pentagon[5];
};
static const CornerCut CORNER_CUTS[4] = {
    {{0, 4, 5}, {4, 1, 2, 3, 5}},
    {{4, 1, 5}, {0, 4, 5, 2, 3}},
    {{5, 4, 3}, {0, 1, 2, 4, 5}},
    {{5, 2, 4}, {0, 1, 5, 4, 3}},
};

// Fills the polygon of the n points picked from points by index in a plain
// colour.
static void fill_picked(int n, const int8_t* index, const int32_t (*points)[2], int colour) {
  int32_t pts[10];
  for (int i = 0; i < n; i++) {
    pts[2 * i] = points[index[i]][0];
    pts[2 * i + 1] = points[index[i]][1];
  }
  fill_plain(n, pts, colour);
}

// The sky and ground polygons reach one past the window's last column and
// row (r1, b1), so that the driver's fill covers the window to its edges.
// The View and what is drawn are in page pixels (a View of the page).
void draw_horizon(const View* v, int page) {
  int32_t l = screen_edge(v->left), t = screen_edge(v->top), r = screen_edge(v->right),
          b = screen_edge(v->bottom) - 1;
  int32_t r1 = r + 1, b1 = b + 1;
  int code = horizon_corner_code(v);
  int16_t pg = static_cast<int16_t>(page);
  int sky = sky_colour, ground = ground_colour;
  set_draw_page(pg);
  begin_draw();
  switch (code) {
    case 0:
      page_fill_box(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b), pg,
               static_cast<int16_t>(ground));
      break;
    case 15:
      page_fill_box(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b), pg,
               static_cast<int16_t>(sky));
      break;
    case 3:
    case 12: {
      // The horizon crosses both side edges.
      int upper = code == 3 ? sky : ground, lower = code == 3 ? ground : sky;
      int32_t yl = horizon_y(l, v), yr = horizon_y(r, v);
      if (yl == yr) {
        page_fill_box(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                 static_cast<int16_t>(yl - 1), pg, static_cast<int16_t>(upper));
        page_fill_box(static_cast<int16_t>(l), static_cast<int16_t>(yl), static_cast<int16_t>(r), static_cast<int16_t>(b),
                 pg, static_cast<int16_t>(lower));
      } else {
        int32_t top_part[8] = {l, t, r1, t, r1, yr, l, yl};
        int32_t bottom_part[8] = {l, yl, r1, yr, r1, b1, l, b1};
        fill_plain(4, top_part, upper);
        fill_plain(4, bottom_part, lower);
      }
      break;
    }
    case 5:
    case 10: {
      // The horizon crosses the top and bottom edges.
      int left_colour = code == 5 ? sky : ground, right_colour = code == 5 ? ground : sky;
      int32_t xt = horizon_x(t, v), xb = horizon_x(b, v);
      int32_t left_part[8] = {l, t, xt, t, xb, b1, l, b1};
      int32_t right_part[8] = {xt, t, r1, t, r1, b1, xb, b1};
      fill_plain(4, left_part, left_colour);
      fill_plain(4, right_part, right_colour);
      break;
    }
    case 1:
    case 14:
    case 2:
    case 13:
    case 4:
    case 11:
    case 8:
    case 7: {
      // One corner differs: the triangle cut off it in its own colour, the
      // pentagon left over in the other.
      bool lone_sky = (code & (code - 1)) == 0;
      int lone = lone_sky ? code : 15 - code;
      bool bottom = lone >= 4, right = lone == 2 || lone == 8;
      const int32_t points[6][2] = {{l, t},
                                    {r1, t},
                                    {r1, b1},
                                    {l, b1},
                                    {horizon_x(bottom ? b : t, v), bottom ? b1 : t},
                                    {right ? r1 : l, horizon_y(right ? r : l, v)}};
      const CornerCut& cut = CORNER_CUTS[std::countr_zero(static_cast<unsigned>(lone))];
      fill_picked(3, cut.triangle, points, lone_sky ? sky : ground);
      fill_picked(5, cut.pentagon, points, lone_sky ? ground : sky);
      break;
    }
    default:  // 6 and 9: the horizon crosses the window diagonally twice
      break;
  }
  end_draw();
}

// --- Bands, reflection, compass --------------------------------------------

void draw_bands(int page, int first_row, int last_row, int base_colour) {
  int i = (first_row + (base_colour & 0x0F)) % BAND_RAMP_LENGTH;
  if (i < 0) i += BAND_RAMP_LENGTH;
  for (int y = first_row; y <= last_row; y += 2) {
    fill_box(0, static_cast<int16_t>(y), PAGE_WIDTH - 1, static_cast<int16_t>(y + 1), static_cast<int16_t>(page),
             static_cast<int16_t>((base_colour & 0xF0) + BAND_RAMP[i]));
    i = (i + 1) % BAND_RAMP_LENGTH;
  }
}

void draw_reflection(int page, int first_row, int last_row, int step) {
  int source = first_row - step;
  int16_t pg = static_cast<int16_t>(page);
  for (int y = first_row; y <= last_row; y++) {
    copy_block(pg, 0, static_cast<int16_t>(source), pg, 0, static_cast<int16_t>(y), PAGE_WIDTH, 1);
    source -= step;
  }
}

void draw_compass(int x, int y, int length, const View* v, int c1, int c2, int c3, int shadow) {
  if (!compass_on) return;
  static const char* const labels[3] = {"x", "y", "z"};
  const int colours[3] = {c1, c2, c3};
  Matrix m = v->view_matrix;
  m.t[0] = m.t[1] = m.t[2] = 0;
  const int16_t k = static_cast<int16_t>(shadow);
  const bool mirrored = (v->orientation & MIRROR_LEFT_RIGHT) != 0;
  begin_draw();
  for (int axis = 0; axis < 3; axis++) {
    int32_t p[3] = {0, 0, 0};
    p[axis] = length;
    rotate_point(&m, &p[0], &p[1], &p[2]);
    int dx = p[0], dy = p[1];
    int16_t c = static_cast<int16_t>(colours[axis]);
    if (mirrored) {
      draw_line(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x - dx),
                static_cast<int16_t>(y - dy), k);
      draw_text(static_cast<int16_t>(x - dx - 5), static_cast<int16_t>(y - dy), k, labels[axis], 1);
      begin_draw();
      draw_line(static_cast<int16_t>(x - 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x - 1 - dx),
                static_cast<int16_t>(y + 1 - dy), c);
      draw_text(static_cast<int16_t>(x - dx - 6), static_cast<int16_t>(y - dy + 1), c, labels[axis], 1);
    } else {
      draw_line(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + dx),
                static_cast<int16_t>(y - dy), k);
      draw_text(static_cast<int16_t>(x + dx + 5), static_cast<int16_t>(y - dy), k, labels[axis], 0);
      begin_draw();
      draw_line(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + 1 + dx),
                static_cast<int16_t>(y + 1 - dy), c);
      draw_text(static_cast<int16_t>(x + dx + 6), static_cast<int16_t>(y - dy + 1), c, labels[axis], 0);
    }
    begin_draw();
  }
  end_draw();
}
