// Compiler tests by running: small KEX programs whose output shows what their statements and expressions compiled to.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/kex_interp.h"
#include "platform/log.h"

using namespace kex_test;

namespace {

struct RunResult {
  bool compiled;
  bool ran;
  std::string output;  // what print wrote
  std::string log;     // the diagnostic log
};

// Compiles the source and runs its main, capturing print's output and the
// diagnostic log.
RunResult run_program(const std::string& source) {
  RunResult result{};
  CompileResult compiled = compile_text(source);
  result.compiled = compiled.ok;
  if (!compiled.ok) {
    result.output = compiled.console;
    return result;
  }
  log_open();
  FILE* saved_log = log_stream;
  char* log_text = nullptr;
  size_t log_size = 0;
  log_stream = open_memstream(&log_text, &log_size);
  fflush(stdout);
  testing::internal::CaptureStdout();
  result.ran = kex_call_function("main");
  fflush(stdout);
  result.output = testing::internal::GetCapturedStdout();
  fclose(log_stream);
  log_stream = saved_log;
  result.log = std::string(log_text, log_size);
  free(log_text);
  return result;
}

struct ProgramCase {
  const char* source;
  const char* output;
};

void check_programs(const std::vector<ProgramCase>& cases) {
  for (const ProgramCase& c : cases) {
    RunResult r = run_program(c.source);
    ASSERT_TRUE(r.compiled) << c.source << "\n" << r.output;
    EXPECT_TRUE(r.ran) << c.source << "\n" << r.log;
    EXPECT_EQ(r.output, c.output) << c.source;
  }
}

TEST(CompilerRun, Assignments) {
  check_programs({
      {"main(; a, b) { a = b = 3; print(a, b); (a) = 4; print(a); }", "334"},
      // The right-hand side of = takes the comma expression: one argument.
      {"rf2(x) { print(x); }\nmain(; a) { rf2(a = 1, 2); print(a); }", "22"},
      {"main(; x) { x = 37; x >>= 2; print(x, \" \"); x %= 3; print(x, \" \");\n"
       "  x = 5; x += 2; x -= 1; x *= 3; x /= 4; x |= 8; x &= 12; x ^= 5; x <<= 2; print(x); }",
       "9 0 36"},
      {"main(; k) { k = 5; print(k++, \" \", k, \" \", ++k, \" \", k--, \" \", --k); }",
       "5 6 7 7 5"},
      {"main(; v, i) { v = newvector(3); for (i = 0; i < 3; i++) v[i] = i * 10;\n"
       "  v[1] += 5; v[2]++; ++v[0]; print(v[0], \" \", v[1], \" \", v[2]); }",
       "1 15 21"},
      {"rsetg() { r_gv = 42; }\nmain() { rsetg(); print(r_gv); }", "42"},
      {"main(; a) { a = (1, 2, 3); print(a); }", "3"},
  });
}

TEST(CompilerRun, Operators) {
  check_programs({
      {"main() { print(2 + 3 * 4, \" \", (2 + 3) * 4, \" \", 10 - 4 - 3, \" \", 1 << 2 + 1, \" \",\n"
       "  7 & 3 == 3, \" \", 5 | 2 ^ 3 & 1, \" \", 17 % 5 * 2, \" \", 100 / 7 / 2); }",
       "14 20 3 8 1 7 4 7"},
      {"main() { print(1 < 2, 2 <= 1, 3 >= 3, 4 > 5, 1 == 1, 1 != 1); }", "101010"},
      {"main(; x) { x = 6; print(-x, \" \", ~x, \" \", !x, \" \", -(!x), \" \", !nil, !0); }",
       "-6 -7 0 0 11"},
      // || and && yield the deciding operand, and skip the rest.
      {"rnf() { print(\"called\"); 1; }\n"
       "main(; a) { a = 5; print(a || 0, \" \", 0 && rnf(), \" \", 0 || 7, \" \", 3 && 4, \" \",\n"
       "  0 || nil, \" \", 1 && 0 && rnf()); }",
       "5 0 7 4 nil 0"},
      {"main() { print(1 ? 2 : 3); print(0 ? 2 : 3); print(nil ? 4 : (5 ? 6 : 7)); }", "236"},
      // The else part of ?: is a comma expression: it swallows the rest of
      // the argument list.
      {"main() { print(0 ? 1 : 2, 3); }", "3"},
      {"main() { print(40000, \" \", 65535, \" \", 'A', \" \", '\\n' == 10); }", "-25536 -1 65 1"},
  });
}

TEST(CompilerRun, Statements) {
  check_programs({
      {"main(; i, s) { s = 0; for (i = 0; i < 10; i++) { if (i == 3) continue;\n"
       "  if (i == 6) break; s += i; } print(s); }",
       "12"},
      {"main(; i) { i = 0; while (1) { i++; if (i > 4) break; } print(i); }", "5"},
      {"main(; i) { i = 0; do i += 2; while (i < 7); print(i); }", "8"},
      {"main(; i, j, n) { n = 0; for (i = 0; i < 3; i++) for (j = 0; j < 10; j++) {\n"
       "  if (j == 2) break; n++; } print(n, \" \", i); }",
       "6 3"},
      // continue in a do-loop goes back to the top of the body.
      {"main(; i) { i = 0; do { i++; if (i < 5) continue } while (0); print(i); }", "5"},
      // An omitted test is true: the loop runs until a break, whatever the
      // step or the initial part left in the accumulator.
      {"main(; i) { for (i = 3; ; i--) { if (!i) break; print(i); } }", "321"},
      {"main(; i) { for (i = 1; ; i = i - 1) { if (i < -2) break; print(i); } }", "10-1-2"},
      {"main(; i) { i = 0; for (;;) { if (++i == 4) break; } print(i); }", "4"},
      {"main(; i) { for (i = 0; ; i = 0) { print(\"x\"); if (nil) 1; else break; } }", "x"},
      {"main(; i) { if (0) print(1); else if (nil) print(2); else print(3); if (1) print(4); }",
       "34"},
      {"main(; n) { n = 0; while (n < 3) n++; ; ; {} print(n); }", "3"},
  });
}

TEST(CompilerRun, FunctionsAndResults) {
  check_programs({
      {"rg0() { }\nrh5() { 5; }\nrr7() { return 7; 8; }\nmain() { print(rg0(), rh5(), rr7()); }",
       "nil57"},
      // b is argument 0 and receives the one value passed.
      {"rfb(a, b) { print(b); }\nmain() { rfb(1); }", "1"},
      {"rfib(n) { if (n < 2) return n; return rfib(n - 1) + rfib(n - 2); }\n"
       "main() { print(rfib(15)); }",
       "610"},
      {"main() { print(rlater(4)); }\nrlater(x) { x * 2; }", "8"},
      {"rtemps(a, b; t, u) { t = a - b; u = t * 2; return u; }\nmain() { print(rtemps(9, 4)); }",
       "10"},
  });
}

TEST(CompilerRun, ClassesAndSends) {
  check_programs({
      {"class RCounter { count; static total; RCounter(start); bump(); get(); static reset(); }\n"
       "RCounter::RCounter(start) { count = start; return this; }\n"
       "RCounter::bump() { count++; total++; return this; }\n"
       "RCounter::get() { count; }\n"
       "RCounter::reset() { total = 0; }\n"
       "main(; c, d) { RCounter::reset(); c = new RCounter(5); d = new RCounter(10);\n"
       "  c->bump()->bump(); d->bump(); print(c->get(), \" \", d->get(), \" \", RCounter::total); }",
       "7 11 3"},
      // A method of the base class sends area to this: the receiver's own
      // class answers.
      {"class RShape { w; RShape(x); area(); show(); }\n"
       "RShape::RShape(x) { w = x; this; }\n"
       "RShape::area() { w * w; }\n"
       "RShape::show() { print(area()); }\n"
       "class RSquare : RShape { RSquare(x); area(); }\n"
       "RSquare::RSquare(x) { w = x; this; }\n"
       "RSquare::area() { w * 4; }\n"
       "main(; s) { s = new RShape(3); s->show(); print(\" \"); s = new RSquare(3); s->show(); }",
       "9 12"},
      // Instance slots of base and derived classes stay apart.
      {"class RA { a, b; RA(); }\nRA::RA() { a = 1; b = 2; this; }\n"
       "class RB : RA { c; RB(); sum(); }\nRB::RB() { a = 10; b = 20; c = 30; this; }\n"
       "RB::sum() { a + b + c; }\n"
       "main(; x) { x = new RB(); print(x->sum()); }",
       "60"},
  });
}

struct FailureCase {
  const char* source;
  const char* log;  // a line the diagnostic log must hold
};

TEST(CompilerRun, RunTimeErrorsOfCompiledCode) {
  const std::vector<FailureCase> cases = {
      {"main() { r_undefined_fn(); }", "Error: Call to non-procedure, Type NIL\n"},
      // new P(1) with no constructor compiles and fails when it runs.
      {"class RNP { }\nmain() { new RNP(1); }", "Error: No method for selector 'RNP'\n"},
      {"rfa(a, b) { a; }\nmain() { rfa(1); }", "Error: Too few arguments\n"},
  };
  for (const FailureCase& c : cases) {
    RunResult r = run_program(c.source);
    ASSERT_TRUE(r.compiled) << c.source << "\n" << r.output;
    EXPECT_FALSE(r.ran) << c.source;
    EXPECT_NE(r.log.find(c.log), std::string::npos) << c.source << "\n" << r.log;
  }
}

}  // namespace

namespace {

// Compiling the same program again and again turns the earlier code into
// garbage, so collections run in the middle of compiles: every value the
// compiler holds (literal slots, the class being compiled, the entries and
// vectors on the stack) must come through them intact.
TEST(CompilerRun, CompilesThroughCollections) {
  std::string source =
      "class RGc { v; RGc(x); text(); }\n"
      "RGc::RGc(x) { v = x; this; }\n"
      "RGc::text() { \"value \" + v + \" of RGc\"; }\n";
  for (int i = 0; i < 40; i++)
    source += "rgc" + std::to_string(i) + "(a) { \"part" + std::to_string(i) +
              " and more text\"; a + " + std::to_string(i) + "; }\n";
  source += "main(; o) { o = new RGc('A'); print(o->text(), \" \", rgc39(1), \" \", rgc0(2)); }\n";

  int32_t collections_before = kex_collections;
  for (int round = 0; round < 60; round++) {
    CompileResult result = compile_text(source);
    ASSERT_TRUE(result.ok) << result.console;
  }
  EXPECT_GT(kex_collections, collections_before);
  RunResult r = run_program(source);
  ASSERT_TRUE(r.compiled);
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "value A of RGc 40 2");
}

}  // namespace
