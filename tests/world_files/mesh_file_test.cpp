// Tests of the mesh file reader: every tested format gives the same shape
// in the world's frame with its colour, large and degenerate faces, the node
// hierarchy as Segments, meshes too big for one Rep, and files the library
// cannot read.
#include "world_files/mesh_file.h"

#include <assimp/Importer.hpp>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../mesh_files.h"
#include "../scratch_dir.h"
#include "builtin_palette.h"
#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"

namespace {

using Corner = std::array<int32_t, 3>;

// Every polygon of the Object's current Rep as its corners' coordinates.
std::vector<std::vector<Corner>> polygons_of(const Object* o) {
  std::vector<std::vector<Corner>> out;
  const Rep* r = o->current;
  for (int i = 0; i < r->npolys; i++) {
    std::vector<Corner> p;
    for (int k = 0; k < r->polys[i].npoints; k++) {
      const Vertex* v = r->polys[i].points[k];
      p.push_back({v->x, v->y, v->z});
    }
    out.push_back(p);
  }
  return out;
}

// The polygon turned so that its smallest corner comes first: the same
// polygon with the same corner order compares equal.
std::vector<Corner> turned(std::vector<Corner> p) {
  std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
  return p;
}

// The mesh's faces in the world's frame (z negated, corners in order).
std::set<std::vector<Corner>> expected_faces(const TestMesh& m) {
  std::set<std::vector<Corner>> s;
  for (const auto& f : m.faces) {
    std::vector<Corner> p;
    for (int i : f) {
      const auto& v = m.verts[static_cast<size_t>(i)];
      p.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(-v[2])});
    }
    s.insert(turned(p));
  }
  return s;
}

// The normals need the math tables.
class MeshFile : public ::testing::Test {
 protected:
  void SetUp() override { build_math_tables(); }
};

struct Loaded {
  bool ok = false;
  MeshLoad load;
  ~Loaded() { free_mesh_load(&load); }
};

void load(const std::string& path, const MeshLoadOptions& options, Loaded* l) {
  l->ok = load_mesh_file(path.c_str(), options, &l->load);
}

// Every format gives the mesh's faces in the world's frame, each with the
// corner order it had, welded onto shared vertices, in the file's colour
// or the default one.
TEST_F(MeshFile, EveryFormatGivesTheSameFacesInTheWorldFrame) {
  TestMesh m = pyramid_mesh(100, -50, 300, 80);
  m.rgb[0] = 1.0f, m.rgb[1] = 0.0f, m.rgb[2] = 0.0f;
  ScratchDir dir;
  for (const auto& [name, bytes] : mesh_format_files(m)) dir.write(name, bytes);
  const uint16_t red = nearest_colour_word(255, 0, 0, nullptr);
  for (const MeshFormat& format : mesh_formats()) {
    SCOPED_TRACE(format.name);
    EXPECT_TRUE(is_mesh_file_name(format.name));
    Loaded l;
    load(dir.file(format.name), MeshLoadOptions{}, &l);
    ASSERT_TRUE(l.ok) << l.load.error;
    std::set<std::vector<Corner>> faces;
    int16_t nverts = 0;
    for (const MeshPart& p : l.load.parts) {
      int16_t n;
      get_rep_counts(p.object, &n, nullptr);
      nverts = static_cast<int16_t>(nverts + n);
      for (int i = 0; i < p.object->current->npolys; i++)
        EXPECT_EQ(p.object->current->polys[i].colour, format.carries_colour ? red : MESH_DEFAULT_COLOUR);
      for (auto& poly : polygons_of(p.object)) faces.insert(turned(poly));
      EXPECT_EQ(p.segment, nullptr);
    }
    EXPECT_EQ(faces, expected_faces(m));
    EXPECT_EQ(nverts, 5) << "corners that meet share one vertex";
    EXPECT_EQ(l.load.faces, 6);
    EXPECT_EQ(l.load.root, nullptr);
  }
}

