// The explorer end to end with DOS-style file names: every way a file is
// named (command line, object, include, figure and kexscript statements,
// plgfile inside a figure, the L and F prompts) finds the same files under
// upper-case names with backslashes as under their real names, so the
// pictures are identical.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace {

// Reads a whole file ("" when missing).
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of the n-th screen dump.
std::string shot_name(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "shot%04d.ppm", n);
  return name;
}

// The cube of text moved 700 units along X (its vertex lines are the eight
// lines after the header).
std::string side_cube(const std::string& text) {
  std::string out;
  size_t start = 0;
  int vertex = -1;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') {
      out += line + "\n";
      continue;
    }
    if (vertex >= 0 && vertex < 8) {
      long x = std::strtol(line.c_str(), nullptr, 10);
      line = std::to_string(x + 700) + line.substr(line.find(' '));
    }
    vertex++;
    out += line + "\n";
  }
  return out;
}

struct NamedRun {
  ProgramRun program;
  std::string after_start;     // the picture once the world files are read
  std::string after_commands;  // the picture after the L and F commands
};

// A world naming its files through `names` (the real names, or DOS-style
// ones); the files themselves are always stored in lower case below parts/.
struct Names {
  const char* cube;        // command-line PLG file (".plg" is looked for with its letter case)
  const char* object;      // object statement (".plg" appended)
  const char* include;     // include statement
  const char* figure;      // figure statement (".fig" appended)
  const char* in_figure;   // plgfile inside the figure file
  const char* script;      // kexscript statement (".kex" appended)
  const char* load_key;    // L prompt, as key script text (15 characters at most)
  const char* figure_key;  // F prompt, as key script text
};

NamedRun run_named(const Names& n, bool with_commands = true) {
  ScratchDir dir;
  std::string cube = slurp(source_dir() + "/worlds/cube.plg");
  dir.write("talumen.cfg", "videodev vdmem.tvd 14\n");
  std::filesystem::create_directories(dir.file("parts/sub"));
  dir.write("parts/cube.plg", cube);
  dir.write("parts/sub/box.plg", cube);
  // A second cube beside the first, for the L command.
  dir.write("parts/side.plg", side_cube(cube));
  dir.write("parts/sub/more.wld", "object two=parts/sub/box 0.5,0.5,0.5 0,0,0 0,-300,0 0 nomap\n");
  dir.write("parts/arm.fig", std::string("{\n name = arm;\n plgfile = ") + n.in_figure + ";\n pos = 0,300,0;\n}\n");
  dir.write("parts/go.kex", "main() { print(\"script ran\\n\"); }\n");
  dir.write("world.wld", std::string("start 0,200,-2500 0,0,0 1\n") + "object one=" + n.object +
                             " 1,1,1 0,0,0 -400,0,0 0 nomap\n" + "include " + n.include + "\n" + "figure " +
                             n.figure + " 1,1,1 0,0,0 400,0,0 nomap\n" + "kexscript " + n.script + "\n");
  dir.write("keys", with_commands ? std::string("Space L \"") + n.load_key + "\" Enter F \"" + n.figure_key +
                                        "\" Enter Space q y\n"
                                  : std::string("Space Space q y\n"));
  NamedRun run;
  run.program = run_program("talumen", {n.cube, "world.wld"}, dir.path,
                            {{"TALUMEN_KEYS", dir.file("keys")}, {"TALUMEN_SCREEN_DUMP", dir.file("shot")}});
  // shot0001 is read before the first frame, shot0002 at the L key; the
  // last three are read at Space (the picture after F), q and y.
  int count = 0;
  while (!slurp(dir.file(shot_name(count + 1))).empty()) count++;
  run.after_start = slurp(dir.file(shot_name(2)));
  if (count >= 5) run.after_commands = slurp(dir.file(shot_name(count - 2)));
  return run;
}

TEST(QaDosNames, DosStyleNamesLoadWhatTheRealNamesLoad) {
  const Names real = {"parts/cube.plg", "parts/cube",   "parts/sub/more.wld", "parts/arm",
                      "parts/sub/box.plg", "parts/go", "parts/side.plg", "parts/arm.fig"};
  const Names dos = {"PARTS\\Cube.plg", "PARTS\\CUBE", "PARTS\\SUB\\MORE.WLD", "PARTS\\ARM",
                     "PARTS\\SUB\\BOX.PLG", "PARTS\\GO", "PARTS\\\\SIDE.PLG", "PARTS\\\\ARM.FIG"};
  // Without the world's files (the script is kept, so that no failing main
  // waits for a key).
  const Names missing = {"parts/none.plg", "parts/none", "parts/none.wld", "parts/none",
                         "parts/none.plg", "parts/go",   "",               ""};

  NamedRun a = run_named(real);
  NamedRun b = run_named(dos);
  NamedRun c = run_named(missing, false);
  for (const NamedRun* r : {&a, &b}) {
    ASSERT_EQ(r->program.status, 0) << r->program.err;
    EXPECT_EQ(r->program.out, "script ran\n") << r->program.err;
    EXPECT_EQ(r->program.err.find("Could not"), std::string::npos) << r->program.err;
    ASSERT_FALSE(r->after_start.empty());
    ASSERT_FALSE(r->after_commands.empty());
  }
  EXPECT_TRUE(a.after_start == b.after_start) << "the world files found other files";
  EXPECT_TRUE(a.after_commands == b.after_commands) << "the L and F commands found other files";
  // The pictures depend on what was loaded: without the files they differ.
  EXPECT_FALSE(a.after_start == c.after_start);
  EXPECT_FALSE(a.after_commands == a.after_start);
}

}  // namespace
