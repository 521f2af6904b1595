// The SDL2 window of the window video drivers: presentation of the shown
// pages, and the window's input as BIOS keys, mouse and joystick state.
#include "sdl_window/sdl_window.h"

#include <SDL.h>

#include "bios_keys.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int texture_width = 0;
bool anaglyph = false;
bool stereo_sized = false;
std::atomic<bool> dirty{false};
std::thread::id owner;
SDL_Rect picture_rect = {0, 0, 0, 0};
SDL_Joystick* sticks[2] = {nullptr, nullptr};
// The picture in window colours: one page, or two side by side.
std::vector<uint32_t> picture;
// The last key went down with Ctrl or Alt: its text input is not a key.
bool text_suppressed = false;

// Presentation follows the display's refresh, as display memory did: the
// window shows the shown page as it stands at a refresh, at most once per
// refresh period. A page flip is held until the next refresh, so what is
// drawn on the shown page right after the flip (the frame rate text) is
// in the same picture; a second flip before that refresh first waits for
// it, so frames are never drawn faster than they can be shown.
using Clock = std::chrono::steady_clock;
const Clock::time_point refresh_epoch = Clock::now();
Clock::duration refresh_period = std::chrono::microseconds(1000000 / 70);
int64_t presented_refresh = -1;  // the refresh of the last present
std::atomic<unsigned> flips_pending{0};  // outputs (bits) with a page flip not yet presented

int64_t refresh_now() { return (Clock::now() - refresh_epoch) / refresh_period; }

bool on_owner_thread() {
  return std::this_thread::get_id() == owner && !(raster_host && raster_host->in_timer_tick());
}

// The window's keys with a BIOS code of their own: the row of the key
// table; keypad keys give no Alt code (Alt with the keypad digits composes
// a character on the PC).
struct WindowKey {
  SDL_Keycode sym;
  BiosKeyRow row;
  bool keypad;
};
const WindowKey KEYS[] = {
    {SDLK_RETURN, BIOS_ROW_ENTER, false},     {SDLK_KP_ENTER, BIOS_ROW_PAD_ENTER, false},
    {SDLK_ESCAPE, BIOS_ROW_ESC, false},       {SDLK_TAB, BIOS_ROW_TAB, false},
    {SDLK_BACKSPACE, BIOS_ROW_BACKSPACE, false}, {SDLK_UP, BIOS_ROW_UP, false},
    {SDLK_DOWN, BIOS_ROW_DOWN, false},        {SDLK_LEFT, BIOS_ROW_LEFT, false},
    {SDLK_RIGHT, BIOS_ROW_RIGHT, false},      {SDLK_PAGEUP, BIOS_ROW_PGUP, false},
    {SDLK_PAGEDOWN, BIOS_ROW_PGDN, false},    {SDLK_HOME, BIOS_ROW_HOME, false},
    {SDLK_END, BIOS_ROW_END, false},          {SDLK_INSERT, BIOS_ROW_INS, false},
    {SDLK_DELETE, BIOS_ROW_DEL, false},
    {SDLK_F1, BIOS_ROW_F1, false},   {SDLK_F2, BIOS_ROW_F2, false},   {SDLK_F3, BIOS_ROW_F3, false},
    {SDLK_F4, BIOS_ROW_F4, false},   {SDLK_F5, BIOS_ROW_F5, false},   {SDLK_F6, BIOS_ROW_F6, false},
    {SDLK_F7, BIOS_ROW_F7, false},   {SDLK_F8, BIOS_ROW_F8, false},   {SDLK_F9, BIOS_ROW_F9, false},
    {SDLK_F10, BIOS_ROW_F10, false}, {SDLK_F11, BIOS_ROW_F11, false}, {SDLK_F12, BIOS_ROW_F12, false},
    {SDLK_KP_8, BIOS_ROW_UP, true},   {SDLK_KP_2, BIOS_ROW_DOWN, true},
    {SDLK_KP_4, BIOS_ROW_LEFT, true}, {SDLK_KP_6, BIOS_ROW_RIGHT, true},
    {SDLK_KP_9, BIOS_ROW_PGUP, true}, {SDLK_KP_3, BIOS_ROW_PGDN, true},
    {SDLK_KP_7, BIOS_ROW_HOME, true}, {SDLK_KP_1, BIOS_ROW_END, true},
    {SDLK_KP_0, BIOS_ROW_INS, true},  {SDLK_KP_PERIOD, BIOS_ROW_DEL, true},
};

