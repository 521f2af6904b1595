// Bytecode listing and compile driver tests: listing lines, the compile entry, error trap, notes and the runner program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "kex_run_support.h"
#include "script/kex_listing.h"
#include "script/kex_opcodes.h"

using namespace kex_runtest;

namespace {

// A code vector made by hand: bytecode, owner class (or NIL), name, literals.
KexValue* make_code(const std::vector<uint8_t>& bytes, KexValue* klass, const char* name,
                    const std::vector<const char*>& literals) {
  KexValue* slot = kex_push(kex_nil());
  *slot = kex_ref(KEX_BYTECODE, kex_new_vector(3 + static_cast<int32_t>(literals.size())));
  KexString* code = kex_new_string(static_cast<int32_t>(bytes.size()));
  for (size_t i = 0; i < bytes.size(); i++) code->bytes[i] = bytes[i];
  kex_as_vector(*slot)->values[0] = kex_ref(KEX_STRING, code);
  kex_as_vector(*slot)->values[1] = klass != nullptr ? *klass : kex_nil();
  KexString* n = kex_string_from_c(name);
  kex_as_vector(*slot)->values[2] = kex_ref(KEX_STRING, n);
  for (size_t i = 0; i < literals.size(); i++) {
    KexString* s = kex_string_from_c(literals[i]);
    kex_as_vector(*slot)->values[3 + i] = kex_ref(KEX_STRING, s);
  }
  return slot;
}

TEST(KexListing, InstructionFormats) {
  fresh_start();
  KexValue nil = kex_nil();
  KexValue* point = kex_push(kex_nil());
  *point = kex_ref(KEX_CLASS, kex_new_class("Point", &nil));
  struct Case {
    std::vector<uint8_t> bytes;
    bool member;
    std::string listing;
    int32_t length;
  };
  const std::vector<Case> cases = {
      {{OP_PUSH}, false, "fn 0000 05       PUSH\n", 1},
      {{OP_BR, 0x23, 0x01}, false, "fn 0000 03 23 01 BR 0123\n", 3},
      {{OP_TSPACE, 0x02}, false, "fn 0000 28 02    TSPACE 02\n", 2},
      {{OP_LIT, 0x03}, false, "fn 0000 1b 03    LIT 03 ; \"hi\"\n", 2},
      {{OP_LIT, 0x03}, true, "Point::fn 0000 1b 03    LIT 03 ; \"hi\"\n", 2},
      {{OP_BXOR}, false, "fn 0000 0f       <UNKNOWN>\n", 1},
      {{0x00}, false, "fn 0000 00       <UNKNOWN>\n", 1},
      {{0xff}, false, "fn 0000 ff       <UNKNOWN>\n", 1},
  };
  for (const Case& c : cases) {
    KexValue* code = make_code(c.bytes, c.member ? point : nullptr, "fn", {"hi"});
    Capture capture;
    int32_t length = kex_list_instruction(code, 0);
    EXPECT_EQ(capture.console.text(), c.listing);
    EXPECT_EQ(length, c.length) << c.listing;
    kex_pop();
  }
  kex_pop();
}

TEST(KexListing, WholeFunction) {
  fresh_start();
  KexValue* code = make_code({OP_TSPACE, 1, OP_PUSH, OP_TREF, 0, OP_BRF, 0x09, 0x00, OP_NIL, OP_RETURN}, nullptr,
                             "whole", {});
  Capture capture;
  kex_list_function(code);
  EXPECT_EQ(capture.console.text(),
            "whole 0000 28 01    TSPACE 01\n"
            "whole 0002 05       PUSH\n"
            "whole 0003 26 00    TREF 00\n"
            "whole 0005 02 09 00 BRF 0009\n"
            "whole 0008 04       NIL\n"
            "whole 0009 1c       RETURN\n");
  kex_pop();
}

// The table of listed opcodes: every opcode but BXOR, each once.
TEST(KexListing, NameTableCoversTheOpcodes) {
  EXPECT_EQ(kex_opcode_name_count, 42);
  std::vector<int> seen(256, 0);
  for (int i = 0; i < kex_opcode_name_count; i++) seen[kex_opcode_names[i].opcode]++;
  for (int op = 0; op < 256; op++) {
    bool listed = op >= 1 && op < KEX_OPCODE_LIMIT && op != OP_BXOR;
    EXPECT_EQ(seen[op], listed ? 1 : 0) << op;
  }
  EXPECT_STREQ(kex_opcode_names[0].name, "BRT");
  EXPECT_STREQ(kex_opcode_names[18].name, "NIL");
  EXPECT_STREQ(kex_opcode_names[41].name, "NEW");
}

// Bytes that no opcode has stop the run with "Bad opcode".
TEST(KexListing, BadOpcodeStopsTheRun) {
  fresh_start();
  for (uint8_t op : {uint8_t{0x00}, uint8_t{0x2c}, uint8_t{0xff}}) {
    KexValue* code = make_code({OP_PUSH, op, OP_RETURN}, nullptr, "bad", {});
    KexEntry* e = kex_add_entry(&kex_symbols, "bad_code", KIND_FUNCTION);
    e->value = *code;
    kex_pop();
    Capture capture;
    EXPECT_FALSE(kex_call_function("bad_code"));
    char expected[40];
    snprintf(expected, sizeof expected, "Error: Bad opcode %02x\n", op);
    EXPECT_EQ(capture.log.text(), expected);
  }
}

// With the trace switched on, every instruction is listed before it runs.
TEST(KexListing, ExecutionTrace) {
  fresh_start();
  ASSERT_TRUE(compile_source("traced() { return 7; }"));
  Capture capture;
  kex_execution_trace = 1;
  bool ran = kex_call_function("traced");
  kex_execution_trace = 0;
  EXPECT_TRUE(ran);
  EXPECT_EQ(capture.console.text(),
            "traced 0000 05       PUSH\n"
            "traced 0001 1b 03    LIT 03 ; 7\n"
            "traced 0003 1c       RETURN\n");
}

TEST(KexDriver, ErrorTrapAndNotes) {
  fresh_start();
  Capture capture;
  bool after = false;
  EXPECT_FALSE(kex_protect([&] {
    kex_note("Class '%s'", "X");
    EXPECT_FALSE(kex_protect([&] { kex_error("inner %d", 1); }));
    kex_error("outer %s", "two");
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_TRUE(kex_protect([&] { kex_note("%s", std::string(300, 'n').c_str()); }));
  std::string log = capture.log.text();
  EXPECT_EQ(log.substr(0, log.find("[ nnn")), "[ Class 'X' ]\nError: inner 1\nError: outer two\n");
  EXPECT_EQ(log.substr(log.find("[ nnn")), "[ " + std::string(99, 'n') + " ]\n");
}

// A temporary file holding text; removed at the end.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/kex_driver_XXXXXX.kex";
    int fd = mkstemps(name, 4);
    path = name;
    if (fd >= 0) {
      if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) path.clear();
      close(fd);
    }
  }
  ~TempFile() { remove(path.c_str()); }
};

TEST(KexDriver, CompileFile) {
  fresh_start();
  TempFile file("compiled_from_file() { return 3; }\n");
  Capture capture;
  EXPECT_FALSE(kex_compile_file("/nonexistent/missing.kex"));
  EXPECT_EQ(capture.console.text(), "");
  EXPECT_TRUE(kex_compile_file(file.path.c_str()));
  EXPECT_EQ(capture.console.text(), "Compiling " + file.path + "\n");
  EXPECT_NE(kex_find_entry(&kex_symbols, "compiled_from_file"), nullptr);
}

// Output of one run of the talumen-kex program.
struct RunnerResult {
  int status;
  std::string out, err;
};

RunnerResult run_runner(const std::string& arguments) {
  std::string out_path = "/tmp/kex_runner_out_" + std::to_string(getpid());
  std::string err_path = out_path + ".err";
  std::string command = std::string(TALUMEN_BIN_DIR) + "/talumen-kex " + arguments + " >" + out_path + " 2>" + err_path;
  int status = system(command.c_str());
  RunnerResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
  for (auto [path, text] : {std::pair{&out_path, &r.out}, std::pair{&err_path, &r.err}}) {
    FILE* f = fopen(path->c_str(), "r");
    if (f != nullptr) {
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
  EXPECT_EQ(r.out, "args one two nil\n");
  EXPECT_EQ(r.err, "Compiling " + file.path + "\n[ Function 'main' ]\n");
}

TEST(KexRunner, FailuresExitWithOne) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> in_err;
  };
  const std::vector<Case> cases = {
      {"run-time error", "main() { print(\"before\"); missing(); }",
       {"Error: Call to non-procedure, Type NIL\n", "KEX: Error executing main\n"}},
      {"compile error", "main() { x = ; }", {">>> Expecting a primary expression <<<\n>>> in line 1 <<<\n"}},
      {"no main", "other() { }", {"KEX: Error executing main\n"}},
  };
  for (const Case& c : cases) {
    TempFile file(c.source);
    RunnerResult r = run_runner(file.path);
    EXPECT_EQ(r.status, 1) << c.name;
    for (const std::string& text : c.in_err) EXPECT_NE(r.err.find(text), std::string::npos) << c.name << "\n" << r.err;
  }
  RunnerResult missing = run_runner("/nonexistent/file.kex");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "KEX: Error executing main\n");
}

}  // namespace
