// KEX bytecode: the opcode reference card read by the compiler, the interpreter and the listing.
#pragma once

#include <cstdint>

// Instruction formats. One opcode byte, then:
//
//   format 0   [op]                    no operand
//   format 1   [op][b]                 one byte (argument, temporary, slot index or count)
//   format 2   [op][lo][hi]            little-endian word: a branch target counted
//                                      from the first byte of the function's bytecode
//   format 3   [op][n]                 one byte indexing the code vector's elements (literals)
//
// The top stack slot is the accumulator (acc). "left" is the value below the
// top, "right" the top; a binary operator pops one slot and leaves its
// result on top. (k, T): the value k slots below the top must have type T.
constexpr int OPERAND_NONE = 0;
constexpr int OPERAND_BYTE = 1;
constexpr int OPERAND_WORD = 2;
constexpr int OPERAND_LITERAL = 3;

// X (name, code, format, listed) -- one line per opcode, in the row order of
// the listing's name table; `listed` is 0 for the one opcode it lacks.
#define KEX_OPCODE_TABLE(X)                                                        \
  X(BRT, 0x01, 2, 1)    /* acc true: pc := start + word; acc stays              */ \
  X(BRF, 0x02, 2, 1)    /* acc false: pc := start + word; acc stays             */ \
  X(BR, 0x03, 2, 1)     /* pc := start + word                                    */ \
  X(LIT, 0x1B, 3, 1)    /* acc := element n of the code vector                  */ \
  X(REF, 0x1E, 3, 1)    /* acc := value of the entry of VAR element n           */ \
  X(SET, 0x1F, 3, 1)    /* value of the entry of VAR element n := acc           */ \
  X(AREF, 0x24, 1, 1)   /* acc := argument n ("Too few arguments" if n >= argc) */ \
  X(ASET, 0x25, 1, 1)   /* argument n := acc (same test)                        */ \
  X(TREF, 0x26, 1, 1)   /* acc := temporary n                                   */ \
  X(TSET, 0x27, 1, 1)   /* temporary n := acc                                   */ \
  X(MREF, 0x22, 1, 1)   /* acc := slot n of this (argument argc - 1)            */ \
  X(MSET, 0x23, 1, 1)   /* slot n of this := acc                                */ \
  X(VREF, 0x20, 0, 1)   /* container[index]: (0, INTEGER); pops one             */ \
  X(VSET, 0x21, 0, 1)   /* container[index] := value; (1, INTEGER); pops two    */ \
  X(CALL, 0x1D, 1, 1)   /* call the value n below the top with n arguments      */ \
  X(RETURN, 0x1C, 0, 1) /* end the frame; acc goes to the callee slot           */ \
  X(SEND, 0x29, 1, 1)   /* receiver n below the top, selector n-1 below: send   */ \
  X(TSPACE, 0x28, 1, 1) /* push n NIL temporaries                               */ \
  X(NIL, 0x04, 0, 1)    /* acc := NIL                                           */ \
  X(PUSH, 0x05, 0, 1)   /* push INTEGER 0 (opens a new top)                     */ \
  X(NOT, 0x06, 0, 1)    /* acc := 1 if acc is false, else 0                     */ \
  X(NEG, 0x07, 0, 1)    /* (0, INTEGER); acc := -acc                            */ \
  X(ADD, 0x08, 0, 1)    /* integers add; a string and an integer or string join */ \
  X(SUB, 0x09, 0, 1)    /* (0, INTEGER), (1, INTEGER); left - right             */ \
  X(MUL, 0x0A, 0, 1)    /* low 32 bits of left * right                          */ \
  X(DIV, 0x0B, 0, 1)    /* left / right toward zero; 0 if right is 0            */ \
  X(REM, 0x0C, 0, 1)    /* remainder of that division; 0 if right is 0          */ \
  X(SHL, 0x11, 0, 1)    /* left << (right & 31); FILE left: print right to it   */ \
  X(SHR, 0x12, 0, 1)    /* left >> (right & 31), arithmetic                     */ \
  X(BAND, 0x0D, 0, 1)   /* left & right                                         */ \
  X(BOR, 0x0E, 0, 1)    /* left | right                                         */ \
  X(BNOT, 0x10, 0, 1)   /* (0, INTEGER); acc := ~acc                            */ \
  X(LT, 0x13, 0, 1)     /* 1 if left < right (integers), else 0                 */ \
  X(LE, 0x14, 0, 1)     /* left <= right                                        */ \
  X(EQ, 0x15, 0, 1)     /* left == right (integers only)                        */ \
  X(NE, 0x16, 0, 1)     /* left != right                                        */ \
  X(GE, 0x17, 0, 1)     /* left >= right                                        */ \
  X(GT, 0x18, 0, 1)     /* left > right                                         */ \
  X(INC, 0x19, 0, 1)    /* (0, INTEGER); acc + 1                                */ \
  X(DEC, 0x1A, 0, 1)    /* (0, INTEGER); acc - 1                                */ \
  X(DUP2, 0x2A, 0, 1)   /* push copies of the two top values, same order        */ \
  X(NEW, 0x2B, 0, 1)    /* (0, CLASS); acc := a new object of that class        */ \
  X(BXOR, 0x0F, 0, 0)   /* left ^ right                                         */

// Opcode values: OP_BRT, OP_BRF, ...
enum : uint8_t {
#define KEX_OPCODE_ENUM(name, code, format, listed) OP_##name = code,
  KEX_OPCODE_TABLE(KEX_OPCODE_ENUM)
#undef KEX_OPCODE_ENUM
};

// Any byte outside the table ("Bad opcode %02x"): 0x00 and 0x2C-0xFF.
constexpr int KEX_OPCODE_LIMIT = 0x2C;

// One row of the listing's name table.
struct KexOpcodeName {
  uint8_t opcode;
  const char* name;
  uint8_t format;
};

// The listing's name table: every listed opcode, in row order.
extern const KexOpcodeName kex_opcode_names[];
extern const int kex_opcode_name_count;

// Length in bytes of an instruction by its format.
constexpr int kex_format_length(int format) { return format == 0 ? 1 : format == 2 ? 3 : 2; }
