// Compiler tests: the exact bytecode and literals of constructs, statements, expressions and name resolution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/kex_opcodes.h"
#include "platform/log.h"

using namespace kex_test;

namespace {

// Compiles small script sources and checks what comes out: the bytes of the code vector, its
// literals, its line table, and the class entries, listing and log text made on the way. A table
// row goes through compile_text, then find_code looks up the finished function by name, and
// check_cases compares it with the bytes and literals in the row. Declarations outlive the compile
// that made them, so a later row or a second compile_text call can build on an earlier one, and
// some tests depend on that order. The last tests swap global switches and streams and put them
// back before asserting.
struct CodeCase {
  // The row holds a bare pointer, so text built at run time has to outlive the check_cases call
  // that reads it.
  const char* source;    // compiled as one file
  const char* function;  // global function to inspect, or "Class::member"
  // Opcodes and operands as they are stored. A branch operand is an offset from the start of the
  // code, low byte first: in s5 the pair 8, 0 leads to the RETURN at offset 8, after PUSH, AREF 0,
  // BRF 8 0 and LIT 3 (1 + 2 + 3 + 2 bytes).
  std::vector<int> bytes;
  // Elements 0 to 2 hold the code, the class and the name, so the first string here is the literal
  // that operand 3 refers to.
  std::vector<std::string> literals;  // elements 3 and up
};

// The code vector of a global function or of "Class::member".
const KexVector* find_code(const std::string& name) {
  // Splits at the first "::": for "KL::m" scope is 2, the class name is the two characters before
  // it and the member starts at 4.
  size_t scope = name.find("::");
  if (scope == std::string::npos) {
    KexEntry* entry = global_entry(name.c_str());
    // An unknown name gives nullptr instead of a crash, and the caller's ASSERT_NE turns that into
    // a test failure.
    return entry != nullptr ? code_vector(entry->value) : nullptr;
  }
  KexValue* cls = class_value(name.substr(0, scope).c_str());
  if (cls == nullptr) return nullptr;
  // kex_find_entry searches the one dictionary it is given and does not climb to the base class,
  // so an inherited function has to be asked for under the class that defines it.
  KexEntry* entry = kex_find_entry(&kex_as_class(*cls)->functions, name.substr(scope + 2).c_str());
  return entry != nullptr ? code_vector(entry->value) : nullptr;
}

// Rows are compiled in table order, and what a row declares stays for the rows after it. A failed
// ASSERT leaves this function, so the remaining rows are skipped, but the calling test goes on
// after the call.
void check_cases(const std::vector<CodeCase>& cases) {
  for (const CodeCase& c : cases) {
    CompileResult result = compile_text(c.source);
    // This has to stop the run: after a failed compile the name could still lead to code from an
    // earlier compile.
    ASSERT_TRUE(result.ok) << c.source << "\n" << result.console;
    const KexVector* code = find_code(c.function);
    ASSERT_NE(code, nullptr) << c.source;
    // These two are EXPECT checks, so a row with wrong bytes still reports its literals and the
    // later rows still run.
    EXPECT_EQ(hex(code_bytes(code)), hex(c.bytes)) << c.source;
    EXPECT_EQ(code_literals(code), c.literals) << c.source;
  }
}

// One row for each basic construct. Arguments are numbered from the last one back: in c2(i, v) v
// is 0 and i is 1. A call pushes the function first and then its arguments, and CALL carries their
// count. SEND counts the member's name as well, so k_o->m(3) ends in SEND 2. The new row creates
// the object and then sends it a message with the name of its class.
TEST(CompilerBytecode, ConstructTable) {
  // PUSH saves the current value before the next one is loaded. In c3 DUP2 copies the vector and
  // the index, because VREF uses up one pair and VSET needs the other. In c4 the DEC after TSET
  // brings back the value k had before the ++, which is the value of the expression.
  check_cases({
      {"c1() { k_x = k_y + 1; }", "c1",
       {OP_PUSH, OP_REF, 4, OP_PUSH, OP_LIT, 5, OP_ADD, OP_SET, 3, OP_RETURN},
       {"var:k_x", "var:k_y", "int:1"}},
      {"c2(i, v) { k_a[i] = v; }", "c2",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_VSET, OP_RETURN},
       {"var:k_a"}},
      {"c3(i) { k_a[i] += 2; }", "c3",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_AREF, 0, OP_DUP2, OP_VREF, OP_PUSH, OP_LIT, 4, OP_ADD,
        OP_VSET, OP_RETURN},
       {"var:k_a", "int:2"}},
      {"c4(; k) { k++; }", "c4",
       {OP_TSPACE, 1, OP_PUSH, OP_TREF, 0, OP_INC, OP_TSET, 0, OP_DEC, OP_RETURN},
       {}},
      {"c5() { k_f(1, 2); }", "c5",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_LIT, 4, OP_PUSH, OP_LIT, 5, OP_CALL, 2, OP_RETURN},
       {"var:k_f", "int:1", "int:2"}},
      {"c6() { k_o->m(3); }", "c6",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_LIT, 4, OP_PUSH, OP_LIT, 5, OP_SEND, 2, OP_RETURN},
       {"var:k_o", "str:m", "int:3"}},
      {"class KP { } c7() { new KP(1); }", "c7",
       {OP_PUSH, OP_LIT, 3, OP_NEW, OP_PUSH, OP_LIT, 4, OP_PUSH, OP_LIT, 5, OP_SEND, 2,
        OP_RETURN},
       {"class:KP", "str:KP", "int:1"}},
  });
}

