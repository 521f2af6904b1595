// Object files: the choice of reader by name, the reads themselves, the one
// wording of their error report and the Segment a loaded Object is given.
#include "world_files/object_file.h"

#include <cstring>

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

bool is_object_file_name(const char* name) {
  for (const ObjectReaderEntry& entry : OBJECT_READERS) {
    if (std::strstr(name, entry.extension) != nullptr) return true;
  }
  return is_mesh_object_name(name);
}

ObjectFileResult read_object_file(FILE* file, const char* name, const ObjectLoadOptions& options) {
  ObjectFileResult result;
  reader_for(name)(file, name, options, &result);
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
  ObjectFileResult result = read_object_file(file, name, options);
  std::fclose(file);
  return result;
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
