// vd256.tvd, the default video driver: the display model shown in an SDL2
// window with 256 colours.
#include "sdl_window/sdl_window.h"

namespace {

int16_t open_window(int16_t) { return sdl_window_open("vd256"); }

const RasterPresenter PRESENTER = {
    "vd256", 0, 256, open_window, sdl_window_close, sdl_window_pages_changed, sdl_window_mark_dirty,
    sdl_window_pump, sdl_window_wait_vsync,
};

}  // namespace

TVD_EXPORT const void* talumen_video_driver(const TvdHost* host) {
  return raster_video_table(&PRESENTER, host);
}
