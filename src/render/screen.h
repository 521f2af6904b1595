// The screen: its settings, graphics mode, the four display pages, sky and
// ground, bands, reflection, compass and the small drawing operations built
// on the video driver. The frame composition is in render/frame.h.
#pragma once

#include <cstdint>

struct View;

// Stereo types.
constexpr int16_t STEREO_OFF = 0;
constexpr int16_t STEREO_SWITCH = 1;
constexpr int16_t STEREO_SPLIT = 3;
constexpr int16_t STEREO_SEPARATE = 5;

// The display settings the screen and the frame read. The shell writes them
// from the command line, the configuration and its commands.
struct ScreenSettings {
  int16_t stereo_type;       // STEREO_*
  int swap_eyes;             // the right eye's picture goes to the left eye
  int video_mode;            // mode handed to the driver's enter_graphics
  int palette_option;        // option handed to the driver's load_palette
  int16_t screen_rect[4];    // left, top, width, height of the frame picture
  int screen_overwritten;    // a command drew over the picture; the frame clears it
};
extern ScreenSettings screen_settings;
// The settings at program start: mono, eyes not swapped, mode 0x14, palette
// option 0, the whole 320 x 200 screen, overwritten.
void reset_screen_settings();

// Shades of the colour bands: 0, 1, ..., 15, 14, ..., 1.
constexpr int BAND_RAMP_LENGTH = 30;
extern const uint8_t BAND_RAMP[BAND_RAMP_LENGTH];

// Screen state. The colours and horizon_on are in render/colour.h.
extern int16_t current_page;     // page (0-3) of the last frame
extern int16_t page_limit;       // highest page of the mono and SPLIT cycle
extern int16_t screen_clear;     // clear before drawing (default on)
extern int band_background;      // colour bands instead of any background
extern int reflection_on;        // mirrored bottom rows
extern int compass_on;           // compass overlay (default on)
extern int show_fps;             // frame rate text (default on)
extern int frame_picture_loaded; // the frame picture is held on page 3
extern int32_t frame_ticks;      // timer ticks of the last frame, at least 1

// The stereo page pair handed to the eye switcher and its status (bit 0:
// the right page has been shown, bit 1: the left page has been shown),
// written with interrupts disabled.
extern volatile int16_t left_page;
extern volatile int16_t right_page;
extern volatile int16_t stereo_status;

// Enters graphics mode: driver mode video_mode, page 0 shown and drawn,
// cleared to colour 0, the driver's built-in palette loaded; sets the page
// limit from the driver's page count. Returns nonzero on success, 0 when
// the driver could not enter graphics mode.
int start_graphics();
// Leaves graphics mode.
void stop_graphics();
// Clears the page in screen_clear_colour.
void clear_to_background(int page);
// Every page 0-3 gets the frame picture (from page 3) or the background
// colour; the cursor is hidden meanwhile and shown again on current_page.
void clear_all_pages();
// Drawing brackets around driver drawing operations.
void begin_draw();
void end_draw();
// The start of the next line_to ("last point").
void move_to(int x, int y);
// Line from (x, y) to the last point, which then becomes (x, y).
void line_to(int x, int y, int colour);
// Fills the box with corners (x1, y1), (x2, y2), each clamped into the
// screen first, on the draw page.
void fill_box_clipped(int x1, int y1, int x2, int y2, int colour);
// Text at (x, y), not mirrored.
void draw_string(int x, int y, int colour, const char* text);
// The four edges of the box with corners (x1, y1), (x2, y2).
void draw_box_outline(int x1, int y1, int x2, int y2, int colour);

// Sky and ground of the View's window on the page, split at the horizon;
// in page pixels, from a View of the page (video_driver.h).
void draw_horizon(const View* v, int page);
// Corner code of the View's window: 1 top-left, 2 top-right, 4
// bottom-left, 8 bottom-right for each corner that sees sky (the bottom
// corners are tested one row above the window's bottom).
int horizon_corner_code(const View* v);
// Two-row colour bands from first_row to last_row in base colour's hue
// (high nibble), the ramp starting at (first_row + low nibble) mod 30.
void draw_bands(int page, int first_row, int last_row, int base_colour);
// Rows first_row..last_row become copies of the rows above first_row taken
// every step rows upwards.
void draw_reflection(int page, int first_row, int last_row, int step);
// The View's axes as three lines of the given length from (x, y) with
// shadows and labels; nothing unless compass_on.
void draw_compass(int x, int y, int length, const View* v, int c1, int c2, int c3,
                  int shadow);
