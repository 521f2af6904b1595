// talumen-convert: writes the objects of a mesh file (any format the mesh
// library reads) as one PLG file, so that a world can be shipped without
// the library. Node transforms are baked into the vertices, and a mesh too
// big for one PLG object becomes several objects of the file.
//
//   talumen-convert [-s SCALE | -s X,Y,Z] IN OUT.plg
#include <cstdio>
#include <cstring>

#include "geometry/fixed_point.h"
#include "platform/host_files.h"
#include "world_files/mesh_file.h"
#include "world_files/plg_file.h"

static const char USAGE[] =
    "usage: talumen-convert [-s SCALE | -s X,Y,Z] IN OUT.plg\n"
    "Writes the objects of a mesh file (OBJ, STL, PLY, glTF, 3DS, Collada, OFF\n"
    "and the other formats of the Assimp library) as one PLG file. Coordinates\n"
    "are multiplied by the scale (1 by default), z is negated for the world's\n"
    "left-handed frame, and colours are matched to the built-in palette.\n";

int main(int argc, char** argv) {
  MeshLoadOptions options;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "-s") == 0) {
    float x, y, z;
    char extra;
    int n = std::sscanf(argv[at + 1], "%f,%f,%f%c", &x, &y, &z, &extra);
    if (n == 1) {
      y = z = x;
    } else if (n != 3) {
      std::fprintf(stderr, "%s", USAGE);
      return 2;
    }
    options.scale_x = x;
    options.scale_y = y;
    options.scale_z = z;
    at += 2;
  }
  if (argc - at != 2) {
    std::fprintf(stderr, "%s", USAGE);
    return 2;
  }
  const char* in = argv[at];
  const char* out = argv[at + 1];
  if (same_file(in, out)) {
    std::fprintf(stderr, "%s: the mesh would be written over itself\n", out);
    return 1;
  }
  build_math_tables();
  MeshLoad load;
  if (!load_mesh_file(in, options, &load)) {
    std::fprintf(stderr, "%s: %s\n", in, load.error.c_str());
    return 1;
  }
  if (load.parts.empty()) {
    std::fprintf(stderr, "%s: no face with an area to write\n", in);
    free_mesh_load(&load);
    return 1;
  }
  SafeFile file;
  if (safe_create(out, "w", &file) == nullptr) {
    std::fprintf(stderr, "%s: cannot be created\n", out);
    free_mesh_load(&load);
    return 1;
  }
  std::fprintf(file.file, "# %s, written by talumen-convert\n", in);
  for (const MeshPart& part : load.parts) {
    if (!part.name.empty()) std::fprintf(file.file, "# %s\n", part.name.c_str());
    save_plg(part.object, file.file);
  }
  bool written = safe_commit(&file);
  if (!written) {
    std::fprintf(stderr, "%s: could not be written\n", out);
  } else {
    const int objects = static_cast<int>(load.parts.size());
    std::printf("%s: %d faces in %d object%s written to %s", in, load.faces, objects, objects == 1 ? "" : "s", out);
    if (load.triangulated > 0) std::printf("; %d faces cut into triangles", load.triangulated);
    if (load.degenerate > 0) std::printf("; %d faces without area dropped", load.degenerate);
    std::printf("\n");
  }
  free_mesh_load(&load);
  return written ? 0 : 1;
}
