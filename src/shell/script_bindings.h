// The script language's world bindings: object and camera moves, script tasks, areas, messages, keys, the event loop and display refresh.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

struct Segment;

// World registers read by the bindings, set by each script task run.
extern Segment* current_segment;
extern int32_t current_time;

// Private data of a task made by ScheduleTask. While its task is in
// task_list, the receiver is a collector root (the marker registered by
// register_script_bindings): the object stays alive and the reference
// follows it when compaction moves it. A record and its name copy are
// freed when their task is deleted by DeleteTask or by a failed run.
struct ScriptTaskRecord {
  Segment* segment;   // owner Segment of the named Object, or null
  KexValue receiver;  // KEX_OBJECT value to send to, or NIL for a global function
  char* function;     // owned copy of the function or selector name
  int32_t handle;     // the handle ScheduleTask returned (never 0)
};

// Gives the script system the thirteen world natives and the marker of the
// task receivers. Called before kex_start.
void register_script_bindings();

// The pass of the main loop that the EventLoop built-in runs (it gives the
// pass's result: nonzero while the program runs); null: none, and
// EventLoop gives 0. Start-up hands its main pass here.
void set_event_loop_pass(int (*pass)());

// The task function of script tasks: command 0 starts, 1 runs.
int script_task_function(int command, void* argument, int32_t now, int32_t period);

// Calls mark on the receiver of every script task still scheduled.
void script_tasks_mark_roots(void (*mark)(KexValue* value));

// Deletes every scheduled script task with its record.
void delete_script_tasks();