// Pins the layout of branches. In s6 the BRF at 3 leads to the else part at 11, and the BR at 8
// jumps over it to 13. A while loop branches back to offset 1, not 0, so the opening PUSH is not
// repeated on each round and the stack does not grow.
TEST(CompilerBytecode, Statements) {
  // In s9 the step is laid out before the body: the test is at 7, the step at 19, the body at 28
  // and the exit at 33. The test branches to 28 or 33, the body ends with a branch to 19, and the
  // step with one to 7. Temporaries have their own numbering, also from the last one back, so in
  // s15 t is 1 and u is 0. In s14 the second RETURN belongs to the closing brace.
  check_cases({
      {"s1() { }", "s1", {OP_PUSH, OP_NIL, OP_RETURN}, {}},
      {"s2() { 5; }", "s2", {OP_PUSH, OP_LIT, 3, OP_RETURN}, {"int:5"}},
      {"s3() { ; }", "s3", {OP_PUSH, OP_RETURN}, {}},
      {"s4() { {} }", "s4", {OP_PUSH, OP_NIL, OP_RETURN}, {}},
      {"s5(a) { if (a) 1; }", "s5",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 8, 0, OP_LIT, 3, OP_RETURN}, {"int:1"}},
      {"s6(a) { if (a) 1; else 2; }", "s6",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 11, 0, OP_LIT, 3, OP_BR, 13, 0, OP_LIT, 4, OP_RETURN},
       {"int:1", "int:2"}},
      {"s7(a) { while (a) a--; }", "s7",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 15, 0, OP_AREF, 0, OP_DEC, OP_ASET, 0, OP_INC, OP_BR, 1, 0,
        OP_RETURN},
       {}},
      {"s8(a) { do a--; while (a); }", "s8",
       {OP_PUSH, OP_AREF, 0, OP_DEC, OP_ASET, 0, OP_INC, OP_AREF, 0, OP_BRT, 1, 0, OP_RETURN},
       {}},
      {"s9(; i) { for (i = 0; i < 3; i++) 7; }", "s9",
       {OP_TSPACE, 1, OP_PUSH, OP_LIT, 3, OP_TSET, 0, OP_TREF, 0, OP_PUSH, OP_LIT, 4, OP_LT,
        OP_BRT, 28, 0, OP_BR, 33, 0, OP_TREF, 0, OP_INC, OP_TSET, 0, OP_DEC, OP_BR, 7, 0, OP_LIT,
        5, OP_BR, 19, 0, OP_RETURN},
       {"int:0", "int:3", "int:7"}},
      // An omitted test is true: the branch to the body is unconditional;
      // break joins the loop's exit chain.
      {"s10() { for (;;) break; }", "s10",
       {OP_PUSH, OP_BR, 10, 0, OP_BR, 16, 0, OP_BR, 1, 0, OP_BR, 16, 0, OP_BR, 7, 0, OP_RETURN},
       {}},
      {"s11(a) { while (a) { if (a) break; continue; } }", "s11",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 20, 0, OP_AREF, 0, OP_BRF, 14, 0, OP_BR, 20, 0, OP_BR, 1, 0,
        OP_BR, 1, 0, OP_RETURN},
       {}},
      // continue in a do-loop goes to the top of the body; it takes no
      // semicolon of its own.
      {"s12() { do continue while (0); }", "s12",
       {OP_PUSH, OP_BR, 1, 0, OP_LIT, 3, OP_BRT, 1, 0, OP_RETURN}, {"int:0"}},
      // Two breaks of one loop and one of an inner loop: each chain is fixed
      // to its own loop's exit.
      {"s13(a) { while (a) { while (a) break; break; break; } }", "s13",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 26, 0, OP_AREF, 0, OP_BRF, 17, 0, OP_BR, 17, 0, OP_BR, 6, 0,
        OP_BR, 26, 0, OP_BR, 26, 0, OP_BR, 1, 0, OP_RETURN},
       {}},
      {"s14(a) { return a; }", "s14", {OP_PUSH, OP_AREF, 0, OP_RETURN, OP_RETURN}, {}},
      {"s15(a, b; t, u) { t; u; }", "s15",
       {OP_TSPACE, 2, OP_PUSH, OP_TREF, 1, OP_TREF, 0, OP_RETURN}, {}},
      {"s16(; t) { t; }", "s16", {OP_TSPACE, 1, OP_PUSH, OP_TREF, 0, OP_RETURN}, {}},
      {"s17(a;) { a; }", "s17", {OP_PUSH, OP_AREF, 0, OP_RETURN}, {}},
  });
}

