// vd256.tvd, the default video driver: the display model shown in an SDL2
// window with 256 colours.
#include "sdl_window/sdl_window.h"

TVD_DRIVER_MARKER(TVD_KIND_VIDEO);

TVD_EXPORT const void* talumen_video_driver(const TvdHost* host) {
  return sdl_window_video_table("vd256", 256, host);
}
