// Key scripts: the tokens and what they deliver, in order with the keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../scratch_dir.h"
#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/game_port.h"
#include "platform/key_script.h"
#include "platform/pointer_state.h"

namespace {

// Covers scripted input from text to delivery. The parser turns tokens into a list of events;
// start_key_script installs it, and the keyboard, mouse, joystick and game port then draw on that
// one ordered list. A pointer or tick event holds back what follows until it has taken effect.
// Polling a used-up script ends the process, so tests with a script stop polling in time or run in
// a child process. Keys posted by a window and characters from standard input arrive through the
// same read call.
TEST(KeyScriptTokens, KeyTokensGiveTheirBiosCodes) {
  struct Case {
    const char* token;
    // Keys with a character give it; the rest put a scan code in the high byte, and Shift sets the
    // low byte to 1: Up is 0x4800, Shift+Up 0x4801. Ctrl with a letter gives its place in the
    // alphabet, so Ctrl+c is 3. A result of -1 means no key.
    int32_t code;
  } cases[] = {
      {"q", 'q'},           {"Y", 'Y'},           {"^", '^'},           {"+", '+'},
      {"*", '*'},           {"0", '0'},           {"#", '#'},           {"Enter", 13},
      {"Esc", 27},          {"Space", 32},        {"Tab", 9},           {"Backspace", 8},
      {"Up", 0x4800},       {"Down", 0x5000},     {"Left", 0x4B00},     {"Right", 0x4D00},
      {"PgUp", 0x4900},     {"PgDn", 0x5100},     {"Home", 0x4700},     {"End", 0x4F00},
      {"Ins", 0x5200},      {"Del", 0x5300},      {"F1", 0x3B00},       {"F10", 0x4400},
      {"Shift+Up", 0x4801}, {"Shift+Left", 0x4B01}, {"Shift+PgDn", 0x5101}, {"Shift+F1", 0x3B01},
      {"Shift+a", 'A'},     {"Shift+1", '!'},     {"Shift+Tab", 0x0F01}, {"Shift+Enter", 13},
      {"Ctrl+Left", 0x7300}, {"Ctrl+Right", 0x7400}, {"Ctrl+PgUp", 0x8400}, {"Ctrl+PgDn", 0x7600},
      {"Ctrl+Home", 0x7700}, {"Ctrl+End", 0x7500}, {"Ctrl+c", 3},        {"Ctrl+Z", 26},
      {"Alt+x", 0x2D00},    {"0x4800", 0x4800},   {"0x1b", 0x1B},       {"0xFFFF", 0xFFFF},
      // Not keys.
      {"", -1},             {"Enter2", -1},       {"Shift+", -1},       {"Hyper+a", -1},
      {"0x", -1},           {"0x12345", -1},      {"0xZZ", -1},         {"Ctrl+\x01", -1},
      // White space or a sign after 0x (a form feed is no token separator).
      {"0x\f-4", -1},        {"0X-4", -1},         {"0x+1b", -1},        {"0x 1b", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(key_token_code(c.token), c.code) << "'" << c.token << "'";
}

TEST(KeyScriptTokens, ScriptTextBecomesEventsInOrder) {
  std::string errors;
  // A # opens a comment only as the first thing on a line, so the last one is a key. Inside quotes
  // each character is a key, spaces included, and a backslash escapes a quote or another
  // backslash.
  std::vector<KeyScriptEvent> ev = parse_key_script(
      "# a comment line with q and mouse:1,2 in it\n"
      "   # an indented comment\n"
      "q \"a b\\\"\\\\\" Enter\r\n"
      "mouse:10,20 mouse:5,6,2 click:30,40 joy:-100,50,3 joy:300,-300 ticks:7 0x4800 #\n",
      &errors);
  EXPECT_EQ(errors, "");
  struct Want {
    KeyScriptKind kind;
    // A click becomes two events, the press with button 1 and the release at the same place.
    // Joystick values are limited to 100 either way: 300,-300 becomes 100,-100.
    int code, x, y, buttons, ticks;
  } want[] = {
      {SCRIPT_KEY, 'q', 0, 0, 0, 0},        {SCRIPT_KEY, 'a', 0, 0, 0, 0},
      {SCRIPT_KEY, ' ', 0, 0, 0, 0},        {SCRIPT_KEY, 'b', 0, 0, 0, 0},
      {SCRIPT_KEY, '"', 0, 0, 0, 0},        {SCRIPT_KEY, '\\', 0, 0, 0, 0},
      {SCRIPT_KEY, 13, 0, 0, 0, 0},         {SCRIPT_MOUSE, 0, 10, 20, 0, 0},
      {SCRIPT_MOUSE, 0, 5, 6, 2, 0},        {SCRIPT_MOUSE, 0, 30, 40, 1, 0},
      {SCRIPT_MOUSE, 0, 30, 40, 0, 0},      {SCRIPT_JOY, 0, -100, 50, 3, 0},
      {SCRIPT_JOY, 0, 100, -100, 0, 0},     {SCRIPT_TICKS, 0, 0, 0, 0, 7},
      {SCRIPT_KEY, 0x4800, 0, 0, 0, 0},     {SCRIPT_KEY, '#', 0, 0, 0, 0},
  };
  ASSERT_EQ(ev.size(), sizeof(want) / sizeof(want[0]));
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, want[i].kind) << i;
    if (want[i].kind == SCRIPT_KEY) {
      EXPECT_EQ(ev[i].code, want[i].code) << i;
    }
    if (want[i].kind == SCRIPT_MOUSE || want[i].kind == SCRIPT_JOY) {
      EXPECT_EQ(ev[i].x, want[i].x) << i;
      EXPECT_EQ(ev[i].y, want[i].y) << i;
      EXPECT_EQ(ev[i].buttons, want[i].buttons) << i;
    }
    if (want[i].kind == SCRIPT_TICKS) {
      EXPECT_EQ(ev[i].ticks, want[i].ticks) << i;
    }
  }
}

TEST(KeyScriptTokens, BadTokensAreReportedAndSkipped) {
  struct Case {
    const char* text;
    size_t events;
  } cases[] = {
      {"q bogus y", 2}, {"mouse:1 y", 1},  {"mouse:a,b", 0}, {"click:1,2,3", 0},
      {"ticks:-1 q", 1}, {"ticks:x", 0},   {"\"open q", 0},   {"joy:1,2,3,4", 0},
      {"ticks:10000001 q", 1}, {"ticks:2147483648 q", 1}, {"ticks:18446744073709551617 q", 1},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(parse_key_script(c.text, &errors).size(), c.events) << c.text;
    EXPECT_NE(errors, "") << c.text;
  }
}

class KeyScriptDelivery : public ::testing::Test {
 protected:
  void SetUp() override { clock_select(true); }
  void TearDown() override { stop_key_script(); }
  static void start(const char* text) {
    std::string errors;
    start_key_script(parse_key_script(text, &errors));
    ASSERT_EQ(errors, "");
  }
};

TEST_F(KeyScriptDelivery, KeysComeInOrderAndWaitingDoesNotTakeThem) {
  start("a Shift+Up \"xy\" Ctrl+Left z");
  const uint16_t want[] = {'a', 0x4801, 'x', 'y', 0x7300};
  for (uint16_t w : want) {
    EXPECT_TRUE(bios_key_waiting());
    EXPECT_TRUE(bios_key_waiting());
    EXPECT_EQ(bios_read_key(), w);
  }
}

TEST_F(KeyScriptDelivery, PointerTokensTakeEffectOnlyAfterTheKeysBeforeThem) {
  start("a mouse:10,20 b click:50,60 c");
  // Motion is reported relative to the last position read, starting from this one: 10,20 gives
  // -150,-80 and the click at 50,60 then gives 40,40.
  ASSERT_TRUE(mouse_reset(160, 100));
  int16_t dx, dy;
  EXPECT_EQ(mouse_buttons(), 0);
  mouse_motion(&dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(bios_read_key(), 'a');
  // Now the move is due: the next read of the mouse sees it.
  EXPECT_EQ(mouse_buttons(), 0);
  mouse_motion(&dx, &dy);
  EXPECT_EQ(dx, 10 - 160);
  EXPECT_EQ(dy, 20 - 100);
  EXPECT_EQ(bios_read_key(), 'b');
  // A click: the press is seen by one read, the release by the next.
  EXPECT_EQ(mouse_buttons(), 1);
  // Reading the motion does not move on to the release; the next read of the buttons does.
  mouse_motion(&dx, &dy);
  EXPECT_EQ(dx, 40);
  EXPECT_EQ(dy, 40);
  EXPECT_FALSE(bios_key_waiting());  // 'c' waits behind the release
  EXPECT_EQ(mouse_buttons(), 0);
  EXPECT_TRUE(bios_key_waiting());
  EXPECT_EQ(bios_read_key(), 'c');
}

TEST_F(KeyScriptDelivery, JoystickTokensSetTheStickState) {
  start("joy:25,-75,1 k joy:0,0");
  EXPECT_EQ(joystick_state(0).present, 1);
  JoystickState s = joystick_state(0);
  EXPECT_EQ(s.x, 25);
  EXPECT_EQ(s.y, -75);
  EXPECT_EQ(s.buttons, 1);
  EXPECT_EQ(bios_read_key(), 'k');
  s = joystick_state(0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.buttons, 0);
}

TEST_F(KeyScriptDelivery, TicksHoldBackWhatFollowsUntilTheyHavePassed) {
  start("ticks:5 x ticks:3 y");
  uint32_t start_ticks = pit_ticks();
  int polls = 0;
  // Virtual time moves only by waiting, so an unanswered poll has to advance the clock itself;
  // otherwise this loop would spin until the limit of 100.
  while (!bios_key_waiting()) {
    ++polls;
    ASSERT_LT(polls, 100);
    EXPECT_LT(pit_ticks() - start_ticks, 5u);
  }
  EXPECT_GE(pit_ticks() - start_ticks, 5u);
  EXPECT_EQ(bios_read_key(), 'x');
  // A blocking read waits the ticks out.
  uint32_t before_y = pit_ticks();
  EXPECT_EQ(bios_read_key(), 'y');
  EXPECT_GE(pit_ticks() - before_y, 3u);
}

// Writes to stderr, where a death test looks for its text; seeing it shows that the process left
// through exit and ran its handlers.
void note_exit_handler() { std::fputs("exit handler ran\n", stderr); }

TEST(KeyScriptTokens, ALineLongerThanTheBoundEndsTheScriptThere) {
  std::string errors;
  std::string text = "a\n" + std::string(KEY_SCRIPT_LINE_MAX, ' ') + "b\nc\n";
  std::vector<KeyScriptEvent> events = parse_key_script(text, &errors);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 'a');
  EXPECT_EQ(errors, "line 2: longer than 4096 characters; the script ends there\n");
  // A line of exactly the bound is a line like any other.
  events = parse_key_script(std::string(KEY_SCRIPT_LINE_MAX - 1, ' ') + "b\nc", &errors);
  EXPECT_EQ(events.size(), 2u);
}

// The script from a FIFO: each key comes as soon as its line is complete,
// while the writer still holds the FIFO open; the pointer tokens before the
// first key tell that the script drives the mouse.
TEST_F(KeyScriptDelivery, AFifoDeliversEachLineAsItComes) {
  ScratchDir dir;
  std::string fifo = dir.file("keys");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  setenv("TALUMEN_KEYS", fifo.c_str(), 1);
  int to_reader[2], from_reader[2];
  ASSERT_EQ(0, pipe(to_reader));
  ASSERT_EQ(0, pipe(from_reader));
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(fifo.c_str(), O_WRONLY);
    const char* lines[] = {"mouse:5,6 a\n", "# a comment\nb\n"};
    for (const char* line : lines) {
      if (write(fd, line, std::strlen(line)) < 0) _exit(2);
      char c;
      if (read(from_reader[0], &c, 1) != 1) _exit(3);  // the key arrived
    }
    close(fd);
    _exit(0);
  }
  start_key_script_from_environment();
  unsetenv("TALUMEN_KEYS");
  EXPECT_TRUE(key_script_has_mouse());
  EXPECT_EQ(bios_read_key(), 'a');
  ASSERT_EQ(write(from_reader[1], "k", 1), 1);
  EXPECT_EQ(bios_read_key(), 'b');
  ASSERT_EQ(write(from_reader[1], "k", 1), 1);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(to_reader[0]);
  close(to_reader[1]);
  close(from_reader[0]);
  close(from_reader[1]);
}

