// Built-in function tests: argument checks, streams, printing and program arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "kex_run_support.h"
#include "script/kex_builtins.h"

using namespace kex_runtest;

namespace {

// One row of a table: a whole program and what running it must give. All three results are
// compared for equality, so an empty log asks that run_log leaves nothing at all, not merely that
// no error was looked for.
struct BuiltinCase {
  const char* name;
  const char* source;
  const char* output;
  bool ran;
  const char* log;
};

// A row that fails to compile ends this function and skips the rows after it, because ASSERT
// returns. A wrong output, outcome or log is recorded under the row's name and the next row still
// runs.
void check_builtins(const std::vector<BuiltinCase>& cases) {
  shared_start();
  for (const BuiltinCase& c : cases) {
    RunResult r = run_program(c.source);
    ASSERT_TRUE(r.compiled) << c.name << "\n" << r.console;
    EXPECT_EQ(r.output, c.output) << c.name;
    EXPECT_EQ(r.ran, c.ran) << c.name;
    EXPECT_EQ(run_log(r.log), c.log) << c.name;
  }
}

// Sizes are taken as signed 16-bit numbers: 65536 + 2 keeps 2, while 65535 becomes -1 and is
// refused with "Bad size: -1". A command's exit status comes back as it is (3), but one killed by
// a signal gives -1.
TEST(KexBuiltins, GeneralBuiltins) {
  check_builtins({
      {"typeof", "main() { print(typeof(nil), typeof(1), typeof(\"s\"), typeof(print), typeof(newvector(1))); }",
       "04573", true, ""},
      {"sizeof", "main() { print(sizeof(newvector(3)), sizeof(\"abc\"), sizeof(newstring(0)), typeof(sizeof(5))); }",
       "3307", true, ""},
      {"newstring is zero bytes", "main(; s) { s = newstring(2); print(s[0], s[1]); }", "00", true, ""},
      {"newvector count is 16-bit", "main() { print(sizeof(newvector(65536 + 2))); }", "2", true, ""},
      {"print joins", "main() { print(\"a\", 1, nil); }", "a1nil", true, ""},
      {"gc gives nil", "main() { print(gc()); }", "nil", true, ""},
      {"too few", "main() { typeof(); }", "", false, "Error: Too few arguments\n"},
      {"too many", "main() { typeof(1, 2); }", "", false, "Error: Too many arguments\n"},
      {"newvector negative", "main() { newvector(-1); }", "", false, "Error: Bad size: -1\n"},
      {"newstring negative", "main() { newstring(65535); }", "", false, "Error: Bad size: -1\n"},
      {"newvector of a string", "main() { newvector(\"x\"); }", "", false,
       "[ PC: 0008, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"getarg without arguments", "main() { print(getarg(0), getarg(-1)); }", "nilnil", true, ""},
      {"fopen of a missing file", "main() { print(fopen(\"/nonexistent/dir/file\", \"r\")); }", "nil", true, ""},
      {"system", "main() { print(system(\"true\"), \" \", system(\"exit 3\"), \" \", system(\"kill -9 $$\")); }",
       "0 3 -1", true, ""},
      {"print of a dictionary-free value", "main() { print(typeof(stdout)); }", "10", true, ""},
  });
}

// getarg returns the texts of kex_arguments.
TEST(KexBuiltins, GetargReturnsArguments) {
  shared_start();
  char first[] = "alpha";
  char second[] = "beta";
  char* texts[] = {first, second};
  // The texts live in this function's own arrays, so the global must be emptied again before the
  // test returns.
  kex_arguments = {2, texts};
  // Index 2 is past the count and gives nil; 65536 + 1 wraps to 1 in 16 bits and gives "beta"
  // again.
  RunResult r = run_program("main() { print(getarg(0), \"/\", getarg(1), \"/\", getarg(2), \"/\", getarg(65536 + 1)); }");
  kex_arguments = {0, nullptr};
  EXPECT_EQ(r.output, "alpha/beta/nil/beta");
}

TEST(KexBuiltins, StreamsAndClosedStreams) {
  shared_start();
  // mkstemp replaces the X's in place, so this must be a writable array.
  char path[] = "/tmp/kex_stream_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string p = path;
  // putc writes the low byte: 256 + 105 is 361, which goes out as 105, 'i', so the file holds
  // "Hi!7". Once the stream is closed, a second fclose, putc and getc each give -1. In the reading
  // loop, adding the integer c to text appends that character.
  RunResult r = run_program(
      "main(; f, c, text) {\n"
      "  f = fopen(\"" + p + "\", \"w\");\n"
      "  putc(72, f); putc(256 + 105, f); f << \"!\" << 7;\n"
      "  print(fclose(f), \" \", fclose(f), \" \", putc(65, f), \" \", getc(f), \"|\");\n"
      "  f = fopen(\"" + p + "\", \"r\");\n"
      "  text = \"\";\n"
      "  while ((c = getc(f)) != -1) text = text + c;\n"
      "  print(text, \" \", getc(f), \" \", fclose(f));\n"
      "  f = nil; gc();\n"
      "}\n");
  remove(path);
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "0 -1 -1 -1|Hi!7 -1 0");
}

// The offset in the log counts back from the last argument: the first of putc's two is offset 1,
// the second of fopen's two is offset 0.
TEST(KexBuiltins, StreamArgumentsAreChecked) {
  check_builtins({
      {"fclose of an integer", "main() { fclose(3); }", "", false,
       "[ PC: 0008, Offset 0, Type INTEGER, Expected FILE ]\nError: Bad argument type\n"},
      {"putc of a string", "main() { putc(\"a\", stdout); }", "", false,
       "[ PC: 000b, Offset 1, Type STRING, Expected INTEGER ]\nError: Bad argument type\n"},
      {"fopen of an integer mode", "main() { fopen(\"x\", 1); }", "", false,
       "[ PC: 000b, Offset 0, Type INTEGER, Expected STRING ]\nError: Bad argument type\n"},
  });
}

TEST(KexBuiltins, PrintedForms) {
  shared_start();
  RunResult r = run_program("class Pf { Pf(); } Pf::Pf() { return this; } main() { }");
  ASSERT_TRUE(r.compiled);
  Capture c;
  KexValue* cls = &kex_find_entry(&kex_classes, "Pf")->value;
  KexEntry* member = kex_find_entry(&kex_as_class(*cls)->functions, "Pf");
  KexEntry* global = kex_find_entry(&kex_symbols, "main");
  KexValue values[] = {kex_nil(), *cls, kex_ref(KEX_VAR, member), kex_ref(KEX_VAR, global), kex_integer(-12)};
  for (KexValue& v : values) {
    kex_print_value(&kex_stdout, 1, &v);
    // Printing the stream itself puts "#<Stream-...>" after each value, which marks where that
    // value's text ends.
    kex_print_value(&kex_stdout, 0, &kex_stdout);  // separator check below
  }
  std::string out = c.out.text();
  EXPECT_EQ(out.find("nil#<Stream-"), 0u) << out;
  EXPECT_NE(out.find("#<Class-Pf>#<Stream-"), std::string::npos) << out;
  EXPECT_NE(out.find("Pf::Pf#<Stream-"), std::string::npos) << out;
  // The ">" closes the separator before it, so this also shows that a global prints without an
  // owner prefix, unlike Pf::Pf.
  EXPECT_NE(out.find(">main#<Stream-"), std::string::npos) << out;
  EXPECT_NE(out.find(">-12#<Stream-"), std::string::npos) << out;

  MemoryStream quoted;
  // The string is pushed before the file object is allocated, so it is already reachable from the
  // script stack if that allocation collects.
  KexValue* s = kex_push(kex_ref(KEX_STRING, kex_string_from_c("hi")));
  KexValue* q = kex_push(kex_ref(KEX_FILE, kex_new_file(&kex_file_ops, quoted.stream)));
  kex_print_value(q, 1, s);
  kex_print_value(q, 0, s);
  char address[32];
  // The expected address is the low 32 bits of the block's, in hexadecimal. The same block is then
  // relabelled as a vector, so the printed form must show this number.
  snprintf(address, sizeof address, "#<Vector-%lx>",
           static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->block))));
  *s = kex_ref(KEX_VECTOR, s->block);
  kex_print_value(q, 0, s);
  EXPECT_EQ(quoted.text(), std::string("\"hi\"hi") + address);
  *s = kex_ref(KEX_DICTIONARY, kex_as_dictionary(kex_symbols));
  // A dictionary has no printed form: the attempt raises an error, which kex_protect turns into
  // false.
  EXPECT_FALSE(kex_protect([&] { kex_print_value(q, 0, s); }));
  kex_as_file(*q)->handle = nullptr;
  kex_pop(2);
}

}  // namespace

