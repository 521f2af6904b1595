// The script built-ins that read input without stopping the world (keys,
// the mouse, the selection, the object under a screen point) and that make
// and remove key and control bindings while scripts run.
#pragma once

#include <cstdint>

// Gives the script system these natives. Called by register_script_bindings
// before kex_start.
void register_script_input();

// The main loop hands every key it reads to the scripts' queue, where
// PollKey finds it; the key still runs its command.
void note_key_for_scripts(uint16_t key);

// Keys the queue holds at most; when more come before a script asks, the
// oldest are dropped.
constexpr int SCRIPT_KEY_QUEUE = 32;
