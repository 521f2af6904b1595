// The mesh reader module as the program finds and loads it: beside the
// program (the build tree) and in the data directory of an install moved
// elsewhere it reads a mesh file as the build tree's program does; without
// it a mesh file is reported as "cannot load the mesh reader ..." with the
// module's name and the world goes on; and a run that names no mesh file
// never maps the mesh library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../mesh_files.h"
#include "run_program.h"

#ifndef TALUMEN_DATA_SUBDIR
#error "TALUMEN_DATA_SUBDIR names the install's data directory below its prefix"
#endif

namespace {

namespace fs = std::filesystem;

// A world holding a pyramid read from an OBJ file, saved as shot.pcx.
void write_mesh_world(const ScratchDir& dir) {
  TestMesh m = pyramid_mesh(0, 0, 0, 60);
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("shape.obj", obj_text(m, "shape.mtl"));
  dir.write("shape.mtl", mtl_text(m));
  dir.write("w.wld", "start 0,500,-1000 0,0,0 3\nobject shape.obj 1,1,1 0,30,0 0,430,-700\n");
  dir.write("keys.txt", "^ \"shot.pcx\" Enter\n");
}

ProgramRun run_world(const std::string& program, const ScratchDir& dir, std::map<std::string, std::string> env = {}) {
  env["TALUMEN_KEYS"] = dir.file("keys.txt");
  return run_program(program, {"/C", "h.cfg", "w.wld"}, dir.path, env);
}

// Copies the program and the files it needs from the build tree: the
// program into bin/ below the root, the others into the folder named.
void copy_program(const std::string& root, const std::string& beside, const std::vector<std::string>& files) {
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/" + beside);
  fs::copy_file(bin_dir() + "/talumen", root + "/bin/talumen");
  for (const std::string& f : files) fs::copy_file(bin_dir() + "/" + f, root + "/" + beside + "/" + f);
}

TEST(MeshModule, IsFoundBesideTheProgramAndInAnInstallsDataDirectory) {
  ScratchDir world;
  write_mesh_world(world);
  ProgramRun reference = run_world("talumen", world);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string picture = world.read("shot.pcx");
  ASSERT_GT(picture.size(), 128u + 769u) << reference.err;
  struct Layout {
    const char* name;
    std::string folder;  // where the driver file and the module go, below the root
  };
  const Layout layouts[] = {{"beside the program", "bin"}, {"an install moved elsewhere", TALUMEN_DATA_SUBDIR}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ScratchDir root;
    copy_program(root.path, layout.folder, {"vdmem.tvd", "mesh_reader.so"});
    fs::remove(world.file("shot.pcx"));
    ProgramRun run = run_world(root.file("bin/talumen"), world);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Load error"), std::string::npos) << run.err;
    EXPECT_TRUE(world.read("shot.pcx") == picture) << run.err;
  }
}

TEST(MeshModule, WithoutItAMeshFileIsReportedAndTheWorldGoesOn) {
  ScratchDir world;
  write_mesh_world(world);
  world.write("w.wld", world.read("w.wld") + "object cube\n");
  world.write("cube.plg", "cube 4 1\n0 0 0\n100 0 0\n100 100 0\n0 100 0\n0x10ff 4 0 1 2 3\n");
  ScratchDir root;
  copy_program(root.path, "bin", {"vdmem.tvd"});
  ProgramRun run = run_world(root.file("bin/talumen"), world);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("w.wld:2: warning: Load error: -101"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("shape.obj: cannot load the mesh reader mesh_reader.so: "), std::string::npos) << run.err;
  // The next statement still runs: its PLG file is read without a fault.
  EXPECT_EQ(run.err.find("w.wld:3"), std::string::npos) << run.err;
  EXPECT_GT(world.read("shot.pcx").size(), 128u + 769u) << run.err;
}

// The dynamic loader names every library it maps when LD_DEBUG=files.
TEST(MeshModule, ARunWithoutMeshFilesNeverMapsTheMeshLibrary) {
  ScratchDir world;
  write_mesh_world(world);
  ProgramRun with_mesh = run_world("talumen", world, {{"LD_DEBUG", "files"}});
  ASSERT_EQ(with_mesh.status, 0) << with_mesh.err;
  EXPECT_NE(with_mesh.err.find("libassimp"), std::string::npos) << "the loader names what it maps";
  world.write("w.wld", "start 0,500,-1000 0,0,0 3\nobject cube\n");
  world.write("cube.plg", "cube 4 1\n0 0 0\n100 0 0\n100 100 0\n0 100 0\n0x10ff 4 0 1 2 3\n");
  ProgramRun without = run_world("talumen", world, {{"LD_DEBUG", "files"}});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_NE(without.err.find("vdmem.tvd"), std::string::npos) << without.err;
  EXPECT_EQ(without.err.find("libassimp"), std::string::npos) << without.err;
  EXPECT_EQ(without.err.find("mesh_reader"), std::string::npos) << without.err;
}

}  // namespace
