// File names and commands of scripts are taken whole: a name or command is
// never cut to a fixed length (a cut name opens another, existing file for
// writing; a cut command runs only its head), and one longer than the
// system takes, or holding a zero byte, is refused with an error.
#include <gtest/gtest.h>

#include <string>

#include "kex_run_support.h"
#include "../scratch_dir.h"

using namespace kex_runtest;

namespace {

// A KEX expression for the text (no quotes or backslashes in it): literals
// of 20 characters joined, one a line, since tokens and lines have length
// limits of their own.
std::string literal(const std::string& text) {
  std::string out = "(\"\"";
  for (size_t i = 0; i < text.size(); i += 20) out += " +\n\"" + text.substr(i, 20) + "\"";
  return out + ")";
}

TEST(KexWholeNames, LongFileNameOpensItsOwnFileNotTheOneItsHeadNames) {
  shared_start();
  ScratchDir dir;
  // The first 49 characters of the long name name an existing file.
  std::string head = dir.path + "/";
  head += std::string(49 - head.size(), 'n');
  ASSERT_EQ(49u, head.size());
  std::string head_name = head.substr(dir.path.size() + 1);
  dir.write(head_name, "keep");
  std::string long_name = head + "-and-more-of-the-name.txt";
  RunResult r = run_program("main(; f) { f = fopen(" + literal(long_name) + ", \"w\"); f << \"new\"; fclose(f);\n"
                            "  f = fopen(" + literal(long_name) + ", \"r\"); print(getc(f)); fclose(f); }");
  EXPECT_TRUE(r.ran) << r.log << r.console;
  EXPECT_EQ("110", r.output);  // 'n' of "new"
  EXPECT_EQ("keep", dir.read(head_name));
  EXPECT_EQ("new", dir.read(long_name.substr(dir.path.size() + 1)));
}

TEST(KexWholeNames, LongCommandRunsWhole) {
  shared_start();
  // The head (the first 132 characters) alone would exit with 0.
  std::string command = "true" + std::string(140, ' ') + "; exit 7";
  RunResult r = run_program("main() { print(system(" + literal(command) + ")); }");
  EXPECT_TRUE(r.ran) << r.log << r.console;
  EXPECT_EQ("7", r.output);
}

TEST(KexWholeNames, TooLongOrZeroBytesAreRefusedWithAnError) {
  shared_start();
  struct Case {
    const char* name;
    std::string source;
    const char* log;
  };
  // s doubles 12 times: 4096 characters, one more than a file name can
  // hold. (A command cannot be longer than the system takes: script
  // strings end well before.)
  const std::string doubling = "s = \"a\"; for (i = 0; i < n; i++) s = s + s; ";
  const Case cases[] = {
      {"long name", "main(; s, i, n) { n = 12; " + doubling + "fopen(s, \"w\"); print(\"opened\"); }",
       "Error: File name too long\n"},
      {"long name for reading", "main(; s, i, n) { n = 12; " + doubling + "fopen(s, \"r\"); print(\"opened\"); }",
       "Error: File name too long\n"},
      {"zero byte in a name", "main() { fopen(\"x\" + newstring(1) + \"y\", \"w\"); print(\"opened\"); }",
       "Error: Zero byte in file name\n"},
      {"zero byte in a command", "main() { system(\"true\" + newstring(1) + \"; exit 4\"); print(\"ran\"); }",
       "Error: Zero byte in command\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_program(c.source);
    ASSERT_TRUE(r.compiled) << c.name << "\n" << r.console;
    EXPECT_FALSE(r.ran) << c.name;
    EXPECT_EQ("", r.output) << c.name;
    EXPECT_EQ(c.log, run_log(r.log)) << c.name;
  }
  // The longest name the system takes is tried, not refused: there is no
  // such file, so fopen gives nil.
  RunResult fits = run_program("main(; s, i) { s = \"\"; for (i = 0; i < 4095; i++) s = s + \"a\"; print(fopen(s, \"r\")); }");
  EXPECT_TRUE(fits.ran) << fits.log;
  EXPECT_EQ("nil", fits.output);
}

}  // namespace
