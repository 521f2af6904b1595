// The software Power Glove: answers the printer-port protocol bit by bit
// from a scripted hand, and reports protocol misuse it sees.
//
// Lines: clock and latch are data-port outputs of the computer, the glove's
// data comes back on one status line. Reading: a latch pulse (latch up, then
// down) loads the next byte and puts its top bit on the data line; each
// rising clock edge with the latch down moves to the next bit. A report is
// the header 0xA0 and eight bytes: x, y, z, rotation, fingers, keys and two
// more. The mode command: the latch held up for a long time, then 56 rising
// clock edges, each taking the latch level as one bit of the seven bytes
// 05 C1 08 00 02 FF 01, most significant bit first.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/port_models.h"

namespace {

// Timing windows, in microseconds.
constexpr uint64_t HOLD_MIN_US = 4;            // a line level is held at least this long
constexpr uint64_t BYTE_GAP_MIN_US = 60;       // from a byte's last clock edge to the next latch
constexpr uint64_t BYTE_GAP_MAX_US = 2000;     // a report's bytes follow within this
constexpr uint64_t COMMAND_LATCH_US = 1000;    // latch held up this long starts the mode command
constexpr uint64_t COMMAND_GAP_MAX_US = 50000; // a mode command's bits follow within this

constexpr uint8_t HEADER = 0xA0;
constexpr uint8_t NOT_READY = 0x5F;  // hires mode, no new report yet
constexpr uint8_t IDLE = 0xFF;       // before the mode command, or after a fault

const uint8_t MODE_COMMAND[7] = {0x05, 0xC1, 0x08, 0x00, 0x02, 0xFF, 0x01};

uint64_t us(uint64_t n) { return n * BUS_UNITS_PER_MICROSECOND; }

}  // namespace

struct GloveModel {
  HandScript script;
  // Line state.
  bool have_lines = false;
  bool clock = false, latch = false;
  uint64_t last_change = 0, latch_since = 0;
  // Reading.
  bool byte_loaded = false;
  bool garbage = false;  // the byte on the line was spoiled by a fault
  uint8_t byte = 0;
  int bits_clocked = 0;  // clock edges since the latch: bit 7 - n is on the line
  uint64_t byte_end = 0; // time of the byte's last clock edge
  uint8_t report[9] = {};
  int report_pos = -1;   // next byte of the report being read; -1: none
  int64_t last_report_index = -1;
  bool hires = false;
  // The mode command.
  bool command = false;
  bool latch_armed = false;
  bool closing = false;      // the latch fall that ends a mode command loads nothing  // the latch rose since the last mode command began
  int command_bits = 0;
  uint8_t command_bytes[7] = {};
  uint64_t command_last = 0;
  // What was seen.
  uint32_t mode_commands = 0, reports = 0, misuse_count = 0;
  std::vector<std::string> misuse;
  std::vector<std::string> misuse_kinds;
};

static void report_misuse(GloveModel* g, const char* kind, const std::string& text) {
  g->misuse_count += 1;
  for (const std::string& k : g->misuse_kinds)
    if (k == kind) return;
  g->misuse_kinds.push_back(kind);
  g->misuse.push_back(text);
  std::fprintf(stderr, "glove model: %s\n", text.c_str());
}

static std::string format(const char* f, long a, long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, f, a, b);
  return text;
}

// ---- The hand script ----------------------------------------------------

static bool read_number(std::istringstream& in, double* v) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  errno = 0;
  double d = (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
                 ? static_cast<double>(std::strtol(word.c_str(), &end, 16))
                 : std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || errno != 0 || !std::isfinite(d)) return false;
  *v = d;
  return true;
}