// Every binary operator: a OP b with a = argument 1, b = argument 0.
TEST(CompilerBytecode, BinaryOperators) {
  const std::vector<std::pair<const char*, int>> operators = {
      {"|", OP_BOR},  {"^", OP_BXOR}, {"&", OP_BAND}, {"==", OP_EQ},  {"!=", OP_NE},
      {"<", OP_LT},   {"<=", OP_LE},  {">=", OP_GE},  {">", OP_GT},   {"<<", OP_SHL},
      {">>", OP_SHR}, {"+", OP_ADD},  {"-", OP_SUB},  {"*", OP_MUL},  {"/", OP_DIV},
      {"%", OP_REM},
  };
  // The source pointers start as nullptr and are filled in below, once the strings they point into
  // exist.
  std::vector<CodeCase> cases;
  for (const auto& op : operators)
    cases.push_back({nullptr, "b1",
                     {OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, op.second, OP_RETURN},
                     {}});
  std::vector<std::string> sources;
  for (const auto& op : operators) sources.push_back(std::string("b1(a, b) { a ") + op.first + " b; }");
  // The pointers are taken after the last push_back. Growing the vector moves its strings, and a
  // pointer taken earlier could then dangle.
  for (size_t i = 0; i < cases.size(); i++) cases[i].source = sources[i].c_str();
  check_cases(cases);
}

// Every compound assignment: a OP= b.
TEST(CompilerBytecode, CompoundAssignments) {
  // A compound assignment is the plain operator followed by a store: a += b gives AREF 1, PUSH,
  // AREF 0, ADD and then ASET 1, since a is the first of two arguments. The sum stays behind as
  // the value of the expression.
  const std::vector<std::pair<const char*, int>> operators = {
      {"+=", OP_ADD},  {"-=", OP_SUB},  {"*=", OP_MUL},   {"/=", OP_DIV},   {"%=", OP_REM},
      {"&=", OP_BAND}, {"|=", OP_BOR},  {"^=", OP_BXOR},  {"<<=", OP_SHL},  {">>=", OP_SHR},
  };
  // All sources are built before the first c_str() below, so the vector no longer grows while the
  // rows point into it.
  std::vector<std::string> sources;
  for (const auto& op : operators) sources.push_back(std::string("ca(a, b) { a ") + op.first + " b; }");
  std::vector<CodeCase> cases;
  for (size_t i = 0; i < operators.size(); i++)
    cases.push_back({sources[i].c_str(), "ca",
                     {OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, operators[i].second, OP_ASET, 1,
                      OP_RETURN},
                     {}});
  check_cases(cases);
}

