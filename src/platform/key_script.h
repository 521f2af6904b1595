// Key scripts: a file of key and pointer tokens read ahead of the window's
// own keys (TALUMEN_KEYS).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum KeyScriptKind : uint8_t {
  SCRIPT_KEY,    // code: a key code
  SCRIPT_MOUSE,  // x, y, buttons: the mouse moves to screen point (x, y)
  SCRIPT_JOY,    // x, y (percent), buttons: joystick held there
  SCRIPT_TICKS,  // ticks: nothing more is delivered until they passed
};

struct KeyScriptEvent {
  KeyScriptKind kind;
  uint16_t code;
  int16_t x, y;
  uint16_t buttons;
  int32_t ticks;
};

// Longest line of a key script; a longer one ends the script there, with
// a message.
constexpr size_t KEY_SCRIPT_LINE_MAX = 4096;

// Parses script text into events in order. Unknown tokens are skipped and
// described in *errors (one line each) when errors is not null.
std::vector<KeyScriptEvent> parse_key_script(const std::string& text, std::string* errors);

// The key code of one key token ("q", "Enter", "Shift+Up", "Ctrl+Left",
// "0x4800"); -1 if the token names no key.
int32_t key_token_code(const std::string& token);

// Makes the events the active script (replacing any other).
void start_key_script(const std::vector<KeyScriptEvent>& events);
// Reads TALUMEN_KEYS if set and starts its script; a file that cannot be
// read is reported on the error stream and the program exits with status 1.
// A regular file is read whole; anything else (a FIFO, a pipe, a device)
// is read line by line as the script needs its events.
void start_key_script_from_environment();
// Ends the active script without ending the program; keys come from the
// window again.
void stop_key_script();
// Nonzero while a key script is active (also after it is used up).
int key_script_active();
// The number of events of the active script not yet delivered.
size_t key_script_remaining();
// Nonzero when the script holds pointer tokens of that kind.
int key_script_has_mouse();
int key_script_has_joystick();

// Used by the keyboard and pointer layers. key_script_ready: 1 when a key
// is at the head of the script (pointer tokens and ticks before it taken
// care of; blocking waits them out); ends the program when the script is
// used up. key_script_take: removes and returns that key.
int key_script_ready(bool blocking);
uint16_t key_script_take();
// The program read the mouse (device 0) or joystick (device 1): the next
// pointer token of that device, if it is due, takes effect first.
void key_script_pointer_read(int device);
// The program has started using the device (mouse reset, first joystick read).
void key_script_device_used(int device);
// The program waits for the mouse (device 0) or joystick (device 1) and
// only that device can end the wait. When the script holds no more events
// of the device before its next key, the wait could never end: the program
// ends as when the script is used up (status 0), saying why.
void key_script_pointer_wait(int device);
// While hold is nonzero, reads of the devices take no pointer tokens: the
// reads devices make as they start up (centring, calibration) see them at
// rest and leave the script's first tokens to the program.
void key_script_hold_pointer(int hold);
