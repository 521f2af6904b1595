// Compiler tests: error displays with their caret lines, limits, and what a failed compile leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_support.h"

using namespace kex_test;

namespace {

// Compiles sources that break a rule and checks the text the compiler prints, then checks what a
// failed compile leaves behind. The tables differ in how much they compare: the whole display with
// its caret, the message and line number, or the message alone. The limit table also has rows that
// must compile, so each side of a limit is covered. The last tests look at the stack pointer, the
// kept declarations and the next function compiled, because an error abandons a function halfway
// through.
struct ErrorCase {
  const char* source;
  const char* display;  // the whole console output
};

// The whole output is compared, so nothing may follow the caret line. In the first row "x =" has
// been read when the error is found, three characters, so three spaces stand before the caret; in
// the break row it is the twelve of "eb() { break".
TEST(CompilerErrors, DisplaysWithCaret) {
  const std::vector<ErrorCase> cases = {
      {"x = 1;",
       ">>> Expecting a function declaration <<<\n>>> in line 1 <<<\nx = 1;\n   ^\n"},
      {"1;", ">>> Expecting a declaration <<<\n>>> in line 1 <<<\n1;\n ^\n"},
      {"ea() { 'ab'; }",
       ">>> Expecting a closing single quote <<<\n>>> in line 1 <<<\nea() { 'ab'; }\n         ^\n"},
      {"eb() { break; }",
       ">>> Break outside of loop <<<\n>>> in line 1 <<<\neb() { break; }\n            ^\n"},
      {"ec() {\n  continue;\n}",
       ">>> Continue outside of loop <<<\n>>> in line 2 <<<\n  continue;\n          ^\n"},
      {"ed() { 1 = a; }",
       ">>> Expecting an lvalue <<<\n>>> in line 1 <<<\ned() { 1 = a; }\n          ^\n"},
      {"ee() { a + b = 3; }",
       ">>> Expecting an lvalue <<<\n>>> in line 1 <<<\nee() { a + b = 3; }\n              ^\n"},
      {"ef() { -!x; }",
       ">>> Expecting a primary expression <<<\n>>> in line 1 <<<\nef() { -!x; }\n         ^\n"},
      {"class KE { }\neg() { new KE; }",
       ">>> Expecting '(', found ';' <<<\n>>> in line 2 <<<\neg() { new KE; }\n"
       "             ^\n"},
      // Tabs in the line stay tabs in the caret line.
      {"eh() {\n\t\tx y;\n}",
       ">>> Expecting ';', found '<identifier>' <<<\n>>> in line 2 <<<\n\t\tx y;\n\t\t   ^\n"},
      // The last line has no newline of its own.
      {"ei() { }\nej() { x y }",
       ">>> Expecting ';', found '<identifier>' <<<\n>>> in line 2 <<<\nej() { x y }\n"
       "          ^\n"},
  };
  for (const ErrorCase& c : cases) {
    CompileResult result = compile_text(c.source);
    EXPECT_FALSE(result.ok) << c.source;
    EXPECT_EQ(result.console, c.display) << c.source;
  }
}

// A row for errors where the caret's place does not matter. The line counts from 1 within the
// source.
struct MessageCase {
  const char* source;
  const char* message;
  int line;
};

// The first two lines of a display: the message and the line number.
std::string display_head(const std::string& message, int line) {
  return ">>> " + message + " <<<\n>>> in line " + std::to_string(line) + " <<<\n";
}

// Compares just the start of the output. If the output is shorter than the expected head, substr
// returns what there is and the comparison fails normally. With EXPECT throughout, one wrong row
// does not hide the others.
void check_messages(const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) {
    CompileResult result = compile_text(c.source);
    EXPECT_FALSE(result.ok) << c.source;
    EXPECT_EQ(result.console.substr(0, display_head(c.message, c.line).size()),
              display_head(c.message, c.line))
        << c.source << "\n" << result.console;
  }
}

