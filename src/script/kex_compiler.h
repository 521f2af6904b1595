// KEX one-pass compiler: declarations, functions, statements, and the code buffer it emits into.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"
#include "script/kex_scanner.h"

// Size of the code buffer: the most bytecode one function may have.
constexpr int KEX_CODE_SIZE = 32767;
// Deepest nesting of loops that break and continue can see.
constexpr int MAX_LOOP_NESTING = 10;
// Literal slots of one function (indices are single bytes), the three
// reserved slots included.
constexpr int MAX_LITERALS = 256;
// Arguments of one function, "this" included (indices are single bytes).
constexpr int MAX_ARGUMENTS = 256;
// Temporaries of one function (the TSPACE count is a single byte).
constexpr int MAX_TEMPORARIES = 255;
// Arguments one call can pass (the CALL and SEND counts are single bytes;
// a send's count includes the selector slot).
constexpr int MAX_CALL_COUNT = 255;
// Instance slots of one class, the bases' included (MREF/MSET operands are
// single bytes), and static member variables declared in one class.
constexpr int MAX_INSTANCE_SLOTS = 256;
constexpr int MAX_STATIC_MEMBERS = 256;

// Deepest nesting of statements and of expressions inside one another;
// deeper source is reported rather than allowed to exhaust the stack.
constexpr int MAX_NESTING = 200;

// One name of an argument or temporary list.
struct KexName {
  char text[SCAN_TOKEN_CHARS + 1];
};

// The compiler's state, one record. The code buffer and the literal slots
// are made once and kept; everything else is reset by kex_compiler_reset
// at the start and the end of every compile. The counts come first and the
// name lists last, so that a reset writes one page of the record and a
// compile touches only the beginnings of the lists it fills.
struct KexCompilerState {
  uint8_t* code_buffer;    // KEX_CODE_SIZE bytes, made by kex_compiler_init
  int32_t code_position;   // bytes emitted for the current function
  KexValue* literal_list;  // MAX_LITERALS slots of the current function
  int32_t literal_count;   // slots in use
  int32_t argument_count;   // names in argument_list
  int32_t temporary_count;  // names in temporary_list
  int32_t nesting_depth;   // statements and expressions now open
  // The class whose member function is being compiled, NIL for a global one.
  KexValue current_class;
  // Loop stacks: for each enclosing loop, the head of its chain of exit
  // branches and the position a continue jumps to.
  int32_t break_stack[MAX_LOOP_NESTING];
  int32_t continue_stack[MAX_LOOP_NESTING];
  int32_t loop_depth;
  int32_t instance_name_count;  // names in instance_names
  int32_t static_name_count;    // names in static_names
  // Argument and temporary names in declaration order; a name's index is
  // its distance from the end of its list (the last declared has index 0).
  KexName argument_list[MAX_ARGUMENTS];
  KexName temporary_list[MAX_TEMPORARIES];
  // Member names of the class being declared, in declaration order.
  KexName instance_names[MAX_INSTANCE_SLOTS];
  KexName static_names[MAX_STATIC_MEMBERS];
};
extern KexCompilerState kex_compiler;

// Empties every list and count of the record and sets current_class to NIL;
// the code buffer and the literal slots stay.
void kex_compiler_reset();

// Makes the code buffer and the literal slots and resets the record. False
// if memory cannot be had.
bool kex_compiler_init();

// Compiles one source file read through reader and handle into the global
// and class dictionaries. Sets the error trap; returns false at the first
// compile or run-time error (declarations completed before it stay).
bool kex_compile(KexByteReader reader, void* handle);

// Calls mark on each root the compiler holds for the collector: every used
// literal slot in order, then current_class.
void kex_compiler_mark_roots(void (*mark)(KexValue* value));

// The class whose member function is being compiled (NIL for a global
// function).
KexValue* kex_current_class();

// Stores one byte at code_position and advances; returns its position.
// "Insufficient code space" when the buffer is full.
int32_t kex_emit_byte(int32_t b);

// Emits a 16-bit word, low byte first; returns the position of the low byte.
int32_t kex_emit_word(int32_t w);

// Points every branch word of chain at target. A chain is threaded through
// the code: each word holds the position of the previous one, 0 ending it.
void kex_fixup_chain(int32_t chain, int32_t target);

// Appends a literal slot holding NIL and returns its index.
// "Too many literals" past MAX_LITERALS.
int32_t kex_add_literal();

// The slot of a literal index of the current function.
KexValue* kex_literal_slot(int32_t index);

// Emits LIT and the index byte.
void kex_emit_literal(int32_t index);

// Reads the next token and reports "Expecting '%s', found '%s'" unless it
// is the expected one.
void kex_expect_token(int16_t expected);

// Counts one more open statement or expression; "Too deeply nested" past
// MAX_NESTING. kex_leave_nesting closes it.
void kex_enter_nesting();
void kex_leave_nesting();

// A comma expression whose value ends in the accumulator (kex_expr.cpp).
void kex_compile_expression();

// Longest source file name a line table keeps (the end of a longer one).
constexpr int32_t KEX_SOURCE_NAME_MAX = 200;

// The source line of the code at `offset` in a compiled function, from the
// line table kept as the last element of its code vector; 0 when unknown.
// The name of the file it was compiled from goes into source (capacity
// bytes; "" when it had none).
int32_t kex_source_line(const KexVector* code, int32_t offset, char* source, int32_t capacity);
