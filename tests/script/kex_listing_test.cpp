// Bytecode listing tests: listing lines of each operand format, whole functions, the name table and the execution trace.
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
  // The slot is pushed before anything is allocated, because each later allocation may run a
  // collection, which keeps and updates only what the stack or another root reaches.
  KexValue* slot = kex_push(kex_nil());
  *slot = kex_ref(KEX_BYTECODE, kex_new_vector(3 + static_cast<int32_t>(literals.size())));
  KexString* code = kex_new_string(static_cast<int32_t>(bytes.size()));
  for (size_t i = 0; i < bytes.size(); i++) code->bytes[i] = bytes[i];
  // The vector is looked up through the slot again after each allocation, since a collection may
  // have moved it. The new string is stored at once, because nothing else refers to it yet.
  kex_as_vector(*slot)->values[0] = kex_ref(KEX_STRING, code);
  kex_as_vector(*slot)->values[1] = klass != nullptr ? *klass : kex_nil();
  KexString* n = kex_string_from_c(name);
  kex_as_vector(*slot)->values[2] = kex_ref(KEX_STRING, n);
  for (size_t i = 0; i < literals.size(); i++) {
    KexString* s = kex_string_from_c(literals[i]);
    kex_as_vector(*slot)->values[3 + i] = kex_ref(KEX_STRING, s);
  }
  // The code stays on the script stack, so the caller must pop it once when done.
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
  // Operands are hex, and a two-byte one has its low byte first: 23 01 lists as 0123. Literal 03
  // is the first literal, as values 0 to 2 hold the bytecode, class and name.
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
  // Drops the class, which lay beneath each case's code and so outlived the loop.
  kex_pop();
}

TEST(KexListing, WholeFunction) {
  fresh_start();
  // Instruction lengths 2, 1, 2, 3, 1 and 1 give the offsets 0, 2, 3, 5, 8 and 9 expected below;
  // the BRF operand 0009 is the offset of RETURN.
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
  // Counting by opcode value shows a missing name as 0 and a repeated one as 2, which the total of
  // 42 alone would not tell apart.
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
  // The 42 names and BXOR fill 1 to 43, so 0x2c (44) is the first byte past the opcodes.
  for (uint8_t op : {uint8_t{0x00}, uint8_t{0x2c}, uint8_t{0xff}}) {
    KexValue* code = make_code({OP_PUSH, op, OP_RETURN}, nullptr, "bad", {});
    KexEntry* e = kex_add_entry(&kex_symbols, "bad_code", KIND_FUNCTION);
    // The code is read from its slot after the entry is allocated, so a move is followed; from
    // here the symbol table keeps it alive and the slot can go. Later passes get the same entry
    // back and replace its value.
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
  // The trace flag is global, so it is cleared before the checks and cannot leak into other tests.
  kex_execution_trace = 0;
  EXPECT_TRUE(ran);
  EXPECT_EQ(capture.console.text(),
            "traced 0000 05       PUSH\n"
            "traced 0001 1b 03    LIT 03 ; 7\n"
            "traced 0003 1c       RETURN\n");
}

}  // namespace
