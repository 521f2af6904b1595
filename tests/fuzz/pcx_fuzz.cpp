// Fuzz target: PCX pictures of any content decoded into a page, and their
// palette block read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "render/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  pcx_load(f, 1);
  uint8_t dac[PCX_PALETTE_SIZE];
  pcx_read_palette(f, dac);
  std::fclose(f);
  return 0;
}
