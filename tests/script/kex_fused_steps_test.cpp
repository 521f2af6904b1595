// Interpreter tests of the fused steps: loops, indexing and stores give the same results and errors as single steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kex_run_support.h"
#include "script/kex_opcodes.h"
#include "platform/script_break.h"

using namespace kex_runtest;

namespace {

// Runs loops, indexing, stores and calls as whole KEX programs and compares output, success and
// log with fixed expectations. Which steps were fused is not inspected; only results count, so a
// wrong result or a shifted error offset is what shows a broken step. Two tests also run the same
// program with kex_execution_trace set and compare both ways. Trace flag and step budget are
// globals, so those tests clear them before running anything else.
const char* const BAD_TYPE = "Error: Bad argument type\n";

TEST(KexFusedSteps, LoopArithmeticMatchesSingleSteps) {
  // The masked sum is 12 rounds of 0 to 7 (336) plus 0+1+2+3, giving 342. Sums wrap in 32 bits:
  // 2147483645 plus 13 becomes -2147483638. A zero divisor gives 0, so the quotients -7, 0 and 7
  // cancel. Shifts by 32 and 33 act as shifts by 0 and 1. In the last case the function has no
  // return, so its result is the 0 of the final failed test.
  check_programs({
      {"sum of masked counter", "main(; i, n, sum) { n = 100; sum = 0; for (i = 0; i < n; i++) sum = sum + (i & 7); print(sum); }",
       "342", true, ""},
      {"sum wraps past the largest integer",
       "main(; i, s) { s = (1 << 31) - 3; for (i = 0; i < 5; i++) s = s + (i | 1); print(s); }", "-2147483638", true, ""},
      {"division and remainder by zero and -1 inside a loop",
       "main(; i, a, b) { a = 0; b = 0; for (i = -1; i <= 1; i++) { a = a + (7 / i); b = b + (7 % i); } print(a, \" \", b); }",
       "0 0", true, ""},
      {"most negative integer divided by -1",
       "main(; i, m, r) { m = 1 << 31; r = 0; for (i = 0; i < 1; i++) r = r + (m / -1); print(r); }", "-2147483648", true, ""},
      {"shift counts taken modulo 32", "main(; i, s) { s = 0; for (i = 30; i < 34; i++) s = s + (1 << i); print(s); }",
       "-1073741821", true, ""},
      {"counting down with a greater-than test",
       "main(; i, s) { s = 0; for (i = 10; i > 0; i--) s = s - (i * 3); print(s, \" \", i); }", "-165 0", true, ""},
      {"the counter is the value of the step expression",
       "main(; i, s) { s = 0; for (i = 0; i < 3; i++) s = s * 10 + i; print(s, \" \", i++, \" \", i--, \" \", i); }",
       "12 3 4 3", true, ""},
      {"while loop with a false branch out",
       "main(; k, n) { k = 0; n = 0; while (k != 6) { n = n + (k * k); k++; } print(n); }", "55", true, ""},
      {"comparison results as values", "main(; i, c) { c = 0; for (i = 0; i < 6; i++) c = c + (i >= 3); print(c); }",
       "3", true, ""},
      {"bound in a global", "main(; i, s) { g = 4; s = 0; for (i = 0; i < g; i++) s = s + (i ^ g); print(s); }", "22",
       true, ""},
      {"arguments as operands",
       "f(a, b; i, s) { s = 0; for (i = 0; i < b; i++) s = s + (a - i); return s; } main() { print(f(4, 10)); }", "-5", true,
       ""},
      {"the body adds to the counter",
       "main(; i, s) { s = 0; for (i = 0; i < 100; i++) i = i + (s | 1); print(i); }", "100", true, ""},
      {"the body moves the bound", "main(; i, n) { n = 5; for (i = 0; i < n; i++) n = n + (i < 3); print(n, \" \", i); }",
       "8 8", true, ""},
      {"the operands of the body are the counter and the accumulator",
       "main(; i, s) { s = 1; for (i = 0; i < 20; i++) s = s + (s ^ i); print(s, \" \", i); }", "2097131 20", true,
       ""},
      {"a loop at the end of a function leaves the test's result",
       "f(; i, s) { s = 0; for (i = 0; i < 4; i++) s = s + (i * i); } main() { print(f()); }", "0", true, ""},
  });
}

TEST(KexFusedSteps, TypeErrorsInsideLoopsMatchSingleSteps) {
  // Offset 0 is the top of the stack, the right operand of a binary operator, as with the nil
  // bound in i < n. A counter that becomes a string fails in the step i++, before the next test. A
  // string on the left of + is no error: the integer is appended as a byte, 97 giving a.
  check_programs({
      {"nil operand in the inner operator",
       "main(; i, x, s) { s = 0; for (i = 0; i < 5; i++) { if (i == 3) x = nil; else x = 1; s = s + (i & x); } }", "", false,
       "[ PC: 003c, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"string sum in a loop joins instead of adding",
       "main(; i, s) { s = \"\"; for (i = 0; i < 3; i++) s = s + (97 + i); print(s); }", "abc", true, ""},
      {"nil bound of the loop test", "main(; i, n) { for (i = 0; i < n; i++) print(i); }", "", false,
       "[ PC: 000d, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"counter turned into a string in the body",
       "main(; i) { for (i = 0; i < 5; i++) if (i == 2) i = \"x\"; }", "", false,
       "[ PC: 0016, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"too few arguments read in a fused step",
       "f(a, b; i, s) { s = 0; for (i = 0; i < 3; i++) s = s + (i - a); return s; } main() { print(f(1)); }", "", false,
       "Error: Too few arguments\n"},
  });
  // The expected logs above name offsets of the fused steps; a
  // bad-argument report must come with exactly one note.
  shared_start();
  // An indexed store has the value on top, the index below it and the container at offset 2, so
  // the integer v is reported there.
  RunResult r = run_program("main(; i, v) { v = 5; for (i = 0; i < 3; i++) v[i] = i; }");
  EXPECT_EQ(run_log(r.log), std::string("[ PC: 0029, Offset 2, Type INTEGER, Expected VECTOR ]\n") + BAD_TYPE);
}

TEST(KexFusedSteps, IndexingInsideLoopsMatchesSingleSteps) {
  // In the case with the string element, 65 + 66 gives 131, which becomes the byte 0x83 once "xy"
  // is added; 68 then appends D, making 4 bytes. An index keeps its low 16 bits, so 1 << 16
  // addresses element 0. String elements read back signed: 200 is stored as a byte and returns as
  // -56. A store yields the value stored, hence x is 2 after the loop.
  check_programs({
      {"fill and sum a vector",
       "main(; v, i, sum) { v = newvector(50); sum = 0; for (i = 0; i < 50; i++) v[i] = i & 7;"
       " for (i = 0; i < 50; i++) sum = sum + v[i]; print(sum); }",
       "169", true, ""},
      {"store of a plain value leaves it as the result",
       "main(; v, i, x) { v = newvector(3); for (i = 0; i < 3; i++) x = v[i] = i; print(x, v[0], v[1], v[2]); }", "2012",
       true, ""},
      {"store of a non-integer value", "main(; v, i, s) { v = newvector(2); s = \"q\"; for (i = 0; i < 2; i++) v[i] = s; print(v[1]); }",
       "q", true, ""},
      {"index past the end", "main(; v, i) { v = newvector(4); for (i = 0; i < 10; i++) v[i] = i & 1; }", "", false,
       "Error: subscript out of bounds: 4\n"},
      {"a string element turns the sum into a string",
       "main(; v, i, s) { v = newvector(4); for (i = 0; i < 4; i++) v[i] = i + 65; v[2] = \"xy\"; s = 0;"
       " for (i = 0; i < 4; i++) s = s + v[i]; print(s, \" \", sizeof(s)); }",
       "\x83xyD 4", true, ""},
      {"filled counting down, summed counting up",
       "main(; v, i, s) { v = newvector(6); for (i = 5; i >= 0; i--) v[i] = i * i; s = 0;"
       " for (i = 0; i < 6; i++) s = s - v[i]; print(s, \" \", v[5], \" \", i); }",
       "-55 25 6", true, ""},
      {"read of nil elements and past the end",
       "main(; v, i, s) { v = newvector(4); s = 0; for (i = 0; i < 10; i++) s = s + v[i]; }", "", false,
       "Error: subscript out of bounds: 4\n"},
      {"read past the filled end",
       "main(; v, i, s) { v = newvector(4); for (i = 0; i < 4; i++) v[i] = 1; s = 0; for (i = 0; i < 10; i++) s = s + v[i]; }",
       "", false, "Error: subscript out of bounds: 4\n"},
      {"negative index", "main(; v, i, s) { v = newvector(4); s = 0; for (i = 0; i > -3; i--) v[i] = s; }", "", false,
       "Error: subscript out of bounds: -1\n"},
      {"index taken as 16 bits",
       "main(; v, i, k) { v = newvector(2); k = 1 << 16; for (i = 0; i < 1; i++) v[k] = 9 & 15; print(v[0], \" \", v[k + 1]); }",
       "9 nil", true, ""},
      {"string container stores bytes",
       "main(; s, i) { s = newstring(3); for (i = 0; i < 3; i++) s[i] = i + 200; print(s[0], \" \", s[2]); }", "-56 -54",
       true, ""},
      {"string element in a sum",
       "main(; s, i, t) { s = \"abc\"; t = 0; for (i = 0; i < 3; i++) t = t + s[i]; print(t); }", "294", true, ""},
      {"vector holding a string element",
       "main(; v, i, t) { v = newvector(2); v[0] = 1; v[1] = \"z\"; t = 0; for (i = 0; i < 2; i++) t = t + v[i]; print(t); }",
       "\x01z", true, ""},
  });
}

TEST(KexFusedSteps, CallsWithComputedArgumentsMatchSingleSteps) {
  // The last argument passed belongs to the last parameter, so f(1) fills b and leaves a missing.
  // The error comes when a is read, not at the call.
  check_programs({
      {"recursion with computed arguments",
       "fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } main() { print(fib(15)); }", "610", true, ""},
      {"argument operand of the wrong type",
       "f(n) { return n; } main(; x) { print(f(3 - x)); }", "", false,
       "[ PC: 000f, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"callee that is no function", "main(; g, k) { g = 5; k = 2; print(g(k & 3)); }", "", false,
       "Error: Call to non-procedure, Type INTEGER\n"},
      {"returning a missing argument", "f(a, b) { return b; } main() { print(f(1), f(1, 2)); }", "12", true, ""},
      {"returning an argument that was not passed", "f(a, b) { return a; } main() { print(f(1)); }", "", false,
       "Error: Too few arguments\n"},
  });
}

// A call whose last argument is folded from a load and a literal is taken
// in the same step: every kind of callee, argument counts that do not
// match, a callee that collects and recursion up to the stack's end give
// what the single instructions give.
TEST(KexFusedSteps, CallsTakenAfterAFoldedArgumentMatchSingleSteps) {
  // With one argument too many, the parameter still takes the last one: f(7, 1) gives 1 and f(7,
  // 9) gives 9. In s - 1 the string lies below the literal, hence Offset 1. The collecting callee
  // returns 2 * (i - 1), which over 50 turns adds up to 2 * (1225 - 50) = 2350.
  check_programs({
      {"built-in callee", "main(; n) { n = 5; print(n - 1); }", "4", true, ""},
      {"callee that is no function", "main(; g, n) { g = 5; n = 3; print(g(n - 1)); }", "", false,
       "Error: Call to non-procedure, Type INTEGER\n"},
      {"one argument short, reading the missing one",
       "f(a, b) { return a; } main(; n) { n = 2; print(f(n - 1)); }", "", false, "Error: Too few arguments\n"},
      {"one argument short, reading the one passed",
       "f(a, b) { return b; } main(; n) { n = 2; print(f(n - 1)); }", "1", true, ""},
      {"one argument over", "f(a) { return a; } main(; n) { n = 2; print(f(7, n - 1), f(n + 5, 9)); }", "19", true,
       ""},
      {"argument of the wrong type", "f(a) { return a; } main(; s) { s = \"x\"; print(f(s - 1)); }", "", false,
       "[ PC: 0013, Offset 1, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"callee that collects while the caller's blocks move",
       "f(n) { gc(); return n * 2; }"
       " main(; i, s, t) { s = 0; for (i = 0; i < 50; i++) { t = newvector(100); s = s + f(i - 1); } print(s); }",
       "2350", true, ""},
      {"recursion to the stack's end", "f(n) { return f(n + 1); } main() { f(0); }", "", false,
       "Error: Stack overflow\n"},
  });
}

// Sums of a counter's operation with a bound above the counter run with
// their operators known: each operator, the counter on either side, a
// temporary beside it and sums that wrap give what the single
// instructions give.
TEST(KexFusedSteps, SumsOfEveryOperatorMatchSingleSteps) {
  check_programs({
      {"exclusive or", "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) s = s + (i ^ 5); print(s); }", "499500",
       true, ""},
      {"plus", "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) s = s + (i + 3); print(s); }", "502500", true, ""},
      {"minus", "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) s = s + (i - 7); print(s); }", "492500", true, ""},
      {"or", "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) s = s + (i | 9); print(s); }", "504032", true, ""},
      {"times, wrapping",
       "main(; i, n, s) { n = 1000 * 100; s = 0; for (i = 0; i < n; i++) s = s + (i * 30000); print(s, \" \", i); }",
       "1062154496 100000", true, ""},
      {"and with a temporary", "main(; i, k, s) { k = 12; s = 0; for (i = 0; i < 1000; i++) s = s + (k & i); print(s); }",
       "5968", true, ""},
      {"the counter on the right",
       "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) s = s + (7 - i); print(s, \" \", i); }", "-492500 1000", true,
       ""},
      {"an operator of the other kinds", "main(; i, s) { s = 0; for (i = 1; i < 100; i++) s = s + (1000 / i); print(s); }",
       "5132", true, ""},
  });
}

// An argument with a literal and an operator after a PUSH, and a global
// pushed before the arguments of a call, are told by their bytes alone:
// operands of other types, arguments not passed, callees that are no
// function and globals that are values give what the single instructions
// give.
TEST(KexFusedSteps, ArgumentsWithLiteralsMatchSingleSteps) {
  const std::string g = "g(x) { return x; } w(a, b) { return a * 100 + b; }\n";
  struct Case {
    const char* name;
    const char* source;  // after g and w
    const char* output;
    bool ran;
    const char* log;
  };
  const Case cases[] = {
      {"recursion on an argument less a literal",
       "f(n) { if (n < 1) return 0; return n + f(n - 1); } main() { print(f(10)); }", "55", true, ""},
      {"comparisons of an argument with a literal as arguments, both ways",
       "f(n) { return w(n > 3, n <= 3); } main() { print(f(3), \" \", f(4)); }", "1 100", true, ""},
      {"every integer operator", "f(n) { return w(n * 3, n % 4) + g(n >> 1) + g(n ^ 5) + g(n / -2); }"
       " main() { print(f(7), \" \", f(-9)); }", "2105 -2716", true, ""},
      {"argument that is not an integer", "f(n) { return g(n - 1); } main() { print(f(nil)); }", "", false,
       "[ PC: 000a, Offset 1, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"literal that is not an integer", "f(n) { return g(n < \"a\"); } main() { print(f(1)); }", "", false,
       "[ PC: 000a, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"string argument joined with a literal", "f(s) { return g(s + 33); } main() { print(f(\"a\")); }", "a!", true,
       ""},
      {"argument not passed", "f(a, b) { return g(a - 1); } main() { print(f(5)); }", "", false,
       "Error: Too few arguments\n"},
      // Beyond the callee's slot lies an integer of the caller's.
      {"argument not passed, over the caller's operands",
       "f(a, b, c) { return g(a - 1); } main() { print(w(7, f(5))); }", "", false, "Error: Too few arguments\n"},
      {"argument passed beside one that was not", "f(a, b) { return g(b - 1); } main() { print(f(5)); }", "4", true,
       ""},
      {"global value pushed before an argument", "f(n) { return w(v, n - 1); } main() { v = 40; print(f(3)); }",
       "4002", true, ""},
      {"globals pushed one after the other", "f(n) { return w(v, v) + g(n + 1); } main() { v = 3; print(f(3)); }",
       "307", true, ""},
      {"global that is no function", "f(n) { return v(n - 1); } main() { v = 1; print(f(2)); }", "", false,
       "Error: Call to non-procedure, Type INTEGER\n"},
      {"operator that is no integer operator after the literal",
       "f(n; t) { t = newvector(3); t[n - 1] = 5; return g(t[n - 1]); } main() { print(f(2)); }", "5", true, ""},
  };
  std::vector<ProgramCase> programs;
  std::vector<std::string> sources;
  sources.reserve(std::size(cases));
  for (const Case& c : cases) {
    sources.push_back(g + c.source);
    programs.push_back({c.name, sources.back().c_str(), c.output, c.ran, c.log});
  }
  check_programs(programs);
}

// A break asked for while a script runs stops it at its next call of
// script code or branch back, fused or one instruction at a time; a branch
// forward and a built-in's call run on.
void break_now(int32_t argc) {
  request_break();
  kex_sp[argc] = kex_integer(0);
  kex_sp += argc;
}

TEST(KexFusedSteps, BreakStopsAtTheNextCallOrBranchBack) {
  shared_start();
  KexEntry* e = kex_add_entry(&kex_symbols, "break_now", KIND_FUNCTION);
  e->value.type = KEX_CODE;
  e->value.code = break_now;
  struct Case {
    const char* name;
    const char* source;
    const char* output;  // what ran before the stop
  };
  const Case cases[] = {
      {"a call", "f() { return 1; } main(; x) { x = 0; break_now(); if (x) print(\"z\"); print(\"a\"); f(); print(\"b\"); }",
       "a"},
      {"a branch back", "main(; i) { i = 0; break_now(); while (i < 3) { print(i); i = i + 1; } print(\"end\"); }",
       "0"},
      {"a recursion without loops",
       "f(n) { if (n < 1) return 0; if (n == 3) break_now(); print(n); return f(n - 1); } main() { f(5); }", "543"},
  };
  for (const Case& c : cases) {
    for (int traced = 0; traced < 2; traced++) {
      SCOPED_TRACE(std::string(c.name) + (traced ? " (traced)" : ""));
      kex_execution_trace = traced;
      testing::internal::CaptureStderr();
      RunResult r = run_program(c.source);
      std::string err = testing::internal::GetCapturedStderr();
      kex_execution_trace = 0;
      EXPECT_TRUE(take_script_stopped());
      EXPECT_FALSE(r.ran);
      EXPECT_EQ(r.output, c.output);
      EXPECT_EQ(run_log(r.log), "Error: Script stopped by Ctrl+Break\n");
      EXPECT_NE(err.find("Script stopped by Ctrl+Break\n"), std::string::npos) << err;
    }
  }
}

// Recursion through folded arguments runs out of stack at the depth the
// frames allow (the single instructions give 98 here); traced, one level
// less, as the trace holds a slot of its own while it lists each
// instruction.
TEST(KexFusedSteps, RecursionLimitThroughFoldedArguments) {
  shared_start();
  const char* const depth[2] = {"98", "97"};
  for (int traced = 0; traced < 2; traced++) {
    kex_execution_trace = traced;
    // g is set before the recursive call, so after the overflow it holds the deepest n reached. It
    // outlives the failed run, and the program below prints it.
    RunResult r = run_program("f(n) { g = n; return f(n + 1) + 1; } main() { f(0); }");
    // Cleared before the next program, so that printing g is not traced.
    kex_execution_trace = 0;
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(run_log(r.log), "Error: Stack overflow\n");
    EXPECT_EQ(run_program("main() { print(g); }").output, depth[traced]) << (traced ? "traced" : "fused");
  }
}

// A native called from script code sees the frames of the calls that led
// to it as the collector does: each names its caller's code vector (with
// the return offset) and the caller's bytecode (with the link to the
// caller's frame), the same code the caller's own callee slot holds, and
// its argument count as a whole INTEGER word; the outermost frame's words
// are INTEGER 0 and lead nowhere.
std::string frame_words_seen;
void frame_probe(int32_t argc) {
  std::string seen;
  for (KexValue* fp = kex_fp; fp != kex_stack_top;) {
    uint64_t words[2];
    memcpy(words, &fp[FRAME_ARGC], sizeof words);
    bool whole = words[0] == static_cast<uint64_t>(KEX_INTEGER) && words[1] == static_cast<uint32_t>(fp[FRAME_ARGC].integer);
    seen += std::to_string(fp[FRAME_ARGC].integer);
    int32_t link = fp[FRAME_LINK].aux;
    if (link == 0) {
      whole = whole && fp[FRAME_LINK].type == KEX_INTEGER && fp[FRAME_RETURN].type == KEX_INTEGER &&
              fp[FRAME_RETURN].integer == 0 && fp[FRAME_RETURN].aux == 0;
      seen += whole ? " " : "! ";
      break;
    }
    KexValue* caller = kex_stack_top - link;
    const KexValue& caller_code = caller[FRAME_ARGS + caller[FRAME_ARGC].integer];
    const KexVector* code = kex_as_vector(fp[FRAME_RETURN]);
    const KexString* bytes = kex_as_string(fp[FRAME_LINK]);
    int32_t ret = fp[FRAME_RETURN].aux;
    // The return offset lies just past the call or send that made the frame.
    bool named = fp[FRAME_RETURN].type == KEX_BYTECODE && fp[FRAME_LINK].type == KEX_STRING &&
                 caller_code.type == KEX_BYTECODE && code == kex_as_vector(caller_code) &&
                 bytes == kex_as_string(code->values[0]) && ret >= 2 && ret <= bytes->length &&
                 (bytes->bytes[ret - 2] == OP_CALL || bytes->bytes[ret - 2] == OP_SEND);
    seen += whole && named ? " " : "! ";
    fp = caller;
  }
  frame_words_seen = seen;
  kex_sp[argc] = kex_integer(argc);
  kex_sp += argc;
}

// One send site meets receivers of several classes in turn, one of them
// inheriting the method, with collections between the turns: each send
// runs the method of its own receiver's class.
TEST(KexFusedSteps, SendSitesFollowTheReceiversClass) {
  const char* classes =
      "class A { A(); f(); } A::A() { return this; } A::f() { return 1; }\n"
      "class B { B(); f(); } B::B() { return this; } B::f() { return 2; }\n"
      "class C : A { C(); } C::C() { return this; }\n"
      "class D : B { D(); f(); } D::D() { return this; } D::f() { return 3; }\n";
  std::string base = classes;
  check_programs({
      {"classes in turn",
       (base + "main(; v, i, s) { v = newvector(4); v[0] = new A(); v[1] = new B(); v[2] = new C(); v[3] = new D();"
               " s = 0; for (i = 0; i < 40; i++) s = s * 3 % 1000 + v[i & 3]->f(); print(s); }").c_str(),
       "110", true, ""},
      {"classes in turn with collections",
       (base + "main(; v, i, s) { v = newvector(4); v[0] = new A(); v[1] = new B(); v[2] = new C(); v[3] = new D();"
               " s = 0; for (i = 0; i < 40; i++) { s = s * 3 % 1000 + v[i & 3]->f(); if (i % 7 == 0) gc(); } print(s); }")
           .c_str(),
       "110", true, ""},
      {"a receiver without the method at a site that had it",
       (base + "class E { E(); } E::E() { return this; }\n"
               "main(; v, i) { v = newvector(2); v[0] = new A(); v[1] = new E(); for (i = 0; i < 4; i++) print(v[i & 1]->f()); }")
           .c_str(),
       "1", false, "Error: No method for selector 'f'\n"},
  });
}

TEST(KexFusedSteps, FramesNameTheirCallersCode) {
  shared_start();
  KexEntry* e = kex_add_entry(&kex_symbols, "frame_probe", KIND_FUNCTION);
  e->value.type = KEX_CODE;
  e->value.code = frame_probe;
  RunResult r = run_program(
      "class C { C(); m(a, b, c); } C::C() { return this; } C::m(a, b, c) { return frame_probe(a - 1); }"
      " f(n, k; o) { o = new C(); return o->m(n, k, n - 1); } main() { print(f(3, 4)); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "1");
  EXPECT_EQ(frame_words_seen, "4 2 0 ");
}

// A loop step recognised on an earlier turn still checks its types on
// every turn, and a recognised step works in every call of its function.
TEST(KexFusedSteps, RecognisedLoopStepsKeepChecking) {
  // With i equal to 5 the body spoils the bound or the counter, after the loop step has already
  // run several times with integers. The error must come at the next use: the counter in i++, the
  // bound in the test that follows it.
  check_programs({
      {"bound turned to nil after some turns",
       "main(; i, n) { n = 10; for (i = 0; i < n; i++) if (i == 5) n = nil; }", "", false,
       "[ PC: 0011, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"counter turned to a string after some turns",
       "main(; i) { for (i = 0; i < 10; i++) if (i == 5) i = \"s\"; }", "", false,
       "[ PC: 0016, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"same loop in several calls with other bounds",
       "f(n; i, s) { s = 0; for (i = 0; i < n; i++) s = s + i; return s; } main() { print(f(3), \" \", f(10), \" \", f(0)); }",
       "3 45 0", true, ""},
      {"counting down past zero", "main(; i, s) { s = 0; for (i = 3; i >= -3; i--) s = s * 2 + i; print(s, \" \", i); }",
       "261 -4", true, ""},
      {"branch out on a false test", "main(; i, s) { s = 0; for (i = 10; i != 0; i--) s = s + i; print(s); }", "55", true,
       ""},
      {"nested recognised loops",
       "main(; i, j, s) { s = 0; for (j = 0; j < 3; j++) for (i = 0; i < 1000; i++) s = s + 1; print(s); }", "3000", true,
       ""},
  });
}

// Loops that allocate on every turn keep their vectors and counters right
// while the collector moves blocks under them.
TEST(KexFusedSteps, CollectionsDuringLoops) {
  // The first sum is 11 full rounds of 0 to 255 (359040) plus 0 to 183 (16836). Element 7 was last
  // written at i = 2951, whose low byte is 135. Each turn drops the previous 200-element vector,
  // while v must survive with its contents.
  check_programs({
      {"new vectors each turn",
       "main(; v, w, i, sum) { v = newvector(64); sum = 0;"
       " for (i = 0; i < 3000; i++) {\n w = newvector(200); v[i & 63] = i & 255; w[i & 127] = i; sum = sum + v[i & 63]; }\n"
       " print(sum, \" \", v[7], \" \", w[2999 & 127]); }",
       "375876 135 2999", true, ""},
      {"growing string",
       "main(; s, i, n) { s = \"\"; n = 0;\n for (i = 0; i < 3000; i++) { s = s + (97 + i % 26); n = n + s[i]; }\n print(sizeof(s), \" \", n); }",
       "3000 328420", true, ""},
  });
}

// A step limit stops a loop at the same turn whether its steps run
// fused or one at a time.
TEST(KexFusedSteps, StepLimitCountsEveryBranch) {
  shared_start();
  const char* source = "main(; i, s) { s = 0; for (i = 0; i < 1000; i++) { s = s + (i & 3); g = s; } }";
  std::string seen[2];
  for (int traced = 0; traced < 2; traced++) {
    kex_execution_trace = traced;
    // Far fewer than the loop's 1000 turns need, so the limit strikes inside the loop; g keeps the
    // last sum stored.
    kex_step_budget = 301;
    RunResult r = run_program(source);
    // Cleared before the program that prints g, which must not run under the limit.
    kex_step_budget = 0;
    kex_execution_trace = 0;
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(run_log(r.log), "Error: Step limit reached\n");
    RunResult after = run_program("main() { print(g); }");
    seen[traced] = after.output;
  }
  EXPECT_EQ(seen[0], seen[1]);
  // Equality alone would accept two runs that stop at the same wrong turn. The sum reaches 150 at
  // i = 99, after 25 groups of 0+1+2+3, and stays there at i = 100, which adds 0.
  EXPECT_EQ(seen[0], "150");
}

// Deep recursion through fused steps reports the overflow of the
// value stack, not a write past it.
TEST(KexFusedSteps, StackOverflowInsideFusedSteps) {
  // The recursive call is the right operand of &, so each level leaves t and n pending on the
  // stack below the next frame.
  check_programs({
      {"recursion with an operand pair", "f(n; t) { t = n; return t + (n & f(n + 1)); } main() { f(0); }", "", false,
       "Error: Stack overflow\n"},
  });
}

}  // namespace