// Pins precedence, grouping and the value each form leaves behind. Operators of one level group
// from the left (e2), while assignments group from the right (e15), where the 3 stays in place
// after ASET 0 and is stored again by ASET 1. A comma puts no PUSH between its sides, so the
// second value replaces the first (e14).
TEST(CompilerBytecode, Expressions) {
  // In e10 both BRT instructions lead to the RETURN at 13, so the first true operand is left as
  // the result and the rest are skipped. Integer constants wrap to 16 signed bits in e25: 40000 -
  // 65536 is -25536, and 65535 becomes -1. The postfix e20 differs from the prefix e21 by one DEC
  // after VSET, which restores the old value.
  check_cases({
      // Precedence: the tighter operator is applied first.
      {"e1(a, b, c) { a + b * c; }", "e1",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_MUL, OP_ADD, OP_RETURN},
       {}},
      {"e2(a, b, c) { a - b - c; }", "e2",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_SUB, OP_PUSH, OP_AREF, 0, OP_SUB, OP_RETURN},
       {}},
      {"e3(a, b, c) { a | b ^ c & a; }", "e3",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_PUSH, OP_AREF, 2,
        OP_BAND, OP_BXOR, OP_BOR, OP_RETURN},
       {}},
      {"e4(a, b, c) { a == b < c << a; }", "e4",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_PUSH, OP_AREF, 2,
        OP_SHL, OP_LT, OP_EQ, OP_RETURN},
       {}},
      {"e5(a, b, c) { a & b != c; }", "e5",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_NE, OP_BAND,
        OP_RETURN},
       {}},
      {"e6(a, b, c) { a >> b - c; }", "e6",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_SUB, OP_SHR,
        OP_RETURN},
       {}},
      {"e7(a, b, c) { (a + b) * c; }", "e7",
       {OP_PUSH, OP_AREF, 2, OP_PUSH, OP_AREF, 1, OP_ADD, OP_PUSH, OP_AREF, 0, OP_MUL,
        OP_RETURN},
       {}},
      {"e8(a) { !a; -a; ~a; }", "e8",
       {OP_PUSH, OP_AREF, 0, OP_NOT, OP_AREF, 0, OP_NEG, OP_AREF, 0, OP_BNOT, OP_RETURN}, {}},
      {"e9(a) { -(!a); }", "e9", {OP_PUSH, OP_AREF, 0, OP_NOT, OP_NEG, OP_RETURN}, {}},
      {"e10(a, b, c) { a || b || c; }", "e10",
       {OP_PUSH, OP_AREF, 2, OP_BRT, 13, 0, OP_AREF, 1, OP_BRT, 13, 0, OP_AREF, 0, OP_RETURN},
       {}},
      {"e11(a, b) { a && b; }", "e11", {OP_PUSH, OP_AREF, 1, OP_BRF, 8, 0, OP_AREF, 0, OP_RETURN},
       {}},
      {"e12(a, b, c) { a || b && c; }", "e12",
       {OP_PUSH, OP_AREF, 2, OP_BRT, 13, 0, OP_AREF, 1, OP_BRF, 13, 0, OP_AREF, 0, OP_RETURN},
       {}},
      {"e13(a, b, c) { a ? b : c; }", "e13",
       {OP_PUSH, OP_AREF, 2, OP_BRF, 11, 0, OP_AREF, 1, OP_BR, 13, 0, OP_AREF, 0, OP_RETURN},
       {}},
      {"e14(a, b) { a, b; }", "e14", {OP_PUSH, OP_AREF, 1, OP_AREF, 0, OP_RETURN}, {}},
      {"e15(a, b) { a = b = 3; }", "e15", {OP_PUSH, OP_LIT, 3, OP_ASET, 0, OP_ASET, 1, OP_RETURN},
       {"int:3"}},
      {"e16(a) { (a) = 3; }", "e16", {OP_PUSH, OP_LIT, 3, OP_ASET, 0, OP_RETURN}, {"int:3"}},
      // The right-hand side of = is a comma expression.
      {"e17(a) { a = 1, 2; }", "e17", {OP_PUSH, OP_LIT, 3, OP_LIT, 4, OP_ASET, 0, OP_RETURN},
       {"int:1", "int:2"}},
      {"e18(a) { ++a; --a; }", "e18",
       {OP_PUSH, OP_AREF, 0, OP_INC, OP_ASET, 0, OP_AREF, 0, OP_DEC, OP_ASET, 0, OP_RETURN}, {}},
      {"e19(a) { a--; }", "e19", {OP_PUSH, OP_AREF, 0, OP_DEC, OP_ASET, 0, OP_INC, OP_RETURN},
       {}},
      {"e20(v) { v[1]++; }", "e20",
       {OP_PUSH, OP_AREF, 0, OP_PUSH, OP_LIT, 3, OP_DUP2, OP_VREF, OP_INC, OP_VSET, OP_DEC,
        OP_RETURN},
       {"int:1"}},
      {"e21(v) { ++v[1]; }", "e21",
       {OP_PUSH, OP_AREF, 0, OP_PUSH, OP_LIT, 3, OP_DUP2, OP_VREF, OP_INC, OP_VSET, OP_RETURN},
       {"int:1"}},
      {"e22(v, i) { v[i]; }", "e22", {OP_PUSH, OP_AREF, 1, OP_PUSH, OP_AREF, 0, OP_VREF, OP_RETURN},
       {}},
      {"e23(v) { v[0][1]; }", "e23",
       {OP_PUSH, OP_AREF, 0, OP_PUSH, OP_LIT, 3, OP_VREF, OP_PUSH, OP_LIT, 4, OP_VREF, OP_RETURN},
       {"int:0", "int:1"}},
      {"e24() { \"hi\"; nil; }", "e24", {OP_PUSH, OP_LIT, 3, OP_NIL, OP_RETURN}, {"str:hi"}},
      {"e25() { 40000; 'a'; 65535; }", "e25",
       {OP_PUSH, OP_LIT, 3, OP_LIT, 4, OP_LIT, 5, OP_RETURN},
       {"int:-25536", "int:97", "int:-1"}},
      {"e26() { k_z()(1); }", "e26",
       {OP_PUSH, OP_REF, 3, OP_CALL, 0, OP_PUSH, OP_LIT, 4, OP_CALL, 1, OP_RETURN},
       {"var:k_z", "int:1"}},
      // f(a = 1, 2) passes one argument: the 2, after a := 2.
      {"e27(a) { k_f(a = 1, 2); }", "e27",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_LIT, 4, OP_LIT, 5, OP_ASET, 0, OP_CALL, 1, OP_RETURN},
       {"var:k_f", "int:1", "int:2"}},
      {"e28(o) { o->m(); }", "e28", {OP_PUSH, OP_AREF, 0, OP_PUSH, OP_LIT, 3, OP_SEND, 1, OP_RETURN},
       {"str:m"}},
      {"e29(o) { o->a(1)->b(); }", "e29",
       {OP_PUSH, OP_AREF, 0, OP_PUSH, OP_LIT, 3, OP_PUSH, OP_LIT, 4, OP_SEND, 2, OP_PUSH, OP_LIT,
        5, OP_SEND, 1, OP_RETURN},
       {"str:a", "int:1", "str:b"}},
      // Each use of a constant or a name gets its own literal slot.
      {"e30() { k_g + k_g + 1 + 1; }", "e30",
       {OP_PUSH, OP_REF, 3, OP_PUSH, OP_REF, 4, OP_ADD, OP_PUSH, OP_LIT, 5, OP_ADD, OP_PUSH,
        OP_LIT, 6, OP_ADD, OP_RETURN},
       {"var:k_g", "var:k_g", "int:1", "int:1"}},
      {"e31(a, b) { a = b ? 1 : 2; }", "e31",
       {OP_PUSH, OP_AREF, 0, OP_BRF, 11, 0, OP_LIT, 3, OP_BR, 13, 0, OP_LIT, 4, OP_ASET, 1,
        OP_RETURN},
       {"int:1", "int:2"}},
  });
}

