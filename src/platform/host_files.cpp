// Files as DOS names them: read names resolved through backslashes and
// letter case, written names with backslashes as slashes, CRLF text lines
// and the diagnostic log's stream.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// True when something is at the path; its kind goes to *regular when asked.
bool exists(const std::string& path, bool* regular = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (regular != nullptr) *regular = S_ISREG(st.st_mode);
  return true;
}

std::string slashes(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The entry of directory dir whose name equals part ignoring letter case;
// the exact name wins, otherwise the first match in name order.
bool match_component(const std::string& dir, const std::string& part, std::string* found) {
  std::string exact = dir.empty() ? part : (dir == "/" ? "/" + part : dir + "/" + part);
  if (part == "." || part == ".." || exists(exact)) {
    *found = part;
    return exists(exact);
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0 && (!any || std::strcmp(e->d_name, found->c_str()) < 0)) {
      *found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

bool copy_out(const std::string& path, char* out, size_t capacity) {
  if (path.size() + 1 > capacity) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

bool resolve_read_name(const char* name, char* out, size_t capacity) {
  bool regular;
  return resolve_read_name(name, out, capacity, &regular);
}

bool resolve_read_name(const char* name, char* out, size_t capacity, bool* regular) {
  if (name == nullptr || *name == 0) return false;
  if (exists(name, regular)) return copy_out(name, out, capacity);
  std::string s = slashes(name);
  if (exists(s, regular)) return copy_out(s, out, capacity);
  // Component by component, ignoring letter case.
  std::string dir;
  size_t i = 0;
  if (!s.empty() && s[0] == '/') {
    dir = "/";
    i = 1;
  }
  while (i <= s.size()) {
    size_t slash = s.find('/', i);
    std::string part = s.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    i = slash == std::string::npos ? s.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::string found;
    if (!match_component(dir, part, &found)) return false;
    dir = dir.empty() ? found : (dir == "/" ? "/" + found : dir + "/" + found);
  }
  if (dir.empty() || !exists(dir, regular)) return false;
  return copy_out(dir, out, capacity);
}

// A directory opens like a file here but reads as nothing; it is no file
// to read, so it counts as one that cannot be opened.
static FILE* unless_directory(FILE* file) {
  struct stat found;
  if (file != nullptr && fstat(fileno(file), &found) == 0 && S_ISDIR(found.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

FILE* open_for_reading(const char* name, const char* mode) {
  if (name == nullptr || *name == 0) return nullptr;
  // The name as given is tried first by opening it: a name that needs no
  // resolving then costs no probe of the file system beyond the open.
  if (FILE* file = std::fopen(name, mode)) return unless_directory(file);
  char path[4096];
  if (!resolve_read_name(name, path, sizeof(path))) return nullptr;
  return unless_directory(std::fopen(path, mode));
}

// Opens the path for reading only when it is a regular file, without
// waiting on a FIFO: null with errno EINVAL for anything else.
static FILE* open_if_regular(const char* path, const char* mode) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // The open could not wait; O_NONBLOCK stays, since it changes nothing
  // in the reading of a regular file.
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

FILE* open_regular_for_reading(const char* name, const char* mode) {
  if (name == nullptr || *name == 0) return nullptr;
  if (FILE* file = open_if_regular(name, mode)) return file;
  if (errno == EINVAL) return nullptr;
  char path[4096];
  if (!resolve_read_name(name, path, sizeof(path))) return nullptr;
  return open_if_regular(path, mode);
}

static void identity_of(const struct stat& st, FileIdentity* out) {
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = st.st_size;
  out->modified_seconds = st.st_mtim.tv_sec;
  out->modified_nanoseconds = st.st_mtim.tv_nsec;
  out->changed_seconds = st.st_ctim.tv_sec;
  out->changed_nanoseconds = st.st_ctim.tv_nsec;
}

bool host_file_identity(FILE* file, FileIdentity* out) {
  struct stat st;
  int fd = fileno(file);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity_of(st, out);
  return true;
}

bool whole_file_identity(FILE* file, size_t limit, FileIdentity* identity) {
  struct stat st;
  int fd = fileno(file);
  if (fd < 0 || std::ftell(file) != 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > limit)
    return false;
  identity_of(st, identity);
  return true;
}

bool read_file_from_start(FILE* file, const FileIdentity& identity, size_t limit, std::string* text) {
  int fd = fileno(file);
  if (fd < 0 || identity.size < 0 || static_cast<unsigned long long>(identity.size) > limit) return false;
  // One byte more than the size: a read that fills it finds a file that
  // grew, and goes on; a shorter one has met the end.
  std::string read(static_cast<size_t>(identity.size) + 1, '\0');
  size_t used = 0;
  for (;;) {
    ssize_t n = pread(fd, read.data() + used, read.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    used += static_cast<size_t>(n);
    if (used > limit) return false;
    if (n == 0 || used < read.size()) break;
    read.resize(std::min(read.size() * 2, limit + 1));
  }
  read.resize(used);
  *text = std::move(read);
  return true;
}

bool read_whole_file(FILE* file, size_t limit, std::string* text, FileIdentity* identity) {
  FileIdentity found;
  if (!whole_file_identity(file, limit, &found) || !read_file_from_start(file, found, limit, text)) return false;
  *identity = found;
  return true;
}

bool same_file(const char* a, const char* b) {
  char ra[PATH_MAX], rb[PATH_MAX];
  struct stat sa, sb;
  if (!resolve_read_name(a, ra, sizeof ra) || !resolve_read_name(b, rb, sizeof rb)) return false;
  if (stat(ra, &sa) != 0 || stat(rb, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FILE* open_for_writing(const char* name, const char* mode) {
  if (name == nullptr || *name == 0) return nullptr;
  return std::fopen(slashes(name).c_str(), mode);
}

namespace {

// The file a dangling symbolic link names, followed link by link, so that
// a save creates that file and the link stays. Empty when a link on the
// way is not the user's own (a link someone else planted must not steer
// the save) or the chain does not end.
std::string through_dangling_link(std::string path) {
  for (int depth = 0; depth < 40; depth++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return path;
    if (!S_ISLNK(st.st_mode)) return path;
    if (st.st_uid != geteuid()) return std::string();
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return std::string();
    link[n] = 0;
    size_t slash = path.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      path = link;
    else
      path = path.substr(0, slash + 1) + link;
  }
  return std::string();
}

// Removes the temporary files of earlier saves of the same target that
// were never finished (the program was killed while writing): hidden files
// ".BASE.PID.XXXXXX" beside it, the user's own, whose process is gone.
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = "." + base + ".";
  while (struct dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* rest = name + prefix.size();
    char* end = nullptr;
    long pid = std::strtol(rest, &end, 10);
    if (end == rest || pid <= 0 || pid > INT_MAX || *end != '.' || std::strlen(end + 1) != 6) continue;
    if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = dir + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(path.c_str());
  }
  closedir(d);
}

// A target that is not a regular file is written in place only when it is
// a character device (such as /dev/null), opened so that neither the open
// nor a write can wait; anything else (a FIFO, a socket, a block device) is
// refused.
FILE* open_device_in_place(const std::string& target, const char* mode, SafeFile* out) {
  if (target.size() + 1 > sizeof(out->target)) return nullptr;
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::strcpy(out->target, target.c_str());
  out->file = fdopen(fd, std::strchr(mode, 'b') ? "wb" : "w");
  if (out->file == nullptr) close(fd);
  return out->file;
}

}  // namespace

FILE* safe_create(const char* name, const char* mode, SafeFile* out) {
  out->file = nullptr;
  out->target[0] = out->temp[0] = 0;
  if (name == nullptr || *name == 0) return nullptr;
  signal(SIGXFSZ, SIG_IGN);
  std::string target = slashes(name);
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0) {
    // Through a symbolic link the file it names is the one replaced, and
    // the link stays.
    char real[PATH_MAX];
    if (realpath(target.c_str(), real) != nullptr) target = real;
    if (S_ISDIR(existing.st_mode)) return nullptr;
    if (!S_ISREG(existing.st_mode)) return open_device_in_place(target, mode, out);
  } else {
    target = through_dangling_link(target);
    if (target.empty()) return nullptr;
  }
  if (target.size() + 32 > sizeof(out->temp)) return nullptr;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return nullptr;
  remove_stale_temporaries(dir, base);
  std::string temp = dir + "." + base + "." + std::to_string(getpid()) + ".XXXXXX";
  std::strcpy(out->target, target.c_str());
  std::strcpy(out->temp, temp.c_str());
  int fd = mkstemp(out->temp);
  if (fd < 0) return nullptr;
  // A new file gets the permissions the user's umask allows, an existing
  // one keeps its own.
  struct stat st;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, stat(out->target, &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
  out->file = fdopen(fd, std::strchr(mode, 'b') ? "wb" : "w");
  if (out->file == nullptr) {
    close(fd);
    unlink(out->temp);
  }
  return out->file;
}

bool safe_commit(SafeFile* f) {
  if (f->file == nullptr) return false;
  bool in_place = f->temp[0] == 0;
  bool ok = std::fflush(f->file) == 0 && std::ferror(f->file) == 0 && (in_place || fsync(fileno(f->file)) == 0);
  ok = std::fclose(f->file) == 0 && ok;
  f->file = nullptr;
  if (in_place) return ok;
  if (ok) ok = std::rename(f->temp, f->target) == 0;
  if (!ok) {
    unlink(f->temp);
    return false;
  }
  // The rename itself reaches the disk with its directory.
  std::string target = f->target;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}

void safe_abandon(SafeFile* f) {
  if (f->file != nullptr) std::fclose(f->file);
  f->file = nullptr;
  if (f->temp[0]) unlink(f->temp);
}

char* read_text_line(char* buffer, int size, FILE* file) {
  if (!std::fgets(buffer, size, file)) return nullptr;
  size_t len = std::strlen(buffer);
  if (len >= 2 && buffer[len - 2] == '\r' && buffer[len - 1] == '\n') {
    buffer[len - 2] = '\n';
    buffer[len - 1] = 0;
  } else if (len >= 1 && buffer[len - 1] == '\r') {
    // The buffer ended between CR and LF: take the LF along.
    int c = std::fgetc(file);
    if (c == '\n')
      buffer[len - 1] = '\n';
    else if (c != EOF)
      std::ungetc(c, file);
  }
  return buffer;
}

FILE* open_log_stream() {
  const char* name = std::getenv("TALUMEN_LOG");
  if (name == nullptr || *name == 0) return nullptr;
  if (std::strcmp(name, "-") == 0) return stderr;
  return std::fopen(name, "w");
}

char load_path[PATH_FIELD_SIZE] = "";

static char load_path_result[PATH_TEXT_SIZE];

// Appends text to the field holding `used` characters, cut to capacity;
// returns the new length.
static size_t append_field(char* field, size_t capacity, size_t used, const char* text) {
  while (*text != '\0' && used + 1 < capacity) field[used++] = *text++;
  field[used] = '\0';
  return used;
}

// The load path and a bare name are joined with "/", the separator of this
// system's paths; a load path written DOS-style still works, since opening
// reads a backslash as "/".
const char* apply_load_path(const char* name) {
  size_t used = 0;
  load_path_result[0] = '\0';
  if (load_path[0] != '\0' && std::strchr(name, '\\') == nullptr && std::strchr(name, '/') == nullptr) {
    used = append_field(load_path_result, sizeof load_path_result, used, load_path);
    used = append_field(load_path_result, sizeof load_path_result, used, "/");
  }
  append_field(load_path_result, sizeof load_path_result, used, name);
  return load_path_result;
}

void copy_field(char* field, int capacity, const char* text) {
  if (capacity <= 0) return;
  append_field(field, static_cast<size_t>(capacity), 0, text);
}


bool name_beside(const char* naming_file, const char* name, char* out, size_t capacity) {
  if (naming_file == nullptr || name == nullptr || *name == '\0' || name[0] == '/' || name[0] == '\\') return false;
  const char* slash = std::strrchr(naming_file, '/');
  const char* dir = naming_file;
  size_t dir_length = slash != nullptr ? static_cast<size_t>(slash - naming_file) + 1 : 0;
  if (slash == nullptr) dir = "./", dir_length = 2;
  size_t name_length = std::strlen(name);
  if (dir_length + name_length + 1 > capacity) return false;
  std::memcpy(out, dir, dir_length);
  std::memcpy(out + dir_length, name, name_length + 1);
  return true;
}

// -- Absolute and relative paths ------------------------------------------------

bool host_absolute_path(const char* name, char* out, size_t capacity) {
  char real[PATH_MAX];
  if (name == nullptr || realpath(slashes(name).c_str(), real) == nullptr) return false;
  return copy_out(real, out, capacity);
}

bool host_path_for_writing(const char* name, char* out, size_t capacity) {
  if (name == nullptr || *name == 0) return false;
  std::string path = slashes(name);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  if (base.empty() || realpath(dir.c_str(), real) == nullptr) return false;
  std::string full = real;
  if (full != "/") full += "/";
  return copy_out(full + base, out, capacity);
}

bool host_relative_path(const char* dir, const char* target, char* out, size_t capacity) {
  std::string d = dir, t = target;
  if (d.empty() || t.empty() || d[0] != '/' || t[0] != '/') return false;
  if (d.back() != '/') d += '/';
  // The longest common directory prefix, ending in '/'.
  size_t common = 0;
  for (size_t i = 0; i < d.size() && i < t.size() && d[i] == t[i]; i++)
    if (d[i] == '/') common = i + 1;
  std::string up;
  for (size_t i = common; i < d.size(); i++)
    if (d[i] == '/') up += "../";
  return copy_out(up + t.substr(common), out, capacity);
}

bool open_file_path(FILE* file, char* out, size_t capacity) {
  if (file == nullptr || capacity == 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
  ssize_t n = readlink(link, out, capacity - 1);
  if (n <= 0 || static_cast<size_t>(n) >= capacity - 1) return false;
  out[n] = '\0';
  return out[0] == '/';
}
