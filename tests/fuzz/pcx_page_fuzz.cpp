// Fuzz target: PCX pictures of any content decoded into a page of the real
// headless video driver. The page is then saved and the saved picture
// decoded into another page, which must come out the same, and the
// picture's palette block is loaded into the driver.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/colour.h"
#include "render/pcx.h"
#include "render/screen.h"
#include "render/video_driver.h"

namespace {

uint8_t first[PCX_PIXELS];
uint8_t second[PCX_PIXELS];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The driver beside the fuzzer in the build's bin directory.
  if (load_video_driver("vdmem.tvd") == nullptr) std::abort();
  screen_settings.video_mode = 0x14;
  if (start_graphics() == 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the page and the colour the page starts with.
  int page = data[0] & 3;
  int other = (page + 1) & 3;
  clear_page(static_cast<int16_t>(page), static_cast<int16_t>(data[0]));
  FILE* f = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (f == nullptr) return 0;
  pcx_load(f, page);
  uint8_t dac[PCX_PALETTE_SIZE];
  if (pcx_read_palette(f, dac) == 256) load_palette(dac, 256, 0);
  std::fclose(f);

  char* saved = nullptr;
  size_t saved_size = 0;
  FILE* out = open_memstream(&saved, &saved_size);
  if (out == nullptr) return 0;
  pcx_save(out, page);
  std::fclose(out);
  clear_page(static_cast<int16_t>(other), static_cast<int16_t>(data[0] ^ 0xFF));
  FILE* in = fmemopen(saved, saved_size, "rb");
  if (in != nullptr) {
    pcx_load(in, other);
    std::fclose(in);
    read_page(static_cast<int16_t>(page), first);
    read_page(static_cast<int16_t>(other), second);
    if (std::memcmp(first, second, PCX_PIXELS) != 0) __builtin_trap();
  }
  std::free(saved);
  return 0;
}
