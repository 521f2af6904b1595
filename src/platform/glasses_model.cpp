// The software shutter glasses: the Sega 3-D glasses' two lines (port bits
// 0x30) open the left eye at 0x30, the right eye at 0x20, and shut both
// otherwise. The model notes every change and tells the eye open during
// each video frame: the state in force at the frame's retrace.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/port_models.h"

namespace {

constexpr uint8_t GLASSES_MASK = 0x30;
constexpr uint8_t LEFT_OPEN = 0x30;
constexpr uint8_t RIGHT_OPEN = 0x20;

char eye_of(uint8_t value) {
  uint8_t v = value & GLASSES_MASK;
  return v == LEFT_OPEN ? 'L' : v == RIGHT_OPEN ? 'R' : '-';
}

constexpr uint64_t FRAME_UNITS = static_cast<uint64_t>(RETRACE_COUNTS) * BUS_UNITS_PER_COUNT;

}  // namespace

struct GlassesModel {
  std::string record;
  std::vector<uint64_t> times;  // bus time of each change
  std::vector<char> eyes;       // eye from that change on
};

GlassesModel* glasses_model_open(const std::string& record) {
  GlassesModel* g = new GlassesModel;
  g->record = record;
  return g;
}

void glasses_model_write(GlassesModel* g, uint8_t value, uint64_t t) {
  char eye = eye_of(value);
  if (!g->eyes.empty() && g->eyes.back() == eye) return;
  g->times.push_back(t);
  g->eyes.push_back(eye);
}

std::vector<char> glasses_model_frames(const GlassesModel* g, uint64_t t) {
  std::vector<char> frames;
  if (g->times.empty()) return frames;
  // Frame f is shown from retrace f on; it sees the last change before it.
  uint64_t first = g->times.front() / FRAME_UNITS + 1;
  uint64_t last = t / FRAME_UNITS;
  size_t i = 0;
  for (uint64_t f = first; f <= last; f++) {
    uint64_t boundary = f * FRAME_UNITS;
    while (i + 1 < g->times.size() && g->times[i + 1] < boundary) i++;
    frames.push_back(g->eyes[i]);
  }
  return frames;
}

void glasses_model_close(GlassesModel* g, uint64_t t) {
  if (!g->record.empty()) {
    // Through the safe writer: the record replaces only a regular file (a
    // device is written in place, anything else refused), and only once
    // it is written whole.
    SafeFile out;
    bool ok = safe_create(g->record.c_str(), "w", &out) != nullptr;
    if (ok) {
      std::vector<char> frames = glasses_model_frames(g, t);
      ok = std::fputs("# eye open on each video frame (L left, R right, - both shut)\n", out.file) >= 0;
      for (size_t n = 0; ok && n < frames.size(); n++) ok = std::fprintf(out.file, "%c\n", frames[n]) > 0;
      if (ok) {
        ok = safe_commit(&out);
      } else {
        safe_abandon(&out);
      }
    }
    if (!ok) std::fprintf(stderr, "glasses model: cannot write %s\n", g->record.c_str());
  }
  delete g;
}
