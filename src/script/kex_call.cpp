// KEX calls from the host with arguments, and the declared parameter counts.
#include "script/kex_call.h"

#include <string>
#include <unordered_map>

#include "platform/script_break.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"

// Declared parameters by the name a global function was compiled under.
// The code of a function names itself (element 2 of its vector), so the
// count follows the function when another global is given it.
static std::unordered_map<std::string, int32_t>& parameter_counts() {
  // Never destroyed: scripts may run from exit handlers.
  static auto* counts = new std::unordered_map<std::string, int32_t>;
  return *counts;
}

void kex_note_parameters(const char* name, int32_t count) { parameter_counts()[name] = count; }

int32_t kex_declared_parameters(const char* name) {
  const KexEntry* e = kex_find_entry(&kex_symbols, name);
  if (e == nullptr || e->value.type != KEX_BYTECODE) return -1;
  const KexVector* code = kex_as_vector(e->value);
  if (code->count < 3 || code->values[2].type != KEX_STRING) return -1;
  char own[256];
  kex_string_to_c(own, sizeof own, &code->values[2]);
  auto found = parameter_counts().find(own);
  return found != parameter_counts().end() ? found->second : -1;
}

bool kex_is_function(const char* name) {
  const KexEntry* e = kex_find_entry(&kex_symbols, name);
  return e != nullptr && (e->value.type == KEX_BYTECODE || e->value.type == KEX_CODE);
}

bool kex_call_with_arguments(const char* name, const KexValue* args, int32_t count) {
  if (!kex_is_function(name)) return false;
  const bool nested = script_running();
  if (!nested) kex_sp = kex_fp = kex_stack_top;
  // The run in progress: its stack places as distances from the top (the
  // stack stays put), its code as a value on the stack, where a collection
  // finds and moves it, and its pc as an offset into that code.
  const ptrdiff_t sp_distance = kex_stack_top - kex_sp;
  const ptrdiff_t fp_distance = kex_stack_top - kex_fp;
  const bool had_code = nested && kex_code_register != nullptr;
  const ptrdiff_t pc_offset = had_code ? kex_pc - kex_bytecode_start : 0;
  KexValue* code_slot = nullptr;
  bool ran = false;
  bool completed = kex_protect([&] {
    if (had_code) code_slot = kex_push(kex_ref(KEX_BYTECODE, kex_code_register));
    // The call's frame links to no caller, so its return ends the run.
    kex_fp = kex_stack_top;
    kex_push(kex_find_entry(&kex_symbols, name)->value);
    for (int32_t i = 0; i < count; i++) kex_push(args[i]);
    ran = kex_run(count);
  });
  if (code_slot != nullptr) {
    kex_code_register = kex_as_vector(*code_slot);
    kex_bytecode_start = kex_as_string(kex_code_register->values[0])->bytes;
    kex_pc = kex_bytecode_start + pc_offset;
  }
  kex_sp = kex_stack_top - sp_distance;
  kex_fp = kex_stack_top - fp_distance;
  return completed && ran;
}
