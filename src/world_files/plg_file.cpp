// PLG object files: line reading with comments, the object reader with the
// loader settings and multi-resolution names, colour mapping and the writer.
#include "world_files/plg_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "platform/log.h"

int16_t plg_error = 0;
int32_t plg_error_line = 0;

const char* plg_error_text(int16_t code) {
  switch (code) {
    case PLG_BAD_HEADER: return "the header needs a name, a vertex count and a polygon count";
    case PLG_NO_MEMORY: return "no memory for the object";
    case PLG_TOO_MANY: return "a PLG object holds at most 32,767 vertices and 32,767 polygons";
    case PLG_EOF_IN_VERTICES: return "the file ends inside the vertex lines";
    case PLG_BAD_VERTEX: return "a vertex line needs three numbers";
    case PLG_EOF_IN_POLYGONS: return "the file ends inside the polygon lines";
    case PLG_NO_POINT_COUNT: return "a polygon line needs a colour and a point count";
    case PLG_BAD_POLYGON: return "a polygon line has a missing or bad vertex index, or no memory for it";
    default: return "";
  }
}

// The number of the line the file stands in: the newlines before the
// current position, plus one when it is inside a line. Only errors ask,
// so the file is read again from its start rather than counted always.
static int32_t current_line(FILE* file) {
  long position = std::ftell(file);
  if (position <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  int32_t lines = 0;
  int last = '\n';
  for (long i = 0; i < position; i++) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\n') lines++;
    last = c;
  }
  std::fseek(file, position, SEEK_SET);
  return last == '\n' ? lines : lines + 1;
}

// Records an error code with the line where it was found.
static void set_plg_error(FILE* file, int16_t code) {
  plg_error = code;
  plg_error_line = current_line(file);
}

PlgLoadOptions plg_load = {1.0f, 1.0f, 1.0f, 0, 0, 0, 0, nullptr, 0};

void reset_plg_load() {
  plg_load = PlgLoadOptions{1.0f, 1.0f, 1.0f, 0, 0, 0, 0, nullptr, 0};
  plg_error = PLG_OK;
}

void set_load_scale(float x, float y, float z) {
  plg_load.scale_x = x;
  plg_load.scale_y = y;
  plg_load.scale_z = z;
}

void set_load_shift(int32_t x, int32_t y, int32_t z) {
  plg_load.shift_x = x;
  plg_load.shift_y = y;
  plg_load.shift_z = z;
}

void set_load_sort(uint16_t sort) {
  plg_load.sort = sort;
}

void set_load_map(const uint16_t* map, int count) {
  if (!map || count <= 0) {
    plg_load.map = nullptr;
    plg_load.map_count = 0;
  } else {
    plg_load.map = map;
    plg_load.map_count = count;
  }
}

uint16_t map_colour(uint16_t colour) {
  if (!(colour & 0x8000)) return colour;
  int i = colour & 0x7FFF;
  if (plg_load.map && i < plg_load.map_count) return plg_load.map[i];
  return static_cast<uint16_t>(i);
}

void strip_comment(char* line) {
  char* p;
  if ((p = std::strchr(line, '\n')) != nullptr) *p = '\0';
  if ((p = std::strchr(line, '#')) != nullptr) *p = '\0';
  if ((p = std::strchr(line, '*')) != nullptr) *p = '\0';
}

// Reads one buffer's worth of a line (PLG_LINE_MAX - 1 characters at most; a
// longer line continues at the next call). A DOS line end reads as a plain
// newline. False at end of file.
static bool read_line(FILE* file, char* line) {
  if (!std::fgets(line, PLG_LINE_MAX, file)) return false;
  size_t n = std::strlen(line);
  if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
    line[n - 2] = '\n';
    line[n - 1] = '\0';
  } else if (n >= 1 && line[n - 1] == '\r') {
    // The buffer ended between the two characters of a DOS line end.
    int c = std::getc(file);
    if (c == '\n') line[n - 1] = '\n';
    else if (c != EOF) std::ungetc(c, file);
  }
  return true;
}

// Reads lines until one is non-empty after its comment is cut; false at end
// of file. Sets *multi when a skipped or returned line held "#MULTI".
static bool read_content_line(FILE* file, char* line, bool* multi) {
  for (;;) {
    if (!read_line(file, line)) return false;
    if (multi && std::strstr(line, "#MULTI")) *multi = true;
    strip_comment(line);
    if (line[0] != '\0') return true;
  }
}

static inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Parses a decimal integer at *p (leading white space skipped) into a value in
// [lo, hi]; false if there are no digits or the value is out of range. *p
// moves past the number.
static bool parse_int(const char** p, long lo, long hi, long* value) {
  char* end;
  errno = 0;
  long v = std::strtol(*p, &end, 10);
  if (end == *p || errno == ERANGE || v < lo || v > hi) return false;
  *p = end;
  *value = v;
  return true;
}

// The size threshold carried by a multi-resolution name: the number after the
// first '_' of the token [name, end), or 0 when there is none.
static int32_t name_size(const char* name, const char* end) {
  const char* p = name;
  while (p < end && *p != '_') p++;
  if (p >= end) return 0;
  p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// One loaded coordinate: trunc(value * scale) + shift, the sum as a 32-bit
// machine addition.
static inline int32_t load_coordinate(float value, float scale, int32_t shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(trunc_to_int32(value * scale)) +
                              static_cast<uint32_t>(shift));
}

// strtof of the text, taking a whole number of at most nine digits (the
// common coordinate) straight: where the digits end strtof would stop too
// (no fraction, exponent or hexadecimal prefix follows), and such a
// number converts to the float strtof gives (the same correctly rounded
// value, a minus zero included). Anything else goes to strtof.
static float read_coordinate(const char* text, char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  const char* digits = p;
  int32_t n = 0;
  while (*p >= '0' && *p <= '9' && p - digits < 9) n = n * 10 + (*p++ - '0');
  const char next = *p;
  const bool plain = p != digits && !(next >= '0' && next <= '9') && next != '.' && next != 'e' && next != 'E' &&
                     !(p - digits == 1 && digits[0] == '0' && (next == 'x' || next == 'X'));
  if (!plain) return std::strtof(text, end);
  *end = const_cast<char*>(p);
  const float value = static_cast<float>(n);
  return negative ? -value : value;
}

// Reads the vertex and polygon lines of one object into the current Rep;
// returns 0 or a plg_error code.
static int16_t read_plg_body(FILE* file, char* line, Object* object, int nverts, int npolys) {
  for (int k = 0; k < nverts; k++) {
    if (!read_content_line(file, line, nullptr)) return PLG_EOF_IN_VERTICES;
    const char* p = line;
    float v[3];
    for (float& c : v) {
      char* end;
      c = read_coordinate(p, &end);
      if (end == p) return PLG_BAD_VERTEX;
      p = end;
    }
    add_vertex(object, load_coordinate(v[0], plg_load.scale_x, plg_load.shift_x),
               load_coordinate(v[1], plg_load.scale_y, plg_load.shift_y),
               load_coordinate(v[2], plg_load.scale_z, plg_load.shift_z));
  }
  for (int k = 0; k < npolys; k++) {
    if (!read_content_line(file, line, nullptr)) return PLG_EOF_IN_POLYGONS;
    char* p;
    unsigned long colour = std::strtoul(line, &p, 0);
    const char* q = p;
    long count;
    if (!parse_int(&q, 0, MAX_REP_COUNT, &count)) return PLG_NO_POINT_COUNT;
    // Trailing non-blank characters of the count token are part of it.
    while (*q && *q != ' ' && *q != '\t') q++;
    Polygon* polygon = add_polygon(object, map_colour(static_cast<uint16_t>(colour)), static_cast<int>(count));
    if (!polygon) return PLG_BAD_POLYGON;
    for (long i = 0; i < count; i++) {
      long index;
      if (!parse_int(&q, 0, MAX_REP_COUNT, &index)) return PLG_BAD_POLYGON;
      while (*q && *q != ' ' && *q != '\t') q++;
      if (add_point(object, polygon, static_cast<int>(index)) != 0) return PLG_BAD_POLYGON;
    }
  }
  return PLG_OK;
}