// The rows need their order: KQ derives from the KPt of the first row, and gm uses its static
// members.
TEST(CompilerBytecode, NamesInsideMemberFunctions) {
  // In KPt::move(dx) dx is argument 0 and the object itself argument 1, so "this" compiles to AREF
  // 1. A bare draw(1) becomes a SEND to that object, while the static make() is an ordinary CALL
  // through a variable. KQ::f is not declared in its class and compiles all the same. In gm the
  // assigned name takes literal 3 before the constant takes 4, although SET 3 comes last in the
  // code.
  check_cases({
      {"class KPt { x, y; static count; move(dx); draw(n); static make(); }\n"
       "KPt::move(dx) { x = x + dx; count++; draw(1); make(); this; y; }",
       "KPt::move",
       {OP_PUSH, OP_MREF, 1, OP_PUSH, OP_AREF, 0, OP_ADD, OP_MSET, 1, OP_REF, 3, OP_INC, OP_SET,
        3, OP_DEC, OP_AREF, 1, OP_PUSH, OP_LIT, 4, OP_PUSH, OP_LIT, 5, OP_SEND, 2, OP_REF, 6,
        OP_CALL, 0, OP_AREF, 1, OP_MREF, 0, OP_RETURN},
       {"var:KPt::count", "str:draw", "int:1", "var:KPt::make"}},
      // Members of the base class are found up the chain; an argument hides
      // a member of the same name.
      {"class KQ : KPt { z; }\nKQ::f(y) { x; z; y; k_free; }", "KQ::f",
       {OP_PUSH, OP_MREF, 1, OP_MREF, 2, OP_AREF, 0, OP_REF, 3, OP_RETURN}, {"var:k_free"}},
      // Class::member from a global function.
      {"gm() { KPt::count = 5; KPt::make(); }", "gm",
       {OP_PUSH, OP_LIT, 4, OP_SET, 3, OP_REF, 5, OP_CALL, 0, OP_RETURN},
       {"var:KPt::count", "int:5", "var:KPt::make"}},
      // In a global function a member's name is a global variable.
      {"gx() { x; }", "gx", {OP_PUSH, OP_REF, 3, OP_RETURN}, {"var:x"}},
  });
}