// Several rows mark the edge of something allowed elsewhere. An argument list may not end in a
// comma (el), though a member list may. A return needs a value (ep), and new needs its parentheses
// even without arguments. Text that ends inside a body is reported as a missing expression (fc).
TEST(CompilerErrors, Messages) {
  check_messages({
      {"KZnone::f() { }", "Expecting a class name", 1},
      {"class KD : KNone { }", "Expecting a class name", 1},
      {"class KF { 5; }", "Expecting a member declaration", 1},
      {"class KF2 { static 5; }", "Expecting a member declaration", 1},
      {"class KF3 { a b; }", "Expecting ';', found '<identifier>'", 1},
      {"class KF4 { a, 5; }", "Expecting '<identifier>', found '<number>'", 1},
      {"class KG { a; static s; }\nKG::a() { }", "Illegal redefinition", 2},
      {"class KG2 { static s; }\nKG2::s() { }", "Illegal redefinition", 2},
      {"ek( { }", "Expecting '<identifier>', found '{'", 1},
      {"el(a,) { }", "Expecting '<identifier>', found ')'", 1},
      {"em() { g(1; }", "Expecting ')', found ';'", 1},
      {"en() { v[1; }", "Expecting ']', found ';'", 1},
      {"eo(a) { a ? 1 ; }", "Expecting ':', found ';'", 1},
      {"ep() { return; }", "Expecting a primary expression", 1},
      {"eq() { x }", "Expecting ';', found '}'", 1},
      {"er() { KNope::x; }", "Expecting a class name", 1},
      {"class KH { a; }\nes() { KH::zz; }", "Not a class member", 2},
      {"et() { o->5(); }", "Expecting '<identifier>', found '<number>'", 1},
      {"eu() { o->m; }", "Expecting '(', found ';'", 1},
      {"ev() { new 5(); }", "Expecting '<identifier>', found '<number>'", 1},
      {"ew() { new Knotaclass(); }", "Expecting a class name", 1},
      {"ex() { 5++; }", "Expecting an lvalue", 1},
      {"ey() { ++5; }", "Expecting an lvalue", 1},
      {"ez() { f()--; }", "Expecting an lvalue", 1},
      {"fa() { a = 1 = 2; }", "Expecting an lvalue", 1},
      {"fb() { (a + 1) = 2; }", "Expecting an lvalue", 1},
      {"fc() {", "Expecting a primary expression", 1},
      {"fd() { do 1; (1); }", "Expecting 'while', found '('", 1},
      // break and continue take no semicolon: one here is a second statement.
      {"fd2() { do break; while (1); }", "Expecting 'while', found ';'", 1},
      {"fe() { if 1; }", "Expecting '(', found '<number>'", 1},
      {"ff() { for (;) 1; }", "Expecting a primary expression", 1},
      {"fg() { \"a\" \"b\"; }", "Expecting ';', found '<string>'", 1},
      {"fh() { a :: b; }", "Expecting a class name", 1},
      {"fi ;", "Expecting a function declaration", 1},
      {"} ", "Expecting a declaration", 1},
  });
}

// A function may not take the name of a member declared in its own class, as the KG rows above
// show. Here a belongs to the base KJ, and KK may define a function of that name.
TEST(CompilerErrors, MemberOfBaseMayBeDefinedInDerivedClass) {
  CompileResult result = compile_text("class KJ { a; }\nclass KK : KJ { f(); }\nKK::a() { 1; }");
  EXPECT_TRUE(result.ok) << result.console;
}

// Builds text with count copies of item separated by sep, broken into lines.
std::string repeated(const std::string& item, int count, const std::string& sep) {
  std::string text;
  for (int i = 0; i < count; i++) {
    if (i > 0) text += sep;
    // Breaks the line before every twentieth item. Without it the 16400 copies of "a;" would make
    // one line of about 32800 characters, and the compiler would report the line length instead of
    // the code space.
    if (i % 20 == 19) text += "\n";
    text += item;
  }
  return text;
}

// Names n0, n1, ... separated by commas.
std::string names(int count) {
  std::string text;
  for (int i = 0; i < count; i++) {
    // The comma goes before each name but the first, so names(256) gives n0 to n255 with none left
    // over at the end.
    if (i > 0) text += ",";
    if (i % 20 == 19) text += "\n";
    text += "n" + std::to_string(i);
  }
  return text;
}

