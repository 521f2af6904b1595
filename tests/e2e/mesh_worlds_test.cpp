// Mesh files in the running program, on meshes the tests write: every
// format gives the picture of the same shape as PLG, by every way in (the
// command line, the object statement, L, M, a figure's plgfile); a red
// material gives red faces; a node hierarchy gives named parts that move;
// a mesh of 100,000 triangles is drawn whole; a file the library cannot
// read is reported with the world file's line and the world goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../mesh_files.h"
#include "run_program.h"
#include "scene_files.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Shot {
  ProgramRun program;
  std::string picture;  // the PCX file ^ saved
  Dump screen;          // the last screen dump, RGB
};

// Runs talumen in a scratch directory holding the files, with the start
// view looking along +Z from (0, 500, -1000), the arguments and the keys;
// the keys end by saving shot.pcx.
Shot run_shot(const Files& files, const std::vector<std::string>& args, const std::string& keys = "") {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("view.wld", "start 0,500,-1000 0,0,0 3\n");
  for (const auto& [name, text] : files) dir.write(name, text);
  std::vector<std::string> all = {"/C", "h.cfg", "view.wld"};
  all.insert(all.end(), args.begin(), args.end());
  dir.write("keys.txt", keys + " ^ \"shot.pcx\" Enter\n");
  Shot s;
  s.program = run_program("talumen", all, dir.path,
                          {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_SCREEN_DUMP", dir.file("d")}});
  s.picture = dir.read("shot.pcx");
  std::vector<Dump> dumps = read_dumps(dir.file("d"));
  if (!dumps.empty()) s.screen = dumps.back();
  EXPECT_EQ(s.program.status, 0) << s.program.err;
  EXPECT_GT(s.picture.size(), 128u + 769u) << "no picture; stderr: " << s.program.err;
  return s;
}

// A pyramid 300 ahead of the view, in file units around the origin.
TestMesh scene_pyramid() {
  TestMesh m = pyramid_mesh(0, 0, 0, 60);
  m.rgb[0] = 1.0f, m.rgb[1] = 0.0f, m.rgb[2] = 0.0f;
  return m;
}

// The colour words the faces get: red (hue 4, shade 13) from the files that
// carry the colour, the default surface from the others.
const char* RED_WORD = "0x14ED";
const char* DEFAULT_WORD = "0x10FF";

Files with(Files files, const std::string& name, const std::string& text) {
  files.emplace_back(name, text);
  return files;
}

TEST(MeshWorlds, EveryFormatInAnObjectStatementDrawsAsThePlg) {
  TestMesh m = scene_pyramid();
  Files files = mesh_format_files(m);
  const std::string place = " 1,1,1 0,30,0 0,430,-700";
  for (const char* colour : {RED_WORD, DEFAULT_WORD}) {
    files.emplace_back(std::string(colour) + ".plg", plg_of_mesh(m, colour));
  }
  Shot red = run_shot(with(files, "w.wld", std::string("object ") + RED_WORD + place + "\n"), {"w.wld"});
  Shot grey = run_shot(with(files, "w.wld", std::string("object ") + DEFAULT_WORD + place + "\n"), {"w.wld"});
  Shot empty = run_shot({}, {});
  EXPECT_FALSE(red.picture == empty.picture) << "the pyramid is in view";
  EXPECT_FALSE(red.picture == grey.picture);
  for (const MeshFormat& format : mesh_formats()) {
    SCOPED_TRACE(format.name);
    Shot s = run_shot(with(files, "w.wld", std::string("object ") + format.name + place + "\n"), {"w.wld"});
    EXPECT_TRUE(s.picture == (format.carries_colour ? red : grey).picture) << s.program.err;
  }
}

// The other ways in: a file name on the command line, L, M and a figure's
// plgfile, each against the PLG file the same way.
TEST(MeshWorlds, EveryWayInReadsMeshFiles) {
  TestMesh m = pyramid_mesh(0, 430, -700, 60);
  Files files = mesh_format_files(m);
  files.emplace_back("shape.plg", plg_of_mesh(m, RED_WORD));
  files.emplace_back("obj.fig", "{ name = top; plgfile = shape.obj; }");
  files.emplace_back("plg.fig", "{ name = top; plgfile = shape.plg; }");
  const struct {
    const char* way;
    std::vector<std::string> mesh_args, plg_args;
    std::string mesh_keys, plg_keys;
  } ways[] = {
      {"command line", {"shape.obj"}, {"shape.plg"}, "", ""},
      {"L", {}, {}, "L \"shape.gltf\" Enter", "L \"shape.plg\" Enter"},
      {"M", {}, {}, "M \"shape.ply\" Enter", "M \"shape.plg\" Enter"},
      {"figure", {"obj.fig"}, {"plg.fig"}, "", ""},
  };
  Shot empty = run_shot(files, {});
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    Shot mesh = run_shot(files, w.mesh_args, w.mesh_keys);
    Shot plg = run_shot(files, w.plg_args, w.plg_keys);
    EXPECT_TRUE(mesh.picture == plg.picture) << mesh.program.err;
    EXPECT_FALSE(mesh.picture == empty.picture) << "the pyramid is seen";
  }
}

// A red material gives faces of the palette's red row: every pixel that is
// neither sky nor ground is red, and the faces cover a good part of the
// screen.
TEST(MeshWorlds, ARedMaterialGivesRedFaces) {
  TestMesh m = scene_pyramid();
  Shot s = run_shot({{"shape.obj", obj_text(m, "shape.mtl")}, {"shape.mtl", mtl_text(m)},
                     {"w.wld", "object shape.obj 1,1,1 0,30,0 0,430,-700\n"}},
                    {"w.wld"});
  Shot empty = run_shot({}, {});
  ASSERT_EQ(s.screen.size(), empty.screen.size());
  int changed = 0, red = 0;
  for (size_t i = 0; i + 2 < s.screen.size(); i += 3) {
    if (s.screen[i] == empty.screen[i] && s.screen[i + 1] == empty.screen[i + 1] && s.screen[i + 2] == empty.screen[i + 2])
      continue;
    changed++;
    int r = s.screen[i], g = s.screen[i + 1], b = s.screen[i + 2];
    if (r > 2 * g && r > 2 * b) red++;
  }
  EXPECT_GT(changed, 2000);
  EXPECT_EQ(red, changed) << "every face pixel is of the red row";
}

// A glTF file of two pyramids: the node "base" and its child "lid", raised
// lid_y above it.
std::string two_nodes(int lid_y) {
  TestMesh box = pyramid_mesh(0, 0, 0, 40);
  std::string g = gltf_text(box);
  std::string nodes = "\"nodes\":[{\"name\":\"base\",\"mesh\":0,\"children\":[1]},{\"name\":\"lid\",\"mesh\":0,"
                      "\"translation\":[0," + std::to_string(lid_y) + ",0]}],";
  size_t from = g.find("\"nodes\":[{"), to = g.find("\"meshes\"");
  return g.substr(0, from) + nodes + g.substr(to);
}

// The nodes of a glTF file become parts named by their nodes: the position
// statement finds the lid by its node name and moves it, as the file would
// have placed it.
TEST(MeshWorlds, ANodeHierarchyGivesNamedPartsThatMove) {
  const std::string place = "object two.gltf 1,1,1 0,20,0 0,420,-700\n";
  Shot raised = run_shot({{"two.gltf", two_nodes(100)}, {"w.wld", place}}, {"w.wld"});
  Shot flat = run_shot({{"two.gltf", two_nodes(0)}, {"w.wld", place}}, {"w.wld"});
  Shot moved = run_shot({{"two.gltf", two_nodes(0)}, {"w.wld", place + "position LID 0,100,0\n"}}, {"w.wld"});
  EXPECT_FALSE(raised.picture == flat.picture);
  EXPECT_TRUE(moved.picture == raised.picture) << moved.program.err;
}

// A node without a mesh is a part of its own: the position statement finds
// the bare node "pivot" that carries the lid and moves the lid with it.
TEST(MeshWorlds, ABareNodeIsANamedPartThatMoves) {
  std::string g = two_nodes(0);
  const std::string nodes = "\"nodes\":[{\"name\":\"base\",\"mesh\":0,\"children\":[1]},{\"name\":\"pivot\","
                            "\"children\":[2]},{\"name\":\"lid\",\"mesh\":0}],";
  size_t from = g.find("\"nodes\":[{"), to = g.find("\"meshes\"");
  g = g.substr(0, from) + nodes + g.substr(to);
  const std::string place = "object two.gltf 1,1,1 0,20,0 0,420,-700\n";
  Shot raised = run_shot({{"two.gltf", two_nodes(100)}, {"w.wld", place}}, {"w.wld"});
  Shot moved = run_shot({{"two.gltf", g}, {"w.wld", place + "position pivot 0,100,0\n"}}, {"w.wld"});
  EXPECT_EQ(moved.program.err.find("warning"), std::string::npos) << moved.program.err;
  EXPECT_TRUE(moved.picture == raised.picture) << moved.program.err;
}

// A flat square of 100,000 triangles looks as the square of two triangles:
// no triangle is left out.
TEST(MeshWorlds, AMeshOf100000TrianglesIsDrawnWhole) {
  const int n = 224;  // 224 x 224 cells of two triangles: 100,352 triangles
  const float side = 448.0f, step = side / n;
  std::string obj = "o floor\n";
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++)
      obj += "v " + std::to_string(-side / 2 + step * static_cast<float>(i)) + " " +
             std::to_string(-side / 2 + step * static_cast<float>(j)) + " 0\n";
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
      obj += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
    }
  const std::string two = "o floor\nv -224 -224 0\nv 224 -224 0\nv 224 224 0\nv -224 224 0\nf 1 2 3\nf 1 3 4\n";
  const std::string place = " 1,1,1 0,0,0 0,500,-500\n";
  Shot whole = run_shot({{"big.obj", obj}, {"w.wld", "object big.obj" + place}}, {"w.wld"});
  Shot reference = run_shot({{"two.obj", two}, {"w.wld", "object two.obj" + place}}, {"w.wld"});
  ASSERT_EQ(whole.screen.size(), reference.screen.size());
  EXPECT_FALSE(reference.screen == run_shot({}, {}).screen) << "the square is in view";
  size_t differ = 0;
  for (size_t i = 0; i < whole.screen.size(); i += 3)
    if (whole.screen[i] != reference.screen[i] || whole.screen[i + 1] != reference.screen[i + 1] ||
        whole.screen[i + 2] != reference.screen[i + 2])
      differ++;
  EXPECT_EQ(differ, 0u);
}

