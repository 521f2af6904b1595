// Driver files: finding a driver by name, loading it with the dynamic
// loader and checking that it is a driver of the kind asked for.
#include "platform/driver_files.h"
#include "platform/program_modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/pointer_state.h"
#include "platform/ports.h"
#include "platform/script_break.h"
#include "platform/shipped_files.h"

namespace {

void host_post_key(uint16_t code) { bios_post_key(code); }
void host_post_shift_state(uint16_t flags) { bios_post_shift_state(flags); }
void host_post_mouse(int16_t x, int16_t y, uint16_t buttons) { post_mouse(x, y, buttons); }
void host_post_joystick(int16_t stick, int16_t x, int16_t y, uint16_t buttons, int16_t present) {
  post_joystick(stick, x, y, buttons, present);
}
void host_pointer_present(int16_t present) { set_pointer_present(present); }
void host_request_close() { request_close(); }
void host_wait_retrace() { wait_retrace(); }
int host_in_timer_tick() { return in_timer_tick(); }
uint8_t host_port_in(uint16_t port) { return port_in(port); }
void host_port_out(uint16_t port, uint8_t value) { port_out(port, value); }

// The window title handed to video drivers.
char window_title_text[160] = "Talumen";
const char* host_window_title() { return window_title_text; }
void host_request_break() { request_break(); }

const TvdHost HOST = {
    {TVD_MAGIC, 0, TVD_ABI_VERSION, sizeof(TvdHost)},
    host_post_key,
    host_post_shift_state,
    host_post_mouse,
    host_post_joystick,
    host_pointer_present,
    host_request_close,
    host_wait_retrace,
    host_in_timer_tick,
    host_port_in,
    host_port_out,
    host_window_title,
    host_request_break,
};



// The file to load for a driver name, or "" when there is none: a bare
// name among the files the program ships with, any other as given.
std::string find_driver(const char* name) {
  char found[PATH_MAX];
  bool bare = std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
  if (!bare) return resolve_read_name(name, found, sizeof(found)) ? found : "";
  return find_beside_program(name);
}

// True when the file is a 64-bit little-endian shared object whose section
// TVD_MARKER_SECTION holds the marker of a driver of the kind, for this
// interface version. Only the file's bytes are read: nothing of it runs
// before it is shown to be ours.
bool has_driver_marker(const std::string& path, uint16_t kind) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Reads size bytes at offset, whole or not at all.
  auto read_at = [fd](uint64_t offset, void* into, size_t size) {
    if (offset > static_cast<uint64_t>(INT64_MAX) - size) return false;
    size_t got = 0;
    while (got < size) {
      ssize_t n = pread(fd, static_cast<char*>(into) + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  // The header, the table of sections and the names of the sections are
  // read once each (a few reads, not a seek and a read per section).
  bool found = false;
  Elf64_Ehdr eh;
  std::vector<Elf64_Shdr> sections;
  std::vector<char> names;
  if (read_at(0, &eh, sizeof eh) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_ident[EI_DATA] == ELFDATA2LSB && eh.e_type == ET_DYN &&
      eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum > 0 && eh.e_shnum < 4096 && eh.e_shstrndx < eh.e_shnum) {
    sections.resize(eh.e_shnum);
    constexpr uint64_t NAMES_LIMIT = 1 << 20;
    const Elf64_Shdr* table = read_at(eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))
                                  ? &sections[eh.e_shstrndx]
                                  : nullptr;
    if (table != nullptr && table->sh_size <= NAMES_LIMIT) {
      names.resize(table->sh_size);
      if (!read_at(table->sh_offset, names.data(), names.size())) table = nullptr;
    }
    const char wanted[] = TVD_MARKER_SECTION;
    for (unsigned i = 0; table != nullptr && i < eh.e_shnum && !found; i++) {
      const Elf64_Shdr& sh = sections[i];
      TvdMarker m;
      if (sh.sh_type != SHT_PROGBITS || sh.sh_size < sizeof m || sh.sh_name >= names.size() ||
          names.size() - sh.sh_name < sizeof wanted || std::memcmp(&names[sh.sh_name], wanted, sizeof wanted) != 0)
        continue;
      if (!read_at(sh.sh_offset, &m, sizeof m)) break;
      found = std::memcmp(m.text, TVD_MARKER_TEXT, sizeof TVD_MARKER_TEXT) == 0 && m.magic == TVD_MAGIC &&
              m.kind == kind && m.abi_version == TVD_ABI_VERSION;
      break;
    }
  }
  close(fd);
  return found;
}

const char* entry_name(uint16_t kind) {
  switch (kind) {
    case TVD_KIND_VIDEO: return TVD_VIDEO_ENTRY;
    case TVD_KIND_SWITCHER: return TVD_SWITCHER_ENTRY;
    case TVD_KIND_POINTER: return TVD_POINTER_ENTRY;
    default: return nullptr;
  }
}

}  // namespace

const TvdHost* platform_host() { return &HOST; }

// The absolute path of the driver file found for the name, links resolved.
// A driver found beside the program under its bare name, and no link, is
// there already: the program's directory comes resolved from the system.
static bool absolute_driver_path(const std::string& path, const char* name, char* out, size_t capacity) {
  struct stat st;
  const std::string beside = program_directory() + name;
  if (path == beside && beside[0] == '/' && beside.size() < capacity && lstat(beside.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode)) {
    std::memcpy(out, beside.c_str(), beside.size() + 1);
    return true;
  }
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr || std::strlen(real) >= capacity) return false;
  std::strcpy(out, real);
  return true;
}

bool load_driver_file(const char* name, uint16_t kind, DriverFile* out) {
  out->table = nullptr;
  out->handle = nullptr;
  const char* entry = entry_name(kind);
  if (name == nullptr || *name == 0 || entry == nullptr) return false;
  std::string path = find_driver(name);
  char full[PATH_MAX];
  if (path.empty() || !absolute_driver_path(path, name, full, sizeof full) || !has_driver_marker(full, kind))
    return false;
  void* handle = dlopen(full, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  TvdEntry fn = reinterpret_cast<TvdEntry>(dlsym(handle, entry));
  const TvdHeader* table = fn ? static_cast<const TvdHeader*>(fn(&HOST)) : nullptr;
  if (!table || table->magic != TVD_MAGIC || table->kind != kind || table->abi_version != TVD_ABI_VERSION ||
      table->size < sizeof(TvdHeader)) {
    dlclose(handle);
    return false;
  }
  out->table = table;
  out->handle = handle;
  return true;
}

void unload_driver_file(DriverFile* file) {
  if (file->handle) dlclose(file->handle);
  file->handle = nullptr;
  file->table = nullptr;
}

void set_window_title(const char* world_file) {
  if (world_file == nullptr || world_file[0] == '\0') {
    std::snprintf(window_title_text, sizeof window_title_text, "Talumen");
  } else {
    const char* base = std::strrchr(world_file, '/');
    std::snprintf(window_title_text, sizeof window_title_text, "Talumen - %s", base ? base + 1 : world_file);
  }
}
