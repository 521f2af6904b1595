// vd16.tvd: the display model shown in an SDL2 window with 16 colours, so
// that the 16-colour colour and shading rules are used for real.
#include "sdl_window/sdl_window.h"

TVD_DRIVER_MARKER(TVD_KIND_VIDEO);

TVD_EXPORT const void* talumen_video_driver(const TvdHost* host) {
  return sdl_window_video_table("vd16", 16, host);
}
