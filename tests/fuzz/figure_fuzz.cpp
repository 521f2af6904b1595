// Fuzz target of the figure reader: any bytes as a figure file, read in
// either start mode, updated, saved and read back from the saved text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "world_files/figure_file.h"
#include "../written_text.h"

namespace {

ObjList* objects = nullptr;
Segment* table[20];

// A load path holding one small PLG file and one map file, so that bare
// names in the input can load real objects.
void prepare() {
  build_math_tables();
  objects = new_objlist();
  char dir[] = "/tmp/figfuzzXXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  std::string base = dir;
  FILE* f = std::fopen((base + "/a.plg").c_str(), "w");
  std::fputs("a 4 2\n0 0 0\n10 0 0\n0 10 0\n0 0 10\n0x8001 3 0 1 2\n2 3 0 2 3\n", f);
  std::fclose(f);
  f = std::fopen((base + "/m.map").c_str(), "w");
  std::fputs("1\n0x20\n017 # comment\n", f);
  std::fclose(f);
  copy_field(load_path, PATH_FIELD_SIZE, dir);
}

void discard(Object* o) {
  remove_from_objlist(o);
  free_object(o);
}

// Reads one figure from the bytes; returns the tree or null.
Segment* read_bytes(const uint8_t* data, size_t size, bool skip) {
  if (size == 0) return nullptr;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (f == nullptr) return nullptr;
  Segment* s = nullptr;
  if (!skip || skip_figure_start(f) == 0) s = read_figure(f, nullptr);
  std::fclose(f);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (objects == nullptr) prepare();
  if (size < 1) return 0;
  bool skip = data[0] & 1;
  std::memset(table, 0, sizeof table);
  set_figure_segtable(table, 20);
  set_figure_objlist(objects);
  set_figure_scale(1.0f, 1.0f, 1.0f);
  Segment* s = read_bytes(data + 1, size - 1, skip);
  if (s != nullptr) {
    update_tree(s);
    const std::string text = written_text([s](FILE* out) { save_figure(out, s, 0); });
    Segment* back = read_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    if (back != nullptr) {
      update_tree(back);
      delete_segment(back, discard);
    }
    delete_segment(s, discard);
  }
  while (Object* o = first_object(objects)) discard(o);
  return 0;
}
