// The host's permissions: a narrowed policy refuses system and writes
// outside the current directory tree (every writing mode, r+ included) and
// leaves reading and writing inside the tree alone.
#include <gtest/gtest.h>

#include <string>

#include "../scratch_dir.h"
#include "kex_run_support.h"
#include "script/kex_host.h"

using namespace kex_runtest;

namespace {

// Restores the default permissions when the test ends.
struct Narrowed {
  explicit Narrowed(KexPermissions p) { kex_host_set_permissions(p); }
  ~Narrowed() { kex_host_set_permissions({true, true, nullptr}); }
};

TEST(KexPermissions, ANarrowedPolicyRefusesCommandsAndWritesOutsideTheTree) {
  shared_start();
  ScratchWorkingDir here;
  ScratchDir elsewhere;
  elsewhere.write("old.txt", "old");
  const std::string out = elsewhere.file("old.txt");
  here.scratch.write("mine.txt", "mine");
  struct Case {
    const char* name;
    std::string source;
    std::string output;
  };
  const Case cases[] = {
      {"system", "main() { print(system(\"true\")); }", "-1"},
      {"write outside", "main() { print(fopen(\"" + out + "\", \"w\")); }", "nil"},
      {"append outside", "main() { print(fopen(\"" + out + "\", \"a\")); }", "nil"},
      {"update outside", "main() { print(fopen(\"" + out + "\", \"r+\")); }", "nil"},
      {"read outside", "main() { print(typeof(fopen(\"" + out + "\", \"r\"))); }", "10"},
      {"update inside", "main() { print(typeof(fopen(\"mine.txt\", \"r+\"))); }", "10"},
      {"write inside, DOS-style", "main() { print(typeof(fopen(\".\\\\new.txt\", \"w\"))); }", "10"},
  };
  Narrowed narrowed({false, false, nullptr});
  for (const Case& c : cases) {
    RunResult r = run_program(c.source);
    EXPECT_TRUE(r.ran) << c.name << "\n" << r.log;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
  // Nothing outside was touched.
  EXPECT_EQ(elsewhere.read("old.txt"), "old");
}

}  // namespace
