// KEX built-in functions of the language itself and value printing.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

// The program arguments getarg returns (the runner fills them).
struct KexArguments {
  int32_t count;
  char** texts;
};
extern KexArguments kex_arguments;

// Enters the built-in table into kex_symbols in its fixed order: the host's
// natives (kex_host.h), then the twelve built-ins of the language.
void kex_register_builtins();

// "Too few arguments" / "Too many arguments" unless actual == expected.
void kex_check_argc(int32_t actual, int32_t expected);
// The argument k places below the top of the value stack as an integer:
// "Type mismatch" unless it is one.
int32_t kex_integer_argument(int32_t k);

// Prints a value through a FILE value's stream; strings get double quotes
// when quote is set. "Undefined type: %d" for a dictionary or bad type.
void kex_print_value(const KexValue* stream, int quote, const KexValue* value);
