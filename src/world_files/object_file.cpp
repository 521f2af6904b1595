// Object files: the choice of reader by name, the reads themselves, the one
// wording of their error report and the Segment a loaded Object is given.
#include "world_files/object_file.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "world_files/plg_file.h"

// The PLG reader: the PLG module's settings are set from the options for
// this read alone and put back to their defaults after it, so no caller
// reads with settings another caller left.
static void read_plg_objects(FILE* file, const char*, const ObjectLoadOptions& options, ObjectFileResult* result) {
  reset_plg_load();
  set_load_scale(options.scale_x, options.scale_y, options.scale_z);
  set_load_shift(options.shift_x, options.shift_y, options.shift_z);
  set_load_sort(options.sort);
  set_load_map(options.map, options.map_count);
  if (options.mode == READ_AS_REPS) {
    if (Object* object = load_multi_plg(file)) result->objects.push_back(object);
  } else {
    while (Object* object = load_plg(file)) {
      result->objects.push_back(object);
      if (options.mode == READ_FIRST_OBJECT) break;
    }
  }
  result->error.code = plg_error;
  result->error.line = plg_error != PLG_OK ? plg_error_line : 0;
  result->error.text = plg_error_text(plg_error);
  result->names.assign(result->objects.size(), std::string());
  reset_plg_load();
}

// The registered mesh reader, or none.
static bool (*mesh_name_test)(const char* name) = nullptr;
static ObjectReader mesh_reader = nullptr;

void set_mesh_file_reader(bool (*is_mesh_name)(const char* name), ObjectReader read) {
  mesh_name_test = is_mesh_name;
  mesh_reader = read;
}

bool is_mesh_object_name(const char* name) {
  return mesh_name_test != nullptr && mesh_reader != nullptr && mesh_name_test(name);
}

// The readers by file extension (letter case significant, as in the
// command line's kind test). A name whose extension is not listed here is
// a mesh file when the registered mesh reader reads that extension, and
// PLG otherwise (also without an extension).
struct ObjectReaderEntry {
  const char* extension;  // with its "."
  ObjectReader read;
};
static const ObjectReaderEntry OBJECT_READERS[] = {
    {PLG_FILE_EXTENSION, read_plg_objects},
};

// The extension of the name's last path component ("" without one).
static const char* extension_of(const char* name) {
  const char* base = name;
  for (const char* p = name; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  const char* dot = std::strrchr(base, '.');
  return dot != nullptr ? dot : "";
}

static ObjectReader reader_for(const char* name) {
  const char* extension = extension_of(name);
  for (const ObjectReaderEntry& entry : OBJECT_READERS) {
    if (std::strcmp(extension, entry.extension) == 0) return entry.read;
  }
  return is_mesh_object_name(name) ? mesh_reader : read_plg_objects;
}

const char* file_name_part(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != '\0'; p++)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

bool is_object_file_name(const char* name) {
  // The kind is told by the file's own name: a folder called "x.plgs"
  // holds world files too.
  const char* file = file_name_part(name);
  for (const ObjectReaderEntry& entry : OBJECT_READERS) {
    if (std::strstr(file, entry.extension) != nullptr) return true;
  }
  return is_mesh_object_name(file);
}

// -- Files read again ---------------------------------------------------------
//
// A world names one object file for many objects. The second read of the
// same text with the same settings keeps a copy of what it read, and every
// later one hands out copies of that instead of parsing the text again.
// The text kept with the copies is compared whole, so a file changed in any
// way is read anew; a file whose last change lay a tenth of a second or
// more in the past when its text was found the same is known by its
// identity alone afterwards (a change after that gives it a later change
// time), and is then not read at all.
// Only a file that can be read from its start and put back there is
// looked at, up to KEPT_TEXT_LIMIT bytes.

constexpr size_t KEPT_TEXT_LIMIT = 4 << 20;

struct ReadSettings {
  ObjectReader reader = nullptr;
  float scale[3] = {};
  int32_t shift[3] = {};
  uint16_t sort = 0;
  uint16_t flags = 0;  // default_object_flags, which every new Object takes
  ObjectReadMode mode = READ_ALL_OBJECTS;
  bool has_map = false;
  std::vector<uint16_t> map;

  bool operator==(const ReadSettings& o) const {
    return reader == o.reader && std::memcmp(scale, o.scale, sizeof scale) == 0 &&
           std::memcmp(shift, o.shift, sizeof shift) == 0 && sort == o.sort && flags == o.flags && mode == o.mode &&
           has_map == o.has_map && map == o.map;
  }
};

struct KeptRead {
  ReadSettings settings;
  uint64_t digest = 0;           // of the text, which is kept only with the copies
  std::string text;
  bool kept = false;             // false: seen once, nothing kept yet
  FileIdentity identity;         // of the file whose text was found the same
  bool settled = false;          // identity alone tells the file
  std::vector<Object*> objects;  // the copies handed out again
  ObjectFileError error;
  long end = 0;                  // where the read left the file
};

// The reads seen, newest last; at most KEPT_READS, the oldest dropped.
constexpr size_t KEPT_READS = 1024;
static std::vector<KeptRead*>& kept_reads() {
  static auto* reads = new std::vector<KeptRead*>;
  return *reads;
}

static void drop_kept(KeptRead* read) {
  for (Object* object : read->objects) free_object(object);
  delete read;
}

static ReadSettings settings_of(ObjectReader reader, const ObjectLoadOptions& options) {
  ReadSettings s;
  s.reader = reader;
  s.scale[0] = options.scale_x;
  s.scale[1] = options.scale_y;
  s.scale[2] = options.scale_z;
  s.shift[0] = options.shift_x;
  s.shift[1] = options.shift_y;
  s.shift[2] = options.shift_z;
  s.sort = options.sort;
  s.flags = default_object_flags;
  s.mode = options.mode;
  s.has_map = options.map != nullptr;
  if (options.map != nullptr && options.map_count > 0) s.map.assign(options.map, options.map + options.map_count);
  return s;
}

// The whole text of a file at its start, which is put back at its start;
// false (the file where it was) when it is elsewhere, cannot be put back or
// is longer than the limit.
static bool whole_text(FILE* file, std::string* text) {
  if (std::ftell(file) != 0) return false;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text->append(buffer, n);
    if (text->size() > KEPT_TEXT_LIMIT) break;
  }
  bool whole = !std::ferror(file) && text->size() <= KEPT_TEXT_LIMIT;
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::clearerr(file);
  return whole;
}

