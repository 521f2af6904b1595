// vd16.tvd: the display model shown in an SDL2 window with 16 colours, so
// that the 16-colour colour and shading rules are used for real.
#include "sdl_window/sdl_window.h"

namespace {

int16_t open_window(int16_t) { return sdl_window_open("vd16"); }

const RasterPresenter PRESENTER = {
    "vd16", 0, 16, open_window, sdl_window_close, sdl_window_pages_changed, sdl_window_mark_dirty,
    sdl_window_pump, sdl_window_wait_vsync,
};

}  // namespace

TVD_EXPORT const void* talumen_video_driver(const TvdHost* host) {
  return raster_video_table(&PRESENTER, host);
}
