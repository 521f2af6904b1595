// Program modules: found where the driver files are, loaded with the
// dynamic loader.
#include "platform/program_modules.h"

#include <dlfcn.h>
#include <limits.h>

#include "platform/host_files.h"
#include "platform/shipped_files.h"

#ifndef TALUMEN_DATA_DIR
#define TALUMEN_DATA_DIR "/usr/local/lib/talumen"
#endif
#ifndef TALUMEN_DATA_SUBDIR
#define TALUMEN_DATA_SUBDIR "lib/talumen"
#endif

std::string find_beside_program(const char* name) {
  char found[PATH_MAX];
  std::string exe = program_directory();
  // With the program in /opt/t/bin/, the second entry is /opt/t/bin/../lib/talumen/ by default; an
  // unknown program directory leaves the first two empty.
  const std::string dirs[3] = {exe, exe.empty() ? "" : exe + "../" + TALUMEN_DATA_SUBDIR + "/",
                               std::string(TALUMEN_DATA_DIR) + "/"};
  for (const std::string& d : dirs) {
    // An empty entry would leave the bare name, looked up in the current directory; a lone "/"
    // comes from an empty TALUMEN_DATA_DIR.
    if (d.size() <= 1) continue;
    if (resolve_read_name((d + name).c_str(), found, sizeof(found))) return found;
  }
  return "";
}

void* load_program_module(const char* name, const char* entry, std::string* path, std::string* error) {
  *path = find_beside_program(name);
  if (path->empty()) {
    *path = name;
    *error = "the file is not beside the program nor in its data directory";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here, with a reason to report, instead of at its
  // first call.
  void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "the loader refused it";
    return nullptr;
  }
  void* fn = dlsym(handle, entry);
  if (fn == nullptr) {
    *error = std::string("it has no ") + entry;
    dlclose(handle);
    return nullptr;
  }
  // The handle is dropped without dlclose, which keeps the returned address valid.
  return fn;
}
