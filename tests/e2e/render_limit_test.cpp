// The renderer's capacity end to end: by default a scene of 300 cubes
// (about 900 faces towards the eye) is drawn whole; TALUMEN_RENDER_LIMIT
// gives a fixed capacity instead (40,800 the designed one), which drops
// faces of the same scene, and a malformed limit is refused with a note.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "scene_files.h"

namespace {

std::string cubes() {
  std::string s;
  for (int j = 0; j < 12; j++)
    for (int i = 0; i < 25; i++) {
      std::string name = "c";
      name += std::to_string(j * 25 + i);
      s += cube_plg(name, (i - 12) * 60, 500 + (j - 6) * 60, -1000, "0x13FF");
    }
  return s;
}

// The picture after start-up with the renderer limit given (empty: none).
std::string picture(const std::string& limit, std::string* err = nullptr) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("cubes.plg", cubes());
  dir.write("keys.txt", "^ \"shot.pcx\" Enter\n");
  std::map<std::string, std::string> env = {{"TALUMEN_KEYS", dir.file("keys.txt")}};
  if (!limit.empty()) env["TALUMEN_RENDER_LIMIT"] = limit;
  ProgramRun run = run_program("talumen", {"/C", "h.cfg", "cubes.plg"}, dir.path, env);
  EXPECT_EQ(run.status, 0) << run.err;
  if (err) *err = run.err;
  std::string shot = dir.read("shot.pcx");
  EXPECT_GT(shot.size(), 128u + 769u) << "no picture saved; stderr: " << run.err;
  return shot;
}

TEST(RenderLimit, TheDesignedCapacityDropsFacesThatTheGrowingRendererDraws) {
  std::string whole = picture("");
  std::string designed = picture("40,800");
  EXPECT_TRUE(whole != designed);
  // A smaller capacity drops more.
  EXPECT_TRUE(picture("4,100") != designed);
  // A malformed limit leaves the renderer growing.
  std::string err;
  EXPECT_TRUE(picture("forty", &err) == whole);
  EXPECT_NE(err.find("TALUMEN_RENDER_LIMIT ignored"), std::string::npos) << err;
}

}  // namespace
