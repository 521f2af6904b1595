// Files written through a temporary file beside the target: the target is
// replaced only by a complete file, and is left alone otherwise; devices
// are written in place, never replaced; links keep pointing at the file
// they name; a file size limit is a write error, not the end of the
// program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// Names in the directory, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes text through a safe file and commits it; the commit's result.
bool save_text(const std::string& name, const std::string& text) {
  SafeFile f;
  if (safe_create(name.c_str(), "wb", &f) == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), f.file);
  return safe_commit(&f);
}

TEST(SafeFile, NewFilesGetTheUmasksPermissionsAndLinksKeepTheirTarget) {
  ScratchDir dir;
  ASSERT_TRUE(save_text(dir.file("new.pcx"), "first"));
  mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat(dir.file("new.pcx").c_str(), &st));
  EXPECT_EQ(static_cast<mode_t>(0666 & ~mask), st.st_mode & 07777);

  dir.write("sub/real.plg", "old");
  std::filesystem::create_symlink(dir.file("sub/real.plg"), dir.file("link.plg"));
  ASSERT_TRUE(save_text(dir.path + "\\link.plg", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.plg")));
  EXPECT_EQ("new", dir.read("sub/real.plg"));
  EXPECT_EQ(std::vector<std::string>{"real.plg"}, entries(dir.file("sub")));
  SafeFile none;
  EXPECT_EQ(nullptr, safe_create(dir.path.c_str(), "w", &none)) << "a directory";
}

// A device is written in place: /dev/full fails at the write or the flush
// (and is never replaced by a regular file, which a rename beside it would
// do), /dev/null takes anything.
TEST(SafeFile, DevicesAreWrittenInPlace) {
  EXPECT_FALSE(save_text("/dev/full", std::string(100000, 'x')));
  EXPECT_FALSE(save_text("/dev/full", "x"));
  EXPECT_TRUE(save_text("/dev/null", "x"));
  struct stat st;
  ASSERT_EQ(0, stat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// In a child process with a file size limit of 4096 bytes, saves `size`
// bytes over the target; the exit status is 0 when the commit failed, 1
// when it succeeded, 2 when the file could not be created.
int save_under_size_limit(const std::string& target, size_t size) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    SafeFile f;
    if (safe_create(target.c_str(), "wb", &f) == nullptr) _exit(2);
    std::string text(size, 'n');
    std::fwrite(text.data(), 1, text.size(), f.file);
    _exit(safe_commit(&f) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SafeFile, FileSizeLimitLeavesTheOldFileAsItWas) {
  ScratchDir dir;
  std::string old_text(3000, 'o');
  std::string target = dir.write("scene.pcx", old_text);
  EXPECT_EQ(0, save_under_size_limit(target, 100000));
  EXPECT_EQ(old_text, dir.read("scene.pcx"));
  EXPECT_EQ(std::vector<std::string>{"scene.pcx"}, entries(dir.path));
  EXPECT_EQ(1, save_under_size_limit(target, 4000));
  EXPECT_EQ(std::string(4000, 'n'), dir.read("scene.pcx"));
}

// What is neither a regular file nor a character device is refused at
// once, and nothing is waited for: a FIFO with no reader (whose open for
// writing would wait forever) and one with a reader, a socket. Each stays
// what it was.
TEST(SafeFile, FifosAndSocketsAreRefusedWithoutWaiting) {
  ScratchDir dir;
  ASSERT_EQ(0, mkfifo(dir.file("lonely").c_str(), 0600));
  ASSERT_EQ(0, mkfifo(dir.file("read").c_str(), 0600));
  int reader = open(dir.file("read").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  for (const char* name : {"lonely", "read", "sock"}) {
    SCOPED_TRACE(name);
    alarm(10);  // a wait would end the test here
    EXPECT_FALSE(save_text(dir.file(name), "x"));
    alarm(0);
    struct stat st;
    ASSERT_EQ(0, lstat(dir.file(name).c_str(), &st));
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  char c;
  EXPECT_LE(read(reader, &c, 1), 0) << "nothing reached the reader";
  close(reader);
  close(sock);
  EXPECT_EQ((std::vector<std::string>{"lonely", "read", "sock"}), entries(dir.path));
}

// A link naming no file yet: the file it names is created and the link
// stays, also when the link is relative and through a second link.
TEST(SafeFile, ADanglingLinkGetsTheFileItNamesAndStays) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  std::filesystem::create_symlink("sub/real.fig", dir.file("link.fig"));
  std::filesystem::create_symlink("link.fig", dir.file("link2.fig"));
  ASSERT_TRUE(save_text(dir.file("link2.fig"), "one"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.fig")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link2.fig")));
  EXPECT_EQ("one", dir.read("sub/real.fig"));
  EXPECT_EQ(std::vector<std::string>{"real.fig"}, entries(dir.file("sub")));
  EXPECT_EQ((std::vector<std::string>{"link.fig", "link2.fig", "sub"}), entries(dir.path));
}

// The hidden temporary files of saves that were killed while writing are
// removed by the next save of the same target; those of other targets, of
// a process still running and files that only look alike stay.
TEST(SafeFile, AKilledSavesTemporaryFilesGoWithTheNextSave) {
  ScratchDir dir;
  dir.write("w.fig", "old");
  pid_t pid = fork();
  if (pid == 0) {
    SafeFile f;
    if (safe_create(dir.file("w.fig").c_str(), "w", &f) == nullptr) _exit(2);
    std::fputs("half", f.file);
    std::fflush(f.file);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(entries(dir.path).size(), 2u) << "the killed save left its temporary file";
  const std::string alive = ".w.fig." + std::to_string(getppid()) + ".abcdef";
  for (const std::string& keep : {alive, std::string(".w.fig.keep"), std::string(".x.fig.") + std::to_string(pid) + ".abcdef"})
    dir.write(keep, "keep");
  ASSERT_TRUE(save_text(dir.file("w.fig"), "new"));
  EXPECT_EQ("new", dir.read("w.fig"));
  std::vector<std::string> want = {alive, ".w.fig.keep", ".x.fig." + std::to_string(pid) + ".abcdef", "w.fig"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, entries(dir.path));
}

}  // namespace
