// Key scripts: parsing the tokens of a TALUMEN_KEYS file and delivering
// keys, pointer events and tick pauses in order.
#include "platform/key_script.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bios_keys.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/pointer_state.h"

namespace {

// The character Shift gives on a US keyboard for the unshifted ones.
int us_shifted(int c) {
  static const char plain[] = "1234567890-=[]\\;',./`";
  static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  const char* p = std::strchr(plain, c);
  if (p && c != 0) return shifted[p - plain];
  return c;
}

// The named key of the key table, or null.
const BiosKey* find_named(const char* name) {
  for (int row = 0; row < BIOS_NAMED_KEY_COUNT; row++)
    if (strcasecmp(BIOS_KEYS[row].name, name) == 0) return &BIOS_KEYS[row];
  return nullptr;
}

// The longest wait a ticks: token may ask for.
constexpr long KEY_SCRIPT_TICKS_MAX = 10000000;

// Parses a whole decimal number; false if text is not one.
bool parse_int(const char* text, long* out) {
  if (*text == 0) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != 0) return false;
  *out = v;
  return true;
}

// Parses "A,B" or "A,B,C" into values; returns how many (0 on error).
int parse_numbers(const std::string& text, long* v, int max) {
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (n == max || !parse_int(part.c_str(), &v[n])) return 0;
    ++n;
    if (comma == std::string::npos) return n;
    start = comma + 1;
  }
}

KeyScriptEvent key_event(uint16_t code) {
  KeyScriptEvent e{};
  e.kind = SCRIPT_KEY;
  e.code = code;
  return e;
}

KeyScriptEvent pointer_event(KeyScriptKind kind, long x, long y, long b) {
  KeyScriptEvent e{};
  e.kind = kind;
  e.x = (int16_t)x;
  e.y = (int16_t)y;
  e.buttons = (uint16_t)b;
  return e;
}

