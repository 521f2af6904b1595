// Figure files: the character-level block reader, the figure statements
// (plgfile with its map files, pos, rot, name, segnum) and the writer.
#include "world_files/figure_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "world_files/object_file.h"
#include "world_files/plg_file.h"

FigureLoading figure_loading = {1.0f, 1.0f, 1.0f, nullptr, nullptr, 0, {}, 0, FIGURE_READ_OK};

void reset_figure_loading() {
  figure_loading.scale_x = figure_loading.scale_y = figure_loading.scale_z = 1.0f;
  figure_loading.objlist = nullptr;
  figure_loading.segtable = nullptr;
  figure_loading.segtable_size = 0;
  figure_loading.map_count = 0;
  figure_loading.error = FIGURE_READ_OK;
  set_figure_source(nullptr);
}

// Segment table entries changed by the read in progress, with their former
// values, so that a refused figure leaves the table as it found it.
static std::vector<std::pair<int, Segment*>> segtable_changes;

const char* figure_error_text(int code) {
  switch (code) {
    case FIGURE_NO_MEMORY: return "Out of memory while reading the figure";
    case FIGURE_TOO_DEEP: return "Figure blocks nested too deeply";
    default: return nullptr;
  }
}

void set_figure_scale(float x, float y, float z) {
  figure_loading.scale_x = x;
  figure_loading.scale_y = y;
  figure_loading.scale_z = z;
}

void set_figure_objlist(ObjList* list) { figure_loading.objlist = list; }

// Name of the figure file being read, beside which its statements' files
// are also looked for.
static char figure_source[PATH_TEXT_SIZE] = "";

void set_figure_source(const char* name) { copy_field(figure_source, PATH_TEXT_SIZE, name != nullptr ? name : ""); }

char figure_problem[FIGURE_PROBLEM_SIZE] = "";

// The figure file being read, for the line its faults are on.
static FILE* figure_being_read = nullptr;

// The number of the line the read has reached: the line ends before the
// file's place, counted from its start, the place then restored. 0 where
// the file has no place (a stream).
static int figure_line() {
  FILE* f = figure_being_read;
  if (f == nullptr) return 0;
  long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 0;
  int line = 1;
  for (long i = 0; i < at; i++) {
    int c = std::fgetc(f);
    if (c == EOF) break;
    if (c == '\n') line++;
  }
  std::fseek(f, at, SEEK_SET);
  return line;
}

// Keeps the text as the read's fault, after the figure file's line when it
// has one.
static void keep_problem(const char* text) {
  const int line = figure_line();
  int at = 0;
  if (line > 0) at = std::snprintf(figure_problem, sizeof figure_problem, "line %d: ", line);
  if (at < 0 || at >= FIGURE_PROBLEM_SIZE) at = 0;
  copy_field(figure_problem + at, FIGURE_PROBLEM_SIZE - at, text);
}

// Keeps the first fault of the read for the caller to report.
static void note_problem(const char* format, const char* name) {
  if (figure_problem[0] != '\0') return;
  char text[FIGURE_PROBLEM_SIZE];
  std::snprintf(text, sizeof text, format, name);
  keep_problem(text);
}

// Keeps a failed object read as the first fault of the read.
static void note_load_error(const char* name, const ObjectFileError& error) {
  if (figure_problem[0] != '\0') return;
  char text[FIGURE_PROBLEM_SIZE];
  format_object_error(text, sizeof text, name, error);
  keep_problem(text);
}

// Opens a file a statement names: through the load path, then beside the
// figure file. The name the file was opened under goes to `where` (the
// name as written when it cannot be opened), so that a saved figure can
// name the file from wherever it is saved.
static FILE* open_statement_file(const char* name, std::string* where) {
  char path[PATH_TEXT_SIZE];
  copy_field(path, PATH_TEXT_SIZE, apply_load_path(name));
  FILE* f = open_for_reading(path, "r");
  if (f == nullptr && figure_source[0] != '\0' && name_beside(figure_source, name, path, sizeof path)) {
    f = open_for_reading(path, "r");
  }
  // Made absolute only when a figure is saved (the program never changes
  // its working directory).
  *where = f != nullptr ? path : name;
  return f;
}

// The directory (absolute, ending in '/') of the figure file being saved,
// or "" for none.
static std::string figure_destination;

void set_figure_destination(const char* name) {
  char full[PATH_TEXT_SIZE];
  figure_destination.clear();
  if (name == nullptr || !host_path_for_writing(name, full, sizeof full)) return;
  figure_destination = full;
  figure_destination.erase(figure_destination.rfind('/') + 1);
}