// An endless stream without line ends (/dev/zero) is read no further than
// the bound on a line: the script ends there, and with it the program,
// normally.
TEST(KeyScriptEnd, AnEndlessLineEndsTheScript) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        clock_select(true);
        setenv("TALUMEN_KEYS", "/dev/zero", 1);
        start_key_script_from_environment();
        for (;;) bios_read_key();
      },
      ::testing::ExitedWithCode(0), "Key script /dev/zero:\nline 1: longer than 4096 characters");
}

TEST(KeyScriptEnd, UsedUpScriptEndsTheProgramThroughTheNormalExitPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* text;
    // Keys to take before the end is reached. A trailing ticks or mouse token does not keep the
    // script alive.
    int reads;
  } cases[] = {{"q y", 2}, {"", 0}, {"ticks:4", 0}, {"a mouse:1,1", 1}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          clock_select(true);
          std::atexit(note_exit_handler);
          start_key_script(parse_key_script(c.text, nullptr));
          for (int i = 0; i < c.reads; ++i) bios_read_key();
          for (;;) bios_key_waiting();
        },
        ::testing::ExitedWithCode(0), "exit handler ran")
        << c.text;
    EXPECT_EXIT(
        {
          start_key_script(parse_key_script(c.text, nullptr));
          for (;;) bios_read_key();
        },
        ::testing::ExitedWithCode(0), "")
        << c.text;
  }
}

