// vdmem.tvd: the display model in memory with no window, for tests, CI and
// pictures on machines without a display. Its retrace is a 70 Hz one kept
// by the program's clock (virtual unless real time was asked for).
#include "raster/raster.h"

// The fastest polygon fill build this driver file may use; the tests build
// the file again held to the builds for older machines.
#ifndef VDMEM_FILL_BUILD
#define VDMEM_FILL_BUILD RASTER_FILL_BEST
#endif

namespace {

const RasterPresenter VDMEM = {
    "vdmem", TVD_VIDEO_HEADLESS, 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

TVD_DRIVER_MARKER(TVD_KIND_VIDEO);

TVD_EXPORT const void* talumen_video_driver(const TvdHost* host) {
  return raster_video_table(&VDMEM, host, VDMEM_FILL_BUILD);
}
