// The diagnostic log: closed by default, opened from TALUMEN_LOG.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp serves only to find an unused name. The file it creates is closed and unlinked, so a
    // file found at path later shows that the log created it.
    char tmpl[] = "/tmp/g2logXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(tmpl);
    path = tmpl;
    const char* old = std::getenv("TALUMEN_LOG");
    // Unset and empty are kept apart, so TearDown can remove a variable that was not there before
    // instead of leaving it empty.
    had_old = old != nullptr;
    if (had_old) old_value = old;
    // Closing here makes each test start without a stream from earlier code, so what it sees
    // depends on its own setting.
    log_close();
  }
  void TearDown() override {
    log_close();
    if (had_old) {
      setenv("TALUMEN_LOG", old_value.c_str(), 1);
    } else {
      unsetenv("TALUMEN_LOG");
    }
    unlink(path.c_str());
  }
  std::string path;
  bool had_old = false;
  std::string old_value;
};

TEST_F(LogTest, WithoutTheVariableMessagesLeaveNoTrace) {
  unsetenv("TALUMEN_LOG");
  log_printf("pointer init: %d %s\n", 1, "mouse");
  EXPECT_EQ(nullptr, log_stream);
  // access returns 0 for a file that exists, so non-zero means the message created nothing at
  // path.
  EXPECT_NE(0, access(path.c_str(), F_OK));
}

TEST_F(LogTest, TheVariableNamesTheFileAndEveryMessageIsFlushed) {
  setenv("TALUMEN_LOG", path.c_str(), 1);
  log_open();
  ASSERT_NE(nullptr, log_stream);
  log_printf("Init Head Device: %s\n", "none");
  // Flushed at once: readable while the log is still open.
  EXPECT_EQ("Init Head Device: none\n", contents(path));
  log_printf("[ %s ]\n", "text");
  log_printf("%d%%\n", 50);
  EXPECT_EQ("Init Head Device: none\n[ text ]\n50%\n", contents(path));
}

TEST_F(LogTest, FirstMessageOpensTheLogWhenNobodyDid) {
  setenv("TALUMEN_LOG", path.c_str(), 1);
  log_printf("Deleting task... %s\n", "spin");
  log_close();
  EXPECT_EQ("Deleting task... spin\n", contents(path));
}

TEST_F(LogTest, DashMeansTheErrorStream) {
  setenv("TALUMEN_LOG", "-", 1);
  testing::internal::CaptureStderr();
  log_printf("Error: %s\n", "bad");
  // Compared before log_close, while the stream that the message went to is still open.
  EXPECT_EQ(stderr, log_stream);
  log_close();
  EXPECT_EQ("Error: bad\n", testing::internal::GetCapturedStderr());
}

}  // namespace