int read_plg_object(FILE* file, Object** object) {
  char line[PLG_LINE_MAX];
  bool multi = false;
  if (!read_content_line(file, line, &multi)) return -1;
  if (*object) multi = true;

  // Header: a name token and the two counts.
  const char* p = line;
  while (is_space(*p)) p++;
  const char* name = p;
  while (*p && !is_space(*p)) p++;
  const char* name_end = p;
  long nverts, npolys;
  const char* counts = p;
  if (name == name_end || !parse_int(&p, 0, MAX_REP_COUNT, &nverts) ||
      !parse_int(&p, 0, MAX_REP_COUNT, &npolys)) {
    // Two counts, one of them past what a Rep holds, are told apart from
    // a header without two counts.
    long long v[2] = {-1, -1};
    bool too_big = false;
    for (long long& c : v) {
      char* end;
      errno = 0;
      c = std::strtoll(counts, &end, 10);
      if (end == counts) c = -1;
      too_big = too_big || c > MAX_REP_COUNT || (errno == ERANGE && c > 0);
      counts = end;
    }
    if (name != name_end && v[0] >= 0 && v[1] >= 0 && too_big) {
      set_plg_error(file, PLG_TOO_MANY);
      return -1;
    }
    set_plg_error(file, PLG_BAD_HEADER);
    return -1;
  }
  int32_t size = multi ? name_size(name, name_end) : 0;

  Object* target = *object;
  Rep* previous = nullptr;
  Rep* added = nullptr;
  if (target) {
    previous = target->current;
    added = add_rep(target, size, static_cast<int>(nverts), static_cast<int>(npolys));
    if (!added) {
      set_plg_error(file, PLG_NO_MEMORY);
      return -1;
    }
  } else {
    target = new_object(static_cast<int>(nverts), static_cast<int>(npolys));
    if (!target) {
      set_plg_error(file, PLG_NO_MEMORY);
      return -1;
    }
    set_rep_size(target, size);
  }

  int16_t code = read_plg_body(file, line, target, static_cast<int>(nverts), static_cast<int>(npolys));
  if (code != PLG_OK) {
    // Nothing partly built is handed back.
    if (added) {
      remove_rep(target, added);
      target->current = previous;
    } else {
      free_object(target);
    }
    set_plg_error(file, code);
    return -1;
  }
  compute_object_geometry(target);
  *object = target;
  plg_error = PLG_OK;
  return 0;
}

Object* load_plg(FILE* file) {
  plg_error = PLG_OK;
  Object* object = nullptr;
  if (read_plg_object(file, &object) != 0) return nullptr;
  set_sort_type(object, plg_load.sort);
  return object;
}

Object* load_multi_plg(FILE* file) {
  plg_error = PLG_OK;
  Object* object = nullptr;
  if (read_plg_object(file, &object) != 0) return nullptr;
  while (read_plg_object(file, &object) == 0) {
  }
  set_sort_type(object, plg_load.sort);
  return object;
}

// Writes the PLG text of the Object's current Rep line by line through emit.
template <typename Emit>
static void write_plg(const Object* object, Emit emit) {
  const Rep* rep = object->current;
  if (!rep) return;
  // A polygon line holds at most 1000 indices of at most 6 characters each.
  char text[8192];
  std::snprintf(text, sizeof(text), "SAVED %d %d\n", rep->nverts, rep->npolys);
  emit(text);
  for (int i = 0; i < rep->nverts; i++) {
    const Vertex* v = &rep->verts[i];
    std::snprintf(text, sizeof(text), "%ld %ld %ld\n", static_cast<long>(v->x), static_cast<long>(v->y),
                  static_cast<long>(v->z));
    emit(text);
  }
  int16_t indices[1000];
  for (int i = 0; i < rep->npolys; i++) {
    uint16_t colour;
    int16_t npoints;
    get_polygon(object, i, &colour, &npoints, indices, 1000);
    // At most 1,000 points of up to seven characters each: the line always
    // fits the buffer, so every offset stays inside it.
    size_t n = static_cast<size_t>(std::snprintf(text, sizeof(text), "0x%04X %d", colour & 0x7FFF, npoints));
    for (int k = 0; k < npoints && k < 1000; k++)
      n += static_cast<size_t>(std::snprintf(text + n, sizeof(text) - n, " %d", indices[k]));
    std::snprintf(text + n, sizeof(text) - n, "\n");
    emit(text);
  }
}

int save_plg(const Object* object, FILE* file) {
  write_plg(object, [file](const char* text) { std::fputs(text, file); });
  return 0;
}

int dump_plg(const Object* object) {
  write_plg(object, [](const char* text) { log_printf("%s", text); });
  return 0;
}