uint16_t shift_flags(SDL_Keymod m) {
  uint16_t f = 0;
  if (m & KMOD_RSHIFT) f |= TVD_SHIFT_RIGHT;
  if (m & KMOD_LSHIFT) f |= TVD_SHIFT_LEFT;
  if (m & KMOD_CTRL) f |= TVD_SHIFT_CTRL;
  if (m & KMOD_ALT) f |= TVD_SHIFT_ALT;
  return f;
}

void post_key(uint16_t code) {
  if (raster_host && raster_host->post_key) raster_host->post_key(code);
}

void toggle_full_screen() {
  bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty = true;
}

// A key went down: keys with a code of their own are posted here; plain
// printable characters come as text input.
void key_down(const SDL_KeyboardEvent& e) {
  SDL_Keymod m = (SDL_Keymod)e.keysym.mod;
  bool shift = m & KMOD_SHIFT, ctrl = m & KMOD_CTRL, alt = m & KMOD_ALT;
  SDL_Keycode sym = e.keysym.sym;
  text_suppressed = ctrl || alt;
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    if (!e.repeat) toggle_full_screen();
    return;
  }
  if (ctrl && (sym == SDLK_PAUSE || sym == SDLK_CANCEL)) {
    // Ctrl+Break (some keyboards report it as Cancel).
    if (raster_host && raster_host->header.size >= offsetof(TvdHost, request_break) + sizeof(raster_host->request_break) &&
        raster_host->request_break)
      raster_host->request_break();
    return;
  }
  bool numlock = (m & KMOD_NUM) != 0;
  for (const WindowKey& k : KEYS) {
    if (k.sym != sym) continue;
    bool keypad_digit = sym >= SDLK_KP_1 && sym <= SDLK_KP_0;
    if ((keypad_digit || sym == SDLK_KP_PERIOD) && numlock && !ctrl && !alt) return;  // text input
    const BiosKey& b = BIOS_KEYS[k.row];
    uint16_t code = alt ? (k.keypad ? 0 : b.alt) : ctrl ? b.ctrl : shift ? b.shifted : b.plain;
    if (code) post_key(code);
    return;
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    if (alt)
      post_key((uint16_t)(BIOS_LETTER_SCAN[sym - SDLK_a] << 8));
    else if (ctrl)
      post_key((uint16_t)(sym - SDLK_a + 1));
    return;
  }
  if (alt && sym >= SDLK_0 && sym <= SDLK_9) post_key(BIOS_ALT_DIGIT(sym - SDLK_0));
  if (ctrl && !alt) {
    switch (sym) {
      case SDLK_LEFTBRACKET: post_key(BIOS_KEY_ESC); break;
      case SDLK_BACKSLASH: post_key(28); break;
      case SDLK_RIGHTBRACKET: post_key(29); break;
      case SDLK_6: post_key(30); break;
      case SDLK_MINUS: post_key(31); break;
      case SDLK_2: post_key(BIOS_KEY_CTRL_2); break;
      default: break;
    }
  }
}

void text_input(const char* text) {
  if (text_suppressed) return;
  for (const char* p = text; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c >= 32 && c < 127) post_key(c);
  }
}

// The buttons as of the event being handled: bit 0 left, bit 1 right. Taken
// from each event, so that a press and release handled in one pump are both
// passed on.
uint16_t event_buttons(uint32_t state) {
  return (uint16_t)(((state & SDL_BUTTON_LMASK) ? 1 : 0) | ((state & SDL_BUTTON_RMASK) ? 2 : 0));
}
uint16_t held_buttons = 0;

