// The frame: the page cycle, background, the world drawn through the split
// tree, reflection, the caller's overlay, compass, page flip and frame rate
// for each stereo type.
#include "render/frame.h"

#include <cstdio>
#include <cstring>

#include "devices/timer.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "render/colour.h"
#include "render/cursor.h"
#include "render/renderer.h"
#include "render/screen.h"
#include "render/split_render.h"
#include "render/video_driver.h"
#include "render/view.h"
#include "world_files/split_tree.h"

// The next page of the mono and SPLIT cycle.
static void advance_page() {
  current_page = static_cast<int16_t>(current_page + 1);
  if (current_page > page_limit) current_page = 0;
}

// The View of the page: v itself at mode 0x14; in a sharp mode v made
// for the page in *scaled. Everything drawn in page pixels (the world, sky
// and ground) is drawn from it.
static const View* for_page(const View* v, View* scaled) {
  if (screen_scale() == 1) return v;
  scale_view(v, screen_scale(), scaled);
  return scaled;
}

// Draws the world as seen by v (a View of the page): renderer loaded, split
// tree walked.
static void draw_world(const View* v) {
  load_view(v);
  render_split_tree(world_split_root, v);
}

static void draw_frame_mono(View* v, FrameOverlay overlay) {
  View scaled;
  const View* on_page = for_page(v, &scaled);
  if (screen_settings.screen_overwritten && frame_picture_loaded) {
    int16_t next = static_cast<int16_t>(current_page >= 3 ? 0 : current_page + 1);
    copy_block(next, 0, 0, current_page, 0, 0, PAGE_WIDTH, PAGE_HEIGHT);
  }
  screen_settings.screen_overwritten = 0;
  advance_page();
  set_draw_page(current_page);
  if (band_background) {
    draw_bands(current_page, 0, reflection_on ? 160 : 199, 0xB0);
  } else if (frame_picture_loaded && screen_clear && !horizon_on) {
    fill_box(static_cast<int16_t>(v->left), static_cast<int16_t>(v->top), static_cast<int16_t>(v->right),
             static_cast<int16_t>(v->bottom), current_page, screen_clear_colour);
  } else if (horizon_on) {
    draw_horizon(on_page, current_page);
  } else if (screen_clear) {
    clear_to_background(current_page);
  }
  draw_world(on_page);
  if (reflection_on) draw_reflection(current_page, 160, 199, 3);
  if (overlay != nullptr) overlay();
  draw_compass(250, 65, 35, v, 15, 13, 10, 0);
  show_page(current_page);
}

static void draw_frame_split(View* v) {
  View eye, scaled;
  screen_settings.screen_overwritten = 0;
  advance_page();
  eye_view(v, &eye, LEFT_EYE);
  set_draw_page(current_page);
  const View* left = for_page(&eye, &scaled);
  load_view(left);
  if (horizon_on) {
    draw_horizon(left, current_page);
  } else {
    clear_to_background(current_page);
  }
  render_split_tree(world_split_root, left);
  eye_view(v, &eye, RIGHT_EYE);
  const View* right = for_page(&eye, &scaled);
  load_view(right);
  if (horizon_on) draw_horizon(right, current_page);
  render_split_tree(world_split_root, right);
  show_page(current_page);
  if (page_limit < 2) wait_vsync();
}

// Background of one eye's page in SWITCH and SEPARATE (eye: a View of the
// page).
static void eye_background(const View* eye, int page) {
  if (horizon_on) {
    draw_horizon(eye, page);
  } else if (screen_clear) {
    clear_to_background(page);
  }
}

// Waits until the eye switcher has set a bit of status_bit or a key waits.
static void wait_for_switcher(int status_bit) {
  for (;;) {
    interrupts_disable();
    int done = (stereo_status & status_bit) != 0;
    interrupts_enable();
    if (done || bios_key_waiting()) return;
    wait_vsync();
  }
}

