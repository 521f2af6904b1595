// Script functions called by bindings: what each gets for the parameters
// it declares, and what a binding does whose function is missing.
#include <gtest/gtest.h>

#include <string>

#include "../script/kex_run_support.h"
#include "shell/binding_calls.h"
#include "shell/bindings.h"
#include "shell/script_bindings.h"

using namespace kex_runtest;

namespace {

TEST(BindingCalls, TheFunctionGetsWhatItDeclares) {
  register_script_bindings();
  fresh_start();
  ASSERT_TRUE(compile_source(
      "none() { print(\"none\"); }\n"
      "one(v) { print(v); }\n"
      "two(v, k) { print(v, \" \", k); }\n"
      "four(v, b, x, y) { print(v, \" \", b, \" \", x, \",\", y); }\n"
      "five(v, b, x, y, more) { print(v, \" \", b, \" \", x, \",\", y, \" \", more); }\n"
      "alias_of_two() { }\n"
      "main() { alias_of_two = two; }\n"));
  ASSERT_TRUE(kex_call_function("main"));
  const BindingEvent key{7, false, 0x4800, 0, 0, 0};
  const BindingEvent click{9, true, 0, 1, -3, 199};
  struct Case {
    const char* function;
    const BindingEvent* event;
    const char* printed;
  };
  const Case cases[] = {
      {"none", &key, "none"},
      {"one", &key, "7"},
      {"two", &key, "7 18432"},
      {"four", &key, "7 18432 nil,nil"},  // past the key code: nil
      {"one", &click, "9"},
      {"two", &click, "9 1"},
      {"four", &click, "9 1 -3,199"},
      {"five", &click, "9 1 -3,199 nil"},
      {"alias_of_two", &key, "7 18432"},  // a global given a function
  };
  for (const Case& c : cases) {
    Capture capture;
    EXPECT_TRUE(call_binding_script(c.function, *c.event)) << c.function;
    EXPECT_EQ(capture.out.text(), c.printed) << c.function;
  }
  Capture capture;
  EXPECT_FALSE(call_binding_script("missing", key));
  EXPECT_EQ(capture.log.text(), "Binding: no function 'missing'\n");
}

// Bindings made at run time come first, are removed by their handles, and
// let keys pass while their script function does not exist.
TEST(BindingCalls, BindingsMadeAndRemoved) {
  register_script_bindings();
  fresh_start();
  free_bindings();
  ASSERT_TRUE(compile_source("seen(v, k) { print(\"seen \", v, \" \", k, \";\"); }\n"));
  int32_t older = add_key_binding('a', "seen", 1);
  int32_t newer = add_key_binding('a', "seen", 2);
  int32_t later = add_key_binding('b', "defined_later", 3);
  int32_t box = add_control_binding(0, 0, 10, 10, 1, "seen", 4);
  ASSERT_NE(older, 0);
  EXPECT_NE(older, newer);
  Capture capture;
  EXPECT_EQ(dispatch_key_binding('a'), 1);
  EXPECT_EQ(dispatch_key_binding('b'), 0);  // no such function yet: the key passes
  ASSERT_TRUE(compile_source("defined_later(v) { print(\"later \", v, \";\"); }\n"));
  EXPECT_EQ(dispatch_key_binding('b'), 1);
  EXPECT_EQ(dispatch_control_binding(5, 5, 1), 1);
  EXPECT_EQ(remove_binding(newer), 1);
  EXPECT_EQ(remove_binding(newer), 0);
  EXPECT_EQ(remove_binding(0), 0);
  EXPECT_EQ(dispatch_key_binding('a'), 1);
  EXPECT_EQ(remove_binding(box), 1);
  EXPECT_EQ(dispatch_control_binding(5, 5, 1), 0);
  EXPECT_EQ(capture.out.text(), "seen 2 97;later 3;seen 4 1;seen 1 97;");
  EXPECT_EQ(remove_binding(later) + remove_binding(older), 2);
  EXPECT_EQ(key_bindings, nullptr);
  EXPECT_EQ(control_bindings, nullptr);
}

}  // namespace