// The window's pointer as a point of the 320 x 200 picture.
SDL_Rect place_pictures();
void post_pointer(int wx, int wy) {
  if (!raster_host || !raster_host->post_mouse || !window) return;
  // The window may have changed its size since the last picture was shown.
  place_pictures();
  if (picture_rect.w <= 0 || picture_rect.h <= 0) return;
  int pictures = texture_width > raster_width ? 2 : 1;
  // Across all the pictures shown side by side, held inside them (the bars
  // beside them are no part of any), then within the picture it falls on;
  // in the 320 x 200 units of the screen in every mode.
  int64_t across = (int64_t)(wx - picture_rect.x) * SCREEN_WIDTH * pictures / picture_rect.w;
  const int64_t last = (int64_t)SCREEN_WIDTH * pictures - 1;
  across = across < 0 ? 0 : (across > last ? last : across);
  int x = (int)(across % SCREEN_WIDTH);
  int y = (int)((int64_t)(wy - picture_rect.y) * SCREEN_HEIGHT / picture_rect.h);
  y = y < 0 ? 0 : (y > SCREEN_HEIGHT - 1 ? SCREEN_HEIGHT - 1 : y);
  raster_host->post_mouse((int16_t)x, (int16_t)y, held_buttons);
}

void post_stick(int index) {
  SDL_Joystick* j = sticks[index];
  if (!j || !raster_host || !raster_host->post_joystick) return;
  int x = SDL_JoystickGetAxis(j, 0) * 100 / 32767;
  int y = SDL_JoystickGetAxis(j, 1) * 100 / 32767;
  uint16_t buttons = 0;
  for (int b = 0; b < 4 && b < SDL_JoystickNumButtons(j); ++b)
    if (SDL_JoystickGetButton(j, b)) buttons |= (uint16_t)(1 << b);
  raster_host->post_joystick((int16_t)index, (int16_t)x, (int16_t)y, buttons, 1);
}

int stick_index(SDL_JoystickID id) {
  for (int i = 0; i < 2; ++i)
    if (sticks[i] && SDL_JoystickInstanceID(sticks[i]) == id) return i;
  return -1;
}

// True when the accelerated renderer is OpenGL drawn by the processor (a
// software rasterizer, as under a virtual X server): scaling the picture
// into the window's surface then does the same work with far less
// processor time.
bool renders_in_software_gl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  typedef const unsigned char* (*GetString)(unsigned int);
  GetString get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
  if (!get_string) return false;
  const char* name = (const char*)get_string(0x1F01 /* GL_RENDERER */);
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(name, soft)) return true;
  return false;
}