// Fixes the places that other code relies on: 0 the bytes, 1 the class or nil, 2 the name, then
// the literals, and the line table at the end.
TEST(CompilerBytecode, CodeVectorLayout) {
  // The class declares m() without an argument and the definition has one, which compiles: the two
  // lists are not compared.
  CompileResult result = compile_text("class KL { m(); }\nKL::m(a) { \"s\"; }\nlg() { 1; }");
  ASSERT_TRUE(result.ok) << result.console;
  const KexVector* method = find_code("KL::m");
  ASSERT_NE(method, nullptr);
  // An ASSERT, because the checks below index up to element 4.
  ASSERT_EQ(method->count, 5);  // code, class, name, the literal "s", the line table
  EXPECT_EQ(method->values[1].type, KEX_CLASS);
  // Comparing blocks tests that this is the very class object, not one that merely has the same
  // name.
  EXPECT_EQ(method->values[1].block, class_value("KL")->block);
  EXPECT_EQ(string_text(method->values[2]), "m");
  const KexVector* global = find_code("lg");
  ASSERT_NE(global, nullptr);
  // A global function has the same layout as a method, with nil where the class would be, so the
  // name is at 2 in both.
  EXPECT_EQ(global->values[1].type, KEX_NIL);
  EXPECT_EQ(string_text(global->values[2]), "lg");
  // The last element is the line table: every offset of a function maps to
  // the line its code came from.
  EXPECT_EQ(method->values[4].type, KEX_STRING);
  char source[8];
  EXPECT_EQ(kex_source_line(method, 0, source, sizeof source), 2);
  EXPECT_STREQ(source, "");
  EXPECT_EQ(kex_source_line(global, 0, source, sizeof source), 3);
}

