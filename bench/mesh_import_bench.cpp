// Import time of a mesh file of 1,000,000 triangles: the program's mesh
// reader (the library's import, then the frame change, welding, colours,
// the checks of every face and the Objects) against the library's own
// import of the same OBJ file, the floor under it. Both report the time per
// triangle.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "geometry/fixed_point.h"
#include "world_files/mesh_file.h"

namespace {

constexpr int COLUMNS = 1000, ROWS = 500;  // quads of two triangles each
constexpr long TRIANGLES = 2L * COLUMNS * ROWS;

// An OBJ file of a rolling terrain of COLUMNS x ROWS quads cut into
// triangles, with a material file giving it a colour, written once.
const std::string& terrain_file() {
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/talumen-mesh-bench-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  std::string mtl = std::string(dir) + "/terrain.mtl";
  FILE* m = std::fopen(mtl.c_str(), "w");
  std::fprintf(m, "newmtl grass\nKd 0.2 0.7 0.1\n");
  std::fclose(m);
  path = std::string(dir) + "/terrain.obj";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "mtllib terrain.mtl\no terrain\n");
  for (int j = 0; j <= ROWS; j++)
    for (int i = 0; i <= COLUMNS; i++)
      std::fprintf(f, "v %.3f %.3f %.3f\n", i * 2.5, ((i * 7 + j * 13) % 40) * 0.75, j * 2.5);
  std::fprintf(f, "usemtl grass\n");
  for (int j = 0; j < ROWS; j++)
    for (int i = 0; i < COLUMNS; i++) {
      int a = j * (COLUMNS + 1) + i + 1, b = a + 1, c = a + COLUMNS + 1, d = c + 1;
      std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
    }
  std::fclose(f);
  return path;
}

void per_triangle(benchmark::State& state) {
  state.counters["triangles"] = static_cast<double>(TRIANGLES);
  state.counters["time_per_triangle"] =
      benchmark::Counter(static_cast<double>(TRIANGLES), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// The floor: the library reads the file into its scene, with the same
// validation the reader asks for.
void BM_LibraryImport(benchmark::State& state) {
  const std::string& path = terrain_file();
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (!scene) state.SkipWithError(importer.GetErrorString());
    benchmark::DoNotOptimize(scene);
  }
  per_triangle(state);
}
BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The program's reader, baked or with the node hierarchy as Segments.
void BM_MeshImport(benchmark::State& state) {
  build_math_tables();
  const std::string& path = terrain_file();
  MeshLoadOptions options;
  options.segments = state.range(0) != 0;
  for (auto _ : state) {
    MeshLoad load;
    if (!load_mesh_file(path.c_str(), options, &load)) state.SkipWithError(load.error.c_str());
    if (load.faces != TRIANGLES) state.SkipWithError("not every triangle was read");
    free_mesh_load(&load);
  }
  per_triangle(state);
}
BENCHMARK(BM_MeshImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
