// Files written through a temporary file beside the target: the target is
// replaced only by a complete file, and is left alone otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../scratch_dir.h"
#include "platform/host_files.h"

namespace {

int files_in(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(SafeFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  ScratchDir dir;
  dir.write("out.plg", "old\n");
  chmod(dir.file("out.plg").c_str(), 0640);
  SafeFile f;
  ASSERT_NE(safe_create(dir.file("out.plg").c_str(), "w", &f), nullptr);
  std::fputs("new\n", f.file);
  EXPECT_EQ(dir.read("out.plg"), "old\n") << "the target is untouched while writing";
  EXPECT_TRUE(safe_commit(&f));
  EXPECT_EQ(dir.read("out.plg"), "new\n");
  EXPECT_EQ(files_in(dir.path), 1) << "no temporary file is left";
  struct stat st;
  ASSERT_EQ(stat(dir.file("out.plg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

TEST(SafeFile, AbandoningLeavesTheTargetAsItWas) {
  ScratchDir dir;
  dir.write("out.plg", "mine\n");
  SafeFile f;
  ASSERT_NE(safe_create((dir.path + "\\out.plg").c_str(), "w", &f), nullptr) << "DOS separators are read as '/'";
  std::fputs("half", f.file);
  safe_abandon(&f);
  EXPECT_EQ(dir.read("out.plg"), "mine\n");
  EXPECT_EQ(files_in(dir.path), 1);
}

TEST(SafeFile, AMissingDirectoryOrAnEmptyNameCreatesNothing) {
  ScratchDir dir;
  SafeFile f;
  EXPECT_EQ(safe_create(dir.file("no/such/dir/a.plg").c_str(), "w", &f), nullptr);
  EXPECT_EQ(safe_create("", "w", &f), nullptr);
  EXPECT_EQ(safe_create(dir.file("sub/").c_str(), "w", &f), nullptr);
  EXPECT_FALSE(safe_commit(&f));
}

TEST(SafeFile, AWriteThatFailsKeepsTheTarget) {
  ScratchDir dir;
  dir.write("out.plg", "mine\n");
  SafeFile f;
  ASSERT_NE(safe_create(dir.file("out.plg").c_str(), "w", &f), nullptr);
  std::fputs("partial", f.file);
  // A stream in error (as after a full disk) must not replace the target.
  std::fclose(f.file);
  f.file = std::fopen("/dev/full", "w");
  ASSERT_NE(f.file, nullptr);
  std::fputs("x", f.file);
  EXPECT_FALSE(safe_commit(&f));
  EXPECT_EQ(dir.read("out.plg"), "mine\n");
  EXPECT_EQ(files_in(dir.path), 1);
}

}  // namespace
