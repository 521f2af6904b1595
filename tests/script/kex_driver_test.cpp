// Compile driver tests: the error trap and notes, compiling a file.
#include <gtest/gtest.h>

#include <string>

#include "kex_run_support.h"

using namespace kex_runtest;

namespace {

// Checks the error trap, the log notes and compiling from a path, reading back the log and the
// console text through Capture, which accumulates over a test.
TEST(KexDriver, ErrorTrapAndNotes) {
  fresh_start();
  Capture capture;
  bool after = false;
  EXPECT_FALSE(kex_protect([&] {
    kex_note("Class '%s'", "X");
    // The inner trap takes this error and returns false, so the outer function goes on to its own
    // error, which skips the assignment to after.
    EXPECT_FALSE(kex_protect([&] { kex_error("inner %d", 1); }));
    kex_error("outer %s", "two");
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_TRUE(kex_protect([&] { kex_note("%s", std::string(300, 'n').c_str()); }));
  std::string log = capture.log.text();
  EXPECT_EQ(log.substr(0, log.find("[ nnn")), "[ Class 'X' ]\nError: inner 1\nError: outer two\n");
  // A note keeps 99 characters of its text: the 300 given are cut.
  EXPECT_EQ(log.substr(log.find("[ nnn")), "[ " + std::string(99, 'n') + " ]\n");
}

TEST(KexDriver, CompileFile) {
  fresh_start();
  TempFile file("compiled_from_file() { return 3; }\n");
  Capture capture;
  EXPECT_FALSE(kex_compile_file("/nonexistent/missing.kex"));
  EXPECT_EQ(capture.console.text(), "KEX: cannot open script file /nonexistent/missing.kex\n");
  EXPECT_TRUE(kex_compile_file(file.path.c_str()));
  EXPECT_EQ(capture.console.text(),
            "KEX: cannot open script file /nonexistent/missing.kex\nCompiling " + file.path + "\n");
  EXPECT_NE(kex_find_entry(&kex_symbols, "compiled_from_file"), nullptr);
}

}  // namespace