// Shrinks a wanted window size, keeping its shape, until it fits in the
// usable area of the display the window is on (or would be on): no window
// opens larger than the display.
void fit_to_display(int* w, int* h) {
  SDL_Rect usable;
  int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (index < 0 || SDL_GetDisplayUsableBounds(index, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  if (*w > usable.w) {
    *h = (int)((int64_t)*h * usable.w / *w);
    *w = usable.w;
  }
  if (*h > usable.h) {
    *w = (int)((int64_t)*w * usable.h / *h);
    *h = usable.h;
  }
  if (*w < 1) *w = 1;
  if (*h < 1) *h = 1;
}

// Sizes the picture (and the renderer's texture) for one picture, two side
// by side, or the anaglyph.
void fit_texture() {
  bool both = raster_display.both_outputs && !anaglyph;
  int w = both ? 2 * raster_width : raster_width;
  if (w == texture_width && (texture || !renderer)) return;
  picture.assign((size_t)w * raster_height, 0);
  if (renderer) {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, raster_height);
  }
  texture_width = w;
  if (both && !stereo_sized) {
    stereo_sized = true;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
      int ww, wh;
      SDL_GetWindowSize(window, &ww, &wh);
      ww *= 2;
      fit_to_display(&ww, &wh);
      SDL_SetWindowSize(window, ww, wh);
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
}

// The size in pixels of what the picture is drawn into: the renderer's
// output, or the window's own surface.
void output_size(int* ow, int* oh) {
  *ow = *oh = 0;
  if (renderer) {
    SDL_GetRendererOutputSize(renderer, ow, oh);
  } else if (SDL_Surface* s = SDL_GetWindowSurface(window)) {
    *ow = s->w;
    *oh = s->h;
  }
}

// Places the picture (or the two side by side) in the output with the 4:3
// shape of the screen each stands for, centred between black bars, and
// keeps the same place in window coordinates in picture_rect for the
// pointer. Returns the place in output coordinates.
SDL_Rect place_pictures() {
  int ow, oh;
  output_size(&ow, &oh);
  int pictures = texture_width > raster_width ? 2 : 1;
  int64_t want_w = (int64_t)oh * 4 * pictures / 3;
  SDL_Rect r;
  if (want_w <= ow) {
    r.w = (int)want_w;
    r.h = oh;
  } else {
    r.w = ow;
    r.h = (int)((int64_t)ow * 3 / (4 * pictures));
  }
  r.x = (ow - r.w) / 2;
  r.y = (oh - r.h) / 2;
  picture_rect = r;
  // Pointer positions come in window coordinates, which differ from the
  // renderer's output size on scaled displays.
  int ww, wh;
  SDL_GetWindowSize(window, &ww, &wh);
  if (ww > 0 && wh > 0 && ow > 0 && oh > 0 && (ww != ow || wh != oh)) {
    picture_rect.x = r.x * ww / ow;
    picture_rect.w = r.w * ww / ow;
    picture_rect.y = r.y * wh / oh;
    picture_rect.h = r.h * wh / oh;
  }
  return r;
}

// Without an accelerated renderer the picture is scaled straight into the
// window's own surface: each picture row is widened once and copied to
// every window row it covers.
void present_on_surface() {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return;
  SDL_Rect r = place_pictures();
  if (r.w <= 0 || r.h <= 0) return;
  if (r.w != s->w || r.h != s->h) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  if (s->format->BytesPerPixel != 4) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), texture_width, raster_height, 32,
                                                          texture_width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (src) {
      SDL_BlitScaled(src, nullptr, s, &r);
      SDL_FreeSurface(src);
    }
  } else {
    static std::vector<uint32_t> native;
    static int columns[8192];
    native.resize(picture.size());
    SDL_ConvertPixels(texture_width, raster_height, SDL_PIXELFORMAT_ARGB8888, picture.data(), texture_width * 4,
                      s->format->format, native.data(), texture_width * 4);
    int w = r.w < 8192 ? r.w : 8192;
    for (int x = 0; x < w; ++x) columns[x] = (int)((int64_t)(2 * x + 1) * texture_width / (2 * r.w));
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    int last_source = -1;
    const uint32_t* last_row = nullptr;
    for (int y = 0; y < r.h; ++y) {
      int source = (int)((int64_t)(2 * y + 1) * raster_height / (2 * r.h));
      uint32_t* row = (uint32_t*)((uint8_t*)s->pixels + (int64_t)(r.y + y) * s->pitch) + r.x;
      if (source == last_source) {
        std::memcpy(row, last_row, (size_t)w * 4);
        continue;
      }
      const uint32_t* from = native.data() + (size_t)source * texture_width;
      for (int x = 0; x < w; ++x) row[x] = from[columns[x]];
      last_source = source;
      last_row = row;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  }
  SDL_UpdateWindowSurface(window);
}

// The size the window opens at: 960 x 720 at mode 0x14, and a sharp
// mode's own width at the 4:3 shape (1280 x 960 for 1280 x 800); either
// made smaller, in the same shape, where the display has no room for it.
void first_window_size(int* w, int* h) {
  *w = raster_scale == 1 ? 960 : raster_width;
  *h = *w * 3 / 4;
  fit_to_display(w, h);
}

void present() {
  dirty = false;
  flips_pending = 0;
  presented_refresh = refresh_now();
  fit_texture();
  if (renderer && !texture) return;
  uint32_t* pixels = picture.data();
  if (raster_display.both_outputs && anaglyph) {
    raster_to_anaglyph(&raster_display, pixels);
  } else if (texture_width == 2 * raster_width) {
    static std::vector<uint32_t> half;
    half.resize((size_t)raster_page_bytes);
    for (int o = 0; o < 2; ++o) {
      raster_to_argb(&raster_display, o, half.data());
      for (int y = 0; y < raster_height; ++y)
        std::memcpy(pixels + (size_t)y * 2 * raster_width + o * raster_width, half.data() + (size_t)y * raster_width,
                    raster_width * sizeof(uint32_t));
    }
  } else {
    raster_to_argb(&raster_display, 0, pixels);
  }
  if (!renderer) {
    present_on_surface();
    return;
  }
  SDL_UpdateTexture(texture, nullptr, pixels, texture_width * (int)sizeof(uint32_t));
  int ow, oh;
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  SDL_Rect r = place_pictures();
  // The bars are black; a picture that fills the output leaves none.
  if (r.w != ow || r.h != oh) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  SDL_RenderCopy(renderer, texture, nullptr, &r);
  SDL_RenderPresent(renderer);
}

}  // namespace

