// KEX bytecode listing: one line per instruction, with literals printed from the code vector.
#include "script/kex_listing.h"

#include <cstdio>

#include "script/kex_builtins.h"
#include "script/kex_driver.h"
#include "script/kex_opcodes.h"

// Turns bytecode into readable text on the console, using a table of opcode names and operand
// formats expanded from the shared opcode list. The function walk starts at offset 0 and advances
// by the length each instruction call returns, so the row's format decides both what is printed
// and where the next instruction begins. Element 0 of the code vector holds the bytecode; elements
// 1 and 2 supply the class and function name for the prefix, and literal operands index the same
// vector.
const KexOpcodeName kex_opcode_names[] = {
#define KEX_OPCODE_ROW(name, code, format, listed) {code, #name, format},
    KEX_OPCODE_TABLE(KEX_OPCODE_ROW)
#undef KEX_OPCODE_ROW
};
// The last row of the card (BXOR) has no row in the listing's table.
const int kex_opcode_name_count = static_cast<int>(sizeof kex_opcode_names / sizeof kex_opcode_names[0]) - 1;

// The row of an opcode, or null.
static const KexOpcodeName* find_opcode(uint8_t opcode) {
  for (int i = 0; i < kex_opcode_name_count; i++)
    if (kex_opcode_names[i].opcode == opcode) return &kex_opcode_names[i];
  return nullptr;
}

int32_t kex_list_instruction(const KexValue* code_value, int32_t offset) {
  const KexVector* code = kex_as_vector(*code_value);
  const KexString* bytecode = kex_as_string(code->values[0]);
  char text[200];
  char name[51];
  if (code->count > 1 && code->values[1].type == KEX_CLASS) {
    snprintf(text, sizeof text, "%s::", kex_string_to_c(name, sizeof name, &kex_as_class(code->values[1])->name));
    kex_console(text);
  }
  // Clears the class name left in the shared buffer, so a vector without a function name prints an
  // empty one.
  name[0] = 0;
  if (code->count > 2) kex_string_to_c(name, sizeof name, &code->values[2]);
  // Reads past the end give 0, so an instruction cut off at the end still lists.
  auto byte_at = [&](int32_t i) -> unsigned { return i < bytecode->length ? bytecode->bytes[i] : 0u; };
  unsigned op = byte_at(offset);
  snprintf(text, sizeof text, "%s %04x %02x ", name, static_cast<unsigned>(offset), op);
  kex_console(text);
  const KexOpcodeName* row = find_opcode(static_cast<uint8_t>(op));
  if (row == nullptr) {
    kex_console("      <UNKNOWN>\n");
    // One byte is skipped, which keeps the walk moving past an unknown opcode.
    return 1;
  }
  unsigned b1 = byte_at(offset + 1), b2 = byte_at(offset + 2);
  switch (row->format) {
    case OPERAND_NONE:
      snprintf(text, sizeof text, "      %s\n", row->name);
      kex_console(text);
      return 1;
    case OPERAND_BYTE:
      snprintf(text, sizeof text, "%02x    %s %02x\n", b1, row->name, b1);
      kex_console(text);
      return 2;
    case OPERAND_WORD:
      // The low byte comes first in the code: bytes 34 12 are shown in that order, then as 1234.
      snprintf(text, sizeof text, "%02x %02x %s %02x%02x\n", b1, b2, row->name, b2, b1);
      kex_console(text);
      return 3;
    default:
      snprintf(text, sizeof text, "%02x    %s %02x ; ", b1, row->name, b1);
      kex_console(text);
      // An index outside the vector prints no literal, just the operand.
      if (static_cast<int32_t>(b1) < code->count) {
        // The literal goes through the script's stderr stream, which may buffer separately from
        // the console; flushing before and after keeps the pieces of the line in order.
        fflush(kex_console_stream != nullptr ? kex_console_stream : stderr);
        kex_print_value(&kex_stderr, 1, &code->values[b1]);
        if (kex_stderr.type == KEX_FILE && kex_as_file(kex_stderr)->handle != nullptr)
          fflush(static_cast<FILE*>(kex_as_file(kex_stderr)->handle));
      }
      kex_console("\n");
      return 2;
  }
}

void kex_list_function(const KexValue* code_value) {
  int32_t offset = 0;
  // A truncated last instruction can carry offset beyond the length, which also ends the loop.
  while (offset < kex_as_string(kex_as_vector(*code_value)->values[0])->length)
    offset += kex_list_instruction(code_value, offset);
}
