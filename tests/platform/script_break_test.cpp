// The break key and running scripts: a break while a script runs is taken
// once by the script's poll; without a running script, or a second time
// before the script polled, the break signal is left to end the program.
#include "platform/script_break.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

TEST(ScriptBreak, BreakWhileAScriptRunsIsTakenOnceByItsPoll) {
  EXPECT_FALSE(script_running());
  EXPECT_FALSE(break_signal_stops_script(SIGINT));  // nothing to stop
  {
    ScriptRunMark outer;
    ScriptRunMark inner;
    EXPECT_TRUE(script_running());
    EXPECT_FALSE(break_signal_stops_script(SIGTERM));  // only the break signal
    EXPECT_EQ(0, script_poll_due.load());
    EXPECT_FALSE(script_break_poll());  // a poll without a break
    request_break();                    // the window's Ctrl+Break
    EXPECT_NE(0, script_poll_due.load());
    EXPECT_FALSE(break_signal_stops_script(SIGINT));  // a second break ends the program
    testing::internal::CaptureStderr();
    EXPECT_TRUE(script_break_poll());
    EXPECT_EQ("Script stopped by Ctrl+Break\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(script_break_poll());
    EXPECT_TRUE(take_script_stopped());
    EXPECT_FALSE(take_script_stopped());
    EXPECT_TRUE(break_signal_stops_script(SIGINT));
  }
  // A break that came as the last script ended has nothing left to stop.
  EXPECT_FALSE(script_running());
  EXPECT_EQ(0, script_poll_due.load());
  ScriptRunMark again;
  EXPECT_FALSE(script_break_poll());
}

}  // namespace