// A file the library cannot read is reported with the world file's line
// and the library's reason; the next statement still loads its object.
TEST(MeshWorlds, AnUnreadableFileIsReportedAndTheWorldGoesOn) {
  TestMesh m = pyramid_mesh(0, 430, -700, 60);
  Files files = {{"broken.glb", "glTF this is not a binary glTF file"},
                 {"shape.plg", plg_of_mesh(m, RED_WORD)},
                 {"w.wld", "# a broken file first\nobject broken.glb\nobject shape\n"},
                 {"plg.wld", "object shape\n"}};
  Shot s = run_shot(files, {"w.wld"});
  EXPECT_NE(s.program.err.find("w.wld:2: warning: Load error: -101"), std::string::npos) << s.program.err;
  EXPECT_NE(s.program.err.find("broken.glb: the mesh library cannot read the file: "), std::string::npos)
      << s.program.err;
  EXPECT_TRUE(s.picture == run_shot(files, {"plg.wld"}).picture) << "the world goes on loading";
}

// talumen-convert writes a mesh file as a PLG file that draws as the mesh
// does, also when the mesh needs several PLG objects; a file it cannot
// read leaves nothing written.
TEST(MeshWorlds, ConvertWritesAPlgFileThatDrawsAsTheMesh) {
  TestMesh m = pyramid_mesh(0, 430, -700, 60);
  std::string grid = "o floor\n";
  const int n = 200;  // 80,000 triangles: more than one PLG object holds
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) grid += "v " + std::to_string(2 * i - n) + " " + std::to_string(2 * j - n + 500) + " 300\n";
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
      grid += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
      grid += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
    }
  Files files = mesh_format_files(m);
  files.emplace_back("grid.obj", grid);
  files.emplace_back("broken.glb", "glTF no");
  for (const char* name : {"shape.glb", "grid.obj"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    for (const auto& [f, text] : files) dir.write(f, text);
    ProgramRun convert = run_program("talumen-convert", {name, "out.plg"}, dir.path);
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(convert.out.find("written to out.plg"), std::string::npos) << convert.out;
    Files with_plg = files;
    with_plg.emplace_back("out.plg", dir.read("out.plg"));
    Shot mesh = run_shot(with_plg, {name});
    Shot plg = run_shot(with_plg, {"out.plg"});
    EXPECT_TRUE(mesh.picture == plg.picture) << plg.program.err;
    EXPECT_EQ(plg.program.err.find("Load error"), std::string::npos) << plg.program.err;
  }
  ScratchDir dir;
  dir.write("broken.glb", "glTF no");
  ProgramRun failed = run_program("talumen-convert", {"broken.glb", "out.plg"}, dir.path);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("broken.glb: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.plg")));
}

