// Shipped data files: the worlds folder of the data directory, found from
// the running program's own place first.
#include "platform/shipped_files.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/host_files.h"

#ifndef TALUMEN_SHIPPED_SUBDIR
#define TALUMEN_SHIPPED_SUBDIR "share/talumen/worlds"
#endif
#ifndef TALUMEN_SHIPPED_DIR
#define TALUMEN_SHIPPED_DIR "/usr/local/share/talumen/worlds"
#endif

namespace {

std::string read_program_directory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (slash == nullptr) return "";
  slash[1] = 0;
  return buf;
}

}  // namespace

// The program's place does not change while it runs: it is asked of the
// system once, not again for every driver file and shipped file looked for.
std::string program_directory() {
  static const std::string directory = read_program_directory();
  return directory;
}

bool find_shipped_file(const char* name, char* out, size_t capacity) {
  if (name == nullptr || *name == 0 || *name == '/' || *name == '\\') return false;
  std::string exe = program_directory();
  const std::string dirs[2] = {exe.empty() ? "" : exe + "../" + TALUMEN_SHIPPED_SUBDIR + "/",
                               std::string(TALUMEN_SHIPPED_DIR) + "/"};
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    if (resolve_read_name((d + name).c_str(), out, capacity)) return true;
  }
  return false;
}
