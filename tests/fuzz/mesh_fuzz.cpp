// Fuzz target for the mesh reader: the first byte chooses the extension the
// data is read under (every format the tests write) and whether the node
// hierarchy is built as Segments; the rest is written to a file of that
// name and read through the mesh library, and everything built is freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "geometry/fixed_point.h"
#include "world_files/mesh_file.h"

// The mesh library loses some of its own memory when it gives up on a
// damaged file; only leaks of the reader itself count here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const EXTENSIONS[] = {".obj", ".stl", ".ply", ".gltf", ".glb", ".3ds", ".dae", ".off"};
  static std::string dir;
  if (dir.empty()) {
    build_math_tables();
    char pattern[] = "/tmp/talumen-mesh-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return 0;
    dir = pattern;
  }
  if (size == 0) return 0;
  const std::string path = dir + "/input" + EXTENSIONS[data[0] % 8];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  MeshLoadOptions options;
  options.segments = (data[0] & 8) != 0;
  if (data[0] & 16) options.scale_x = options.scale_y = options.scale_z = 1e6f;
  MeshLoad load;
  if (load_mesh_file(path.c_str(), options, &load)) free_mesh_load(&load);
  std::remove(path.c_str());
  return 0;
}