// How the figure being saved names a file its statements read: relative to
// its own directory, else as the file was found; a name with blanks, which
// a statement cannot hold, stays as it was written.
static std::string name_for_saving(const std::string& opened, const char* written) {
  char relative[PATH_TEXT_SIZE], found[PATH_TEXT_SIZE], absolute[PATH_TEXT_SIZE];
  // Found as opened; else ignoring letter case; a file gone meanwhile is
  // named by its directory's path and its own name.
  const bool made_absolute = host_absolute_path(opened.c_str(), absolute, sizeof absolute) ||
                             (resolve_read_name(opened.c_str(), found, sizeof found) &&
                              host_absolute_path(found, absolute, sizeof absolute)) ||
                             host_path_for_writing(opened.c_str(), absolute, sizeof absolute);
  std::string name = made_absolute ? absolute : opened;
  if (!figure_destination.empty() && name[0] == '/' &&
      host_relative_path(figure_destination.c_str(), name.c_str(), relative, sizeof relative))
    name = relative;
  for (char c : name)
    if (std::isspace(static_cast<unsigned char>(c))) return written;
  return name;
}

void set_figure_segtable(Segment** table, int size) {
  if (table == nullptr || size < 1) {
    figure_loading.segtable = nullptr;
    figure_loading.segtable_size = 0;
  } else {
    figure_loading.segtable = table;
    figure_loading.segtable_size = size;
  }
}


// True when text begins with the keyword, compared ignoring case.
static bool has_prefix(const char* text, const char* keyword) {
  return strncasecmp(text, keyword, std::strlen(keyword)) == 0;
}

// Reads the map file's lines into the map table: each line cut at its comment
// and read as an unsigned number (decimal, 0x hexadecimal, 0 octal; empty
// gives 0). Returns 0, or -1 when the file cannot be opened.
static int read_map_file(const char* name, std::string* where) {
  FILE* f = open_statement_file(name, where);
  if (f == nullptr) {
    note_problem("cannot open \"%s\"", name);
    return -1;
  }
  char line[FIGURE_MAP_LINE_MAX + 1];
  while (figure_loading.map_count < FIGURE_MAP_MAX && read_text_line(line, sizeof line, f) != nullptr) {
    strip_comment(line);
    figure_loading.map[figure_loading.map_count++] = static_cast<uint16_t>(std::strtoul(line, nullptr, 0));
  }
  std::fclose(f);
  return 0;
}

// The plgfile statement: loads one PLG object with the statement's scale,
// shift, sort and map and attaches it to the segment.
static int plgfile_statement(const char* text, Segment* segment) {
  char file[FIGURE_STATEMENT_MAX + 1] = "";
  char map[FIGURE_STATEMENT_MAX + 1] = "";
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  long dx = 0, dy = 0, dz = 0;
  int sort = 0;
  std::sscanf(text, "plgfile = %255s scale %f,%f,%f shift %ld,%ld,%ld sort %d map %255s", file,
              &sx, &sy, &sz, &dx, &dy, &dz, &sort, map);
  std::string map_found, file_found;
  if (map[0] != '\0' && read_map_file(map, &map_found) != 0) return FIG_NO_FILE;

  float scale_x = sx * figure_loading.scale_x;
  float scale_y = sy * figure_loading.scale_y;
  float scale_z = sz * figure_loading.scale_z;
  int32_t shift_x = trunc_to_int32(static_cast<double>(dx) * figure_loading.scale_x);
  int32_t shift_y = trunc_to_int32(static_cast<double>(dy) * figure_loading.scale_y);
  int32_t shift_z = trunc_to_int32(static_cast<double>(dz) * figure_loading.scale_z);
  ObjectLoadOptions options;
  options.scale_x = scale_x;
  options.scale_y = scale_y;
  options.scale_z = scale_z;
  options.shift_x = shift_x;
  options.shift_y = shift_y;
  options.shift_z = shift_z;
  options.sort = static_cast<uint16_t>(sort);
  options.map = figure_loading.map_count > 0 ? figure_loading.map : nullptr;
  options.map_count = figure_loading.map_count;
  options.mode = READ_FIRST_OBJECT;

  FILE* f = open_statement_file(file, &file_found);
  if (f == nullptr) {
    note_problem("cannot open \"%s\"", file);
    return FIG_NO_FILE;
  }
  ObjectFileResult loaded = read_and_close_object_file(f, file, options);
  if (loaded.objects.empty()) {
    if (loaded.error.code != 0) {
      note_load_error(file, loaded.error);
    } else {
      note_problem("no object in \"%s\"", file);
    }
    return FIG_NO_OBJECT;
  }
  Object* object = loaded.objects[0];
  attach_object(segment, object);
  set_object_owner(object, segment);
  if (figure_loading.objlist != nullptr) add_to_objlist(figure_loading.objlist, object);
  // A mesh file may give several Objects: each further one rides on a
  // Segment of its own under this one that does not move against it.
  for (size_t i = 1; i < loaded.objects.size(); i++) {
    Object* more = loaded.objects[i];
    if (give_object_segment(more, segment) == nullptr) {
      free_object(more);
      continue;
    }
    if (figure_loading.objlist != nullptr) add_to_objlist(figure_loading.objlist, more);
  }

  // What the writer needs to load the same object again: the file (where
  // it was found, and as written), the scale and shift in force, and the
  // map file (likewise) after a newline.
  char source[6 * PATH_TEXT_SIZE];
  int n = std::snprintf(source, sizeof source, "%s\t%s scale %f,%f,%f shift %ld,%ld,%ld", file_found.c_str(), file,
                        static_cast<double>(scale_x), static_cast<double>(scale_y),
                        static_cast<double>(scale_z), static_cast<long>(shift_x),
                        static_cast<long>(shift_y), static_cast<long>(shift_z));
  if (map[0] != '\0' && n > 0 && n < static_cast<int>(sizeof source))
    std::snprintf(source + n, sizeof source - static_cast<size_t>(n), "\n%s\t%s", map_found.c_str(), map);
  set_segment_plg_source(segment, source);
  return FIG_OK;
}

