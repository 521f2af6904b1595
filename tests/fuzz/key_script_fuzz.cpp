// Fuzz target: key script text, parsed into events and replayed token by
// token through the key-token reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/key_script.h"

// Runs any text through the script parser and traps on a joystick position outside -100 to 100 or
// a negative tick count, then cuts the same text at blanks and traps on a key code outside -1 to
// 0xFFFF.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string errors;
  std::vector<KeyScriptEvent> events = parse_key_script(text, &errors);
  for (const KeyScriptEvent& e : events) {
    if (e.kind == SCRIPT_JOY && (e.x < -100 || e.x > 100 || e.y < -100 || e.y > 100)) __builtin_trap();
    if (e.kind == SCRIPT_TICKS && e.ticks < 0) __builtin_trap();
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    int32_t code = key_token_code(text.substr(start, end - start));
    if (code < -1 || code > 0xFFFF) __builtin_trap();
    // Two separators in a row make an empty token, which is looked up too.
    start = end + 1;
  }
  return 0;
}
