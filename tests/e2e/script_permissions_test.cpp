// Scripts of world files cannot harm the user: by default they run no
// command and write no file outside the current directory tree; the /K
// switch allows both; talumen-kex, which the user runs on purpose, allows
// both without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace {

// Each call's result on a line of its own: the command's status, then the
// type of what fopen gave (0 nil, 10 a stream) for a file outside the tree,
// one inside it, one by absolute path inside it, and one through a link
// inside that leads out of it.
std::string script(const std::string& inside_absolute) {
  return "try(name; f) {\n"
         "  f = fopen(name, \"w\");\n"
         "  print(typeof(f), \"\\n\");\n"
         "  if (typeof(f) == 10) { putc(65, f); fclose(f); }\n"
         "}\n"
         "main() {\n"
         "  print(system(\"echo ran > ran.txt\"), \"\\n\");\n"
         "  try(\"../outside.txt\");\n"
         "  try(\"sub/inside.txt\");\n"
         "  try(\"" + inside_absolute + "\");\n"
         "  try(\"leak\");\n"
         "}\n";
}

struct Outcome {
  std::string out, err;
  bool ran, outside, inside, absolute, leaked;
};

// Runs the script in dir/work, through a world file or talumen-kex.
Outcome run_script(bool through_world, const std::vector<std::string>& switches) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("work/sub"));
  std::filesystem::create_symlink("../leaked.txt", dir.file("work/leak"));
  dir.write("work/s.kex", script(dir.file("work/abs.txt")));
  dir.write("work/h.cfg", "videodev vdmem.tvd 14\n");
  dir.write("work/w.wld", "kexscript s\n");
  dir.write("work/keys", "q y\n");
  ProgramRun run;
  if (through_world) {
    std::vector<std::string> args = {"/C", "h.cfg"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("w.wld");
    run = run_program("talumen", args, dir.file("work"), {{"TALUMEN_KEYS", dir.file("work/keys")}});
  } else {
    run = run_program("talumen-kex", {"s.kex"}, dir.file("work"));
  }
  EXPECT_EQ(run.status, 0) << run.err;
  namespace fs = std::filesystem;
  return {run.out,
          run.err,
          fs::exists(dir.file("work/ran.txt")),
          fs::exists(dir.file("outside.txt")),
          fs::exists(dir.file("work/sub/inside.txt")),
          fs::exists(dir.file("work/abs.txt")),
          fs::exists(dir.file("leaked.txt"))};
}

TEST(ScriptPermissions, WorldScriptsAreRefusedCommandsAndWritesOutsideTheTree) {
  Outcome o = run_script(true, {});
  EXPECT_EQ(o.out.substr(0, o.out.find("KEX")), "-1\n0\n10\n10\n0\n") << o.out;
  EXPECT_FALSE(o.ran);
  EXPECT_FALSE(o.outside);
  EXPECT_TRUE(o.inside);
  EXPECT_TRUE(o.absolute);
  EXPECT_FALSE(o.leaked);
  // Each refusal says what and why, and how to allow it.
  EXPECT_NE(o.err.find("KEX: system(\"echo ran > ran.txt\") refused: running commands is not allowed; start "
                       "talumen with /K to allow it\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("KEX: fopen(\"../outside.txt\") refused: writing outside the current directory is not allowed"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("KEX: fopen(\"leak\") refused"), std::string::npos) << o.err;
}

TEST(ScriptPermissions, TheUserAllowsThemWithTheKSwitchAndTalumenKexAllowsThem) {
  struct Case {
    const char* name;
    bool through_world;
    std::vector<std::string> switches;
  };
  const Case cases[] = {
      {"/K", true, {"/K"}},
      {"-k after a valued switch", true, {"/S", "1.5", "-k"}},
      {"talumen-kex", false, {}},
  };
  for (const Case& c : cases) {
    Outcome o = run_script(c.through_world, c.switches);
    EXPECT_EQ(o.out.substr(0, 14), "0\n10\n10\n10\n10\n") << c.name << "\n" << o.out;
    EXPECT_TRUE(o.ran && o.outside && o.inside && o.absolute && o.leaked) << c.name;
    EXPECT_EQ(o.err.find("refused"), std::string::npos) << c.name << "\n" << o.err;
  }
}

}  // namespace