int figure_statement(const char* text, Segment* segment) {
  figure_loading.map_count = 0;
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  if (has_prefix(text, "plgfile")) return plgfile_statement(text, segment);
  if (has_prefix(text, "pos")) {
    // Numbers that cannot be read count as 0.
    long x = 0, y = 0, z = 0;
    std::sscanf(text, "pos = %ld,%ld,%ld", &x, &y, &z);
    set_joint_position(segment, trunc_to_int32(static_cast<double>(x) * figure_loading.scale_x),
                       trunc_to_int32(static_cast<double>(y) * figure_loading.scale_y),
                       trunc_to_int32(static_cast<double>(z) * figure_loading.scale_z));
    return FIG_OK;
  }
  if (has_prefix(text, "rot")) {
    float a = 0.0f, b = 0.0f, c = 0.0f;
    std::sscanf(text, "rot = %f,%f,%f", &a, &b, &c);
    set_joint_angles(segment, degrees_to_angle(a), degrees_to_angle(b), degrees_to_angle(c), ORDER_YXZ);
    return FIG_OK;
  }
  if (has_prefix(text, "matrix")) {
    // The joint's rotation as its nine 2.29 entries, row by row: a pose that
    // no three angles make exactly. All nine must be read.
    long r[9];
    if (std::sscanf(text, "matrix = %ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                    &r[6], &r[7], &r[8]) == 9) {
      Matrix m;
      identity_matrix(&m);
      for (int i = 0; i < 9; i++) m.r[i / 3][i % 3] = static_cast<int32_t>(r[i]);
      set_joint_rotation(segment, &m);
    }
    return FIG_OK;
  }
  if (has_prefix(text, "name")) {
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr) return FIG_NO_EQUALS;
    eq++;
    while (std::isspace(static_cast<unsigned char>(*eq))) eq++;
    set_segment_name(segment, eq);
    return FIG_OK;
  }
  if (has_prefix(text, "segnum")) {
    long n;
    if (std::sscanf(text, "segnum = %ld", &n) == 1 && figure_loading.segtable != nullptr && n >= 0 &&
        n < figure_loading.segtable_size) {
      segtable_changes.emplace_back(static_cast<int>(n), figure_loading.segtable[n]);
      figure_loading.segtable[n] = segment;
    }
    return FIG_OK;
  }
  return FIG_OK;
}

// The next character of the figure, with a CR before a LF dropped.
static int next_char(FILE* file) {
  int c = std::fgetc(file);
  if (c == '\r') {
    int d = std::fgetc(file);
    if (d == '\n') return d;
    if (d != EOF) std::ungetc(d, file);
  }
  return c;
}

// Reads one block into a new segment under parent until its "}" or the end
// of the file; depth counts the blocks open around it. A block nested too
// deeply sets *too_deep and ends every open block at once.
static Segment* read_block(FILE* file, Segment* parent, int depth, bool* too_deep) {
  Segment* s = new_segment(parent);
  if (s == nullptr) return nullptr;
  char buffer[FIGURE_STATEMENT_MAX + 1];
  int length = 0;
  for (;;) {
    int c = next_char(file);
    if (c == EOF || c == '}') return s;
    if (c == ';') {
      buffer[length] = '\0';
      figure_statement(buffer, s);
      length = 0;
    } else if (c == '{') {
      if (depth >= FIGURE_DEPTH_MAX) {
        *too_deep = true;
        return s;
      }
      read_block(file, s, depth + 1, too_deep);
      if (*too_deep) return s;
    } else if (length < FIGURE_STATEMENT_MAX) {
      buffer[length++] = static_cast<char>(c);
    }
  }
}