// The load scale multiplies the file's coordinates and the shift is added
// after it; values are cut toward zero as PLG vertices are.
TEST_F(MeshFile, ScaleAndShiftApplyAsToPlgVertices) {
  ScratchDir dir;
  dir.write("t.obj", "v 1.5 -2.7 0\nv 10 0 0\nv 0 10 4\nf 1 2 3\n");
  MeshLoadOptions o;
  o.scale_x = o.scale_y = o.scale_z = 2.0f;
  o.shift_x = 1000, o.shift_y = 0, o.shift_z = -5;
  Loaded l;
  load(dir.file("t.obj"), o, &l);
  ASSERT_TRUE(l.ok) << l.load.error;
  ASSERT_EQ(l.load.parts.size(), 1u);
  auto polys = polygons_of(l.load.parts[0].object);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0], (std::vector<Corner>{{1003, -5, -5}, {1020, 0, -5}, {1000, 20, -13}}));
}

// Faces up to the corner limit keep their corners; a larger one is cut into
// triangles that cover it; faces without area are dropped and counted.
TEST_F(MeshFile, LargeFacesAreCutAndFacesWithoutAreaDropped) {
  std::string obj;
  const int n = 24;  // a 24-cornered disc, and a quad beside it
  for (int k = 0; k < n; k++)
    obj += "v " + std::to_string(1000 * std::cos(6.283185307 * k / n)) + " " +
           std::to_string(1000 * std::sin(6.283185307 * k / n)) + " 0\n";
  obj += "v 3000 0 0\nv 4000 0 0\nv 4000 1000 0\nv 3000 1000 0\nv 5000 0 0\nv 5000.4 0 0\n";
  obj += "f";
  for (int k = 1; k <= n; k++) obj += " " + std::to_string(k);
  obj += "\nf 25 26 27 28\n";
  obj += "f 25 26 29\n";        // three corners on one line
  obj += "f 29 30 29\n";        // corners at the same whole unit
  ScratchDir dir;
  dir.write("d.obj", obj);
  Loaded l;
  load(dir.file("d.obj"), MeshLoadOptions{}, &l);
  ASSERT_TRUE(l.ok) << l.load.error;
  EXPECT_EQ(l.load.triangulated, 1);
  EXPECT_EQ(l.load.degenerate, 2);
  std::vector<int> corner_counts;
  double area = 0;
  for (const MeshPart& p : l.load.parts)
    for (auto& poly : polygons_of(p.object)) {
      corner_counts.push_back(static_cast<int>(poly.size()));
      if (poly.size() == 3) {
        double ax = poly[1][0] - poly[0][0], ay = poly[1][1] - poly[0][1];
        double bx = poly[2][0] - poly[0][0], by = poly[2][1] - poly[0][1];
        double cross = ax * by - ay * bx;
        EXPECT_GT(cross, 0) << "each triangle keeps the disc's corner order";
        area += cross / 2;
      }
    }
  std::sort(corner_counts.begin(), corner_counts.end());
  EXPECT_EQ(corner_counts.back(), 4);
  EXPECT_EQ(std::count(corner_counts.begin(), corner_counts.end(), 3), n - 2);
  double disc = 0.5 * n * 1000.0 * 1000.0 * std::sin(6.283185307 / n);
  EXPECT_NEAR(area, disc, disc * 0.002) << "the triangles cover the disc";
}