bool parse_hand_script(const std::string& text, const std::string& name, HandScript* out, std::string* error) {
  HandScript s;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const char* why) {
    *error = name + " line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    number += 1;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    double v[10];
    if (word == "rate") {
      if (!read_number(in, &v[0]) || v[0] < 1 || v[0] > 200) return fail("rate needs reports a second, 1 to 200");
      s.rate = v[0];
    } else if (word == "wiring") {
      for (int i = 0; i < 3; i++)
        if (!read_number(in, &v[i]) || v[i] < 1 || v[i] > 255) return fail("wiring needs three bit masks: clock, latch, data");
      s.clock_mask = static_cast<uint8_t>(v[0]);
      s.latch_mask = static_cast<uint8_t>(v[1]);
      s.data_mask = static_cast<uint8_t>(v[2]);
      if ((s.clock_mask & s.latch_mask) != 0) return fail("clock and latch share a line");
    } else if (word == "glitch") {
      std::string axis;
      if (!read_number(in, &v[0]) || !(in >> axis) || !read_number(in, &v[1]))
        return fail("glitch needs a time, an axis (x, y or z) and an amount");
      int a = axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
      if (a < 0) return fail("glitch axis must be x, y or z");
      if (v[1] < -255 || v[1] > 255) return fail("a glitch lies in -255..255");
      s.events.push_back({HAND_GLITCH, v[0], v[0], a, static_cast<int>(v[1]), false});
    } else if (word == "noise" || word == "drop") {
      bool noise = word == "noise";
      if (!read_number(in, &v[0]) || !read_number(in, &v[1]) || (noise && !read_number(in, &v[2])))
        return fail(noise ? "noise needs a start, an end and an amount" : "drop needs a start and an end");
      if (v[1] < v[0]) return fail("the range ends before it starts");
      if (noise && (v[2] < 0 || v[2] > 127)) return fail("noise lies in 0..127");
      s.events.push_back({noise ? HAND_NOISE : HAND_DROP, v[0], v[1], 0, noise ? static_cast<int>(v[2]) : 0, false});
    } else {
      std::istringstream key_in(line);
      HandKey k;
      for (int i = 0; i < 9; i++)
        if (!read_number(key_in, &v[i]))
          return fail("a key position is: time x y z rotation thumb index middle ring [keys]");
      k.keys = 0xFF;
      if (read_number(key_in, &v[9])) {
        if (v[9] < 0 || v[9] > 255) return fail("keys is a byte");
        k.keys = static_cast<int>(v[9]);
      }
      if (std::string rest; key_in >> rest) return fail("unexpected text after the key position");
      k.time = v[0];
      k.x = v[1];
      k.y = v[2];
      k.z = v[3];
      k.rotation = v[4];
      for (int i = 0; i < 3; i++)
        if (v[1 + i] < -128 || v[1 + i] > 127) return fail("x, y and z lie in -128..127");
      if (v[4] < 0 || v[4] > 11) return fail("rotation lies in 0..11");
      for (int i = 0; i < 4; i++) {
        if (v[5 + i] < 0 || v[5 + i] > 3) return fail("finger bends lie in 0..3");
        k.fingers[i] = static_cast<int>(v[5 + i]);
      }
      if (!s.keys.empty() && k.time < s.keys.back().time) return fail("key positions go forward in time");
      s.keys.push_back(k);
    }
  }
  if (s.keys.empty()) {
    number = 0;
    *error = name + ": no key position of the hand";
    return false;
  }
  *out = s;
  return true;
}

GloveModel* glove_model_open(const std::string& file, std::string* error) {
  // Read as a stream, a chunk at a time, so that neither an endless file
  // (/dev/zero) nor a FIFO is taken whole before a line is seen: no line
  // may grow longer than HAND_LINE_MAX characters.
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot read hand file " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  std::string text;
  size_t line_start = 0;
  int line = 1;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    for (size_t i = 0; i < got; i++) {
      text += chunk[i];
      if (chunk[i] == '\n') {
        line++;
        line_start = text.size();
      } else if (text.size() - line_start > HAND_LINE_MAX) {
        std::fclose(in);
        *error = file + " line " + std::to_string(line) + ": longer than " + std::to_string(HAND_LINE_MAX) +
                 " characters";
        return nullptr;
      }
    }
  }
  bool failed = std::ferror(in) != 0;
  int failure = errno;
  std::fclose(in);
  if (failed) {
    *error = "cannot read hand file " + file + ": " + std::strerror(failure);
    return nullptr;
  }
  GloveModel* g = new GloveModel;
  if (!parse_hand_script(text, file, &g->script, error)) {
    delete g;
    return nullptr;
  }
  return g;
}

GloveModel* glove_model_from_script(const HandScript& script) {
  GloveModel* g = new GloveModel;
  g->script = script;
  return g;
}

void glove_model_close(GloveModel* glove) { delete glove; }

uint8_t glove_model_data_mask(const GloveModel* glove) { return glove->script.data_mask; }