// Takes an Object of a refused figure off its list and frees it.
static void discard_object(Object* object) {
  remove_from_objlist(object);
  free_object(object);
}

Segment* read_figure(FILE* file, Segment* parent) {
  figure_loading.error = FIGURE_READ_OK;
  figure_problem[0] = '\0';
  segtable_changes.clear();
  bool too_deep = false;
  figure_being_read = file;
  Segment* s = read_block(file, parent, 0, &too_deep);
  figure_being_read = nullptr;
  if (s == nullptr) {
    figure_loading.error = FIGURE_NO_MEMORY;
  } else if (too_deep) {
    for (auto it = segtable_changes.rbegin(); it != segtable_changes.rend(); ++it)
      figure_loading.segtable[it->first] = it->second;
    delete_segment(s, discard_object);
    s = nullptr;
    figure_loading.error = FIGURE_TOO_DEEP;
  }
  segtable_changes.clear();
  return s;
}

int skip_figure_start(FILE* file) {
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) return -1;
    if (c == '{') return 0;
  }
}

// The pose of the segment in the world from the joints of its ancestors,
// composed as the tree update composes them (current even while dirty).
static void compose_world_pose(const Segment* s, Matrix* out) {
  if (s->parent == nullptr) {
    copy_matrix(&s->joint, out);
    return;
  }
  compose_world_pose(s->parent, out);
  matrix_product(out, &s->joint, out);
}

static void write_indent(FILE* file, int depth) {
  for (int i = 0; i < depth; i++) std::fputc('\t', file);
}

// Writes text with the characters that end statements or open and close
// blocks (";", "{", "}") replaced by "_", so the text reads back as one
// statement value.
static void write_statement_text(FILE* file, const char* text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    std::fputc(c == ';' || c == '{' || c == '}' ? '_' : c, file);
  }
}

void save_figure(FILE* file, Segment* segment, int depth) {
  if (file == nullptr || segment == nullptr) return;
  write_indent(file, depth);
  std::fputs("{\n", file);

  const char* name = get_segment_name(segment);
  if (name != nullptr) {
    write_indent(file, depth);
    std::fputs("name = ", file);
    write_statement_text(file, name, std::strlen(name));
    std::fputs(";\n", file);
  }

  Matrix pose;
  if (depth == 0) {
    compose_world_pose(segment, &pose);
  } else {
    copy_matrix(&segment->joint, &pose);
  }
  write_indent(file, depth);
  std::fprintf(file, "pos = %ld,%ld,%ld;\n", static_cast<long>(pose.t[0]),
               static_cast<long>(pose.t[1]), static_cast<long>(pose.t[2]));
  int32_t a, b, c;
  matrix_to_angles(&pose, &a, &b, &c);
  write_indent(file, depth);
  std::fprintf(file, "rot = %f,%f,%f;\n", a / 65536.0, b / 65536.0, c / 65536.0);

  Object* object = get_segment_object(segment);
  if (object != nullptr && segment->plg_source != nullptr) {
    // "FOUND\tWRITTEN rest", then "\nFOUND\tWRITTEN" for the map.
    const std::string source = segment->plg_source;
    const size_t newline = source.find('\n');
    const std::string plg = source.substr(0, newline);
    const size_t tab = plg.find('\t'), blank = plg.find(' ', tab);
    const std::string rest = blank == std::string::npos ? "" : plg.substr(blank);
    const std::string plg_name = name_for_saving(plg.substr(0, tab), plg.substr(tab + 1, blank - tab - 1).c_str());
    write_indent(file, depth);
    std::fputs("plgfile = ", file);
    write_statement_text(file, plg_name.data(), plg_name.size());
    write_statement_text(file, rest.data(), rest.size());
    std::fprintf(file, " sort %d", static_cast<int>(get_sort_type(object)));
    if (newline != std::string::npos) {
      const std::string map = source.substr(newline + 1);
      const size_t map_tab = map.find('\t');
      const std::string map_name = name_for_saving(map.substr(0, map_tab), map.substr(map_tab + 1).c_str());
      std::fputs(" map ", file);
      write_statement_text(file, map_name.data(), map_name.size());
    }
    std::fputs(";\n", file);
  }

  for (Segment* child = first_child(segment); child != nullptr; child = next_sibling(child))
    save_figure(file, child, depth + 1);

  write_indent(file, depth);
  std::fputs("}\n", file);
}