// A mesh with more vertices and faces than a Rep holds is split into
// Objects that each fit, together holding every face.
TEST_F(MeshFile, AMeshTooBigForOneRepIsSplit) {
  std::string obj = "o grid\n";
  const int cols = 201, rows = 201;  // 40,401 vertices, 80,000 triangles
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) obj += "v " + std::to_string(10 * i) + " 0 " + std::to_string(10 * j) + "\n";
  for (int j = 0; j + 1 < rows; j++)
    for (int i = 0; i + 1 < cols; i++) {
      int a = j * cols + i + 1, b = a + 1, c = a + cols, d = c + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b) + "\n";
      obj += "f " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
    }
  ScratchDir dir;
  dir.write("grid.obj", obj);
  Loaded l;
  load(dir.file("grid.obj"), MeshLoadOptions{}, &l);
  ASSERT_TRUE(l.ok) << l.load.error;
  EXPECT_GE(l.load.parts.size(), 3u);
  long faces = 0;
  for (const MeshPart& p : l.load.parts) {
    int16_t nv, np;
    get_rep_counts(p.object, &nv, &np);
    EXPECT_LE(nv, MAX_REP_COUNT);
    faces += np;
  }
  EXPECT_EQ(faces, 80000);
  EXPECT_EQ(l.load.faces, 80000);
  EXPECT_EQ(l.load.parts[0].name, "grid") << "the first Object of a node has its name";
}

// With segments the nodes become a Segment tree named by the nodes, each
// with its node's transform; the Objects ride on them.
TEST_F(MeshFile, NodeHierarchyBecomesNamedSegments) {
  // base at (0, 0, 500); arm above it turned 90 degrees about +Y, hand 200
  // along the arm's own +X.
  const std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
      "\"nodes\":[{\"name\":\"base\",\"translation\":[0,0,-500],\"children\":[1],\"mesh\":0},"
      "{\"name\":\"arm\",\"translation\":[0,100,0],\"rotation\":[0,0.7071068,0,0.7071068],\"children\":[2],\"mesh\":0},"
      "{\"name\":\"hand\",\"translation\":[200,0,0],\"scale\":[2,2,2],\"mesh\":0}],";
  TestMesh tri;
  tri.verts = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  tri.faces = {{0, 1, 2}};
  std::string gltf = gltf_text(tri);
  gltf = json + gltf.substr(gltf.find("\"meshes\""));
  ScratchDir dir;
  dir.write("arm.gltf", gltf);
  MeshLoadOptions o;
  o.segments = true;
  Loaded l;
  load(dir.file("arm.gltf"), o, &l);
  ASSERT_TRUE(l.ok) << l.load.error;
  ASSERT_NE(l.load.root, nullptr);
  update_tree(l.load.root);
  struct Want {
    const char* name;
    int32_t x, y, z;
    const char* parent;
  };
  // The world frame negates z: the file's -500 is +500, and the arm's turn
  // about +Y carries its +X to the file's -Z, the world's +Z.
  const Want wants[] = {{"base", 0, 0, 500, nullptr}, {"arm", 0, 100, 500, "base"}, {"hand", 0, 100, 700, "arm"}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    Segment* s = find_segment(l.load.root, w.name);
    ASSERT_NE(s, nullptr);
    int32_t x, y, z;
    get_world_position(s, &x, &y, &z);
    EXPECT_NEAR(x, w.x, 1);
    EXPECT_NEAR(y, w.y, 1);
    EXPECT_NEAR(z, w.z, 1);
    if (w.parent) {
      EXPECT_STREQ(get_segment_name(parent_segment(s)), w.parent);
    }
    ASSERT_NE(s->object, nullptr);
    EXPECT_EQ(get_object_owner(s->object), s);
  }
  // The hand's scale is in its vertices: its triangle's corner 10 along its
  // own X is 20 world units from its origin, along the world's +Z.
  Segment* hand = find_segment(l.load.root, "HAND");
  ASSERT_NE(hand, nullptr);
  refresh_object_rep(hand->object);
  int32_t x, y, z;
  get_vertex_world(hand->object, 1, &x, &y, &z);
  EXPECT_NEAR(x, 0, 1);
  EXPECT_NEAR(y, 100, 1);
  EXPECT_NEAR(z, 720, 1);
  ASSERT_EQ(l.load.parts.size(), 3u);
  std::vector<std::string> names;
  for (const MeshPart& p : l.load.parts) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"base", "arm", "hand"}));
}

