// Fuzz target: the world writer on worlds of any content, saving over a
// saved world of any content. Each input is read as a world file (files
// served from memory only), written to a scratch directory over a file
// holding the input again as an earlier save, whose file names the writer
// reads; the directory is emptied for the next input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "shell/shell_state.h"
#include "shell/world.h"
#include "shell/world_file_place.h"
#include "shell/world_reader.h"
#include "shell/world_writer.h"
#include "world_files/split_tree.h"
#include "fuzz_world.h"

namespace {

std::string current_input;
std::string scratch;

}  // namespace

using fuzz_world::disarm_scripts;
using fuzz_world::fresh_world;
using fuzz_world::serve_file;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_world::start_world();
  char pattern[] = "/tmp/talumen_savefuzz_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  scratch = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  current_input.assign(reinterpret_cast<const char*>(data), size);
  disarm_scripts(current_input);
  if (current_input.empty()) return 0;
  fresh_world();
  FILE* f = fmemopen(current_input.data(), current_input.size(), "r");
  if (f == nullptr) return 0;
  read_world_file(f);
  std::fclose(f);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  std::filesystem::create_directories(scratch, ec);
  const std::string target = scratch + "/w.wld";
  if (FILE* old = std::fopen(target.c_str(), "w")) {
    std::fputs("# World saved by talumen\n", old);
    std::fwrite(current_input.data(), 1, current_input.size(), old);
    std::fclose(old);
  }
  char why[256];
  save_world(target.c_str(), why, sizeof why);
  return 0;
}
