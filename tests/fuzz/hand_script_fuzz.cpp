// Fuzz target: the software glove's hand script reader on arbitrary text,
// and a model built from a script it accepted driven by arbitrary line
// changes and status reads at arbitrary times.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/port_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text up to the first zero byte is the script; what follows drives
  // the lines, three bytes an event: data-port value, time step, reads.
  size_t split = 0;
  while (split < size && data[split] != 0) split++;
  std::string text(reinterpret_cast<const char*>(data), split);
  HandScript script;
  std::string error;
  if (!parse_hand_script(text, "fuzz.txt", &script, &error)) {
    if (!parse_hand_script("0 0 0 0 0 0 0 0 0\n1 10 -10 5 6 3 3 3 3\n", "fixed.txt", &script, &error)) return 0;
  }
  GloveModel* glove = glove_model_from_script(script);
  uint64_t t = 0;
  for (size_t i = split + 1; i + 2 < size; i += 3) {
    t += static_cast<uint64_t>(data[i + 1]) * static_cast<uint64_t>(data[i + 1]) * 200;
    glove_model_write(glove, data[i], t);
    for (int r = 0; r < (data[i + 2] & 3); r++) glove_model_status(glove, t);
  }
  glove_model_close(glove);
  return 0;
}