// A world of mesh files, one moved part and one placed once, saved with
// Ctrl+S and read again from another directory gives the same picture.
TEST(MeshWorlds, AWorldOfMeshFilesSavesAndReadsBack) {
  ScratchDir dir;
  TestMesh m = pyramid_mesh(0, 0, 0, 50);
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("two.gltf", two_nodes(0));
  dir.write("shape.obj", obj_text(m, "shape.mtl"));
  dir.write("shape.mtl", mtl_text(m));
  dir.write("w.wld",
            "start 0,500,-1000 0,0,0 3\n"
            "object two.gltf 1,1,1 0,20,0 -60,420,-700\n"
            "position lid 0,100,0\n"
            "object shape.obj 1,1,1 0,45,0 90,420,-650 0 nomap fixed\n");
  dir.write("out/.keep", "");
  dir.write("keys.txt", "^ \"before.pcx\" Enter 0x13 \"out/saved.wld\" Enter\n");
  ProgramRun first = run_program("talumen", {"/C", "h.cfg", "w.wld"}, dir.path, {{"TALUMEN_KEYS", dir.file("keys.txt")}});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_FALSE(dir.read("out/saved.wld").empty()) << first.err;
  dir.write("elsewhere/keys.txt", "^ \"after.pcx\" Enter\n");
  ProgramRun second = run_program("talumen", {"/C", "../h.cfg", "../out/saved.wld"}, dir.file("elsewhere"),
                                  {{"TALUMEN_KEYS", dir.file("elsewhere/keys.txt")}});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("warning"), std::string::npos) << second.err << dir.read("out/saved.wld");
  EXPECT_TRUE(dir.read("before.pcx") == dir.read("elsewhere/after.pcx")) << dir.read("out/saved.wld");
}

}  // namespace