// FNV-1a of the text taking eight bytes a step (then the rest one by
// one), which is one-to-one in the digest so far at every step; the length
// goes in last. The digest is only compared within one run, and a text it
// matches is compared whole before its copies are handed out.
static uint64_t text_digest(const std::string& text) {
  constexpr uint64_t PRIME = 1099511628211ull;
  uint64_t h = 14695981039346656037ull;
  const char* p = text.data();
  size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * PRIME;
  }
  for (; left > 0; p++, left--) h = (h ^ static_cast<unsigned char>(*p)) * PRIME;
  return (h ^ text.size()) * PRIME;
}

// Copies of the objects; false (none left) when memory runs out.
static bool copy_objects(const std::vector<Object*>& from, std::vector<Object*>* to) {
  for (const Object* object : from) {
    Object* copy = copy_object(object);
    if (copy == nullptr) {
      for (Object* made : *to) free_object(made);
      to->clear();
      return false;
    }
    to->push_back(copy);
  }
  return true;
}

void forget_object_file_reads() {
  for (KeptRead* read : kept_reads()) drop_kept(read);
  kept_reads().clear();
}

// Whether the file's last change lies SETTLED_NANOSECONDS or more in the
// past. Change times come from a clock that steps a few milliseconds at a
// time: a change after this moment gets a later time than the one seen.
constexpr long long SETTLED_NANOSECONDS = 100 * 1000 * 1000;
static bool changed_long_ago(const FileIdentity& identity) {
  struct timespec now;
  if (std::timespec_get(&now, TIME_UTC) != TIME_UTC) return false;
  long long changed = identity.changed_seconds * 1000000000LL + identity.changed_nanoseconds;
  return changed + SETTLED_NANOSECONDS < static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Copies of a kept read into result, the file put where that read left
// it; false when memory runs out.
static bool hand_out(const KeptRead* read, FILE* file, bool place, ObjectFileResult* result) {
  if (!copy_objects(read->objects, &result->objects)) return false;
  result->names.assign(result->objects.size(), std::string());
  result->error = read->error;
  if (place) std::fseek(file, read->end, SEEK_SET);
  return true;
}

// Reads the objects from the text in memory when it is given (the file
// then put where that read ended, when it is to stay open), else from the
// file. Gives where in the file the read ended.
static long read_text(ObjectReader reader, const std::string* text, FILE* file, bool place, const char* name,
                      const ObjectLoadOptions& options, ObjectFileResult* result) {
  FILE* memory = text != nullptr && !text->empty() ? fmemopen(const_cast<char*>(text->data()), text->size(), "r") : nullptr;
  if (memory == nullptr) {
    reader(file, name, options, result);
    return std::ftell(file);
  }
  reader(memory, name, options, result);
  const long end = std::ftell(memory);
  std::fclose(memory);
  if (place) std::fseek(file, end, SEEK_SET);
  return end;
}

// read_object_file; `place` false: the file is about to be closed, and is
// not put where the read ended.
static ObjectFileResult read_objects(FILE* file, bool place, const char* name, const ObjectLoadOptions& options) {
  ObjectFileResult result;
  ObjectReader reader = reader_for(name);
  // Only PLG reads are kept: a mesh file's reader reads by name and gives
  // Segments beside the Objects.
  if (reader != read_plg_objects) {
    reader(file, name, options, &result);
    return result;
  }
  // A regular file is known by its identity first, then read whole at
  // once when that does not tell it, and parsed from memory.
  FileIdentity identity;
  std::string text;
  bool identified = whole_file_identity(file, KEPT_TEXT_LIMIT, &identity);
  if (identified) {
    ReadSettings settings = settings_of(reader, options);
    const std::vector<KeptRead*>& reads = kept_reads();
    for (size_t i = reads.size(); i-- > 0;) {
      const KeptRead* read = reads[i];
      if (read->settled && read->identity == identity && read->settings == settings) {
        if (hand_out(read, file, place, &result)) return result;
        break;
      }
    }
    identified = read_file_from_start(file, identity, KEPT_TEXT_LIMIT, &text);
  }
  if (!identified && (std::fseek(file, 0, SEEK_CUR) != 0 || !whole_text(file, &text))) {
    // A stream that cannot be put back at its start (a pipe) is read once,
    // as it comes.
    reader(file, name, options, &result);
    return result;
  }
  ReadSettings settings = settings_of(reader, options);
  const uint64_t digest = text_digest(text);
  std::vector<KeptRead*>& reads = kept_reads();
  KeptRead* seen = nullptr;
  for (size_t i = reads.size(); i-- > 0 && seen == nullptr;) {
    KeptRead* read = reads[i];
    if (read->digest == digest && (!read->kept || read->text == text) && read->settings == settings) seen = read;
  }
  if (seen != nullptr && seen->kept && hand_out(seen, file, place, &result)) {
    if (identified) {
      seen->identity = identity;
      seen->settled = changed_long_ago(identity);
    }
    return result;
  }
  const long end = read_text(reader, identified ? &text : nullptr, file, place, name, options, &result);
  if (seen == nullptr) {
    // The first read of its kind is only remembered, so that a file read
    // once costs no copy.
    if (reads.size() >= KEPT_READS) {
      drop_kept(reads.front());
      reads.erase(reads.begin());
    }
    seen = new KeptRead;
    seen->settings = std::move(settings);
    seen->digest = digest;
    reads.push_back(seen);
  } else if (!seen->kept && copy_objects(result.objects, &seen->objects)) {
    seen->kept = true;
    seen->text = std::move(text);
    seen->error = result.error;
    seen->end = end;
  }
  return result;
}

ObjectFileResult read_object_file(FILE* file, const char* name, const ObjectLoadOptions& options) {
  return read_objects(file, true, name, options);
}

ObjectFileResult read_and_close_object_file(FILE* file, const char* name, const ObjectLoadOptions& options) {
  ObjectFileResult result = read_objects(file, false, name, options);
  std::fclose(file);
  return result;
}

ObjectFileResult load_object_file(const char* name, const ObjectLoadOptions& options) {
  FILE* file = options.open != nullptr ? options.open(name, "r") : open_for_reading(name, "r");
  if (file == nullptr) {
    ObjectFileResult result;
    result.error.code = OBJECT_FILE_NOT_OPENED;
    result.error.text = "the file cannot be opened";
    return result;
  }
  return read_and_close_object_file(file, name, options);
}

int format_object_error(char* out, size_t capacity, const char* name, const ObjectFileError& error) {
  if (error.line > 0) {
    return std::snprintf(out, capacity, "Load error: %d\n%s:%ld: %s", error.code, name,
                         static_cast<long>(error.line), error.text);
  }
  return std::snprintf(out, capacity, "Load error: %d\n%s: %s", error.code, name, error.text);
}

Segment* give_object_segment(Object* object, Segment* parent) {
  Segment* segment = new_segment(parent);
  if (segment == nullptr) return nullptr;
  attach_object(segment, object);
  set_object_owner(object, segment);
  return segment;
}
