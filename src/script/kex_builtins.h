// KEX built-in functions and world bindings, value printing and script tasks.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

struct Segment;
struct KexObject;

// World registers read by the built-ins, set by each script task run.
extern Segment* current_segment;
extern int32_t current_time;

// The program arguments getarg returns (the runner fills them).
struct ScriptArguments {
  int32_t count;
  char** texts;
};
extern ScriptArguments script_arguments;

// Private data of a task made by ScheduleTask. While its task is in
// task_list, the receiver is a collector root (kex_script_tasks_mark_roots):
// the object stays alive and the reference follows it when compaction moves
// it. Records are never freed.
struct ScriptTaskRecord {
  Segment* segment;   // owner Segment of the named Object, or null
  KexValue receiver;  // KEXJECT to send to, or NIL for a global function
  char* function;     // owned copy of the function or selector name
  int32_t handle;     // the handle ScheduleTask returned (never 0)
};

// Enters the twenty-five built-ins into kex_symbols in their fixed order.
void kex_register_builtins();

// "Too few arguments" / "Too many arguments" unless actual == expected.
void kex_check_argc(int32_t actual, int32_t expected);

// Prints a value through a FILE value's stream; strings get double quotes
// when quote is set. "Undefined type: %d" for a dictionary or bad type.
void kex_print_value(const KexValue* stream, int quote, const KexValue* value);

// The task function of script tasks: command 0 starts, 1 runs.
int script_task_function(int command, void* argument, int32_t now, int32_t period);

// Calls mark on the receiver of every script task still scheduled.
void kex_script_tasks_mark_roots(void (*mark)(KexValue* value));