TEST(WindowKeys, PostedKeysQueueBehindEachOtherAndFlush) {
  bios_post_key(0x4800);
  bios_post_key('q');
  EXPECT_TRUE(bios_key_waiting());
  EXPECT_EQ(bios_read_key(), 0x4800);
  EXPECT_EQ(bios_read_key(), 'q');
  bios_post_key('z');
  bios_flush_keys();
  bios_post_key('w');
  EXPECT_EQ(bios_read_key(), 'w');
  bios_post_shift_state(SHIFT_LEFT | SHIFT_CTRL);
  EXPECT_EQ(bios_shift_state(), SHIFT_LEFT | SHIFT_CTRL);
  bios_post_shift_state(0);
}

// Types the text into standard input, reads the keys it gives and then
// one more, which cannot come.
[[noreturn]] void read_typed_keys() {
  int fds[2];
  // Exit codes tell the failures apart: 3 for the set-up, 4 for a wrong key, 5 if the last read
  // returns. Code 0 comes from the keyboard code itself.
  if (pipe(fds) != 0) std::exit(3);
  const char* typed = "q\x1b[A\ny";
  if (write(fds[1], typed, std::strlen(typed)) < 0) std::exit(3);
  // Without this the pipe would stay open for writing and its reader would never see the end of
  // the input.
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  std::atexit(note_exit_handler);
  // A pipe is no terminal: the escape byte comes through as Esc.
  const uint16_t want[] = {'q', 27, '[', 'A', 13, 'y'};
  for (uint16_t w : want)
    if (bios_read_key() != w) std::exit(4);
  bios_read_key();
  std::exit(5);
}

