// The talumen-kex program: arguments, exit statuses and the world bindings it enters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../script/kex_run_support.h"

using namespace kex_runtest;

namespace {

// Output of one run of the talumen-kex program.
struct RunnerResult {
  // The exit status, or -1 if the program did not exit normally, for instance when a signal ended
  // it.
  int status;
  std::string out, err;
};

RunnerResult run_runner(const std::string& arguments) {
  // The process number keeps test programs that run at the same time from writing to each other's
  // files.
  std::string out_path = "/tmp/kex_runner_out_" + std::to_string(getpid());
  std::string err_path = out_path + ".err";
  // The shell splits the arguments at blanks, so "path one two" reaches the program as three
  // arguments.
  std::string command = std::string(TALUMEN_BIN_DIR) + "/talumen-kex " + arguments + " >" + out_path + " 2>" + err_path;
  int status = system(command.c_str());
  RunnerResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
  // The pairs hold pointers, so one loop body can read either file into the matching field of r.
  for (auto [path, text] : {std::pair{&out_path, &r.out}, std::pair{&err_path, &r.err}}) {
    FILE* f = fopen(path->c_str(), "r");
    if (f != nullptr) {
      // An int, so that EOF stays distinct from a byte of 0xFF.
      int c;
      while ((c = fgetc(f)) != EOF) *text += static_cast<char>(c);
      fclose(f);
    }
    remove(path->c_str());
  }
  return r;
}

TEST(KexRunner, RunsMainWithArguments) {
  TempFile file("main() { print(\"args \", getarg(0), \" \", getarg(1), \" \", getarg(2), \"\\n\"); }\n");
  RunnerResult r = run_runner(file.path + " one two");
  EXPECT_EQ(r.status, 0);
  // Arguments are counted from the first one after the script's path, and getarg past the last
  // gives nil.
  EXPECT_EQ(r.out, "args one two nil\n");
  EXPECT_EQ(r.err, "Compiling " + file.path + "\n[ Function 'main' ]\n");
}

TEST(KexRunner, FailuresExitWithOne) {
  struct Case {
    const char* name;
    const char* source;
    // Pieces that must occur in the error output. FILE stands for the path of the temporary
    // script, known only at run time.
    std::vector<std::string> in_err;
  };
  const std::vector<Case> cases = {
      {"run-time error", "main() { print(\"before\"); missing(); }",
       {"Error: Call to non-procedure, Type NIL\n", "KEX: Error executing main\n",
        "FILE:1: KEX error in main: Call to non-procedure, Type NIL\n"}},
      {"error in a member function",
       "class C { C(); f(); }\nC::C() { this; }\nC::f() {\n  return nil == 2;\n}\nmain(; c) { c = new C(); c->f(); }",
       {"Error: Bad argument type\n", "FILE:4: KEX error in C::f: Bad argument type\n"}},
      {"compile error", "main() { x = ; }", {">>> Expecting a primary expression <<<\n>>> in line 1 of FILE <<<\n"}},
      {"no main", "other() { }", {"KEX: Error executing main\n"}},
  };
  for (const Case& c : cases) {
    TempFile file(c.source);
    RunnerResult r = run_runner(file.path);
    EXPECT_EQ(r.status, 1) << c.name;
    // Taken by value, because FILE is replaced in the copy while the table stays const.
    for (std::string text : c.in_err) {
      size_t at = text.find("FILE");
      if (at != std::string::npos) text.replace(at, 4, file.path);
      EXPECT_NE(r.err.find(text), std::string::npos) << c.name << "\n" << r.err;
    }
  }
  // With no script to compile, the runner reports the open failure and still ends with the same
  // closing message and status 1.
  RunnerResult missing = run_runner("/nonexistent/file.kex");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "KEX: cannot open script file /nonexistent/file.kex\nKEX: Error executing main\n");
}

// The runner enters the world bindings as the explorer does; outside
// graphics mode they act as they do before it is entered.
TEST(KexRunner, WorldBindingsAreEntered) {
  TempFile file(
      "main() { print(typeof(Move), \" \", Move(1, 2, 3), \" \", EventLoop(), \" \", typeof(GetArea()), \"\\n\"); }\n");
  RunnerResult r = run_runner(file.path);
  EXPECT_EQ(r.status, 0);
  // Move without a current segment returns nil and writes its message to the error output; the
  // script goes on and the exit status stays 0.
  EXPECT_EQ(r.out, "7 nil 0 7\n");
  EXPECT_NE(r.err.find("[ Error:Move(),CurrentSegment NULL pointer ]\n"), std::string::npos) << r.err;
}

}  // namespace
