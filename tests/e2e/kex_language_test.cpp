// The KEX language without traps, through talumen-kex: for (;;) loops
// until break; long source lines and string literals compile; a number
// literal that does not fit in 16 bits is warned about with its line and
// still wraps.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

ProgramRun run_script(const std::string& source) {
  ScratchDir dir;
  dir.write("s.kex", source);
  return run_program("talumen-kex", {"s.kex"}, dir.path);
}

TEST(KexLanguage, ForWithoutATestLoopsUntilBreak) {
  ProgramRun run = run_script(
      "main(; n) {\n"
      "  n = 0;\n"
      "  for (;;) { n++; if (n == 1000) break; }\n"
      "  print(n, \" \");\n"
      "  for (n = 0; ; n = 0) { print(\"once\"); break; }\n"
      "}\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1000 once");
}

TEST(KexLanguage, LongLinesAndStringLiteralsCompile) {
  const std::string literal(200, 'x');
  // One line of 300 characters holding the 200-character literal.
  std::string line = "main(; s) { s = \"" + literal + "\"; print(sizeof(s), \" \", s[199]); }";
  line += std::string(300 - line.size() - 2, ' ') + "//";
  ASSERT_EQ(line.size(), 300u);
  ProgramRun run = run_script(line + "\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "200 120");
  EXPECT_EQ(run.err.find(">>>"), std::string::npos) << run.err;
}

TEST(KexLanguage, NumberLiteralBeyondSixteenBitsIsWarnedAboutAndWraps) {
  ProgramRun run = run_script(
      "main() {\n"
      "  print(32767, \" \");\n"
      "  print(40000, \" \", 65536);\n"
      "}\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "32767 -25536 0");
  EXPECT_NE(run.err.find(">>> Warning: the number 40000 in line 3 does not fit in 16 bits; it reads as -25536 <<<"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("the number 65536 in line 3"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("32767 in line"), std::string::npos) << run.err;
}

}  // namespace