int16_t sdl_window_open(const char* driver_name) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Only a real display will do: an X server or a Wayland compositor,
  // unless the user names a video backend of SDL's own choice.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked || !*asked) {
    const char* x = SDL_getenv("DISPLAY");
    const char* w = SDL_getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w)) {
      std::fprintf(stderr, "%s: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", driver_name);
      SDL_Quit();  // also drops the hints, which would outlive the driver file
      return 0;
    }
    bool has_x = x && *x, has_wayland = w && *w;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, has_x && has_wayland ? "x11,wayland" : has_x ? "x11" : "wayland");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: cannot open a display: %s\n", driver_name, SDL_GetError());
    SDL_Quit();
    return 0;
  }
  // SDL falls back to drivers that show nothing; those count as no display
  // unless they were asked for by name.
  const char* used = SDL_GetCurrentVideoDriver();
  if (used && (std::strcmp(used, "offscreen") == 0 || std::strcmp(used, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, used) == 0)) {
    std::fprintf(stderr, "%s: cannot open a display: no display is available\n", driver_name);
    SDL_Quit();
    return 0;
  }
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  const char* title = "Talumen";
  if (raster_host && raster_host->header.size >= offsetof(TvdHost, window_title) + sizeof raster_host->window_title &&
      raster_host->window_title && raster_host->window_title())
    title = raster_host->window_title();
  // Made ready for OpenGL where it can be, so that the accelerated
  // renderer does not make the window anew (a window seen by its id would
  // go away under the user's tools).
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int open_w, open_h;
  first_window_size(&open_w, &open_h);
  window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, open_w, open_h,
                            flags | SDL_WINDOW_OPENGL);
  if (!window) window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, open_w, open_h, flags);
  if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer && renders_in_software_gl()) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  // Without an accelerated renderer the picture goes into the window's own
  // surface, which must not be drawn through OpenGL either.
  if (window && !renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!window || (!renderer && !SDL_GetWindowSurface(window))) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", driver_name, SDL_GetError());
    sdl_window_close();
    return 0;
  }
  const char* view = std::getenv("TALUMEN_STEREO_VIEW");
  anaglyph = view && std::strcmp(view, "anaglyph") == 0;
  stereo_sized = false;
  texture_width = 0;
  owner = std::this_thread::get_id();
  // 70 Hz where the display allows, else the display's own rate.
  SDL_DisplayMode mode;
  int rate = 70;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0 &&
      mode.refresh_rate < 70)
    rate = mode.refresh_rate;
  refresh_period = std::chrono::microseconds(1000000 / rate);
  presented_refresh = -1;
  flips_pending = 0;
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  if (raster_host && raster_host->pointer_present) raster_host->pointer_present(1);
  present();
  return 1;
}

