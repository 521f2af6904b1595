// Where the world came from: object files with their load settings, and
// the scripts world files ran.
#include "shell/world_sources.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "geometry/object.h"
#include "platform/host_files.h"

namespace {

// A record and whether its path has been made absolute yet: that is done
// when the path is first asked for (saving), not for every file loaded.
struct SourceRecord {
  ObjectSource source;
  bool absolute = false;
};
struct ScriptRecord {
  std::string path;
  bool absolute = false;
};

// Never destroyed: the exit handler frees the world after static objects
// are gone.
std::unordered_map<const Object*, SourceRecord>& sources() {
  static auto* table = new std::unordered_map<const Object*, SourceRecord>;
  return *table;
}

std::vector<ScriptRecord>& scripts() {
  static auto* list = new std::vector<ScriptRecord>;
  return *list;
}

// FNV-1a taking a 32-bit word a step: each step is one-to-one in the
// digest so far, so two Objects that differ in one word never share a
// digest. The digests never leave the program.
struct Digest {
  uint64_t h = 14695981039346656037ull;
  void add(uint32_t v) { h = (h ^ v) * 1099511628211ull; }
};

// The absolute path of a file read under a DOS-style name, made when it
// is first asked for (the program never changes its working directory, so
// a name means the same file then). A world names one file for many
// objects: the last name found is remembered with its path, so that the
// same name is not looked up again. A file gone meanwhile is named by its
// directory's absolute path and its own name.
std::string absolute(const std::string& path) {
  static std::string* last_name = new std::string;
  static std::string* last_path = new std::string;
  if (!last_name->empty() && *last_name == path) return *last_path;
  // The name as it was opened is found as given, and needs no look-up
  // ignoring letter case.
  char found[PATH_TEXT_SIZE], full[PATH_TEXT_SIZE];
  if (!host_absolute_path(path.c_str(), full, sizeof full) &&
      !(resolve_read_name(path.c_str(), found, sizeof found) && host_absolute_path(found, full, sizeof full)) &&
      !host_path_for_writing(path.c_str(), full, sizeof full))
    return path;
  *last_name = path;
  *last_path = full;
  return *last_path;
}

}  // namespace

// The digests of every Rep, with the polygon colours (into *with) and
// without them (into *without, when not null), in one pass.
static void digests_of(const Object* object, uint64_t* with, uint64_t* without) {
  Digest c, d;
  auto add = [&](uint32_t v) {
    c.add(v);
    d.add(v);
  };
  for (const Rep* rep = object->reps; rep != nullptr; rep = rep->next) {
    add(static_cast<uint32_t>(rep->size));
    add(static_cast<uint32_t>(rep->nverts));
    add(static_cast<uint32_t>(rep->npolys));
    for (int i = 0; i < rep->nverts; i++) {
      add(static_cast<uint32_t>(rep->verts[i].x));
      add(static_cast<uint32_t>(rep->verts[i].y));
      add(static_cast<uint32_t>(rep->verts[i].z));
    }
    for (int i = 0; i < rep->npolys; i++) {
      const Polygon& p = rep->polys[i];
      c.add(p.colour & static_cast<uint16_t>(~HIGHLIGHT));
      add(static_cast<uint32_t>(p.npoints));
      for (int k = 0; k < p.npoints; k++) add(static_cast<uint32_t>(p.points[k] - rep->verts));
    }
  }
  *with = c.h;
  if (without != nullptr) *without = d.h;
}

static uint64_t digest_of(const Object* object, bool colours) {
  uint64_t with = 0, without = 0;
  digests_of(object, &with, &without);
  return colours ? with : without;
}

uint64_t object_fingerprint(const Object* object) { return digest_of(object, true); }
uint64_t object_shape(const Object* object) { return digest_of(object, false); }

void note_object_source(Object* object, const char* path, ObjectSource source) {
  source.path = path;
  digests_of(object, &source.fingerprint, &source.shape);
  sources()[object] = SourceRecord{std::move(source), false};
}

namespace {
// Numbers of the reads, so that the Objects of one read can be told.
int reads = 0;
}  // namespace

void note_objects_read(const char* path, const std::vector<Object*>& objects, ObjectSource settings) {
  settings.objects_in_file = static_cast<int>(objects.size());
  settings.load = ++reads;
  for (size_t i = 0; i < objects.size(); i++) {
    settings.index = static_cast<int>(i);
    note_object_source(objects[i], path, settings);
  }
}

const ObjectSource* object_source(const Object* object) {
  auto found = sources().find(object);
  if (found == sources().end() || found->second.source.shape != object_shape(object)) return nullptr;
  SourceRecord& record = found->second;
  if (!record.absolute) {
    record.source.path = absolute(record.source.path);
    record.absolute = true;
  }
  return &record.source;
}

bool object_unchanged(const Object* object) {
  const ObjectSource* s = object_source(object);
  return s != nullptr && s->fingerprint == object_fingerprint(object);
}

void forget_object_source(const Object* object) { sources().erase(object); }

void note_script_run(const char* path) { scripts().push_back({path, false}); }
int scripts_run_count() { return static_cast<int>(scripts().size()); }
const char* script_run(int index) {
  ScriptRecord& record = scripts()[static_cast<size_t>(index)];
  if (!record.absolute) {
    record.path = absolute(record.path);
    record.absolute = true;
  }
  return record.path.c_str();
}

void forget_world_sources() {
  sources().clear();
  scripts().clear();
}
