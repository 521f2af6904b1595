// KEX bytecode interpreter: frames, calls, sends and every opcode on the value stack.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

// Interpreter registers. The running loop keeps pc and sp in locals and
// writes them back here before anything that may allocate, collect or
// report an error, so the collector and the error report see them.
extern KexVector* kex_code_register;  // code vector of the running function; null until the first call
extern uint8_t* kex_bytecode_start;   // first byte of element 0 of kex_code_register
extern uint8_t* kex_pc;           // next bytecode byte
extern KexValue* kex_fp;          // the current frame

// Limit on the work of one call from outside, for test harnesses that run
// arbitrary programs: when nonzero, every branch taken and every call of
// script code counts it down, and at zero the run ends with the error
// "Step limit reached". 0 (the default) means no limit.
extern int64_t kex_step_budget;

// Frame layout, in value slots upward from fp. The two words that lead back
// to the caller carry their numbers in `aux` beside a reference to the
// caller's code, so that a return finds the code it goes back to in its own
// frame; as referring values on the stack they are marked and moved with
// that code by the collector. The outermost frame has no caller: both are
// INTEGER 0 there (aux 0 too).
constexpr int FRAME_RETURN = 0;   // BYTECODE: the caller's code vector; aux: the return offset
constexpr int FRAME_LINK = 1;     // STRING: the caller's bytecode; aux: the caller's fp as distance from stack_top
constexpr int FRAME_ARGC = 2;     // INTEGER argument count
constexpr int FRAME_ARGS = 3;     // argument 0 (the last pushed); the callee slot is at FRAME_ARGS + argc

// Calls the global function `name` from outside: sets the error trap,
// empties the stack, runs it. False if there is no such name, it is not a
// function, or an error ended the run.
bool kex_call_function(const char* name);

// Looks `selector` up in the functions dictionary of the object's own class;
// if found, empties the stack and pushes the method and the object, ready
// for kex_run (1) under the caller's error trap.
bool kex_send_by_name(KexObject* object, const char* selector);

// Runs the callee n slots below the top with the n values above it as
// arguments. False if the callee is neither BYTECODE nor CODE.
bool kex_run(int32_t n);

// Runs an outermost call of the BYTECODE n slots below the top until its
// RETURN.
void kex_execute(int32_t n);

// While script code runs: the running function's name ("Class::name" for
// a member function), the file it was compiled from ("" if none) and the
// source line of the instruction being executed (0 if unknown); false
// when no script code is running.
bool kex_error_position(char* function, int32_t function_capacity, char* source, int32_t source_capacity,
                        int32_t* line);

// Empties the method cache of SEND. Called whenever a dictionary entry is
// made and after every collection (cached blocks may have moved).
void kex_forget_sends();

// The bad-argument report: the note "PC: %04x, Offset %d, Type %s,
// Expected %s" and the error "Bad argument type".
[[noreturn]] void kex_bad_argument(int32_t offset, int16_t expected);

// The (k, T) check on the value k slots below the top.
inline void kex_check_type(int32_t offset, int16_t expected) {
  if (kex_sp[offset].type != expected) kex_bad_argument(offset, expected);
}
