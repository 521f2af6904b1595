// Fuzz target for the PLG reader: the data is read as a PLG file, object by
// object and as one multi-resolution object, and each Object is written back;
// then once more through the object-file seam in the mode the second byte
// chooses, with its error report formatted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "world_files/object_file.h"
#include "world_files/plg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static FILE* sink = nullptr;
  static const uint16_t map[5] = {0x1100, 0x1200, 0x1300, 0x1400, 0x1500};
  if (!ready) {
    build_math_tables();
    sink = std::fopen("/dev/null", "w");
    ready = true;
  }
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  // The first byte chooses the loader settings, so scaling and mapping are
  // exercised too.
  if (copy[0] & 1) {
    set_load_scale(2.5f, -1.0f, 1e9f);
    set_load_shift(INT32_MAX, INT32_MIN, 17);
    set_load_map(map, 5);
  } else {
    set_load_scale(1.0f, 1.0f, 1.0f);
    set_load_shift(0, 0, 0);
    set_load_map(nullptr, 0);
  }
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (!f) return 0;
  while (Object* o = load_plg(f)) {
    if (sink) save_plg(o, sink);
    free_object(o);
  }
  std::rewind(f);
  if (Object* o = load_multi_plg(f)) {
    for (int i = 0; i < 4; i++) {
      next_rep(o);
      if (sink) save_plg(o, sink);
    }
    free_object(o);
  }
  std::rewind(f);
  ObjectLoadOptions options;
  options.scale_x = (copy[0] & 2) ? -3.0f : 1.0f;
  if (copy[0] & 1) {
    options.map = map;
    options.map_count = 5;
  }
  options.mode = static_cast<ObjectReadMode>(size > 1 ? copy[1] % 3 : 0);
  ObjectFileResult read = read_object_file(f, "fuzz.plg", options);
  char report[300];
  format_object_error(report, sizeof report, "fuzz.plg", read.error);
  for (Object* o : read.objects) free_object(o);
  std::fclose(f);
  return 0;
}