// Holds its source as a std::string because most of these texts are put together at run time and
// need an owner.
struct LimitCase {
  std::string source;
  const char* message;  // nullptr: must compile
};

// Most limits come as a pair, the largest size that compiles and one more. A member function takes
// 255 arguments where a global one takes 256, since the object uses one number. A send allows 254
// where a call allows 255, since the member's name is counted too. Inherited members count: 200 +
// 57 is 257, one over.
TEST(CompilerErrors, Limits) {
  // The longest line and the longest string are both 32767 characters. "//" and 32765 letters make
  // exactly that, and a carriage return before the newline is not counted. In lp the newline
  // inside the string counts: 20000 + 1 + 12766 is 32767. For code space, 16300 statements take
  // 32600 bytes and fit, while 16400 take 32800 and do not.
  std::vector<LimitCase> cases = {
      // 253 constants and the three reserved slots fill all 256 literals.
      {"la() {\n" + repeated("1", 253, ";") + ";\n}", nullptr},
      {"lb() {\n" + repeated("1", 254, ";") + ";\n}", "Too many literals"},
      {"lc(" + names(256) + ") { n0; }", nullptr},
      {"ld(" + names(257) + ") { n0; }", "Too many arguments"},
      {"class KM { f(); }\nKM::f(" + names(255) + ") { this; }", nullptr},
      {"class KN { f(); }\nKN::f(" + names(256) + ") { this; }", "Too many arguments"},
      {"le(;" + names(255) + ") { n0; }", nullptr},
      {"lf(;" + names(256) + ") { n0; }", "Too many temporaries"},
      {"lg(a) { g(" + repeated("a", 255, ",") + "); }", nullptr},
      {"lh(a) { g(" + repeated("a", 256, ",") + "); }", "Too many arguments"},
      {"li(a) { a->m(" + repeated("a", 254, ",") + "); }", nullptr},
      {"lj(a) { a->m(" + repeated("a", 255, ",") + "); }", "Too many arguments"},
      {"class KO {" + names(256) + "; }", nullptr},
      {"class KP2 {" + names(257) + "; }", "Too many members"},
      {"class KQ2 {" + names(200) + "; }\nclass KR2 : KQ2 {" + names(57) + "; }",
       "Too many members"},
      // Lines and string literals hold as much as the longest string.
      {"lk() {\n//" + std::string(32765, 'a') + "\n}", nullptr},
      {"ll() {\n//" + std::string(32766, 'a') + "\n}", "Line too long"},
      {"lk2() {\r\n//" + std::string(32765, 'a') + "\r\n}", nullptr},
      {"lm() { " + std::string(50, 'a') + "; }", nullptr},
      {"ln() { " + std::string(51, 'a') + "; }", "Token too long"},
      {"lo() { \"" + std::string(50, 's') + "\"; }", nullptr},
      {"lo2() {\n\"" + std::string(200, 's') + "\";\n}", nullptr},
      {"lo3() {\n\"" + std::string(32764, 's') + "\";\n}", nullptr},
      // A string literal over several lines: the longest string, and one more.
      {"lp() { \"" + std::string(20000, 's') + "\n" + std::string(12766, 's') + "\"; }", nullptr},
      {"lp2() { \"" + std::string(20000, 's') + "\n" + std::string(12767, 's') + "\"; }", "String too long"},
      {"lq() { " + std::string(51, '7') + "; }", "Token too long"},
      // Each "a;" is two bytes of code.
      {"lr(a) {\n" + repeated("a", 16300, ";") + ";\n}", nullptr},
      {"ls(a) {\n" + repeated("a", 16400, ";") + ";\n}", "Insufficient code space"},
      {"lt() {\n" + repeated("(", 150, "") + "1" + repeated(")", 150, "") + "; }", nullptr},
      {"lu() {\n" + repeated("(", 300, "") + "1" + repeated(")", 300, "") + "; }",
       "Too deeply nested"},
      {"lv() {\n" + repeated("{", 300, "") + repeated("}", 300, "") + " }", "Too deeply nested"},
  };
  // Ten nested loops compile; the eleventh is one too many.
  std::string ten = "lw(a) {", eleven = "lx(a) {";
  // Each "while (a)" is the body of the one before it, so the count of copies is the depth of
  // nesting.
  for (int i = 0; i < 10; i++) ten += " while (a)";
  for (int i = 0; i < 11; i++) eleven += " while (a)";
  cases.push_back({ten + " break; }", nullptr});
  cases.push_back({eleven + " break; }", "Too many nested loops"});
  std::string for_loops = "ly(a) {";
  // Each copy opens two loops, a for and a do. Five copies reach ten, and the sixth for is the
  // eleventh, so the error comes before the missing while parts of the outer do loops are read.
  for (int i = 0; i < 6; i++) for_loops += " for (;;) do";
  cases.push_back({for_loops + " 1; while (a); }", "Too many nested loops"});

  for (const LimitCase& c : cases) {
    CompileResult result = compile_text(c.source);
    if (c.message == nullptr) {
      // Sources and displays here can be over 32000 characters long, so a failure prints just the
      // start of them.
      EXPECT_TRUE(result.ok) << c.source.substr(0, 60) << "\n" << result.console.substr(0, 300);
    } else {
      EXPECT_FALSE(result.ok) << c.source.substr(0, 60);
      // The line number is left out, since it depends on where the generated text happens to be
      // broken.
      std::string head = std::string(">>> ") + c.message + " <<<\n";
      EXPECT_EQ(result.console.substr(0, head.size()), head) << c.source.substr(0, 60);
    }
  }
}

