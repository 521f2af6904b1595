// The converters never write over what they read, and a picture's header
// alone never makes talumen-png take the memory it names.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

TEST(ToolInputs, AConverterNeverWritesOverItsInput) {
  ScratchDir dir;
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  dir.write("front.obj", obj);
  ProgramRun convert = run_program("talumen-convert", {"front.obj", "front.obj"}, dir.path);
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("front.obj: the mesh would be written over itself"), std::string::npos) << convert.err;
  EXPECT_EQ(dir.read("front.obj"), obj);
  // Two pixels of three bytes each need exactly the six bytes appended here, so the picture is
  // complete and the refusal below can only come from the output name.
  const std::string ppm = std::string("P6\n2 1\n255\n") + std::string(6, '\x40');
  dir.write("sc.ppm", ppm);
  // The output is spelled differently from the input, so comparing the two arguments as strings
  // would miss that they are one file.
  ProgramRun png = run_program("talumen-png", {"sc.ppm", "./sc.ppm"}, dir.path);
  EXPECT_EQ(png.status, 1);
  EXPECT_NE(png.err.find("the picture would be written over itself"), std::string::npos) << png.err;
  EXPECT_EQ(dir.read("sc.ppm"), ppm);
  // To another name both write.
  EXPECT_EQ(run_program("talumen-png", {"sc.ppm", "sc.png"}, dir.path).status, 0);
  EXPECT_EQ(run_program("talumen-convert", {"front.obj", "front.plg"}, dir.path).status, 0);
}

TEST(ToolInputs, APictureHeaderPromisingMoreThanTheFileHoldsIsRefused) {
  ScratchDir dir;
  // The sizes also probe the arithmetic: 65536 * 65537 is 4295032832, which wraps to 65536 in 32
  // bits, and 2147483647 squared times three bytes exceeds a signed 64-bit integer.
  for (const char* header : {"P6\n99999 99999\n255\n", "P6\n2147483647 2147483647\n255\n", "P6\n65536 65537\n255\nabc"}) {
    dir.write("big.ppm", header);
    ProgramRun run = run_program("talumen-png", {"big.ppm", "o.png"}, dir.path, {}, 20);
    EXPECT_EQ(run.status, 1) << header;
    EXPECT_NE(run.err.find("big.ppm: not a binary PPM picture"), std::string::npos) << run.err;
  }
}

}  // namespace