// Walks the whole code and records each change of line, so one wrong entry in the table shows up
// as an extra, missing or misplaced number.
TEST(CompilerBytecode, LineTableFollowsTheSourceLines) {
  CompileResult result = compile_text("lt_a(x) {\n  x = 1;\n\n  x = x + 2;\n  return x;\n}\n");
  ASSERT_TRUE(result.ok) << result.console;
  const KexVector* code = find_code("lt_a");
  ASSERT_NE(code, nullptr);
  const KexString* bytes = kex_as_string(code->values[0]);
  std::vector<int> lines;
  // The loop visits every byte, operands included, so an offset in the middle of an instruction
  // must give a line too.
  for (int32_t at = 0; at < bytes->length; at++) {
    int line = kex_source_line(code, at, nullptr, 0);
    // Repeats are dropped only when they are neighbours. A jump back to an earlier line would
    // appear in the list again and fail the comparison.
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  // PUSH comes from the opening line; each statement's code from its own
  // line, in order; RETURN at the closing brace.
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 4, 5, 6}));
}

// One expected entry in a class's member dictionary. The slot is compared for KIND_MEMBER rows
// alone, so the 0 in the static rows carries no meaning.
struct SlotCase {
  const char* class_name;
  const char* member;
  int16_t kind;
  int32_t slot;  // for KIND_MEMBER
};

// Slots run from the last instance member back to the first: in KC r is 0, q is 1 and p is 2. A
// derived class goes on after its base, so c in KB is 2. Static members take no slot, and a comma
// just before the semicolon is accepted.
TEST(CompilerClasses, InstanceSlotsAndMemberKinds) {
  CompileResult result = compile_text(
      "class KA { a, b; }\n"
      "class KB : KA { c; }\n"
      "class KC { p, q, ; static s, t,; m(u, v); static n(); r; }\n");
  ASSERT_TRUE(result.ok) << result.console;
  EXPECT_EQ(kex_as_class(*class_value("KA"))->instance_count, 2);
  // The count includes the base: two from KA and one of its own.
  EXPECT_EQ(kex_as_class(*class_value("KB"))->instance_count, 3);
  EXPECT_EQ(kex_as_class(*class_value("KC"))->instance_count, 3);
  EXPECT_EQ(kex_as_class(*class_value("KB"))->base.block, class_value("KA")->block);

  const std::vector<SlotCase> cases = {
      {"KA", "a", KIND_MEMBER, 1}, {"KA", "b", KIND_MEMBER, 0}, {"KB", "c", KIND_MEMBER, 2},
      {"KC", "r", KIND_MEMBER, 0}, {"KC", "q", KIND_MEMBER, 1}, {"KC", "p", KIND_MEMBER, 2},
      {"KC", "s", KIND_VARIABLE, 0}, {"KC", "t", KIND_VARIABLE, 0},
  };
  for (const SlotCase& c : cases) {
    KexEntry* e = kex_find_entry(&kex_as_class(*class_value(c.class_name))->members, c.member);
    ASSERT_NE(e, nullptr) << c.class_name << "::" << c.member;
    EXPECT_EQ(e->kind, c.kind) << c.member;
    // An instance member stores its slot number as the entry's value, whereas a static member's
    // entry is itself the variable and starts out as nil.
    if (c.kind == KIND_MEMBER) {
      EXPECT_EQ(e->value.type, KEX_INTEGER);
      EXPECT_EQ(e->value.integer, c.slot) << c.member;
    } else {
      EXPECT_EQ(e->value.type, KEX_NIL);
    }
  }
  // The derived class's own dictionary holds only its own members.
  EXPECT_EQ(kex_find_entry(&kex_as_class(*class_value("KB"))->members, "a"), nullptr);
  // These pointers are used again after the second compile below, so that compile has to fill in
  // the existing entry and not make a new one.
  KexEntry* m = kex_find_entry(&kex_as_class(*class_value("KC"))->functions, "m");
  KexEntry* n = kex_find_entry(&kex_as_class(*class_value("KC"))->functions, "n");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(m->kind, KIND_METHOD);
  EXPECT_EQ(n->kind, KIND_FUNCTION);
  // Declared but not yet defined: the value stays nil until a body is compiled.
  EXPECT_EQ(m->value.type, KEX_NIL);

  // A static member function keeps its kind when defined.
  result = compile_text("KC::n() { 1; }");
  ASSERT_TRUE(result.ok) << result.console;
  EXPECT_EQ(n->kind, KIND_FUNCTION);
  EXPECT_EQ(n->value.type, KEX_BYTECODE);
}