// A file the library cannot read gives its reason and builds nothing, also
// one that would keep the library reading past its end.
TEST_F(MeshFile, UnreadableFilesGiveTheLibrarysReason) {
  ScratchDir dir;
  dir.write("broken.glb", std::string("glTF\x02\0\0\0\x10\0\0\0garbage!", 20));
  dir.write("empty.stl", "");
  // A header cut short, on which the library's own reader would read at the
  // end of the file for ever.
  dir.write("cut.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 1\nproperty list uc 2\n");
  // A header whose lines run on into other data, on which the library's
  // reader would run past its memory.
  dir.write("run-on.ply", std::string("ply\nformat ascii 1.0\nelement vertex 7\nproperty float x\nprope\x02ply\x0b{\"a\"\n"
                                      "element face 1\np1o") + std::string(80, '\0') + "u");
  for (const char* name : {"broken.glb", "empty.stl", "missing.obj", "cut.ply", "run-on.ply"}) {
    SCOPED_TRACE(name);
    Loaded l;
    load(dir.file(name), MeshLoadOptions{}, &l);
    EXPECT_FALSE(l.ok);
    EXPECT_FALSE(l.load.error.empty());
    EXPECT_TRUE(l.load.parts.empty());
    EXPECT_EQ(l.load.root, nullptr);
  }
}

TEST_F(MeshFile, NamesTheLibraryReadsAreMeshFiles) {
  const struct {
    const char* name;
    bool mesh;
  } cases[] = {
      {"cube.obj", true},   {"CUBE.OBJ", true},  {"a/b.c/part.Stl", true}, {"scene.glb", true},
      {"cube.plg", false},  {"arm.fig", false},  {"cube", false},          {"dir.obj/cube", false},
      {"room.wld", false},  {"cube.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_mesh_file_name(c.name), c.mesh) << c.name;
}

// The names are told without the library, from a list of its extensions:
// the list holds every extension the library reads and no other.
TEST_F(MeshFile, TheListOfExtensionsIsTheLibrarysOwn) {
  Assimp::Importer importer;
  std::string list;
  importer.GetExtensionList(list);
  std::set<std::string> library;
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ';');) {
    ASSERT_EQ(item.rfind("*.", 0), 0u) << item;
    // A double extension (".mesh.xml") is told by its last part, listed too.
    std::string last = item.substr(item.rfind('.'));
    library.insert(last);
    EXPECT_TRUE(is_mesh_file_name(("model" + item.substr(1)).c_str())) << item;
  }
  std::set<std::string> ours(MESH_FILE_EXTENSIONS, MESH_FILE_EXTENSIONS + MESH_FILE_EXTENSION_COUNT);
  EXPECT_EQ(ours, library);
  for (const std::string& e : ours) EXPECT_TRUE(importer.IsExtensionSupported(e)) << e;
}

// Colours become the cosine-lit word of the nearest fully lit palette
// colour: shade 1-14 of a hue, with the brightness that gives that shade.
TEST_F(MeshFile, ColoursTakeTheNearestLitPaletteColour) {
  uint8_t palette[768];
  builtin_palette_256(palette);
  const struct {
    uint8_t r, g, b;
    uint16_t word;
  } cases[] = {
      {255, 255, 255, 0x10FF},  // shade 14 of the grey ramp, brightness FF
      {255, 0, 0, 0x14ED},      // shade 13 of hue 4, the red row
      {0, 255, 0, 0x12ED},      // shade 13 of hue 2, green
      {0, 0, 0, 0x1021},        // the darkest lit shade of grey
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(nearest_colour_word(c.r, c.g, c.b, nullptr), c.word);
    EXPECT_EQ(nearest_colour_word(c.r, c.g, c.b, palette), c.word);
  }
  // Another palette: a palette whose hue 9 row is pure red takes red there.
  for (int s = 0; s < 16; s++) {
    palette[3 * (16 * 9 + s)] = 63;
    palette[3 * (16 * 9 + s) + 1] = 0;
    palette[3 * (16 * 9 + s) + 2] = 0;
  }
  EXPECT_EQ(nearest_colour_word(255, 0, 0, palette) & 0x0F00, 0x0900);
}

