// Interpreter tests: small KEX programs run through the real compile and run path, with their output and error log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kex_run_support.h"

using namespace kex_runtest;

namespace {

// Each row holds a label, a program, the text it must print, whether it must run to its end, and
// the error log it must leave. Integers are 32 bits wide and wrap, but a literal keeps only its
// low 16 bits with sign: 40000 reads as 40000 - 65536 = -25536. Larger values therefore have to be
// built by shifts or products.
TEST(KexInterp, IntegerArithmetic) {
  // The wide row tells 32-bit from 16-bit arithmetic: 100000 / 70000 is 1, while operands cut to
  // 16 bits would give -31072 / 4464 = -6. Dividing the most negative integer by -1 is undefined
  // in C++ and can trap, so the interpreter must give the wrapped result itself. A shift count is
  // taken modulo 32, so 33 shifts by 1. The increment row also fixes that print's arguments are
  // evaluated from left to right.
  check_programs({
      {"division by zero", "main() { print(7 / 0, \" \", 7 % 0); }", "0 0", true, ""},
      {"truncation toward zero", "main() { print(-7 / 2, \" \", -7 % 2, \" \", 7 % -2); }", "-3 -1 1", true, ""},
      {"wide operands", "main() { print((1000 * 100) / (1000 * 70)); }", "1", true, ""},
      {"most negative by -1",
       "main(; m) { m = 1 << 31; print(m / -1, \" \", m % -1, \" \", m / 1, \" \", -m); }",
       "-2147483648 0 -2147483648 -2147483648", true, ""},
      {"wrapping", "main() { print((1 << 30) * 4, \" \", (1 << 31) - 1); }", "0 2147483647", true, ""},
      {"shift count modulo 32", "main() { print(1 << 33, \" \", -8 >> 1, \" \", -1 >> 40); }", "2 -4 -1", true, ""},
      {"bit operations", "main() { print(12 & 10, \" \", 12 | 10, \" \", 12 ^ 10, \" \", ~0); }", "8 14 6 -1", true, ""},
      {"comparisons", "main() { print(1 < 2, 2 < 1, 2 <= 2, 3 >= 4, 5 == 5, 5 != 5, 6 > -6); }", "1010101", true, ""},
      {"increment and decrement",
       "main(; k) { k = 5; print(k++, \" \", k, \" \", ++k, \" \", k--, \" \", --k); }", "5 6 7 7 5", true, ""},
      {"not", "main() { print(!nil, !0, !5, !\"\"); }", "1100", true, ""},
      {"numbers are 16-bit literals", "main() { print(40000, \" \", 65535, \" \", 32767); }", "-25536 -1 32767", true, ""},
  });
}

// The left operand decides what a sum does: a string or an integer accepts nil on its right and is
// kept unchanged, while nil on the left is a type error. When one side is a string, an integer on
// the other side joins as a single byte, not as digits, so 99 becomes "c".
TEST(KexInterp, AddJoinsStrings) {
  // Only the low byte of the integer is joined: 256 + 65 = 321 leaves 65, which is "A". A string
  // of 32767 bytes is already at the longest length, so one more byte must end the run before
  // print is reached.
  check_programs({
      {"string plus byte", "main() { print(\"ab\" + 99); }", "abc", true, ""},
      {"byte plus string", "main() { print(99 + \"ab\"); }", "cab", true, ""},
      {"string plus string", "main() { print(\"a\" + \"b\", \"\" + \"\"); }", "ab", true, ""},
      {"integer plus nil", "main() { print(1 + nil); }", "1", true, ""},
      {"string plus nil", "main() { print(\"s\" + nil); }", "s", true, ""},
      {"byte is the low byte", "main() { print(\"x\" + (256 + 65)); }", "xA", true, ""},
      {"nil plus integer", "main() { nil + 1; }", "", false,
       "[ PC: 0006, Offset 1, Type NIL, Expected INTEGER or STRING ]\nError: Bad argument type\n"},
      {"string too long", "main(; s) { s = newstring(32767); s = s + 1; print(\"no\"); }", "", false,
       "Error: String too long\n"},
  });
}

// In these messages Offset 0 is the operand evaluated last and Offset 1 the one before it. For nil
// == nil the report names Offset 0, so the right operand is checked first. PC is a hexadecimal
// position in the compiled code, so a change in the code the compiler emits for these programs
// changes the expected text too.
TEST(KexInterp, TypeErrorsNameTheOperand) {
  check_programs({
      {"nil == nil", "main() { print(nil == nil); }", "", false,
       "[ PC: 0008, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
      {"string compare", "main() { \"a\" < 1; }", "", false,
       "[ PC: 0007, Offset 1, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"negate a string", "main() { -\"a\"; }", "", false,
       "[ PC: 0004, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
  });
}

TEST(KexInterp, Indexing) {
  // An index keeps only its low 16 bits: 256 * 256 = 65536 becomes 0 and reads the 7 in v[0].
  // String elements are signed bytes, so 200 reads back as 200 - 256 = -56. A store yields the
  // value as stored, not as given: assigning 300 gives 300 - 256 = 44 both from the assignment and
  // from the later read. Vector elements that were never set read as nil.
  check_programs({
      {"vector store and load", "main(; v) { v = newvector(3); v[0] = 1; v[2] = \"z\"; print(v[0], v[1], v[2]); }",
       "1nilz", true, ""},
      {"index past the end", "main(; v) { v = newvector(3); v[3]; }", "", false,
       "Error: subscript out of bounds: 3\n"},
      {"negative index", "main(; v) { v = newvector(3); v[-1] = 0; }", "", false,
       "Error: subscript out of bounds: -1\n"},
      {"index is 16-bit", "main(; v) { v = newvector(3); v[0] = 7; print(v[256 * 256]); }", "7", true, ""},
      {"string bytes are signed", "main(; s) { s = \"a\" + 200; print(s[0], \" \", s[1]); }", "97 -56", true, ""},
      {"string store reads back", "main(; s) { s = newstring(2); print((s[0] = 200), \" \", (s[1] = 300), \" \", s[1]); }",
       "-56 44 44", true, ""},
      {"string index bounds", "main() { \"ab\"[2]; }", "", false, "Error: subscript out of bounds: 2\n"},
      {"index an integer", "main(; t) { t = 5; t[0]; }", "", false,
       "[ PC: 000d, Offset 1, Type INTEGER, Expected VECTOR ]\nError: Bad argument type\n"},
      {"compound element store", "main(; v) { v = newvector(2); v[1] = 5; v[1] += 2; v[1] <<= 1; print(v[1]); }",
       "14", true, ""},
      {"string value must be an integer", "main(; s) { s = newstring(1); s[0] = \"x\"; }", "", false,
       "[ PC: 0015, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
  });
}

// Names after the semicolon in a parameter list are temporaries, not arguments. Arguments are
// counted back from the last one passed: in f(a, b) called as f(1), b reads 1 and a is the missing
// one. The error comes when the missing argument is read, not at the call, which is why the same
// call succeeds when only b is used.
TEST(KexInterp, CallsAndArguments) {
  // The loops row works out as follows: the for loop adds 0 + 2 + 4 + 6 = 12 and breaks at 7,
  // doubling goes 24, 48, 96, 192, and the do loop counts down until s is 120. The short-circuit
  // row would print "called" if the right side of && were evaluated. Both || and && yield the
  // deciding operand itself, not 0 or 1.
  check_programs({
      {"recursion", "fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } main() { print(fib(15)); }",
       "610", true, ""},
      {"arguments by position", "sub3(a, b, c) { return a - b - c; } main() { print(sub3(10, 3, 2)); }", "5", true,
       ""},
      {"too few arguments read", "f(a, b) { return a; } main() { f(1); }", "", false, "Error: Too few arguments\n"},
      {"last argument is index 0", "f(a, b) { return b; } main() { print(f(1)); }", "1", true, ""},
      {"argument store", "f(a; t) { a = a * 2; t = a + 1; return t; } main() { print(f(20)); }", "41", true, ""},
      {"temporaries start nil", "main(; t, u) { print(t, u); }", "nilnil", true, ""},
      {"no return gives the accumulator", "h() { 5; } g() { } e() { ; } main() { print(h(), g(), e()); }", "5nil0",
       true, ""},
      {"call of nil", "main() { undefined_function(); }", "", false, "Error: Call to non-procedure, Type NIL\n"},
      {"call of an integer", "main(; t) { t = 3; t(); }", "", false, "Error: Call to non-procedure, Type INTEGER\n"},
      {"runaway recursion", "down(n) { return down(n + 1); } main() { down(0); }", "", false,
       "Error: Stack overflow\n"},
      {"logical or keeps the value", "main(; a) { a = 5; print(a || 7, \" \", 0 || 0, \" \", nil || \"x\"); }",
       "5 0 x", true, ""},
      {"logical and short-circuits",
       "boom() { print(\"called\"); return 1; } main() { print(0 && boom(), \" \", 3 && 4); }", "0 4", true, ""},
      {"conditional", "main(; t) { t = 0; print((t ? \"yes\" : \"no\"), 1 ? 2 : 3); }", "no2", true, ""},
      {"loops", "main(; i, s) { s = 0; for (i = 0; i < 10; i++) { if (i == 7) break; if (i & 1) continue; s += i; } "
                "while (s < 100) s *= 2; do s--; while (s > 120); print(s); }",
       "120", true, ""},
  });
}

TEST(KexInterp, ClassesAndSends) {
  // Shape::describe calls area() without a receiver, which is sent to this, so a Square answers
  // with its own area. The expression "0"[0] + area() is 48 + 9 = 57, the byte for "9", because
  // adding an integer to a string joins one byte. This shows a digit only for areas from 0 to 9.
  const char* classes =
      "class Shape { name; Shape(n); describe(); area(); }\n"
      "class Square : Shape { side; Square(s); area(); }\n"
      "Shape::Shape(n) { name = n; return this; }\n"
      "Shape::describe() { return name + \":\" + (\"0\"[0] + area()); }\n"
      "Shape::area() { return 0; }\n"
      "Square::Square(s) { name = \"sq\"; side = s; return this; }\n"
      "Square::area() { return side * side; }\n";
  std::string base = classes;
  // The strings built with + are temporaries that live until the whole check_programs call ends,
  // so the pointers from c_str() are valid only during that call. In the rows, new sends the
  // class's own name as a selector, which is why a class without a constructor fails with a
  // missing selector 'N'. A method declared but not defined is found, yet holds nil, reported as
  // Type 0. K::total is set to 0 first because nil + 1 would be a type error.
  check_programs({
      {"constructor and method", (base + "main(; s) { s = new Square(3); print(s->area()); }").c_str(), "9", true, ""},
      {"base method sees the receiver", (base + "main(; s) { s = new Square(3); print(s->describe()); }").c_str(),
       "sq:9", true, ""},
      {"base object", (base + "main(; s) { s = new Shape(\"b\"); print(s->describe()); }").c_str(), "b:0", true, ""},
      {"member function called as a send to this",
       (base + "class T { v; T(); twice(); get(); } T::T() { v = 4; return this; } T::get() { return v; } "
               "T::twice() { return get() * 2; } main() { print((new T())->twice()); }")
           .c_str(),
       "8", true, ""},
      {"missing selector", (base + "main(; s) { s = new Square(1); s->zap(); }").c_str(), "", false,
       "Error: No method for selector 'zap'\n"},
      {"declared but undefined", "class U { U(); m(); } U::U() { return this; } main() { (new U())->m(); }", "", false,
       "Error: Bad method, Selector 'm', Type 0\n"},
      {"no constructor", "class N { n; } main() { new N(); }", "", false, "Error: No method for selector 'N'\n"},
      {"send to an integer", "main(; t) { t = 1; t->m(); }", "", false,
       "[ PC: 000e, Offset 1, Type INTEGER, Expected KEXJECT ]\nError: Bad argument type\n"},
      {"object compared", (base + "main() { print(new Square(2) == 0); }").c_str(), "", false,
       "[ PC: 0013, Offset 1, Type KEXJECT, Expected INTEGER ]\nError: Bad argument type\n"},
      {"static member variable",
       "class K { static total; K(); } K::K() { total = total + 1; return this; } "
       "main() { K::total = 0; new K(); new K(); print(K::total); }",
       "2", true, ""},
  });
}

// A member function used without an object, or on an object that lacks the
// slot, is reported instead of reading outside the object.
TEST(KexInterp, MemberAccessNeedsAnObjectWithTheSlot) {
  // A static function that names an instance member takes its object from the argument just before
  // its declared ones: peek() uses its single argument, and poke(o, 5) uses o with 5 as v. Class E
  // has no members, so slot 0 of A lies outside an E object.
  const char* classes =
      "class A { a; static peek(); A(); } A::A() { a = 1; return this; } A::peek() { return a; }\n"
      "class E { E(); } E::E() { return this; }\n";
  std::string base = classes;
  // In the last row poke has no return statement, so its call yields the value just stored. The
  // output "55" is that 5 followed by the 5 that get() reads back from the object.
  check_programs({
      {"no arguments at all", (base + "main() { A::peek(); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"this is an integer", (base + "main() { A::peek(5); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"object without the slot", (base + "main() { A::peek(new E()); }").c_str(), "", false,
       "Error: Bad member slot: 0\n"},
      {"object with the slot", (base + "main() { print(A::peek(new A())); }").c_str(), "1", true, ""},
      {"store without an object",
       "class B { b; static poke(v); } B::poke(v) { b = v; } main() { B::poke(1); }", "", false,
       "Error: Member access without an object\n"},
      {"store into the object", "class C { c; static poke(v); get(); C(); } C::C() { return this; } "
       "C::get() { return c; } C::poke(v) { c = v; } main(; o) { o = new C(); print(C::poke(o, 5), o->get()); }",
       "55", true, ""},
  });
  // The same checks where the member is an operand of a sum, the target of
  // a sum, and the receiver of a send.
  std::string more =
      "class D { d; static sum(k); static add(k); static ask(); D(v); get(); }\n"
      "D::D(v) { d = v; return this; } D::get() { return d; }\n"
      "D::sum(k) { return d + k; } D::add(k) { d = d + k; return d; } D::ask() { return d->get(); }\n";
  // Sums and sends on a member are tested apart from plain loads and stores, so each form must
  // make the object and slot checks itself. In the row that prints "77", 4 + 3 is returned by add
  // and then read again through get(), which shows that the slot was written. For the send,
  // D(D(9)) passes get() to the inner object, while D(9) leaves the integer 9 as receiver and
  // fails.
  check_programs({
      {"sum without an object", (more + "main() { D::sum(1); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"sum on an object without the slot", (base + more + "main() { D::sum(new E(), 1); }").c_str(), "", false,
       "Error: Bad member slot: 0\n"},
      {"sum on a string", (more + "main() { D::sum(\"s\", 1); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"sum of the slot", (more + "main() { print(D::sum(new D(4), 3)); }").c_str(), "7", true, ""},
      {"sum stored without an object", (more + "main() { D::add(2); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"sum stored into the slot", (more + "main(; o) { o = new D(4); print(D::add(o, 3), o->get()); }").c_str(),
       "77", true, ""},
      {"receiver without an object", (more + "main() { D::ask(); }").c_str(), "", false,
       "Error: Member access without an object\n"},
      {"receiver from the slot", (more + "main() { print(D::ask(new D(new D(9)))); }").c_str(), "9", true, ""},
      {"receiver from the slot is no object", (more + "main() { D::ask(new D(9)); }").c_str(), "", false,
       "[ PC: 0008, Offset 1, Type INTEGER, Expected KEXJECT ]\nError: Bad argument type\n"},
  });
}

TEST(KexInterp, ShiftIntoAStream) {
  // A stream on the left of << prints the right operand and remains the left operand for the next
  // <<, which lets the chain print all three values. A string on the left is neither shifted nor
  // printed, and is itself the result.
  check_programs({
      {"stream shift prints", "main() { stdout << \"x=\" << 5 << nil; }", "x=5nil", true, ""},
      {"other left operand is kept", "main() { print(\"s\" << 3); }", "s", true, ""},
  });
}

TEST(KexInterp, PrintJoinsValues) {
  // In the second row Offset 0 is the right operand, the literal nil, which is checked first. The
  // error therefore says nothing about what print() returns, and the empty output shows that
  // print() with no arguments writes nothing.
  check_programs({
      {"print joins without spaces", "main() { print(\"a\", 1, nil); }", "a1nil", true, ""},
      {"print of nothing", "main() { print(); print(print() == nil); }", "", false,
       "[ PC: 000f, Offset 0, Type NIL, Expected INTEGER ]\nError: Bad argument type\n"},
  });
}

// A global function and a built-in redefined by a later compile: the entry
// gets the new code.
TEST(KexInterp, RedefinitionReplacesTheEntry) {
  // Both programs must run in the same script system, since the second compile has to meet the
  // entry that the first one made. The "!" makes the second output differ in form as well as in
  // number.
  shared_start();
  RunResult first = run_program("redef_f() { return 1; } main() { print(redef_f()); }");
  EXPECT_EQ(first.output, "1");
  RunResult second = run_program("redef_f() { return 2; } main() { print(redef_f(), \"!\"); }");
  EXPECT_EQ(second.output, "2!");
  EXPECT_TRUE(second.ran);
}

// A send answered by a base class is remembered; a later compile that gives
// the receiver's own class a method of that name is seen by the next run of
// the same send. Each round starts afresh, the second after sends of the
// first were remembered (the new heap may reuse the old addresses).
TEST(KexInterp, MethodAddedByALaterCompileIsFoundBySends) {
  for (int round = 0; round < 2; round++) {
    fresh_start();
    // The same send inside send_f runs twice, so the second can be answered from what the first
    // remembered. The object is kept in the global cached_object, which the next program still
    // finds.
    RunResult first = run_program(
        "class CacheBase { CacheBase(); f(); } class CacheDerived : CacheBase { CacheDerived(); }\n"
        "CacheBase::CacheBase() { return this; } CacheBase::f() { return 1; }\n"
        "CacheDerived::CacheDerived() { return this; }\n"
        "send_f() { return cached_object->f(); }\n"
        "main() { cached_object = new CacheDerived(); print(send_f(), send_f()); }");
    EXPECT_EQ(first.output, "11") << round;
    // This program compiles only the new method and main. It does not redefine send_f or create a
    // new object, so the old send meets the old receiver, and "11" here would mean that a stale
    // answer was used.
    RunResult second = run_program("CacheDerived::f() { return 2; } main() { print(send_f(), send_f()); }");
    EXPECT_EQ(second.output, "22") << round;
    EXPECT_TRUE(second.ran) << round << "\n" << second.log;
  }
}

TEST(KexInterp, CallFunctionOfMissingNameFails) {
  // A name without a function must be reported through the return value, so a caller can tell that
  // nothing ran.
  shared_start();
  EXPECT_FALSE(kex_call_function("no_such_function_anywhere"));
}

}  // namespace

namespace {

// The step limit of test harnesses ends endless loops and runaway
// recursion; without it the same loop runs to its end.
TEST(KexInterp, StepLimitEndsEndlessRuns) {
  shared_start();
  // The sources cover an empty loop body, a do loop, continue in a for loop without a step, and
  // recursion with no end. The last one nests only 61 calls deep but would make 2^61 - 1 calls, so
  // the step limit has to end it rather than the stack.
  const char* sources[] = {"main() { while (1) ; }", "main(; i) { do i = 1; while (i); }",
                           "main() { for (;1;) continue; }", "spin(n) { spin(n); spin(n); } main() { spin(0); }",
                           "twice(n) { if (n) { twice(n - 1); twice(n - 1); } } main() { twice(60); }"};
  for (const char* source : sources) {
    // A nonzero budget limits the run and 0 means no limit. The variable is global, so it is set
    // before each run and cleared right after it, or later runs would be limited too.
    kex_step_budget = 5000;
    RunResult r = run_program(source);
    kex_step_budget = 0;
    EXPECT_FALSE(r.ran) << source;
    std::string log = run_log(r.log);
    // Either error is accepted because endless recursion may fill the stack before the steps run
    // out.
    EXPECT_TRUE(log == "Error: Step limit reached\n" || log == "Error: Stack overflow\n") << source << log;
  }
  // At 20000 rounds this loop needs more than the 5000 steps allowed above, so it reaches its end
  // only if the limit is really off. The bound also fits a 16-bit literal, which ends at 32767.
  RunResult r = run_program("main(; i, n) { n = 0; for (i = 0; i < 20000; i++) n++; print(n); }");
  EXPECT_EQ(r.output, "20000");
}

}  // namespace

namespace {

// Functions at the widest the one-byte operands allow: 255 arguments and
// 255 temporaries are read and written at both ends.
TEST(KexInterp, WidestFunctionsRun) {
  shared_start();
  std::string params, args, temps;
  for (int i = 0; i < 255; i++) {
    // Lines stay short: a line holds at most 198 characters.
    const char* sep = i == 0 ? "" : i % 16 == 0 ? ",\n" : ", ";
    params.append(sep).append("p").append(std::to_string(i));
    // The first and last arguments get values of their own, 1 and 255, and those between pass m,
    // which is 7. Reading a neighbouring argument by mistake would thus change the result.
    args.append(sep).append(i == 0 ? "1" : i == 254 ? "255" : "m");
    temps.append(sep).append("t").append(std::to_string(i));
  }
  // Expected results: wide gives 1 * 1000 + 255 = 1255, and temps gives 3 * 10 + 4 + 0 = 34. The 0
  // is typeof(t100), the type number of nil, which shows that a temporary in the middle starts as
  // nil and is not touched by the stores at both ends.
  std::string source = "wide(" + params + ") { return p0 * 1000 + p254; }\n" +
                       "temps(; " + temps + ") { t0 = 3; t254 = 4; return t0 * 10 + t254 + typeof(t100); }\n" +
                       "main(; m) { m = 7; print(wide(" + args + "), \" \", temps()); }\n";
  RunResult r = run_program(source);
  // A failed compile stops the test here and shows the compiler's console text, since the checks
  // below would have no run to judge.
  ASSERT_TRUE(r.compiled) << r.console;
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "1255 34");
}

}  // namespace
