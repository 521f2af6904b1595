// What --help and the manual tell a user: every environment variable the
// program and its drivers read, with the manual named; and the help box
// lines the keys page shows are the ones the program shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Every TALUMEN variable that a getenv call of the sources reads.
std::set<std::string> variables_read() {
  std::set<std::string> names;
  const std::string call = "getenv(\"TALUMEN";
  for (const char* dir : {"src", "drivers"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(source_dir()) / dir)) {
      if (!e.is_regular_file()) continue;
      std::string text = read_whole_file(e.path().string());
      for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
        size_t start = at + call.size() - 7;  // the name begins with TALUMEN
        size_t end = text.find('"', start);
        if (end != std::string::npos) names.insert(text.substr(start, end - start));
      }
    }
  }
  return names;
}

TEST(HelpText, HelpListsEveryEnvironmentVariableAndNamesTheManual) {
  ScratchDir dir;
  ProgramRun help = run_program("talumen", {"--help"}, dir.path);
  ASSERT_EQ(help.status, 0);
  std::set<std::string> names = variables_read();
  EXPECT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    EXPECT_NE(help.out.find("  " + name + "="), std::string::npos) << name << " is not in --help";
  }
  EXPECT_NE(help.out.find("docs/README.md"), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(source_dir()) / "docs/README.md"));
}

TEST(HelpText, ManualListsEveryEnvironmentVariableAndTheHelpBoxAsItIs) {
  std::string readme = read_whole_file(source_dir() + "/README.md");
  EXPECT_NE(readme.find("docs/README.md"), std::string::npos);
  EXPECT_NE(readme.find("docs/running.md"), std::string::npos);
  std::string running = read_whole_file(source_dir() + "/docs/running.md");
  for (const std::string& name : variables_read()) {
    EXPECT_NE(running.find("`" + name), std::string::npos) << name << " is not in docs/running.md";
  }
  // The help lines the keys page shows are the help box's own lines, and
  // it says what the keys really do.
  std::string keyboard = read_whole_file(source_dir() + "/src/shell/keyboard.cpp");
  std::string keys = read_whole_file(source_dir() + "/docs/keys.md");
  for (const char* line : {"Pgup/Pgdn    move up/down", "CTRL PgUp/CTRL PgDn tilt head up/down"}) {
    EXPECT_NE(keyboard.find(std::string("\"") + line + "\""), std::string::npos) << line;
    EXPECT_NE(keys.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
  EXPECT_NE(keys.find("In truth PgUp and PgDn look down and up"), std::string::npos);
}

}  // namespace
