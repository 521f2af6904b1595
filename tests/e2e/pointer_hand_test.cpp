// The 6D pointer end to end with the pose-stream driver: what the pointer
// selects or holds can be deleted, counted and saved through the object
// menu, and the menus act on the world's figure, never on the viewer's body
// or the pointer's own cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scene_files.h"

namespace {

// Poses of the stream: the driver's two start-up reads, then the tip 1001
// units ahead of the eye with button 1 (select) for 20 passes, no button for
// 20, and button 2 (grab) for the rest.
std::string select_then_grab() {
  std::string poses = "0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";
  for (int i = 0; i < 20; i++) poses += "0 0 1 0 0 0 1\n";
  for (int i = 0; i < 20; i++) poses += "0 0 1 0 0 0 0\n";
  for (int i = 0; i < 3000; i++) poses += "0 0 1 0 0 0 2\n";
  return poses;
}

struct PointerRun {
  ProgramRun program;
  std::string shot;    // the picture the keys saved last
  std::string saved;   // out.fig, "" when it was not written
};

// The camera at the origin looking along +Z, the pointer's cursor, the
// files given (loaded in order) and the keys; ends with a picture.
PointerRun run_pointer(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::vector<std::string>& loads, const std::string& keys) {
  ScratchDir dir;
  dir.write("h.cfg", "videodev vdmem.tvd 14\nptrdev posefile.tvd 1 1 1 1 1 1\nptrcursor pointer.plg\n");
  dir.write("pointer.plg", read_whole_file(source_dir() + "/worlds/hand/pointer.plg"));
  dir.write("w.wld", "start 0,0,0 0,0,0 1\n");
  dir.write("poses", select_then_grab());
  for (const auto& [name, text] : files) dir.write(name, text);
  dir.write("keys.txt", keys + " ticks:20 ^ \"shot.pcx\" Enter\n");
  std::vector<std::string> args = {"/C", "h.cfg", "/G", "w.wld"};
  args.insert(args.end(), loads.begin(), loads.end());
  PointerRun r;
  r.program = run_program("talumen", args, dir.path,
                          {{"TALUMEN_KEYS", dir.file("keys.txt")}, {"TALUMEN_POSE_FILE", dir.file("poses")}});
  r.shot = dir.read("shot.pcx");
  r.saved = dir.read("out.fig");
  return r;
}

// A cube around the pointer's tip, loaded as an object of its own.
const std::vector<std::pair<std::string, std::string>> kCube = {{"a.plg", cube_plg("a", 0, 0, 1000, "0x14FF")}};

// A lamp of four segments: a post whose cube holds the tip, and three
// lamps above it, one inside the next.
const std::vector<std::pair<std::string, std::string>> kLamp = {
    {"c.plg", cube_plg("c", 0, 0, 0, "0x14FF")},
    {"lamp.fig",
     "{\nname = post;\npos = 0,0,1000;\nplgfile = c.plg;\n"
     "{\nname = arm;\npos = 0,200,0;\nplgfile = c.plg;\n"
     "{\nname = lamp;\npos = 0,100,0;\nplgfile = c.plg;\n"
     "{\nname = bulb;\npos = 0,100,0;\nplgfile = c.plg;\n}\n}\n}\n}\n"}};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// A saved figure without its "Saved from" line, which carries the time.
std::string without_date(const std::string& fig) {
  size_t at = fig.find("Comment = Saved from");
  return at == std::string::npos ? fig : fig.substr(0, at) + fig.substr(fig.find('\n', at) + 1);
}

TEST(PointerHand, AnObjectDeletedWhileSelectedIsNotGrabbedAfterwards) {
  // Selected with button 1, deleted, then button 2 for the rest of the run:
  // the grab finds nothing, and the picture is the one of a world that never
  // had the cube.
  PointerRun deleted = run_pointer(kCube, {"a.plg"}, "ticks:30 Z D y ticks:30");
  ASSERT_EQ(deleted.program.status, 0) << deleted.program.err;
  PointerRun never = run_pointer({}, {}, "ticks:30 ticks:30");
  ASSERT_GT(never.shot.size(), 1000u) << never.program.err;
  EXPECT_TRUE(deleted.shot == never.shot);
}

TEST(PointerHand, AnObjectDeletedWhileHeldLeavesTheHandEmpty) {
  PointerRun deleted = run_pointer(kCube, {"a.plg"}, "ticks:60 Z D y ticks:30");
  ASSERT_EQ(deleted.program.status, 0) << deleted.program.err;
  PointerRun never = run_pointer({}, {}, "ticks:60 ticks:30");
  EXPECT_TRUE(deleted.shot == never.shot);
}

TEST(PointerHand, TheFigureMenuOnAHeldPartActsOnItsFigureAlone) {
  // The post is held: the figure saved is the lamp as it is saved while
  // only selected, with nothing of the viewer's body or the cursor.
  const std::string save = " Z F S \"out.fig\" Enter \"c\" Enter";
  PointerRun held = run_pointer(kLamp, {"lamp.fig"}, "ticks:60" + save);
  PointerRun selected = run_pointer(kLamp, {"lamp.fig"}, "ticks:30" + save);
  ASSERT_EQ(held.program.status, 0) << held.program.err;
  for (const char* name : {"post", "arm", "lamp", "bulb"})
    EXPECT_EQ(count_of(held.saved, std::string("name = ") + name + ";"), 1u) << name << "\n" << held.saved;
  EXPECT_EQ(without_date(held.saved), without_date(selected.saved));
  // Deleting the held figure takes the lamp away and leaves the viewer's
  // body and the cursor drawn as before.
  PointerRun deleted = run_pointer(kLamp, {"lamp.fig"}, "ticks:60 Z F D y ticks:30");
  ASSERT_EQ(deleted.program.status, 0) << deleted.program.err;
  PointerRun never = run_pointer({}, {}, "ticks:60 ticks:30");
  EXPECT_TRUE(deleted.shot == never.shot);
}

}  // namespace
