// Built-in function tests: registration order, argument checks, streams, printing, camera and task built-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "kex_run_support.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "render/view.h"
#include "script/kex_builtins.h"
#include "shell/startup.h"
#include "shell/tasks.h"
#include "shell/world_reader.h"

using namespace kex_runtest;

namespace {

struct BuiltinCase {
  const char* name;
  const char* source;
  const char* output;
  bool ran;
  const char* log;
};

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

TEST(KexBuiltins, RegisteredInTheirOrder) {
  fresh_start();
  std::vector<std::string> names;
  for (KexValue v = as_dictionary(kex_symbols)->first; v.type != KEX_NIL; v = as_entry(v)->next) {
    KexEntry* e = as_entry(v);
    if (e->kind == KIND_FUNCTION && e->value.type == KEX_CODE)
      names.insert(names.begin(), std::string(reinterpret_cast<char*>(as_string(e->key)->bytes),
                                              static_cast<size_t>(as_string(e->key)->length)));
  }
  const std::vector<std::string> expected = {
      "Moveto", "Move",   "Rotate",    "GetTime",   "ScheduleTask", "DeleteTask", "MoveCamera",
      "TurnCamera", "EventLoop", "RefreshDisplay", "GetArea", "PopMsg", "GetKey", "typeof",
      "gc",     "newvector", "newstring", "sizeof", "fopen", "fclose", "getc", "putc", "print", "getarg", "system"};
  EXPECT_EQ(names, expected);
}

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

// getarg returns the texts of script_arguments.
TEST(KexBuiltins, GetargReturnsArguments) {
  shared_start();
  char first[] = "alpha";
  char second[] = "beta";
  char* texts[] = {first, second};
  script_arguments = {2, texts};
  RunResult r = run_program("main() { print(getarg(0), \"/\", getarg(1), \"/\", getarg(2), \"/\", getarg(65536 + 1)); }");
  script_arguments = {0, nullptr};
  EXPECT_EQ(r.output, "alpha/beta/nil/beta");
}

TEST(KexBuiltins, StreamsAndClosedStreams) {
  shared_start();
  char path[] = "/tmp/kex_stream_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string p = path;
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
  KexEntry* member = kex_find_entry(&as_class(*cls)->functions, "Pf");
  KexEntry* global = kex_find_entry(&kex_symbols, "main");
  KexValue values[] = {kex_nil(), *cls, kex_ref(KEX_VAR, member), kex_ref(KEX_VAR, global), kex_integer(-12)};
  for (KexValue& v : values) {
    kex_print_value(&kex_stdout, 1, &v);
    kex_print_value(&kex_stdout, 0, &kex_stdout);  // separator check below
  }
  std::string out = c.out.text();
  EXPECT_EQ(out.find("nil#<Stream-"), 0u) << out;
  EXPECT_NE(out.find("#<Class-Pf>#<Stream-"), std::string::npos) << out;
  EXPECT_NE(out.find("Pf::Pf#<Stream-"), std::string::npos) << out;
  EXPECT_NE(out.find(">main#<Stream-"), std::string::npos) << out;
  EXPECT_NE(out.find(">-12#<Stream-"), std::string::npos) << out;

  MemoryStream quoted;
  KexValue* s = kex_push(kex_ref(KEX_STRING, kex_string_from_c("hi")));
  KexValue* q = kex_push(kex_ref(KEX_FILE, kex_new_file(&kex_file_ops, quoted.stream)));
  kex_print_value(q, 1, s);
  kex_print_value(q, 0, s);
  char address[32];
  snprintf(address, sizeof address, "#<Vector-%lx>",
           static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->block))));
  *s = kex_ref(KEX_VECTOR, s->block);
  kex_print_value(q, 0, s);
  EXPECT_EQ(quoted.text(), std::string("\"hi\"hi") + address);
  *s = kex_ref(KEX_DICTIONARY, as_dictionary(kex_symbols));
  EXPECT_FALSE(kex_protect([&] { kex_print_value(q, 0, s); }));
  as_file(*q)->handle = nullptr;
  kex_pop(2);
}