// A texture (a PNG picture beside the model, or inside a .glb) colours each
// face by the mean of the picture under it; vertex colours by the mean of
// the face's corners.
TEST_F(MeshFile, TexturesAndVertexColoursColourTheFaces) {
  ScratchDir dir;
  // A picture of 4 x 2: the left half red, the right half blue.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) rgb.insert(rgb.end(), x < 2 ? std::initializer_list<uint8_t>{255, 0, 0}
                                                              : std::initializer_list<uint8_t>{0, 0, 255});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, dir.file("paint.png").c_str(), 0, rgb.data(), 0, nullptr));
  dir.write("t.mtl", "newmtl p\nKd 1 1 1\nmap_Kd paint.png\n");
  dir.write("t.obj",
            "mtllib t.mtl\nv 0 0 0\nv 100 0 0\nv 0 100 0\nv 200 0 0\nv 300 0 0\nv 200 100 0\n"
            "vt 0.05 0.1\nvt 0.4 0.1\nvt 0.05 0.9\nvt 0.6 0.1\nvt 0.95 0.1\nvt 0.6 0.9\n"
            "usemtl p\nf 1/1 2/2 3/3\nf 4/4 5/5 6/6\n");
  dir.write("c.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
            "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 0\n100 0 0 255 0 0\n0 100 0 0 255 0\n3 0 1 2\n");
  // The same picture inside a .glb file, under one triangle in its blue half.
  std::vector<uint8_t> png(1024);
  png_alloc_size_t png_size = png.size();
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &png_size, 0, rgb.data(), 0, nullptr));
  std::string bin;
  for (float v : {0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f}) mesh_files::put_f32(bin, v);
  for (float v : {0.6f, 0.9f, 0.95f, 0.9f, 0.6f, 0.1f}) mesh_files::put_f32(bin, v);
  for (uint32_t i : {0u, 1u, 2u}) mesh_files::put_u32(bin, i);
  bin.append(reinterpret_cast<const char*>(png.data()), png_size);
  while (bin.size() % 4) bin.push_back('\0');
  std::string json =
      "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":2,\"material\":0}]}],"
      "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
      "\"textures\":[{\"source\":0}],\"images\":[{\"bufferView\":3,\"mimeType\":\"image/png\"}],"
      "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":24},"
      "{\"buffer\":0,\"byteOffset\":60,\"byteLength\":12},{\"buffer\":0,\"byteOffset\":72,\"byteLength\":" +
      std::to_string(png_size) + "}],"
      "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],"
      "\"max\":[100,100,0]},{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"},"
      "{\"bufferView\":2,\"componentType\":5125,\"count\":3,\"type\":\"SCALAR\"}]}";
  while (json.size() % 4) json.push_back(' ');
  std::string glb;
  for (uint32_t v : {0x46546C67u, 2u, static_cast<uint32_t>(28 + json.size() + bin.size()), static_cast<uint32_t>(json.size()),
                     0x4E4F534Au})
    mesh_files::put_u32(glb, v);
  glb += json;
  mesh_files::put_u32(glb, static_cast<uint32_t>(bin.size()));
  mesh_files::put_u32(glb, 0x004E4942u);
  glb += bin;
  dir.write("t.glb", glb);
  const struct {
    const char* file;
    std::vector<uint16_t> colours;
  } cases[] = {
      {"t.obj", {nearest_colour_word(255, 0, 0, nullptr), nearest_colour_word(0, 0, 255, nullptr)}},
      {"t.glb", {nearest_colour_word(0, 0, 255, nullptr)}},
      {"c.ply", {nearest_colour_word(170, 85, 0, nullptr)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded l;
    load(dir.file(c.file), MeshLoadOptions{}, &l);
    ASSERT_TRUE(l.ok) << l.load.error;
    std::vector<uint16_t> got;
    for (const MeshPart& p : l.load.parts)
      for (int i = 0; i < p.object->current->npolys; i++) got.push_back(p.object->current->polys[i].colour);
    EXPECT_EQ(got, c.colours);
  }
}

}  // namespace