namespace {

// print into a pipe (fully buffered) goes out at each line end: a call
// that prints a line end sends all it printed, and one without holds it.
TEST(KexBuiltins, PrintGoesOutLineByLineIntoAPipe) {
  shared_start();
  ASSERT_TRUE(compile_source("say(text) { print(text); }\nsay_two() { print(\"b\\n\", 7, \"c\"); }\n"));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* writer = fdopen(ends[1], "w");
  ASSERT_NE(writer, nullptr);
  // The write end stays open, so a read of the empty pipe would block; non-blocking, it returns -1
  // and ends the loop in waiting.
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  const KexValue saved = kex_stdout;
  kex_stdout = kex_ref(KEX_FILE, kex_new_file(&kex_file_ops, writer));
  auto waiting = [&] {
    std::string got;
    char buffer[64];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    return got;
  };
  struct Step {
    const char* call;
    // waiting drains the pipe, so this is only what is new since the step before. The "a" held by
    // the first step arrives with the second step's line end.
    const char* arrives;  // what the pipe holds after the call
  };
  const Step steps[] = {
      {"first() { say(\"a\"); }", ""},          // no line end yet: held
      {"first() { say(\"\\n\"); }", "a\n"},     // the line goes out
      {"first() { say_two(); }", "b\n7c"},     // a line end in any argument
      {"first() { say(12); }", ""},            // numbers end no line
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(compile_source(s.call));
    ASSERT_TRUE(kex_call_function("first")) << s.call;
    EXPECT_EQ(waiting(), s.arrives) << s.call;
  }
  // Detach the file object before closing, so that it does not keep a pointer to a closed stream.
  kex_as_file(kex_stdout)->handle = nullptr;
  kex_stdout = saved;
  // This flushes the "12" still held from the last step, so the read end must be open until
  // afterwards; writing to a pipe with no reader raises SIGPIPE. It also closes ends[1].
  std::fclose(writer);
  close(ends[0]);
}

}  // namespace
