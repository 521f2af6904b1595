// KEX bytecode listing: one line per instruction on the console's error stream.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

// Lists each instruction of a BYTECODE value from offset 0 to its end.
void kex_list_function(const KexValue* code_value);

// Lists the instruction at offset; returns its length in bytes.
int32_t kex_list_instruction(const KexValue* code_value, int32_t offset);