// Standard input is the keyboard while no window is open: characters are
// keys, a line end is Enter, and the end of the input ends the program.
TEST(InputKeys, StandardInputIsTheKeyboardWithoutAWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_typed_keys(), ::testing::ExitedWithCode(0), "exit handler ran");
}

}  // namespace

namespace {

// Fires the one-shots and counts the reads each timer bit stays set, as
// the joystick driver does.
void measure(int counts[4], uint8_t* first_read) {
  game_port_write(0xFF);
  for (int i = 0; i < 4; ++i) counts[i] = 0;
  // A count is one more than the index of the last read with the bit set, so 0 means never set.
  // The 2000 reads exceed the longest time tested, 400.
  for (int n = 0; n < 2000; ++n) {
    uint8_t v = game_port_read();
    if (n == 0) *first_read = v;
    for (int i = 0; i < 4; ++i)
      if (v & (1 << i)) counts[i] = n + 1;
  }
}

TEST_F(KeyScriptDelivery, TheGamePortTimesTheStickFromJoyTokens) {
  start("joy:0,0 a joy:100,-100,3 b joy:-50,25,8 c");
  struct Want {
    int x, y;
    // A pressed button reads as 0: buttons 3 clears bits 4 and 5 of 0xF0, leaving 0xC0, and 8
    // clears bit 7, leaving 0x70. The expected times are (value + 100) * 2: 25 gives 250, -100
    // gives 0.
    uint8_t buttons;  // bits 4-7 as read
  } want[] = {{200, 200, 0xF0}, {400, 0, 0xC0}, {100, 250, 0x70}};
  for (const Want& w : want) {
    int counts[4];
    uint8_t first;
    measure(counts, &first);
    EXPECT_EQ(counts[0], w.x);
    EXPECT_EQ(counts[1], w.y);
    EXPECT_EQ(counts[2], 0);  // no second stick
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(first & 0xF0, w.buttons);
    // Reading the key between two tokens lets the next stick position take effect.
    bios_read_key();
  }
}

}  // namespace