static void draw_frame_switch(View* v, FrameOverlay overlay) {
  View eye, scaled;
  screen_settings.screen_overwritten = 0;
  current_page = static_cast<int16_t>(current_page ^ 2);
  const int16_t pages[2] = {current_page, static_cast<int16_t>(current_page + 1)};
  static const char* const marks[2] = {"L", "R"};
  static const int16_t mark_x[2] = {20, 300};
  for (int e = LEFT_EYE; e <= RIGHT_EYE; e++) {
    eye_view(v, &eye, e);
    wait_for_switcher(e == LEFT_EYE ? 1 : 2);
    const View* on_page = for_page(&eye, &scaled);
    eye_background(on_page, pages[e]);
    set_draw_page(pages[e]);
    draw_world(on_page);
    begin_draw();
    draw_text(mark_x[e], 10, 0, marks[e], 0);
    if (overlay != nullptr) overlay();
    end_draw();
    draw_compass(250, 65, 35, v, 15, 13, 10, 0);
  }
  interrupts_disable();
  left_page = screen_settings.swap_eyes ? pages[1] : pages[0];
  right_page = screen_settings.swap_eyes ? pages[0] : pages[1];
  stereo_status = 0;
  interrupts_enable();
}

static void draw_frame_separate(View* v) {
  View eye, scaled;
  screen_settings.screen_overwritten = 0;
  current_page = static_cast<int16_t>(current_page ^ 2);
  set_draw_page(current_page);
  static const char* const marks[2] = {"L", "R"};
  for (int e = LEFT_EYE; e <= RIGHT_EYE; e++) {
    // Output 3 shows the left eye and 4 the right, exchanged with swap_eyes.
    bool first_output = (e == LEFT_EYE) != (screen_settings.swap_eyes != 0);
    select_output(first_output ? 3 : 4);
    eye_view(v, &eye, e);
    const View* on_page = for_page(&eye, &scaled);
    eye_background(on_page, current_page);
    draw_world(on_page);
    begin_draw();
    draw_text(20, 10, 0, marks[e], static_cast<int16_t>(e == RIGHT_EYE));
    if (e == RIGHT_EYE) draw_compass(60, 175, 25, &eye, 15, 14, 13, 0);
    end_draw();
  }
  select_output(3);
  show_page(current_page);
  select_output(2);
  select_output(4);
  show_page(current_page);
  select_output(1);
}

int real_frame_rate(const uint64_t* ends, int count, int after_pause) {
  if (count <= 0) return after_pause;
  const uint64_t now = ends[0];
  // The run of frames drawn one after another up to this one, within the
  // last second: a pause of a quarter second ends it.
  int in_run = 1;
  uint64_t oldest = now;
  for (int i = 1; i < count; i++) {
    uint64_t t = ends[i];
    if (now - t >= CLOCK_COUNTS_PER_SECOND || oldest - t > CLOCK_COUNTS_PER_SECOND / 4) break;
    in_run++;
    oldest = t;
  }
  if (in_run >= 2 && now - oldest >= CLOCK_COUNTS_PER_SECOND / 4)
    return static_cast<int>(static_cast<uint64_t>(in_run - 1) * CLOCK_COUNTS_PER_SECOND / (now - oldest));
  // A still world draws a frame now and then: not the one or two frames
  // of the last second, but the rate the frame's own ticks allow.
  return after_pause;
}

// The rate the frame rate text shows. In real time: from the precise
// clock (a ring of frame end times, newest first), see real_frame_rate. In
// virtual time: the timer ticks per second over the ticks of this frame,
// which two runs of one key script share.
static int frames_per_second() {
  const int by_ticks = static_cast<int>(ticks_per_second() / frame_ticks);
  if (clock_is_virtual()) return by_ticks;
  constexpr int RING = 256;
  static uint64_t ends[RING];
  static int count = 0;
  std::memmove(ends + 1, ends, sizeof(uint64_t) * (RING - 1));
  ends[0] = clock_now();
  if (count < RING) count++;
  return real_frame_rate(ends, count, by_ticks);
}

void draw_frame(View* v, FrameOverlay overlay) {
  uint32_t start = get_ticks();
  switch (screen_settings.stereo_type) {
    case STEREO_SWITCH:
      draw_frame_switch(v, overlay);
      break;
    case STEREO_SPLIT:
      draw_frame_split(v);
      break;
    case STEREO_SEPARATE:
      draw_frame_separate(v);
      break;
    default:
      draw_frame_mono(v, overlay);
      break;
  }
  // The cursor leaves the page shown before; it is drawn again on the new
  // one once the frame is complete.
  cursor_hide();
  uint32_t elapsed = get_ticks() - start;
  frame_ticks = elapsed < 1 ? 1 : static_cast<int32_t>(elapsed);
  if (show_fps) {
    char text[40];
    std::snprintf(text, sizeof text, "Frames/sec: %d", frames_per_second());
    draw_text(5, 170, 15, text, 0);
  }
  set_draw_page(current_page);
  cursor_show(current_page);
}
