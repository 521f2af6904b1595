// DOS-style file names, CRLF text lines and the log stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_files.h"
#include "../scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks that names written for DOS open the right files on a host that tells letter case apart
// and separates directories with slashes. The fixture builds a small tree in a scratch working
// directory, so relative names resolve inside it. Reading tolerates differences in slashes and
// case, writing converts only the slashes, and line reading hides CRLF even across the end of a
// buffer. The log stream is chosen from the environment at each call.
class DosNames : public ::testing::Test {
 protected:
  ScratchWorkingDir cwd;
  const fs::path& dir = cwd.dir;
  void SetUp() override {
    fs::create_directories(dir / "Worlds" / "SubDir");
    write(dir / "Worlds" / "SubDir" / "Room.WLD", "room");
    write(dir / "Worlds" / "plain.plg", "plain");
    // One file whose name contains a backslash, as the host allows; it is found only if the name
    // is tried unchanged first.
    write(dir / "Worlds" / "Back\\slash.txt", "literal backslash");
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Takes over the stream and closes it; callers must not use it again.
  static std::string read_all(FILE* f) {
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s += (char)c;
    std::fclose(f);
    return s;
  }
};

TEST_F(DosNames, ReadingTriesAsGivenThenSlashesThenLetterCase) {
  struct Case {
    std::string name;
    const char* content;  // null: not found
  } cases[] = {
      {"Worlds/SubDir/Room.WLD", "room"},
      {"Worlds\\SubDir\\Room.WLD", "room"},
      {"WORLDS\\subdir\\room.wld", "room"},
      {"worlds/PLAIN.PLG", "plain"},
      {"Worlds/Back\\slash.txt", "literal backslash"},  // the name as given comes first
      {(dir / "worlds" / "subdir" / "ROOM.wld").string(), "room"},
      {"Worlds\\missing.wld", nullptr},
      {"Nope\\Room.WLD", nullptr},
      {"Worlds/SubDir", nullptr},  // a directory is no file to read
      {"", nullptr},
  };
  for (const Case& c : cases) {
    FILE* f = open_for_reading(c.name.c_str(), "rb");
    if (c.content == nullptr) {
      EXPECT_EQ(f, nullptr) << c.name;
      if (f) std::fclose(f);
      continue;
    }
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(read_all(f), c.content) << c.name;
  }
  // The name needs 17 bytes with its terminator, so the call has to fail instead of cutting it
  // short.
  char out[8];
  EXPECT_FALSE(resolve_read_name("Worlds/plain.plg", out, sizeof(out)));  // does not fit
}

// Paths of files as seen from a directory: the saved world names its
// object files this way.
TEST(HostPaths, RelativePathsGoUpWhereTheyPart) {
  struct Case {
    const char* dir;
    const char* target;
    const char* want;
  };
  const Case cases[] = {
      {"/a/b", "/a/b/c.plg", "c.plg"},           // in the directory itself
      {"/a/b/", "/a/b/d/c.plg", "d/c.plg"},      // below it
      {"/a/b", "/a/x/c.plg", "../x/c.plg"},      // beside it
      {"/a/b/c", "/z.plg", "../../../z.plg"},    // from deep down to the root
      {"/a/bc", "/a/b/c.plg", "../b/c.plg"},     // a common prefix that is no directory
      {"/", "/a/c.plg", "a/c.plg"},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(host_relative_path(c.dir, c.target, out, sizeof out)) << c.target;
    EXPECT_STREQ(out, c.want) << c.dir << " " << c.target;
  }
  char small[4];
  EXPECT_FALSE(host_relative_path("/a", "/a/long.plg", small, sizeof small));
  EXPECT_FALSE(host_relative_path("a", "/a/c.plg", small, sizeof small)) << "both must be absolute";
}

TEST_F(DosNames, AbsolutePathsOfFilesAndOfFilesToBe) {
  char out[4096];
  ASSERT_TRUE(host_absolute_path("Worlds/plain.plg", out, sizeof out));
  EXPECT_EQ(std::string(out), fs::canonical(dir / "Worlds" / "plain.plg").string());
  EXPECT_FALSE(host_absolute_path("Worlds/none.plg", out, sizeof out));
  ASSERT_TRUE(host_path_for_writing("Worlds\\new.wld", out, sizeof out));
  EXPECT_EQ(std::string(out), fs::canonical(dir / "Worlds").string() + "/new.wld");
  EXPECT_FALSE(host_path_for_writing("nowhere/new.wld", out, sizeof out)) << "the directory must exist";
}

// Absolute paths through links and ".." are the ones the system resolves,
// also when a directory's name comes to reach another directory between
// look-ups, or the working directory changes (the directories resolved
// before are not taken for the new ones).
TEST_F(DosNames, AbsolutePathsFollowLinksAndChangedDirectories) {
  fs::create_directories(dir / "Other");
  write(dir / "Other" / "plain.plg", "other");
  fs::create_directory_symlink("Worlds", dir / "LinkDir");
  fs::create_symlink("../Other/plain.plg", dir / "Worlds" / "linked.plg");
  const std::string worlds = fs::canonical(dir / "Worlds").string();
  const std::string other = fs::canonical(dir / "Other").string();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"Worlds/plain.plg", worlds + "/plain.plg"},
      {"LinkDir/plain.plg", worlds + "/plain.plg"},
      {"LinkDir\\plain.plg", worlds + "/plain.plg"},
      {"Worlds/SubDir/../plain.plg", worlds + "/plain.plg"},
      {"Worlds/linked.plg", other + "/plain.plg"},
      {"Worlds", worlds},
  };
  char out[4096];
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(host_absolute_path(c.name, out, sizeof out));
      EXPECT_EQ(std::string(out), c.expected);
    }
  }
  // The link comes to name the other directory.
  fs::remove(dir / "LinkDir");
  fs::create_directory_symlink("Other", dir / "LinkDir");
  ASSERT_TRUE(host_absolute_path("LinkDir/plain.plg", out, sizeof out));
  EXPECT_EQ(std::string(out), other + "/plain.plg");
  // Another working directory with a folder of the same name.
  ScratchWorkingDir elsewhere;
  fs::create_directories(elsewhere.dir / "Worlds");
  write(elsewhere.dir / "Worlds" / "plain.plg", "elsewhere");
  ASSERT_TRUE(host_absolute_path("Worlds/plain.plg", out, sizeof out));
  EXPECT_EQ(std::string(out), fs::canonical(elsewhere.dir / "Worlds").string() + "/plain.plg");
}