long clamp_long(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Adds the events of one token; false if it means nothing.
bool add_token(const std::string& tok, std::vector<KeyScriptEvent>* out) {
  long v[3];
  auto prefixed = [&](const char* prefix) { return tok.compare(0, std::strlen(prefix), prefix) == 0; };
  if (tok.size() > 1 && prefixed("mouse:")) {
    int n = parse_numbers(tok.substr(6), v, 3);
    if (n < 2) return false;
    out->push_back(pointer_event(SCRIPT_MOUSE, clamp_long(v[0], -32768, 32767), clamp_long(v[1], -32768, 32767),
                                 n == 3 ? v[2] & 3 : 0));
    return true;
  }
  if (tok.size() > 1 && prefixed("click:")) {
    if (parse_numbers(tok.substr(6), v, 2) != 2) return false;
    long x = clamp_long(v[0], -32768, 32767), y = clamp_long(v[1], -32768, 32767);
    out->push_back(pointer_event(SCRIPT_MOUSE, x, y, 1));
    out->push_back(pointer_event(SCRIPT_MOUSE, x, y, 0));
    return true;
  }
  if (tok.size() > 1 && prefixed("joy:")) {
    int n = parse_numbers(tok.substr(4), v, 3);
    if (n < 2) return false;
    out->push_back(pointer_event(SCRIPT_JOY, clamp_long(v[0], -100, 100), clamp_long(v[1], -100, 100),
                                 n == 3 ? v[2] & 15 : 0));
    return true;
  }
  if (tok.size() > 1 && prefixed("ticks:")) {
    long n;
    // Ten million ticks are some fifteen hours of the fast timer; a wait
    // longer than that is a mistake, and would keep a run going for minutes
    // even in virtual time.
    if (!parse_int(tok.c_str() + 6, &n) || n < 0 || n > KEY_SCRIPT_TICKS_MAX) return false;
    KeyScriptEvent e{};
    e.kind = SCRIPT_TICKS;
    e.ticks = (int32_t)n;
    out->push_back(e);
    return true;
  }
  int32_t code = key_token_code(tok);
  if (code < 0) return false;
  out->push_back(key_event((uint16_t)code));
  return true;
}

// The delivery state of the active script.
std::vector<KeyScriptEvent> script;
size_t position = 0;
bool active = false;
bool has_mouse = false, has_joystick = false;
bool ticks_started = false;
uint32_t ticks_start = 0;
bool device_used[2] = {false, false};
int unobserved = -1;  // device whose last pointer event the program has not read
int unobserved_polls = 0;  // key polls that found it still unread
// While set, reads of the devices take no pointer tokens (start-up).
bool pointer_held = false;

// True when a key poll must hold back for the program to read the pointer
// event just applied. A program that does not read its pointer is not kept
// waiting for long.
bool hold_for_pointer() {
  if (unobserved < 0) return false;
  if (++unobserved_polls > 3) {
    unobserved = -1;
    return false;
  }
  return true;
}

void apply_pointer(const KeyScriptEvent& e) {
  int device = e.kind == SCRIPT_MOUSE ? 0 : 1;
  if (device == 0)
    post_mouse(e.x, e.y, e.buttons);
  else
    post_joystick(0, e.x, e.y, e.buttons, 1);
  unobserved = device_used[device] ? device : -1;
  unobserved_polls = 0;
}

[[noreturn]] void script_used_up() {
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace

int32_t key_token_code(const std::string& token) {
  if (token.empty()) return -1;
  if (token.size() == 1) return (unsigned char)token[0] >= 32 && (unsigned char)token[0] < 127 ? token[0] : -1;
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    if (token.size() > 6) return -1;
    // Hexadecimal digits only: strtol would also take leading white space
    // (a form feed inside the token) and a sign, and give a negative code.
    for (size_t i = 2; i < token.size(); i++)
      if (!std::isxdigit(static_cast<unsigned char>(token[i]))) return -1;
    return (int32_t)std::strtol(token.c_str() + 2, nullptr, 16);
  }
  const BiosKey* named = find_named(token.c_str());
  if (named) return named->plain;
  size_t plus = token.find('+');
  if (plus == std::string::npos || plus + 1 >= token.size()) return -1;
  std::string mod = token.substr(0, plus), rest = token.substr(plus + 1);
  named = find_named(rest.c_str());
  int ch = rest.size() == 1 ? (unsigned char)rest[0] : -1;
  if (!named && (ch < 32 || ch >= 127)) return -1;
  if (strcasecmp(mod.c_str(), "Shift") == 0) {
    if (named) return named->shifted;
    return us_shifted(ch);
  }
  if (strcasecmp(mod.c_str(), "Ctrl") == 0) {
    if (named) return named->ctrl;
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 1;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 1;
    switch (ch) {
      case '[': return BIOS_KEY_ESC;
      case '\\': return 28;
      case ']': return 29;
      case '6': case '^': return 30;
      case '-': case '_': return 31;
      case '2': case '@': return BIOS_KEY_CTRL_2;
      default: return -1;
    }
  }
  if (strcasecmp(mod.c_str(), "Alt") == 0) {
    if (named) return named->alt ? named->alt : -1;
    if (ch >= 'a' && ch <= 'z') return BIOS_LETTER_SCAN[ch - 'a'] << 8;
    if (ch >= 'A' && ch <= 'Z') return BIOS_LETTER_SCAN[ch - 'A'] << 8;
    if (ch >= '0' && ch <= '9') return BIOS_ALT_DIGIT(ch - '0');
    return -1;
  }
  return -1;
}

namespace {

// Parses one line of a script (n characters, without its line end)
// numbered `line`, appending its events; unknown tokens are described in
// *errors.
void parse_line(const char* text, size_t n, int line, std::vector<KeyScriptEvent>* out, std::string* errors) {
  auto report = [&](const std::string& what) {
    if (errors) *errors += "line " + std::to_string(line) + ": " + what + "\n";
  };
  size_t i = 0;
  bool line_start = true;
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (line_start && c == '#') return;
    line_start = false;
    if (c == '"') {
      // Quoted text: each character a key; \" and \\ stand for themselves.
      size_t j = i + 1;
      std::string chars;
      bool closed = false;
      while (j < n) {
        if (text[j] == '\\' && j + 1 < n && (text[j + 1] == '"' || text[j + 1] == '\\')) {
          chars += text[j + 1];
          j += 2;
          continue;
        }
        if (text[j] == '"') {
          closed = true;
          ++j;
          break;
        }
        chars += text[j++];
      }
      if (!closed) {
        report("unterminated text");
      } else {
        for (char k : chars) out->push_back(key_event((uint16_t)(unsigned char)k));
      }
      i = j;
      continue;
    }
    size_t j = i;
    while (j < n && text[j] != ' ' && text[j] != '\t' && text[j] != '\r') ++j;
    std::string tok(text + i, j - i);
    if (!add_token(tok, out)) report("unknown token '" + tok + "'");
    i = j;
  }
}

std::string overlong_line(int line) {
  return "line " + std::to_string(line) + ": longer than " + std::to_string(KEY_SCRIPT_LINE_MAX) +
         " characters; the script ends there\n";
}

}  // namespace