void sdl_window_close() {
  if (raster_host && raster_host->pointer_present) raster_host->pointer_present(0);
  for (SDL_Joystick*& j : sticks)
    if (j) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  texture_width = 0;
  SDL_Quit();
}

void sdl_window_before_show() {
  const unsigned output = 1u << raster_display.output;
  if (window && on_owner_thread() && (flips_pending & output)) {
    // The last flip of this output has not been seen yet: it is shown at
    // the next refresh before another page takes its place.
    if (refresh_now() <= presented_refresh)
      std::this_thread::sleep_until(refresh_epoch + (presented_refresh + 1) * refresh_period);
    present();
  }
  flips_pending |= output;
}

void sdl_window_pages_changed() { dirty = true; }

void sdl_window_mark_dirty() { dirty = true; }

void sdl_window_pump() {
  if (!window || !on_owner_thread()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        if (raster_host && raster_host->request_close) raster_host->request_close();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (raster_host && raster_host->request_close) raster_host->request_close();
        } else {
          dirty = true;
        }
        break;
      case SDL_KEYDOWN:
        if (raster_host && raster_host->post_shift_state)
          raster_host->post_shift_state(shift_flags((SDL_Keymod)e.key.keysym.mod));
        key_down(e.key);
        break;
      case SDL_KEYUP:
        if (raster_host && raster_host->post_shift_state) raster_host->post_shift_state(shift_flags(SDL_GetModState()));
        break;
      case SDL_TEXTINPUT:
        text_input(e.text.text);
        break;
      case SDL_MOUSEMOTION:
        held_buttons = event_buttons(e.motion.state);
        post_pointer(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        uint16_t bit = e.button.button == SDL_BUTTON_LEFT ? 1 : (e.button.button == SDL_BUTTON_RIGHT ? 2 : 0);
        if (e.type == SDL_MOUSEBUTTONDOWN) held_buttons = (uint16_t)(held_buttons | bit);
        else held_buttons = (uint16_t)(held_buttons & ~bit);
        post_pointer(e.button.x, e.button.y);
        break;
      }
      case SDL_JOYDEVICEADDED:
        for (int i = 0; i < 2; ++i)
          if (!sticks[i]) {
            sticks[i] = SDL_JoystickOpen(e.jdevice.which);
            post_stick(i);
            break;
          }
        break;
      case SDL_JOYDEVICEREMOVED: {
        int i = stick_index(e.jdevice.which);
        if (i >= 0) {
          SDL_JoystickClose(sticks[i]);
          sticks[i] = nullptr;
          if (raster_host && raster_host->post_joystick) raster_host->post_joystick((int16_t)i, 0, 0, 0, 0);
        }
        break;
      }
      case SDL_JOYAXISMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP: {
        int i = stick_index(e.type == SDL_JOYAXISMOTION ? e.jaxis.which : e.jbutton.which);
        if (i >= 0) post_stick(i);
        break;
      }
      default:
        break;
    }
  }
  if (dirty && refresh_now() > presented_refresh) present();
}

void sdl_window_wait_vsync() {
  if (raster_host && raster_host->wait_retrace) raster_host->wait_retrace();
  if (window && on_owner_thread()) sdl_window_pump();
}

namespace {

// The presenter of the window video driver this file is linked into; it
// lives as long as the driver's table.
RasterPresenter window_presenter = {};

int16_t open_window(int16_t) { return sdl_window_open(window_presenter.name); }

}  // namespace

const TvdVideoDriver* sdl_window_video_table(const char* driver_name, int colour_count, const TvdHost* host) {
  window_presenter = {driver_name,           0,
                      colour_count,          open_window,
                      sdl_window_close,      sdl_window_pages_changed,
                      sdl_window_mark_dirty, sdl_window_pump,
                      sdl_window_wait_vsync, sdl_window_before_show};
  return raster_video_table(&window_presenter, host);
}