// A line of 32770 characters is shown cut to 32767, with the caret after as many spaces. The line
// is also one far too long identifier, but its length is checked first, so that is the error
// reported.
TEST(CompilerErrors, LongLineIsShownCutWithCaretAtTheLimit) {
  std::string line(32770, 'q');
  CompileResult result = compile_text("ma() {\n" + line + "\n}");
  ASSERT_FALSE(result.ok);
  std::string expected = ">>> Line too long <<<\n>>> in line 2 <<<\n" + std::string(32767, 'q') +
                         "\n" + std::string(32767, ' ') + "^\n";
  EXPECT_EQ(result.console, expected);
}

// The error comes in the third declaration, when mc has already collected literals. The function
// and the class before it must stay usable, and the stack must be back where it was.
TEST(CompilerErrors, FailedCompileKeepsEarlierDeclarationsAndTheStack) {
  start_script_system();  // the stack exists before its top is taken
  KexValue* sp_before = kex_sp;
  CompileResult result = compile_text("mb() { 1; }\nclass KS { a; }\nmc() { 1; 2; x y }");
  EXPECT_FALSE(result.ok);
  // What the abandoned function had put on the stack is gone again, down to the exact position
  // before the compile.
  EXPECT_EQ(kex_sp, sp_before);
  KexEntry* kept = global_entry("mb");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->value.type, KEX_BYTECODE);
  EXPECT_NE(class_value("KS"), nullptr);
  // The abandoned function's slots do not leak into the next function.
  result = compile_text("md() { 3; }");
  ASSERT_TRUE(result.ok) << result.console;
  const KexVector* code = code_vector(global_entry("md")->value);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->count, 5);  // three fixed slots, one literal, the line table
  EXPECT_EQ(string_text(code->values[2]), "md");
  EXPECT_EQ(code_literals(code), std::vector<std::string>{"int:3"});
}

// A leak of a few stack slots per failure could slip through one compile, so the same failure is
// repeated 400 times to let it add up.
TEST(CompilerErrors, RepeatedFailuresDoNotExhaustTheStack) {
  for (int i = 0; i < 400; i++) {
    CompileResult result = compile_text("class KT { a; }\nKT::mf() { x y }");
    ASSERT_FALSE(result.ok);
    // The first 30 characters are enough to tell the expected syntax error from another message,
    // such as one about a full stack. The ASSERT stops at the first bad round and prints its
    // number.
    ASSERT_EQ(result.console.substr(0, 30), ">>> Expecting ';', found '<ide") << i;
  }
}

}  // namespace