void glove_model_counts(const GloveModel* g, uint32_t* mode_commands, uint32_t* reports, uint32_t* misuse_count,
                        std::vector<std::string>* misuse) {
  *mode_commands = g->mode_commands;
  *reports = g->reports;
  *misuse_count = g->misuse_count;
  *misuse = g->misuse;
}

// ---- Reports -------------------------------------------------------------

static int clamp_byte(long v, long lo, long hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// A small deterministic spread for noise: the same report gets the same
// offsets on every run.
static int noise_offset(int64_t index, int axis, int amount) {
  uint32_t h = static_cast<uint32_t>(index) * 2654435761u ^ static_cast<uint32_t>(axis + 1) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<int>(h % static_cast<uint32_t>(2 * amount + 1)) - amount;
}

static bool in_drop(const GloveModel* g, double t) {
  for (const HandEvent& e : g->script.events)
    if (e.kind == HAND_DROP && t >= e.from && t < e.to) return true;
  return false;
}

// Fills the report of index n at time t (seconds).
static void make_report(GloveModel* g, int64_t n, double t) {
  const std::vector<HandKey>& keys = g->script.keys;
  size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].time <= t) i++;
  const HandKey& a = keys[i];
  double x = a.x, y = a.y, z = a.z, r = a.rotation;
  if (t > a.time && i + 1 < keys.size()) {
    const HandKey& b = keys[i + 1];
    double f = (t - a.time) / (b.time - a.time);
    x += (b.x - a.x) * f;
    y += (b.y - a.y) * f;
    z += (b.z - a.z) * f;
    r += (b.rotation - a.rotation) * f;
  }
  long pos[3] = {std::lround(x), std::lround(y), std::lround(z)};
  for (HandEvent& e : g->script.events) {
    if (e.kind == HAND_GLITCH && !e.used && t >= e.from) {
      e.used = true;
      pos[e.axis] += e.amount;
    } else if (e.kind == HAND_NOISE && t >= e.from && t < e.to && e.amount > 0) {
      for (int axis = 0; axis < 3; axis++) pos[axis] += noise_offset(n, axis, e.amount);
    }
  }
  g->report[0] = HEADER;
  for (int axis = 0; axis < 3; axis++) g->report[1 + axis] = static_cast<uint8_t>(clamp_byte(pos[axis], -128, 127));
  g->report[4] = static_cast<uint8_t>(clamp_byte(std::lround(r), 0, 11));
  g->report[5] = static_cast<uint8_t>((a.fingers[0] << 6) | (a.fingers[1] << 4) | (a.fingers[2] << 2) | a.fingers[3]);
  g->report[6] = static_cast<uint8_t>(a.keys);
  g->report[7] = 0;
  g->report[8] = 0;
}

// The byte a latch pulse at time t loads.
static uint8_t next_byte(GloveModel* g, uint64_t t) {
  if (g->report_pos > 0) {
    uint64_t gap = t - g->byte_end;
    if (gap < us(BYTE_GAP_MIN_US)) {
      report_misuse(g, "gap", format("byte latched %ld us after the last one; the glove needs %ld",
                                     static_cast<long>(gap / BUS_UNITS_PER_MICROSECOND), BYTE_GAP_MIN_US));
      // The glove loses step with the computer and waits for a new mode
      // command.
      g->report_pos = -1;
      g->garbage = true;
      g->hires = false;
      return IDLE;
    }
    if (gap > us(BYTE_GAP_MAX_US)) {
      report_misuse(g, "slow", format("report left unread for %ld us; the glove dropped it (at most %ld)",
                                      static_cast<long>(gap / BUS_UNITS_PER_MICROSECOND), BYTE_GAP_MAX_US));
      g->report_pos = -1;
    } else {
      uint8_t b = g->report[g->report_pos++];
      if (g->report_pos == 9) {
        g->report_pos = -1;
        g->reports += 1;
      }
      return b;
    }
  }
  if (!g->hires) return IDLE;
  double seconds = static_cast<double>(t) / (BUS_UNITS_PER_COUNT * 1190000.0);
  int64_t index = static_cast<int64_t>(seconds * g->script.rate);
  if (index <= g->last_report_index || in_drop(g, seconds)) return NOT_READY;
  g->last_report_index = index;
  make_report(g, index, seconds);
  g->report_pos = 1;
  return HEADER;
}

