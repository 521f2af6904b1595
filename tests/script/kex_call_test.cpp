// Calls with arguments from the host: declared parameter counts, calls from
// outside, and calls made by a native while a script runs.
#include <gtest/gtest.h>

#include <string>

#include "kex_run_support.h"
#include "script/kex_call.h"
#include "script/kex_host.h"

using namespace kex_runtest;

namespace {

TEST(KexCall, DeclaredParametersFollowTheFunction) {
  shared_start();
  ASSERT_TRUE(compile_source(
      "none() { }\none_arg(a) { }\nthree(a, b, c; t) { }\n"
      "class C { C(); m(x); } C::C() { return this; } C::m(x) { }\n"
      "main() { alias = three; number = 5; }\n"));
  ASSERT_TRUE(kex_call_function("main"));
  struct Case {
    const char* name;
    int32_t declared;
    bool function;
  };
  const Case cases[] = {
      {"none", 0, true},  {"one_arg", 1, true}, {"three", 3, true},   // temporaries do not count
      {"alias", 3, false}, {"number", -1, false}, {"nothing", -1, false},
      {"print", -1, true},  // a built-in declares nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kex_declared_parameters(c.name), c.declared) << c.name;
  }
  // A global given a function is no function entry of its own kind, but
  // holds one: it can be called.
  EXPECT_TRUE(kex_is_function("alias"));
  EXPECT_FALSE(kex_is_function("number"));
  EXPECT_FALSE(kex_is_function("nothing"));
  EXPECT_TRUE(kex_is_function("print"));
  // A redefinition with other parameters is what counts.
  ASSERT_TRUE(compile_source("one_arg(a, b) { }\n"));
  EXPECT_EQ(kex_declared_parameters("one_arg"), 2);
}

TEST(KexCall, ArgumentsArriveInOrder) {
  shared_start();
  ASSERT_TRUE(compile_source("show(a, b, c) { print(a, \"/\", b, \"/\", c); }\nfail(a) { return nil + a; }\n"));
  Capture capture;
  const KexValue args[] = {kex_integer(1), kex_integer(-2), kex_nil()};
  EXPECT_TRUE(kex_call_with_arguments("show", args, 3));
  EXPECT_EQ(capture.out.text(), "1/-2/nil");
  EXPECT_FALSE(kex_call_with_arguments("fail", args, 1));
  EXPECT_FALSE(kex_call_with_arguments("no_such", args, 1));
  // The stack is empty again after a failed call from outside.
  EXPECT_EQ(kex_sp, kex_stack_top);
}

// A native that calls a script function in the middle of a run, as a
// binding reached through EventLoop does.
std::string inner_function;
bool inner_ran = false;
void native_calling_inner(int32_t argc) {
  const KexValue args[] = {kex_integer(6), kex_integer(7)};
  inner_ran = kex_call_with_arguments(inner_function.c_str(), args, 2);
  kex_give_result(argc, kex_integer(100));
}

// The run that called the native goes on with its temporaries, its pending
// values and its code as they were, also when the inner call collected
// (moving the running code) or failed.
TEST(KexCall, ANativeCallsAScriptFunctionWhileAScriptRuns) {
  ASSERT_TRUE(kex_host_register("GetArea", native_calling_inner));
  fresh_start();
  ASSERT_TRUE(compile_source(
      "mul(a, b; i) { for (i = 0; i < 50; i++) \"garbage \" + i; gc(); product = a * b; print(\"mul \"); }\n"
      "bad(a, b) { print(\"bad \"); return nil + a; }\n"
      "main(; t, v) {\n"
      "  for (t = 0; t < 20; t++) \"old garbage \" + t;\n"
      "  t = 3; v = newvector(2); v[1] = \"kept\";\n"
      "  print(t + GetArea() + t, \" \", v[1], \" \", product, \"\\n\");\n"
      "}\n"));
  struct Case {
    const char* inner;
    bool ran;
    const char* output;
  };
  const Case cases[] = {
      {"mul", true, "mul 106 kept 42\n"},
      {"bad", false, "bad 106 kept nil\n"},
      {"no_such", false, "106 kept nil\n"},
  };
  for (const Case& c : cases) {
    inner_function = c.inner;
    ASSERT_TRUE(compile_source("reset() { product = nil; }\n"));
    ASSERT_TRUE(kex_call_function("reset"));
    RunResult r = run_program("", "main");
    EXPECT_TRUE(r.ran) << c.inner << r.log;
    EXPECT_EQ(inner_ran, c.ran) << c.inner;
    EXPECT_EQ(r.output, c.output) << c.inner;
  }
  ASSERT_TRUE(kex_host_register("GetArea", nullptr));
  fresh_start();
}

}  // namespace