std::vector<KeyScriptEvent> parse_key_script(const std::string& text, std::string* errors) {
  std::vector<KeyScriptEvent> out;
  int line = 1;
  for (size_t start = 0; start < text.size(); line++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > KEY_SCRIPT_LINE_MAX) {
      if (errors) *errors += overlong_line(line);
      break;
    }
    parse_line(text.data() + start, end - start, line, &out, errors);
    start = end + 1;
  }
  return out;
}

namespace {

// A script read from a stream that is not a regular file (a FIFO, a pipe,
// a device): its lines are taken as they come, so the first key is
// delivered as soon as its line is complete, and no line may grow past
// KEY_SCRIPT_LINE_MAX characters (an endless line such as /dev/zero's ends
// the script).
struct ScriptStream {
  int fd = -1;          // -1 when there is none or it ended
  FILE* file = nullptr;
  std::string pending;  // the characters of the line not yet complete
  int line = 1;         // its number
  std::string name;
};
ScriptStream stream;

void end_stream() {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = nullptr;
  stream.fd = -1;
  stream.pending.clear();
}

void take_stream_line(const char* text, size_t n) {
  std::string errors;
  size_t before = script.size();
  parse_line(text, n, stream.line++, &script, &errors);
  for (size_t i = before; i < script.size(); i++) {
    if (script[i].kind == SCRIPT_MOUSE) has_mouse = true;
    if (script[i].kind == SCRIPT_JOY) has_joystick = true;
  }
  if (!errors.empty()) std::fprintf(stderr, "Key script %s:\n%s", stream.name.c_str(), errors.c_str());
}

// Reads the stream until at least one more event was parsed or it ended
// (true), or, not blocking, until nothing more is there to read (false).
bool pull_stream(bool blocking) {
  if (stream.fd < 0) return false;
  const size_t before = script.size();
  for (;;) {
    size_t nl;
    while ((nl = stream.pending.find('\n')) != std::string::npos) {
      if (nl > KEY_SCRIPT_LINE_MAX) break;
      take_stream_line(stream.pending.data(), nl);
      stream.pending.erase(0, nl + 1);
    }
    if (stream.pending.find('\n') != std::string::npos || stream.pending.size() > KEY_SCRIPT_LINE_MAX) {
      std::fprintf(stderr, "Key script %s:\n%s", stream.name.c_str(), overlong_line(stream.line).c_str());
      end_stream();
      return true;
    }
    if (script.size() > before) return true;
    if (!blocking) {
      pollfd p = {stream.fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return false;
    }
    char buffer[4096];
    ssize_t got = read(stream.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The end: a last line without its line end counts too.
      if (!stream.pending.empty()) take_stream_line(stream.pending.data(), stream.pending.size());
      end_stream();
      return true;
    }
    stream.pending.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

void start_key_script(const std::vector<KeyScriptEvent>& events) {
  script = events;
  position = 0;
  active = true;
  ticks_started = false;
  unobserved = -1;
  has_mouse = has_joystick = false;
  for (const KeyScriptEvent& e : script) {
    if (e.kind == SCRIPT_MOUSE) has_mouse = true;
    if (e.kind == SCRIPT_JOY) has_joystick = true;
  }
  // A script that holds the joystick has it plugged in from the start,
  // at rest until its first token.
  if (has_joystick) post_joystick(0, 0, 0, 0, 1);
}

// Longest key script read in one piece; a longer one is read in pieces.
constexpr size_t KEY_SCRIPT_WHOLE_LIMIT = 64u << 20;

void start_key_script_from_environment() {
  const char* name = std::getenv("TALUMEN_KEYS");
  if (name == nullptr || *name == 0) return;
  FILE* f = open_for_reading(name, "rb");
  struct stat st;
  if (f == nullptr || fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    // A directory opens like a file but cannot be read: the same failure
    // as a missing script, never an empty one.
    if (f != nullptr) std::fclose(f);
    std::fprintf(stderr, "Cannot read key script %s\n", name);
    std::exit(1);
  }
  if (!S_ISREG(st.st_mode)) {
    // Read as it comes: the pointer tokens before the first key tell
    // which devices the script drives.
    end_stream();
    start_key_script({});
    stream.file = f;
    stream.fd = fileno(f);
    stream.line = 1;
    stream.name = name;
    while (stream.fd >= 0) {
      pull_stream(true);
      bool key = false;
      for (const KeyScriptEvent& e : script) key = key || e.kind == SCRIPT_KEY;
      if (key) break;
    }
    if (has_joystick) post_joystick(0, 0, 0, 0, 1);
    return;
  }
  // Read whole with one read where it can be, else through the stream.
  std::string text;
  FileIdentity identity;
  bool unreadable = false;
  if (!read_whole_file(f, KEY_SCRIPT_WHOLE_LIMIT, &text, &identity)) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, got);
    unreadable = std::ferror(f) != 0;
  }
  std::fclose(f);
  if (unreadable) {
    std::fprintf(stderr, "Cannot read key script %s\n", name);
    std::exit(1);
  }
  std::string errors;
  std::vector<KeyScriptEvent> events = parse_key_script(text, &errors);
  if (!errors.empty()) std::fprintf(stderr, "Key script %s:\n%s", name, errors.c_str());
  start_key_script(events);
}

void stop_key_script() {
  end_stream();
  script.clear();
  position = 0;
  active = false;
  unobserved = -1;
  has_mouse = has_joystick = false;
}

int key_script_active() { return active; }
size_t key_script_remaining() { return active ? script.size() - position : 0; }
int key_script_has_mouse() { return has_mouse; }
int key_script_has_joystick() { return has_joystick; }

int key_script_ready(bool blocking) {
  if (!active) return 0;
  for (;;) {
    if (position >= script.size()) {
      if (pull_stream(blocking)) continue;
      if (stream.fd >= 0) return 0;
      if (!blocking && hold_for_pointer()) return 0;
      script_used_up();
    }
    const KeyScriptEvent& e = script[position];
    switch (e.kind) {
      case SCRIPT_KEY:
        return 1;
      case SCRIPT_TICKS: {
        if (!ticks_started) {
          ticks_started = true;
          ticks_start = pit_ticks();
        }
        uint32_t passed = pit_ticks() - ticks_start;
        if (passed >= (uint32_t)e.ticks) {
          ticks_started = false;
          ++position;
          continue;
        }
        if (blocking) {
          wait_ticks((uint32_t)e.ticks - passed);
          continue;
        }
        if (clock_is_virtual()) {
          // Looking for a key counts as waiting: time moves one tick.
          wait_ticks(1);
          if (pit_ticks() - ticks_start >= (uint32_t)e.ticks) continue;
        }
        return 0;
      }
      case SCRIPT_MOUSE:
      case SCRIPT_JOY:
        if (!blocking && hold_for_pointer()) return 0;
        apply_pointer(e);
        ++position;
        if (!blocking && unobserved >= 0) return 0;
        continue;
    }
  }
}

uint16_t key_script_take() {
  if (!key_script_ready(true)) return 0;
  uint16_t code = script[position++].code;
  // A stream's events are let go once delivered.
  if (stream.fd >= 0 && position >= 4096) {
    script.erase(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(position));
    position = 0;
  }
  return code;
}

void key_script_pointer_read(int device) {
  if (!active || pointer_held) return;
  if (unobserved == device) {
    unobserved = -1;
    return;
  }
  if (unobserved >= 0) return;
  // Pointer tokens at the head take effect one per read, so that every
  // press and release is seen.
  if (position >= script.size()) pull_stream(false);
  if (position < script.size()) {
    const KeyScriptEvent& e = script[position];
    int d = e.kind == SCRIPT_MOUSE ? 0 : (e.kind == SCRIPT_JOY ? 1 : -1);
    if (d == device) {
      apply_pointer(e);
      ++position;
      if (unobserved == device) unobserved = -1;
    }
  }
}

void key_script_device_used(int device) {
  if (device == 0 || device == 1) device_used[device] = true;
}

void key_script_pointer_wait(int device) {
  if (!active || unobserved == device) return;
  for (size_t i = position;; ++i) {
    // A stream is read on until its next key shows whether the device
    // comes first.
    while (i >= script.size() && stream.fd >= 0) pull_stream(true);
    if (i >= script.size()) break;
    KeyScriptKind kind = script[i].kind;
    if (kind == SCRIPT_KEY) break;
    if ((kind == SCRIPT_MOUSE && device == 0) || (kind == SCRIPT_JOY && device == 1)) return;
  }
  std::fprintf(stderr, "Key script: the program waits for the %s and the script has no more %s events before its next key\n",
               device == 0 ? "mouse" : "joystick", device == 0 ? "mouse" : "joystick");
  script_used_up();
}

void key_script_hold_pointer(int hold) { pointer_held = hold != 0; }
