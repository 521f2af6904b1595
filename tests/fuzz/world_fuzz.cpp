// Fuzz target: world files of any content read by the statement reader,
// with files served from memory only.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world.h"
#include "shell/world_file_place.h"
#include "shell/world_reader.h"
#include "world_files/split_tree.h"
#include "fuzz_world.h"

namespace {

// The input being read.
std::string current_input;

}  // namespace

using fuzz_world::disarm_scripts;
using fuzz_world::fresh_world;
using fuzz_world::serve_file;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_world::start_world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  current_input.assign(reinterpret_cast<const char*>(data), size);
  disarm_scripts(current_input);
  if (current_input.empty()) return 0;
  // Frees the previous input's world, so what this input builds lives until the next call.
  fresh_world();
  // The stream reads straight from the string's buffer, so current_input must stay unchanged until
  // fclose.
  FILE* f = fmemopen(current_input.data(), current_input.size(), "r");
  if (f == nullptr) return 0;
  read_world_file(f);
  std::fclose(f);
  return 0;
}