// A class and a function are replaced in different ways. The class gets a new block, while the
// function keeps its entry and only the value changes, so code that refers to the entry reaches
// the new body.
TEST(CompilerClasses, RedefinitionReplacesClassAndFunction) {
  ASSERT_TRUE(compile_text("class KR { a; }\nrd() { 1; }").ok);
  // Kept for comparing addresses only; the old block is not read after the second compile.
  KexBlock* first_class = class_value("KR")->block;
  KexEntry* function = global_entry("rd");
  ASSERT_TRUE(compile_text("class KR { a, b; }\nrd() { 2; }").ok);
  EXPECT_NE(class_value("KR")->block, first_class);
  EXPECT_EQ(kex_as_class(*class_value("KR"))->instance_count, 2);
  EXPECT_EQ(global_entry("rd"), function);
  EXPECT_EQ(code_literals(code_vector(function->value)), std::vector<std::string>{"int:2"});
}

// A call to a name not seen before creates its global entry and puts that entry in the caller's
// literals. The later definition stores its code in the same entry, so the caller needs no
// patching.
TEST(CompilerClasses, FunctionCalledBeforeItIsDefinedSharesItsEntry) {
  ASSERT_TRUE(compile_text("early() { k_later(); }\nk_later() { 1; }").ok);
  const KexVector* early = find_code("early");
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(early->values[3].type, KEX_VAR);
  EXPECT_EQ(kex_as_entry(early->values[3]), global_entry("k_later"));
  EXPECT_EQ(global_entry("k_later")->kind, KIND_VARIABLE);  // made by the first use
  EXPECT_EQ(global_entry("k_later")->value.type, KEX_BYTECODE);
}

}  // namespace

namespace {

// The listing goes to the console output, one line per instruction: function, offset, bytes,
// mnemonic.
TEST(CompilerBytecode, ListingIsWrittenWhenSwitchedOn) {
  kex_compile_listing = 1;
  CompileResult result = compile_text("class KLs { m(); }\nKLs::m() { }\nlst() { 1; }");
  // Switched off before the ASSERT, which would otherwise leave the test with the listing still on
  // for the tests that follow.
  kex_compile_listing = 0;
  ASSERT_TRUE(result.ok) << result.console;
  EXPECT_NE(result.console.find("KLs::m 0000 05       PUSH\n"), std::string::npos) << result.console;
  EXPECT_NE(result.console.find("KLs::m 0001 04       NIL\n"), std::string::npos) << result.console;
  // LIT takes two bytes, at 1 and 2, which puts RETURN at 3. The match stops after the semicolon,
  // so the way the literal is printed is not pinned.
  EXPECT_NE(result.console.find("lst 0001 1b 03    LIT 03 ; "), std::string::npos) << result.console;
  EXPECT_NE(result.console.find("lst 0003 1c       RETURN\n"), std::string::npos) << result.console;
}

}  // namespace

namespace {

// Captures the log in memory and compares all of it, so any further line written during the
// compile fails the test.
TEST(CompilerBytecode, DeclarationsAreNotedInTheLog) {
  log_open();
  // Saved after log_open, so the stream put back later is the one in place once the log is open.
  FILE* saved = log_stream;
  char* text = nullptr;
  size_t size = 0;
  log_stream = open_memstream(&text, &size);
  CompileResult result =
      compile_text("class KN1 { }\nclass KN2 : KN1 { m(); }\nKN2::m() { }\nknf() { }\n");
  // Closing the memory stream flushes it and brings text and size up to date; before that they may
  // not cover what was written.
  fclose(log_stream);
  log_stream = saved;
  // The buffer belongs to the caller once the stream is closed, so it is copied here and then
  // freed.
  std::string log(text, size);
  free(text);
  ASSERT_TRUE(result.ok) << result.console;
  // One line per declaration, in source order. The m(); inside the class body adds none; the
  // member function is noted where it is defined.
  EXPECT_EQ(log,
            "[ Class 'KN1' ]\n[ Class 'KN2', Base class 'KN1' ]\n[ Member function 'KN2::m' ]\n"
            "[ Function 'knf' ]\n");
}

}  // namespace