// The world built-ins that act on the current View, the segment registers
// and the messages written without a segment.
TEST(KexBuiltins, CameraAndSegmentBuiltins) {
  shared_start();
  View view{};
  View* saved = current_view;
  current_view = &view;
  current_segment = nullptr;
  view.pan = 90 * 65536;
  redraw_requested = 0;
  RunResult r = run_program("main() { MoveCamera(10, 0, 0); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(view.position[0], 9);
  EXPECT_EQ(view.position[2], 0);
  EXPECT_EQ(view.position[1], 0);
  EXPECT_EQ(redraw_requested, 1);

  view = View{};
  r = run_program("main() { MoveCamera(0, 5, 20); TurnCamera(0, 90, 0); TurnCamera(1, 0, -2); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(view.position[0], 20);
  EXPECT_EQ(view.position[1], 5);
  EXPECT_EQ(view.pan, 90 * 65536);
  EXPECT_EQ(view.roll, 65536);
  EXPECT_EQ(view.tilt, -2 * 65536);

  r = run_program("main() { print(Move(1, 2, 3), Rotate(1, 2, 3), Moveto(1, 2, 3), GetTime() == GetTime()); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "nilnilnil1");
  EXPECT_EQ(run_log(r.log),
            "[ Error:Move(),CurrentSegment NULL pointer ]\n[ Error: Rotate(),CurrentSegment NULL pointer ]\n");

  r = run_program("main() { MoveCamera(1, 2); }");
  EXPECT_EQ(run_log(r.log), "Error: Too few arguments\n");
  r = run_program("main() { TurnCamera(1, 2, \"x\"); }");
  EXPECT_EQ(run_log(r.log), "[ PC: 000e, Offset 0, Type STRING, Expected INTEGER ]\nError: Bad argument type\n");
  current_view = saved;
}

// A script task scheduled with the name of an Object that has a Segment
// moves that Segment through Moveto, Move and Rotate while it runs, and
// GetTime gives the run's tick count.
TEST(KexBuiltins, TaskMovesItsSegment) {
  shared_start();
  while (task_list != nullptr) delete_task(&task_list, task_list);
  Object* object = new_object(4, 1);
  ASSERT_NE(object, nullptr);
  Segment* segment = new_segment(nullptr);
  attach_object(segment, object);
  update_tree(segment);
  ASSERT_EQ(get_object_owner(object), segment);
  NameEntry* name = add_name(&object_names, "TaskMover", object);
  ASSERT_NE(name, nullptr);
  RunResult r = run_program(
      "step() { Moveto(100, 200, 300); Move(1, 2, 3); Rotate(0, 90, 0); when = GetTime(); }\n"
      "main() { ScheduleTask(nil, \"taskmover\", \"step\", 0); }\n");
  ASSERT_TRUE(r.ran) << r.log;
  redraw_requested = 0;
  run_tasks(&task_list);
  EXPECT_EQ(current_segment, segment);
  int32_t x, y, z;
  get_world_position(segment, &x, &y, &z);
  EXPECT_EQ(x, 101);
  EXPECT_EQ(y, 202);
  EXPECT_EQ(z, 303);
  int32_t a, b, c;
  get_world_angles(segment, &a, &b, &c);
  EXPECT_EQ(b, 90 * 65536);
  EXPECT_EQ(redraw_requested, 1);
  KexEntry* when = kex_find_entry(&kex_symbols, "when");
  ASSERT_NE(when, nullptr);
  EXPECT_EQ(when->value.type, KEX_INTEGER);
  EXPECT_EQ(when->value.integer, current_time);
  while (task_list != nullptr) delete_task(&task_list, task_list);
  current_segment = nullptr;
  object_names = name->next;
}

}  // namespace