static void finish_command(GloveModel* g) {
  g->command = false;
  if (std::memcmp(g->command_bytes, MODE_COMMAND, 7) == 0) {
    g->hires = true;
    g->mode_commands += 1;
  } else {
    char text[120];
    std::snprintf(text, sizeof text, "mode command %02X %02X %02X %02X %02X %02X %02X is not 05 C1 08 00 02 FF 01",
                  g->command_bytes[0], g->command_bytes[1], g->command_bytes[2], g->command_bytes[3],
                  g->command_bytes[4], g->command_bytes[5], g->command_bytes[6]);
    report_misuse(g, "command", text);
  }
  g->report_pos = -1;
  g->byte_loaded = false;
  g->closing = g->latch;
}

void glove_model_write(GloveModel* g, uint8_t data, uint64_t t) {
  bool clock = (data & g->script.clock_mask) != 0;
  bool latch = (data & g->script.latch_mask) != 0;
  if (!g->have_lines) {
    g->have_lines = true;
    g->clock = clock;
    g->latch = latch;
    g->last_change = g->latch_since = t;
    return;
  }
  bool clock_rose = clock && !g->clock, clock_changed = clock != g->clock;
  bool latch_fell = !latch && g->latch, latch_changed = latch != g->latch;
  if (!clock_changed && !latch_changed) return;
  uint64_t held = t - g->last_change;
  bool too_fast = held < us(HOLD_MIN_US);
  if (too_fast) {
    report_misuse(g, "hold", format("line changed %ld us after the last change; the glove needs %ld",
                                    static_cast<long>(held / BUS_UNITS_PER_MICROSECOND), HOLD_MIN_US));
    // The edge is missed: what the glove puts on the line is spoiled until
    // the next latch, and the report being read is lost.
    g->garbage = true;
    g->report_pos = -1;
  }
  if (g->command && t - g->command_last > us(COMMAND_GAP_MAX_US)) {
    report_misuse(g, "command-cut", format("mode command cut off after %ld of 56 bits", g->command_bits));
    g->command = false;
  }
  // The latch held up long enough starts the mode command.
  if (!g->command && g->latch && g->latch_armed && t - g->latch_since >= us(COMMAND_LATCH_US)) {
    g->command = true;
    g->latch_armed = false;
    g->command_bits = 0;
    std::memset(g->command_bytes, 0, sizeof g->command_bytes);
    g->byte_loaded = false;
    g->report_pos = -1;
  }
  g->clock = clock;
  g->latch = latch;
  g->last_change = t;
  if (latch_changed && latch) {
    g->latch_since = t;
    if (!g->command) g->latch_armed = true;
  }

  if (g->command) {
    g->command_last = t;
    if (clock_rose && !too_fast) {
      int n = g->command_bits++;
      if (latch) g->command_bytes[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
      if (g->command_bits == 56) finish_command(g);
    }
    return;
  }
  if (latch_fell && g->closing) {
    g->closing = false;
    return;
  }
  if (latch_fell) {
    if (g->byte_loaded && g->bits_clocked > 0 && g->bits_clocked < 7 && g->report_pos > 0) {
      report_misuse(g, "order", format("latch pulse after %ld of 8 bits of a byte", g->bits_clocked + 1));
      g->report_pos = -1;
    }
    g->garbage = too_fast;
    g->byte = next_byte(g, t);
    g->byte_loaded = true;
    g->bits_clocked = 0;
    return;
  }
  if (clock_rose) {
    if (latch) {
      report_misuse(g, "clock-latch", "clock pulse while the latch is up");
      g->garbage = true;
      g->report_pos = -1;
    } else if (!g->byte_loaded) {
      report_misuse(g, "no-latch", "clock pulse with no byte latched");
    } else if (g->bits_clocked >= 7) {
      report_misuse(g, "extra", "more than 8 bits clocked out of one byte");
      g->garbage = true;
      g->report_pos = -1;
    } else {
      g->bits_clocked += 1;
      if (g->bits_clocked == 7) g->byte_end = t;
    }
  }
}

uint8_t glove_model_status(GloveModel* g, uint64_t) {
  if (!g->byte_loaded || g->garbage) return g->script.data_mask;
  int bit = (g->byte >> (7 - g->bits_clocked)) & 1;
  return bit ? g->script.data_mask : 0;
}