// A regular file at its start is read whole, with its identity, and the
// stream stays where it was; any other stream is left to be read as it
// comes.
TEST_F(DosNames, WholeFilesAreReadOnlyFromTheirStart) {
  const std::string big(70000, 'x');
  write(dir / "big.txt", big);
  write(dir / "empty.txt", "");
  struct Case {
    const char* name;
    size_t limit;
    bool whole;
    std::string text;
    int first;  // what the stream reads first afterwards
  } cases[] = {
      {"Worlds/plain.plg", 100, true, "plain", 'p'},
      {"Worlds/plain.plg", 5, true, "plain", 'p'},
      {"Worlds/plain.plg", 4, false, "", 'p'},
      {"empty.txt", 100, true, "", EOF},
      {"big.txt", 1 << 20, true, big, 'x'},
      {"big.txt", 69999, false, "", 'x'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    FILE* f = open_regular_for_reading(c.name, "r");
    ASSERT_NE(f, nullptr);
    std::string text = "untouched";
    FileIdentity identity, expected;
    ASSERT_TRUE(host_file_identity(f, &expected));
    EXPECT_EQ(read_whole_file(f, c.limit, &text, &identity), c.whole);
    EXPECT_EQ(text, c.whole ? c.text : "untouched");
    if (c.whole) {
      EXPECT_EQ(identity, expected);
    }
    // The stream reads on from its start.
    EXPECT_EQ(std::fgetc(f), c.first);
    std::fclose(f);
  }
  // A stream read from already, and a pipe.
  FILE* f = open_regular_for_reading("Worlds/plain.plg", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'p');
  std::string text;
  FileIdentity identity;
  EXPECT_FALSE(read_whole_file(f, 100, &text, &identity));
  EXPECT_EQ(std::fgetc(f), 'l');
  std::fclose(f);
  FILE* pipe = popen("printf piped", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(read_whole_file(pipe, 100, &text, &identity));
  EXPECT_EQ(std::fgetc(pipe), 'p');
  pclose(pipe);
}

TEST_F(DosNames, WritingUsesTheNameWithBackslashesAsSlashes) {
  FILE* f = open_for_writing("Worlds\\SubDir\\out.pcx", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(dir / "Worlds" / "SubDir" / "out.pcx"));
  // Letter case is kept as typed: no match with an existing directory.
  EXPECT_EQ(open_for_writing("WORLDS\\new.txt", "w"), nullptr);
}

TEST_F(DosNames, CrlfLinesReadLikeLfLines) {
  write(dir / "crlf.txt", "first line\r\nsecond\r\n\r\nlast without end\r");
  write(dir / "lf.txt", "first line\nsecond\n\nlast without end\r");
  for (const char* name : {"crlf.txt", "lf.txt"}) {
    // Opened in binary mode, so the CR bytes reach read_text_line, which drops one only before an
    // LF.
    FILE* f = open_for_reading(name, "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    std::vector<std::string> lines;
    while (read_text_line(buf, sizeof(buf), f)) lines.push_back(buf);
    std::fclose(f);
    std::vector<std::string> want = {"first line\n", "second\n", "\n", "last without end\r"};
    EXPECT_EQ(lines, want) << name;
  }
  // A buffer that ends between CR and LF still gives one line end.
  write(dir / "split.txt", "abc\r\nxyz\r\n");
  FILE* f = open_for_reading("split.txt", "rb");
  // Four characters fit beside the terminator, so "abc\r" fills the buffer with the LF still in
  // the file. The LF has to be consumed too, or the next call would return an empty line.
  char small[5];
  ASSERT_NE(read_text_line(small, sizeof(small), f), nullptr);
  EXPECT_STREQ(small, "abc\n");
  ASSERT_NE(read_text_line(small, sizeof(small), f), nullptr);
  EXPECT_STREQ(small, "xyz\n");
  EXPECT_EQ(read_text_line(small, sizeof(small), f), nullptr);
  std::fclose(f);
}

TEST_F(DosNames, LogStreamFollowsTheEnvironment) {
  unsetenv("TALUMEN_LOG");
  EXPECT_EQ(open_log_stream(), nullptr);
  setenv("TALUMEN_LOG", "-", 1);
  // This stream is shared with the program and must not be closed, unlike the file opened below.
  EXPECT_EQ(open_log_stream(), stderr);
  setenv("TALUMEN_LOG", (dir / "diag.log").c_str(), 1);
  FILE* f = open_log_stream();
  ASSERT_NE(f, nullptr);
  std::fputs("logged\n", f);
  std::fclose(f);
  std::ifstream in(dir / "diag.log");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "logged");
  unsetenv("TALUMEN_LOG");
}

}  // namespace
