// The world writer: settings, surfaces, splits and areas, objects and
// figures, tasks, bindings and scripts as the statements that rebuild them.
#include "shell/world_writer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <strings.h>

#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "render/colour.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/body.h"
#include "shell/hand_cursor.h"
#include "shell/bindings.h"
#include "shell/display.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world.h"
#include "shell/world_sources.h"
#include "world_files/object_file.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"

namespace {

// The state of one save.
struct Writer {
  FILE* out = nullptr;
  // The Objects filed in the world now: a deleted one may live on in the
  // undo history, but nothing that names it is written.
  std::unordered_set<const Object*> in_world;
  std::string dir;        // absolute directory of the world file
  std::string base;       // the world file's name without directory and extension
  int next_file = 1;      // number of the next file written beside it
  std::set<std::string> taken;  // absolute paths files of the world come from
  // Files beside the world file that the saved world being replaced
  // wrote there, by bare name: removed once the new world file is in its
  // place, unless a file of the world comes from one.
  std::set<std::string> reusable;
  std::vector<std::string> written;  // the files written beside it, by bare name
  std::string why;        // the first failure
  // Names given to parent Objects that had none, so children can name them.
  std::unordered_map<const Object*, std::string> given_names;
  int next_name = 1;
};

Writer* writer = nullptr;

void refuse_save(const char* format, ...) __attribute__((format(printf, 1, 2)));
void refuse_save(const char* format, ...) {
  if (!writer->why.empty()) return;
  char text[PATH_TEXT_SIZE + 80];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  writer->why = text;
}

// Angle units as the decimal degrees a statement reads back to the same
// units: an angle below 256 degrees is exact in the reader's
// single-precision float; a larger one is first brought into one turn.
double degrees_of(int32_t units) {
  const int64_t turn = int64_t{360} * 65536;
  int64_t u = units;
  if (u >= (int64_t{1} << 24) || u <= -(int64_t{1} << 24)) {
    u %= turn;
    if (u > turn / 2) u -= turn;
    if (u < -turn / 2) u += turn;
  }
  return static_cast<double>(u) / 65536.0;
}

// The directions of a plane in smallest whole numbers: the reader scales
// them again, and small numbers survive its single-precision floats.
void reduced(const int32_t* in, int count, long* out) {
  int64_t g = 0;
  for (int i = 0; i < count; i++) g = std::gcd(g, in[i] < 0 ? -int64_t{in[i]} : int64_t{in[i]});
  if (g == 0) g = 1;
  for (int i = 0; i < count; i++) out[i] = static_cast<long>(in[i] / g);
}

// A text usable as one value of a statement: no blanks, no comment
// characters, nothing the statement splits at.
bool plain_token(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c <= ' ' || c == '#' || c == '*' || c == '=' || c == ';' || c == ',') return false;
  return true;
}

// The path of an absolute file as the world file names it.
std::string from_world(const std::string& absolute) {
  char rel[PATH_TEXT_SIZE];
  if (host_relative_path(writer->dir.c_str(), absolute.c_str(), rel, sizeof rel)) return rel;
  return absolute;
}

// -- Files beside the world file ----------------------------------------------

// The bare name of the next file beside the world file with the extension
// that names no file yet. A save writes no file over another: the files of
// the saved world it replaces stay as they are until the new world file
// has taken its place, and a file of the user's is never touched.
std::string next_beside(const char* extension) {
  for (;;) {
    std::string name = writer->base + "_" + std::to_string(writer->next_file++) + extension;
    std::string path = writer->dir + "/" + name;
    char found[PATH_TEXT_SIZE];
    if (writer->taken.count(path) == 0 && !host_absolute_path(path.c_str(), found, sizeof found)) return name;
  }
}

// The first line of every saved world.
constexpr const char* SAVED_WORLD_MARK = "# World saved by talumen";

// True for a name a save gives the files beside a world file: the world
// file's name, "_", a number, and the extension if any (".plg", ".fig",
// ".pal"); *stem gets it without the extension.
bool beside_name(const std::string& word, std::string* stem, std::string* extension) {
  const std::string prefix = writer->base + "_";
  if (word.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = prefix.size(), digits = 0;
  while (i + digits < word.size() && std::isdigit(static_cast<unsigned char>(word[i + digits]))) digits++;
  if (digits == 0) return false;
  *stem = word.substr(0, i + digits);
  *extension = word.substr(i + digits);
  return extension->empty() || *extension == ".plg" || *extension == ".fig" || *extension == ".pal";
}

// The files beside it that a saved world at `path` names ("room_3" of an
// object or figure statement, "room_5.pal"), and those its figure files
// name in turn ("room_4.plg"). A world file counts only when it is one a
// save wrote (its first line says so).
void note_reusable(const std::string& path, bool figure = false) {
  FILE* f = open_for_reading(path.c_str(), "r");
  if (f == nullptr) return;
  char line[PATH_TEXT_SIZE];
  bool ours = figure || (read_text_line(line, sizeof line, f) != nullptr &&
                         std::strncmp(line, SAVED_WORLD_MARK, std::strlen(SAVED_WORLD_MARK)) == 0);
  std::vector<std::string> figures;
  while (ours && read_text_line(line, sizeof line, f) != nullptr) {
    for (char* t = std::strtok(line, " \t\r\n=;"); t != nullptr; t = std::strtok(nullptr, " \t\r\n=;")) {
      std::string stem, extension;
      if (!beside_name(t, &stem, &extension)) continue;
      if (!extension.empty()) {
        writer->reusable.insert(t);
        continue;
      }
      // An object or figure statement names the file without its extension.
      writer->reusable.insert(stem + ".plg");
      if (writer->reusable.insert(stem + ".fig").second) figures.push_back(stem + ".fig");
    }
  }
  std::fclose(f);
  for (const std::string& fig : figures) note_reusable(writer->dir + "/" + fig, true);
}

// Writes a file beside the world file through the safe writer.
template <typename Body>
bool write_beside(const std::string& name, const char* mode, Body body) {
  std::string path = writer->dir + "/" + name;
  SafeFile f;
  if (safe_create(path.c_str(), mode, &f) == nullptr) {
    refuse_save("Could not create %s", name.c_str());
    return false;
  }
  body(f.file);
  if (!safe_commit(&f)) {
    refuse_save("Could not write %s", name.c_str());
    return false;
  }
  writer->written.push_back(name);
  return true;
}

// After a failed save: the files written beside the world file go again.
void remove_written() {
  for (const std::string& name : writer->written) std::remove((writer->dir + "/" + name).c_str());
}

// After a save: the files of the saved world it replaced that nothing
// comes from any more.
void remove_replaced() {
  for (const std::string& name : writer->reusable) {
    const std::string path = writer->dir + "/" + name;
    const bool written = std::find(writer->written.begin(), writer->written.end(), name) != writer->written.end();
    if (!written && writer->taken.count(path) == 0) std::remove(path.c_str());
  }
}

// The current Rep of the Object as a PLG file beside the world file, of
// its model coordinates (the placement stays in the statement); returns
// its name without ".plg", or "" on failure.
std::string write_plg_copy(const Object* o) {
  std::string name = next_beside(".plg");
  if (!write_beside(name, "w", [o](FILE* f) { save_plg(o, f); })) return "";
  return name.substr(0, name.size() - 4);
}

// The file the Object still is as it was read, as the world file names it
// without ".plg", or "" when it must be written out: changed since, or read
// from a file of several objects (unless the whole load is written as
// one), or under a name a statement cannot hold.
// A surface map must still be the one it was read with, so a map name is
// only kept when asked for.
std::string source_reference(const Object* o, bool map_allowed, bool whole_load = false) {
  const ObjectSource* s = object_source(o);
  if (s == nullptr || (s->objects_in_file != 1 && !whole_load) || !object_unchanged(o)) return "";
  if (!s->map.empty() && (!map_allowed || find_by_name(surface_maps, s->map.c_str()) == nullptr)) return "";
  const std::string& p = s->path;
  if (p.size() < 5 || p.compare(p.size() - 4, 4, ".plg") != 0) return "";
  std::string rel = from_world(p);
  rel.resize(rel.size() - 4);
  return plain_token(rel) ? rel : "";
}

// -- Names --------------------------------------------------------------------

// The name under which the Object is found in object_names, or "": a name
// later given to another Object reaches that one instead.
std::string live_name(const Object* o) {
  const char* n = find_by_value(object_names, o);
  if (n == nullptr || find_by_name(object_names, n) != o) return "";
  return plain_token(n) ? std::string(n) : "";
}

// The Object's name, or one made up for it so that children can name it
// as their parent.
std::string parent_name(const Object* o) {
  std::string n = live_name(o);
  if (!n.empty()) return n;
  auto found = writer->given_names.find(o);
  if (found != writer->given_names.end()) return found->second;
  for (;;) {
    std::string made = "saved_" + std::to_string(writer->next_name++);
    Segment* unused = nullptr;
    if (!find_named_segment(made.c_str(), &unused)) {
      writer->given_names[o] = made;
      return made;
    }
  }
}

// The name of an Area, or "" when it has none that reaches it.
std::string area_name(const Area* a) {
  const char* n = find_by_value(area_names, a);
  if (n == nullptr || find_by_name(area_names, n) != a || !plain_token(n)) return "";
  return n;
}

// -- Settings -----------------------------------------------------------------

const char* stereo_word(int type) {
  switch (type) {
    case STEREO_SWITCH: return "SWITCH";
    case STEREO_SPLIT: return "SPLIT";
    case STEREO_SEPARATE: return "SEPARATE";
    default: return "OFF";
  }
}

// The View's light, clipping distances and start place as they are now.
void write_view() {
  FILE* out = writer->out;
  const View* v = shell_world.current_view;
  std::fprintf(out, "ambient %d\nlight %ld,%ld,%ld\n", v->ambient, long{v->light_pos[0]}, long{v->light_pos[1]},
               long{v->light_pos[2]});
  std::fprintf(out, "hither %ld\nyon %ld\n", long{v->hither}, long{v->yon});
  std::fprintf(out, "start %ld,%ld,%ld %.9g,%.9g,%.9g %.9g\n", long{v->position[0]}, long{v->position[1]},
               long{v->position[2]}, degrees_of(v->pan), degrees_of(v->tilt), degrees_of(v->roll),
               v->zoom / 65536.0);
}

void write_settings() {
  FILE* out = writer->out;
  const View* v = shell_world.current_view;
  std::fprintf(out, "skycolor %d\ngroundcolor %d\nscreenclearcolor %d\nscreenclear %d\n", sky_colour,
               ground_colour, screen_clear_colour, screen_clear);
  write_view();
  if (world_settings.window_edges_given != 0) {
    std::fprintf(out, "window %ld,%ld,%ld,%ld\n", long{v->left}, long{v->top}, long{v->right - v->left + 1},
                 long{v->bottom - v->top + 1});
  }
  const StereoParams& p = stereo_params;
  std::fprintf(out, "stereoset %ld %ld %ld %ld %ld %.9g\n", long{p.screen_distance}, long{p.screen_width},
               long{p.pixel_width}, long{p.eye_spacing}, long{p.convergence_distance}, p.world_scale / 65536.0);
  std::fprintf(out, "stereotype %s\n", stereo_word(screen_settings.stereo_type));
  const char* eyes[2] = {"stereoleft", "stereoright"};
  for (int e = 0; e < 2; e++) {
    const StereoEyeSettings& s = world_settings.stereo_eye_settings[e];
    std::fprintf(out, "%s %d %d %.9g", eyes[e], s.shift, s.mirror, static_cast<double>(s.angle));
    if (s.window[0] >= 0) {
      std::fprintf(out, " %ld %ld %ld %ld", long{s.window[0]}, long{s.window[1]}, long{s.window[2]},
                   long{s.window[3]});
    }
    std::fputc('\n', out);
  }
  if (world_settings.palette_count > 0) {
    std::string name = next_beside(".pal");
    if (write_beside(name, "wb", [](FILE* f) {
          std::fwrite(world_settings.palette_table, 3, static_cast<size_t>(world_settings.palette_count), f);
        })) {
      std::fprintf(out, "palette %s\n", name.c_str());
    }
  }
  char frame[PATH_TEXT_SIZE];
  if (frame_picture_loaded && world_settings.frame_file_name[0] != '\0' &&
      host_absolute_path(world_settings.frame_file_name, frame, sizeof frame)) {
    std::string rel = from_world(frame);
    if (plain_token(rel)) {
      std::fprintf(out, "frame %s %d,%d,%d,%d\n", rel.c_str(), screen_settings.screen_rect[0], screen_settings.screen_rect[1],
                   screen_settings.screen_rect[2], screen_settings.screen_rect[3]);
    } else {
      // The picture would be lost without a word on reading back.
      refuse_save("Not saved: the frame picture's path (%s) cannot be named in a world file", rel.c_str());
    }
  }
}

// Entries of a name table oldest first, so that reading them again leaves
// the newest in front as now.
std::vector<NameEntry*> oldest_first(NameTable table) {
  std::vector<NameEntry*> entries;
  for (NameEntry* e = table; e != nullptr; e = e->next) entries.push_back(e);
  std::reverse(entries.begin(), entries.end());
  return entries;
}

void write_surfaces() {
  for (NameEntry* e : oldest_first(surface_defs)) {
    if (plain_token(e->name)) std::fprintf(writer->out, "surfacedef %s 0x%X\n", e->name, name_value_number(e->value));
  }
  for (NameEntry* e : oldest_first(surface_maps)) {
    if (!plain_token(e->name)) continue;
    std::fprintf(writer->out, "surfacemap %s\n", e->name);
    for (auto* m = static_cast<SurfaceMapEntry*>(e->value); m != nullptr; m = m->next)
      std::fprintf(writer->out, "surface %u %s\n", m->key, m->surface_name);
  }
}

// -- Objects ------------------------------------------------------------------

// Segments of the viewer's body and of the cursors.
bool is_body_segment(const Segment* s) {
  if (s == nullptr) return false;
  if (s == body_segment || s == head_segment || s == eye_segment || s == grab_pivot || s == pointer_segment)
    return true;
  for (Segment* g : glove_segments)
    if (g == s) return true;
  return false;
}

// True for the Objects of the cursors, which hang on the body.
bool is_cursor_object(const Object* o) {
  Segment* s = get_object_owner(o);
  if (s == nullptr) return false;
  if (is_body_segment(s)) return true;
  Segment* root = root_segment(s);
  return (root == body_segment || root == grab_pivot) && (o->flags & OBJ_NOT_PICKABLE) != 0;
}

// The top of the part of a figure that belongs to the world: the root, or
// the Segment that hangs on the hand while it is held.
Segment* world_top(Segment* s) {
  while (parent_segment(s) != nullptr && !is_body_segment(parent_segment(s))) s = parent_segment(s);
  return s;
}

// Children in the reverse of their list order: reading puts each new
// child in front, so the list comes back in its present order.
std::vector<Segment*> children_for_reading(const Segment* s) {
  std::vector<Segment*> c;
  for (Segment* k = first_child(s); k != nullptr; k = next_sibling(k)) c.push_back(k);
  std::reverse(c.begin(), c.end());
  return c;
}

// The pose a Segment is written with: the world pose for the top of a
// tree, the joint inside it.
void pose_of(Segment* s, bool top, Matrix* m) {
  copy_matrix(top ? world_matrix(s) : joint_matrix(s), m);
}

// The largest difference between the rotation entries of two matrices.
int64_t rotation_distance(const Matrix* m, const Matrix* n) {
  int64_t worst = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) worst = std::max(worst, std::abs(int64_t{m->r[i][j]} - n->r[i][j]));
  return worst;
}

// Angles (order code 0) whose rotation is the pose's. matrix_to_angles
// lands within a few angle units of them; the units around it are tried,
// so that a pose made from angles (a world or figure file, a task's turn)
// is written as the very angles that make it again, and any other pose as
// the nearest. Returns true when they make it exactly.
bool angles_for(const Matrix* m, int32_t* out) {
  int32_t a0, b0, c0;
  matrix_to_angles(m, &a0, &b0, &c0);
  int64_t best = INT64_MAX;
  constexpr int REACH = 4;
  for (int da = -REACH; da <= REACH && best != 0; da++) {
    for (int db = -REACH; db <= REACH && best != 0; db++) {
      for (int dc = -REACH; dc <= REACH && best != 0; dc++) {
        Matrix n;
        standard_matrix(&n, a0 + da, b0 + db, c0 + dc, 0, 0, 0);
        int64_t d = rotation_distance(m, &n);
        if (d < best) {
          best = d;
          out[0] = a0 + da;
          out[1] = b0 + db;
          out[2] = c0 + dc;
        }
      }
    }
  }
  return best == 0;
}

// The nine rotation entries of a pose, row by row, for the matrix
// statements of world and figure files.
std::string rotation_entries(const Matrix* m) {
  std::string text;
  for (int i = 0; i < 9; i++) {
    text += (i == 0 ? "" : ",") + std::to_string(m->r[i / 3][i % 3]);
  }
  return text;
}

// "a,b,c x,y,z" of a pose: angles in degrees, then the translation.
std::string pose_text(const Matrix* m) {
  int32_t angles[3];
  angles_for(m, angles);
  const int32_t a = angles[0], b = angles[1], c = angles[2];
  char text[160];
  std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g %ld,%ld,%ld", degrees_of(a), degrees_of(b), degrees_of(c),
                long{m->t[0]}, long{m->t[1]}, long{m->t[2]});
  return text;
}

// A surface map name that no map has: the object statement's field for
// "no map" when a field after it must be given.
std::string no_map() {
  std::string name = "nomap";
  while (find_by_name(surface_maps, name.c_str()) != nullptr) name += "_";
  return name;
}

// The file a statement reads an Object from, with the scale and map to
// read it with: the Object's own file when it still is what that file
// gives, else a copy written beside the world file (file "" when that
// failed). `reference` false always writes the copy.
struct ObjectFile {
  std::string file;
  std::string scale;  // "SX,SY,SZ"
  std::string map;    // the object statement's map field
};

ObjectFile object_file(const Object* o, bool reference, bool map_allowed, bool whole_load = false) {
  const ObjectSource* s = object_source(o);
  ObjectFile f{reference ? source_reference(o, map_allowed, whole_load) : "", "1,1,1", no_map()};
  if (f.file.empty()) {
    f.file = write_plg_copy(o);
    return f;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", static_cast<double>(s->scale[0]),
                static_cast<double>(s->scale[1]), static_cast<double>(s->scale[2]));
  f.scale = text;
  if (!s->map.empty()) f.map = s->map;
  return f;
}

// An object statement's file field: "name=file" or "file".
std::string file_field(const std::string& name, const std::string& file) {
  return name.empty() ? file : name + "=" + file;
}

// An Object placed once (no Segment): at the placement it was read with,
// or, for one whose model and world coordinates agree (a polyobj), where
// it stands.
void write_fixed_object(const Object* o, bool whole_load = false) {
  const ObjectSource* s = object_source(o);
  const bool placed = s != nullptr && s->fixed;
  // Without a known placement the model coordinates are where it stands:
  // a polyobj, or a loaded object left without a Segment.
  const ObjectFile f = object_file(o, placed, true, whole_load);
  if (f.file.empty()) return;
  float angles[3] = {0.0f, 0.0f, 0.0f};
  int32_t position[3] = {0, 0, 0};
  if (placed) {
    std::copy(s->angles, s->angles + 3, angles);
    std::copy(s->position, s->position + 3, position);
  }
  std::fprintf(writer->out, "object %s %s %.9g,%.9g,%.9g %ld,%ld,%ld %d %s fixed\n",
               file_field(live_name(o), f.file).c_str(), f.scale.c_str(), static_cast<double>(angles[0]),
               static_cast<double>(angles[1]), static_cast<double>(angles[2]), long{position[0]}, long{position[1]},
               long{position[2]}, get_sort_type(o), f.map.c_str());
}

// True when the tree can be written as object statements: every Segment
// carries an Object and none has a name of its own.
bool statement_tree(const Segment* s) {
  if (get_segment_object(s) == nullptr || get_segment_name(s) != nullptr) return false;
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c))
    if (!statement_tree(c)) return false;
  return true;
}

// The object statement of one Segment of a statement tree (its parent is
// written before it), with the matrix statement its pose may need.
void write_statement_node(Segment* s, bool top) {
  Object* o = get_segment_object(s);
  const ObjectFile f = object_file(o, true, true);
  if (f.file.empty()) return;
  Matrix pose;
  pose_of(s, top, &pose);
  int32_t angles[3];
  const bool exact = angles_for(&pose, angles);
  // A pose that angles do not make exactly is set by a matrix statement,
  // which finds the Object by its name.
  std::string name = first_child(s) != nullptr || !exact ? parent_name(o) : live_name(o);
  std::string parent = top ? "" : parent_name(get_segment_object(parent_segment(s)));
  std::fprintf(writer->out, "object %s %s %s %d %s %s\n", file_field(name, f.file).c_str(), f.scale.c_str(),
               pose_text(&pose).c_str(), get_sort_type(o), f.map.c_str(), parent.c_str());
  if (!exact) std::fprintf(writer->out, "matrix %s %s\n", name.c_str(), rotation_entries(&pose).c_str());
}

void indent_to(FILE* f, int depth) {
  for (int i = 0; i < depth; i++) std::fputc('\t', f);
}

// The statements of one Segment of a figure file, a block inside the
// file's outer Segment at depth 1 and more, with its joint (or `pose`).
// The outer Segment (depth 0) takes its pose from the figure statement.
void write_figure_segment(FILE* f, Segment* s, int depth, const Matrix* pose = nullptr) {
  if (depth > 0) {
    indent_to(f, depth - 1);
    std::fputs("{\n", f);
  }
  // A part keeps its name: the Segment's own, else the name its Object was
  // given by a world file (an object statement's child left below a bare
  // joint when its parent was deleted), so that tasks and scripts find it.
  std::string object_name;
  const char* name = get_segment_name(s);
  if (name == nullptr && get_segment_object(s) != nullptr) {
    object_name = live_name(get_segment_object(s));
    if (!object_name.empty()) name = object_name.c_str();
  }
  if (name != nullptr && std::strpbrk(name, ";{}") == nullptr) {
    indent_to(f, depth);
    std::fprintf(f, "name = %s;\n", name);
  }
  if (depth > 0) {
    int32_t angles[3];
    const Matrix* j = pose != nullptr ? pose : joint_matrix(s);
    const bool exact = angles_for(j, angles);
    indent_to(f, depth);
    std::fprintf(f, "pos = %ld,%ld,%ld;\n", long{j->t[0]}, long{j->t[1]}, long{j->t[2]});
    indent_to(f, depth);
    std::fprintf(f, "rot = %.9g,%.9g,%.9g;\n", degrees_of(angles[0]), degrees_of(angles[1]), degrees_of(angles[2]));
    if (!exact) {
      indent_to(f, depth);
      std::fprintf(f, "matrix = %s;\n", rotation_entries(j).c_str());
    }
  }
  if (Object* o = get_segment_object(s)) {
    // A figure's plgfile statement reads a map file, not a surface map.
    const ObjectFile plg = object_file(o, true, false);
    if (!plg.file.empty()) {
      indent_to(f, depth);
      std::fprintf(f, "plgfile = %s.plg scale %s shift 0,0,0 sort %d;\n", plg.file.c_str(), plg.scale.c_str(),
                   get_sort_type(o));
    }
  }
  for (Segment* c : children_for_reading(s)) write_figure_segment(f, c, depth + 1);
  if (depth > 0) {
    indent_to(f, depth - 1);
    std::fputs("}\n", f);
  }
}

// A tree with Segments of its own (names, joints without Objects) as a
// figure file beside the world file and the figure statement that places it.
void write_figure_tree(Segment* top) {
  std::string name = next_beside(".fig");
  // The PLG files of its Objects are written while the figure is.
  std::string text;
  bool wrapped = false;
  {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&buffer, &size);
    if (mem == nullptr) {
      refuse_save("Out of memory");
      return;
    }
    // A top whose pose angles do not make exactly goes one block down,
    // under an outer Segment at the world's origin, with its matrix.
    Matrix pose;
    pose_of(top, true, &pose);
    int32_t angles[3];
    wrapped = !angles_for(&pose, angles);
    if (wrapped) {
      write_figure_segment(mem, top, 1, &pose);
    } else {
      write_figure_segment(mem, top, 0);
    }
    std::fclose(mem);
    text.assign(buffer, size);
    std::free(buffer);
  }
  if (!write_beside(name, "w", [&text](FILE* f) { std::fwrite(text.data(), 1, text.size(), f); })) return;
  Matrix pose;
  pose_of(top, true, &pose);
  std::fprintf(writer->out, "figure %s 1,1,1 %s\n", name.substr(0, name.size() - 4).c_str(),
               wrapped ? "0,0,0 0,0,0" : pose_text(&pose).c_str());
}

// The Objects of the world, gathered once: those placed once on each
// split's own list, those placed once in Areas, and the tops of the trees
// that carry the others.
struct WorldObjects {
  std::unordered_map<const ObjList*, std::vector<Object*>> on_split;
  std::vector<Object*> fixed;
  std::vector<Segment*> tops;
  std::set<const ObjList*> split_lists;
  std::unordered_map<const Object*, const ObjList*> list_of;  // the list holding each Object
};
WorldObjects* gathered = nullptr;

void gather_object(Object* o) {
  if (is_cursor_object(o)) return;
  writer->in_world.insert(o);
  Segment* s = get_object_owner(o);
  if (s == nullptr) {
    const ObjList* list = gathered->list_of[o];
    if (list != nullptr && gathered->split_lists.count(list)) {
      gathered->on_split[list].push_back(o);
    } else {
      gathered->fixed.push_back(o);
    }
    return;
  }
  Segment* top = world_top(s);
  if (std::find(gathered->tops.begin(), gathered->tops.end(), top) == gathered->tops.end())
    gathered->tops.push_back(top);
}

void note_split_lists(const Split* s) {
  if (s == nullptr) return;
  gathered->split_lists.insert(s->objects);
  if (s->neg_kind == NODE_SPLIT) note_split_lists(static_cast<const Split*>(s->neg_child));
  if (s->pos_kind == NODE_SPLIT) note_split_lists(static_cast<const Split*>(s->pos_child));
}

// Walk bodies reverse the list order, which reading reverses again.
void write_fixed_list(std::vector<Object*> list) {
  std::reverse(list.begin(), list.end());
  for (Object* o : list) write_fixed_object(o);
}

// The Objects of one load of a file of several objects (in the file's
// order), when one statement reading that file again files them as they
// are: all of them in the world, unchanged, placed as read, in one list,
// one after another in the file's order. Else none.
std::vector<Object*> whole_load(const std::vector<Object*>& fixed, const Object* first,
                                const std::unordered_map<const Object*, int32_t>& rank) {
  const ObjectSource* s = object_source(first);
  if (s == nullptr || s->objects_in_file < 2 || !s->fixed) return {};
  std::vector<Object*> members(static_cast<size_t>(s->objects_in_file), nullptr);
  for (Object* o : fixed) {
    const ObjectSource* t = object_source(o);
    if (t == nullptr || t->load != s->load || t->path != s->path) continue;
    if (!object_unchanged(o) || t->index < 0 || t->index >= s->objects_in_file) return {};
    members[static_cast<size_t>(t->index)] = o;
  }
  for (size_t i = 0; i < members.size(); i++) {
    if (members[i] == nullptr || gathered->list_of[members[i]] != gathered->list_of[members[0]]) return {};
    auto r = rank.find(members[i]), r0 = rank.find(members[0]);
    if (r == rank.end() || r0 == rank.end() || r->second != r0->second + static_cast<int32_t>(i)) return {};
  }
  if (source_reference(first, true, true).empty()) return {};
  return members;
}

// Drawing takes the Objects of an Area in list order, and polygons of equal
// depth are drawn in an order that depends on it; each list holds its
// Objects newest filed first. So the statements are written in the order
// the Objects were last filed: in each list from its last Object to its
// first. A statement files its Object when read (a figure statement files
// all of its tree at once, root first), and an Object of a tree can only
// follow its parent; among the statements that can come next, the one
// whose Object was filed earliest comes first.
struct Pending {
  int32_t rank;     // place from the end of its list: 0 was filed first
  int kind;         // 0 placed once, 1 statement tree node, 2 figure tree
  Object* object;   // kind 0
  Segment* segment; // kinds 1 and 2
  bool top;         // the top of a tree; for kind 0, a whole load
  bool operator>(const Pending& o) const { return rank > o.rank; }
};

void write_in_filing_order(const WorldObjects& objects) {
  std::unordered_map<const Object*, int32_t> rank;
  for (const ObjList* l : world_lists()) {
    std::vector<const Object*> in;
    for (const Object* o = first_object(l); o != nullptr; o = next_object(o)) in.push_back(o);
    for (size_t i = 0; i < in.size(); i++) rank[in[i]] = static_cast<int32_t>(in.size() - 1 - i);
  }
  auto rank_of = [&](const Object* o) {
    auto r = rank.find(o);
    return r != rank.end() ? r->second : 0;
  };
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> ready;
  std::set<const Object*> grouped;
  for (Object* o : objects.fixed) {
    if (grouped.count(o)) continue;
    std::vector<Object*> members = whole_load(objects.fixed, o, rank);
    if (members.empty()) {
      ready.push({rank_of(o), 0, o, nullptr, false});
    } else {
      grouped.insert(members.begin(), members.end());
      ready.push({rank_of(members[0]), 0, members[0], nullptr, true});
    }
  }
  for (Segment* top : objects.tops) {
    const Object* first = get_segment_object(top);
    ready.push({first != nullptr ? rank_of(first) : 0, statement_tree(top) ? 1 : 2, nullptr, top, true});
  }
  while (!ready.empty()) {
    Pending p = ready.top();
    ready.pop();
    if (p.kind == 0) {
      write_fixed_object(p.object, p.top);
    } else if (p.kind == 2) {
      write_figure_tree(p.segment);
    } else {
      write_statement_node(p.segment, p.top);
      for (Segment* c : children_for_reading(p.segment))
        ready.push({rank_of(get_segment_object(c)), 1, nullptr, c, false});
    }
  }
}

// -- Splits and areas ---------------------------------------------------------

bool is_initial_split(const Split* s) {
  return s == world_split_root && s->plane.x == WORLD_SPLIT_X && s->plane.y == 0 && s->plane.z == 0 &&
         s->plane.nx == 1 && s->plane.ny == 0 && s->plane.nz == 0 && s->id == 0;
}

// Splits parents first, as add_split needs them, each followed by the
// Objects on its own list; every Area met gets a point inside it.
void write_splits(const Split* s, std::unordered_map<const Area*, std::vector<int32_t>>* inside) {
  if (s == nullptr) return;
  if (!is_initial_split(s)) {
    long n[3];
    const int32_t normal[3] = {s->plane.nx, s->plane.ny, s->plane.nz};
    reduced(normal, 3, n);
    std::fprintf(writer->out, "split %ld,%ld,%ld %ld,%ld,%ld %u\n", long{s->plane.x}, long{s->plane.y},
                 long{s->plane.z}, n[0], n[1], n[2], s->id);
    auto found = gathered->on_split.find(s->objects);
    if (found != gathered->on_split.end()) write_fixed_list(found->second);
  }
  // A point of each child: the split's own point lies on the non-negative
  // side; one step against the normal's largest direction, on the negative.
  size_t k = 0;
  const int32_t normal[3] = {s->plane.nx, s->plane.ny, s->plane.nz};
  for (size_t i = 1; i < 3; i++)
    if (std::abs(int64_t{normal[i]}) > std::abs(int64_t{normal[k]})) k = i;
  for (int side = 0; side < 2; side++) {
    uint8_t kind = side == 0 ? s->neg_kind : s->pos_kind;
    void* child = side == 0 ? s->neg_child : s->pos_child;
    if (kind == NODE_SPLIT) {
      write_splits(static_cast<const Split*>(child), inside);
    } else if (kind == NODE_AREA && child != nullptr) {
      std::vector<int32_t> p = {s->plane.x, s->plane.y, s->plane.z};
      if (side == 0) p[k] -= normal[k] > 0 ? 1 : -1;
      (*inside)[static_cast<const Area*>(child)] = p;
    }
  }
}

// One area statement per name, oldest first, at a point that find_area
// takes to the same Area; then the floors, ceilings and visible-from lists
// of the named Areas.
void write_areas(const std::unordered_map<const Area*, std::vector<int32_t>>& inside) {
  for (NameEntry* e : oldest_first(area_names)) {
    const Area* a = static_cast<const Area*>(e->value);
    auto p = inside.find(a);
    if (a == nullptr || p == inside.end() || !plain_token(e->name)) continue;
    const std::vector<int32_t>& q = p->second;
    if (find_area(world_split_root, q[0], q[1], q[2]) != a) continue;
    std::fprintf(writer->out, "area %ld,%ld,%ld %s\n", long{q[0]}, long{q[1]}, long{q[2]}, e->name);
  }
  for (NameEntry* e : oldest_first(area_names)) {
    const Area* a = static_cast<const Area*>(e->value);
    if (a == nullptr || area_name(a) != e->name || inside.count(a) == 0) continue;
    const int32_t floor[4] = {a->floor_a, a->floor_b, a->floor_c, a->floor_d};
    const int32_t ceiling[4] = {a->ceiling_a, a->ceiling_b, a->ceiling_c, a->ceiling_d};
    const char* words[2] = {"floor", "ceiling"};
    const int32_t* planes[2] = {floor, ceiling};
    for (int i = 0; i < 2; i++) {
      const int32_t* c = planes[i];
      if (c[0] == 0 && c[1] == 1 && c[2] == 0 && c[3] == 0) continue;
      long r[4];
      reduced(c, 4, r);
      std::fprintf(writer->out, "%s %s %ld,%ld,%ld,%ld\n", words[i], e->name, r[0], r[1], r[2], r[3]);
    }
    std::vector<const Area*> from;
    for (const AreaLink* l = a->visible_from; l != nullptr; l = l->next) from.push_back(l->area);
    std::reverse(from.begin(), from.end());
    for (const Area* other : from) {
      std::string n = area_name(other);
      if (!n.empty()) std::fprintf(writer->out, "visfrom %s %s\n", e->name, n.c_str());
    }
  }
}

// -- Tasks, bindings, scripts ---------------------------------------------------

const char* function_name(TaskFunction f) {
  for (const NamedFunction& n : named_functions)
    if (n.function == f) return n.name;
  return nullptr;
}

// The tasks of world files, oldest first; each task's argument is made
// again from its state.
void write_tasks() {
  std::vector<const Task*> tasks;
  for (const Task* t = task_list; t != nullptr; t = t->next) tasks.push_back(t);
  std::reverse(tasks.begin(), tasks.end());
  for (const Task* t : tasks) {
    const char* name = function_name(t->function);
    if (name == nullptr) continue;
    std::string argument;
    if (t->function == spinner) {
      const auto* st = static_cast<const SpinnerState*>(t->data);
      if (st == nullptr || st->object == nullptr || writer->in_world.count(st->object) == 0) continue;
      argument = live_name(st->object);
      if (argument.empty()) continue;
      for (int i = 0; i < st->colour_count; i++) {
        char c[16];
        std::snprintf(c, sizeof c, "%s0x%X", i == 0 ? ";" : ",", st->colours[i]);
        argument += c;
      }
    } else if (t->function == sculspin) {
      const auto* st = static_cast<const SculspinState*>(t->data);
      if (st == nullptr || st->segment == nullptr || get_segment_object(st->segment) == nullptr ||
          writer->in_world.count(get_segment_object(st->segment)) == 0)
        continue;
      argument = live_name(get_segment_object(st->segment));
      if (argument.empty()) continue;
      char c[80];
      std::snprintf(c, sizeof c, ";%.9g,%.9g,%.9g", degrees_of(st->angles[0]), degrees_of(st->angles[1]),
                    degrees_of(st->angles[2]));
      argument += c;
    }
    std::fprintf(writer->out, "task %s %ld %s\n", name, long{t->period}, argument.c_str());
  }
}

void write_bindings() {
  std::vector<const KeyBinding*> keys;
  for (const KeyBinding* b = key_bindings; b != nullptr; b = b->next) keys.push_back(b);
  std::reverse(keys.begin(), keys.end());
  for (const KeyBinding* b : keys) {
    if (const char* f = function_name(b->function)) std::fprintf(writer->out, "key %x %s %u\n", b->key, f, b->value);
  }
  std::vector<const ControlBinding*> controls;
  for (const ControlBinding* b = control_bindings; b != nullptr; b = b->next) controls.push_back(b);
  std::reverse(controls.begin(), controls.end());
  for (const ControlBinding* b : controls) {
    if (const char* f = function_name(b->function)) {
      std::fprintf(writer->out, "control %d,%d,%d,%d %u %s %u\n", b->left, b->top, b->width, b->height, b->buttons,
                   f, b->value);
    }
  }
}

// The scripts the world ran, by the files they were read from: the saved
// world runs what the world ran, and nothing else.
void write_scripts() {
  bool any = false;
  for (int i = 0; i < scripts_run_count(); i++) {
    std::string rel = from_world(script_run(i));
    if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".kex") == 0) rel.resize(rel.size() - 4);
    if (plain_token(rel)) {
      std::fprintf(writer->out, "kexscript %s\n", rel.c_str());
      any = true;
    } else {
      // The world would read back without its script, and nothing would say so.
      refuse_save("Not saved: the script's path (%s) cannot be named in a world file", rel.c_str());
    }
  }
  // Reading the world back runs the scripts' main functions again, and
  // what they do to the camera would be done twice: the view as it was
  // saved is set once more after them.
  if (any) {
    std::fputs("# The view as it was saved, after the scripts have run.\n", writer->out);
    write_view();
  }
}

void write_world() {
  std::fprintf(writer->out, "%s\n", SAVED_WORLD_MARK);
  write_settings();
  write_surfaces();
  WorldObjects objects;
  gathered = &objects;
  note_split_lists(world_split_root);
  for (const ObjList* l : world_lists())
    for (const Object* o = first_object(l); o != nullptr; o = next_object(o)) objects.list_of[o] = l;
  walk_split_tree(world_split_root, gather_object);
  std::unordered_map<const Area*, std::vector<int32_t>> inside;
  write_splits(world_split_root, &inside);
  std::fputs("endsplits\n", writer->out);
  write_areas(inside);
  write_in_filing_order(objects);
  gathered = nullptr;
  write_tasks();
  write_bindings();
  write_scripts();
}

// The name's file name without directory and extension.
std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

}  // namespace

bool save_world(const char* name, char* why, size_t capacity) {
  auto report = [&](const std::string& text) {
    if (why != nullptr && capacity > 0) copy_field(why, static_cast<int>(capacity), text.c_str());
    return false;
  };
  char full[PATH_TEXT_SIZE];
  if (!host_path_for_writing(name, full, sizeof full)) return report(std::string("Could not create ") + name);
  Writer w;
  std::string path = full;
  w.dir = path.substr(0, path.rfind('/'));
  if (w.dir.empty()) w.dir = "/";
  w.base = base_of(path);
  if (!plain_token(w.base)) w.base = "world";
  writer = &w;
  note_reusable(path);
  for (int i = 0; i < scripts_run_count(); i++) w.taken.insert(script_run(i));
  walk_split_tree(world_split_root, [](Object* o) {
    if (const ObjectSource* s = object_source(o)) writer->taken.insert(s->path);
  });
  for (Object* o = first_object(shell_world.world_objlist); o != nullptr; o = next_object(o))
    if (const ObjectSource* s = object_source(o)) w.taken.insert(s->path);
  // A world is saved under a name of its own: never over a file the world
  // reads (its objects and scripts would be lost), nor under a name that
  // would be read back as an object, figure or script file.
  const char* file = file_name_part(full);
  const char* dot = std::strrchr(file, '.');
  if (w.taken.count(path) != 0 || is_object_file_name(file) || std::strstr(file, ".fig") != nullptr ||
      (dot != nullptr && strcasecmp(dot, ".kex") == 0)) {
    writer = nullptr;
    return report(std::string("Not saved: ") + name + " is a file the world reads, or not a world file's name");
  }
  SafeFile out;
  if (safe_create(full, "w", &out) == nullptr) {
    writer = nullptr;
    return report(std::string("Could not create ") + name);
  }
  w.out = out.file;
  write_world();
  bool saved = w.why.empty();
  if (saved) {
    saved = safe_commit(&out);
    if (!saved) w.why = std::string("Could not write ") + name;
  } else {
    safe_abandon(&out);
  }
  if (saved) {
    remove_replaced();
  } else {
    remove_written();
  }
  writer = nullptr;
  return saved ? true : report(w.why);
}

void save_world_command() {
  char name[PATH_TEXT_SIZE];
  prompt_answer("World file to save? ", name, PATH_TEXT_MAX);
  if (name[0] == 0) return;
  char why[PATH_TEXT_SIZE + 80];
  if (save_world(name, why, sizeof why)) {
    message_box("World saved");
    pause_ms(600);
  } else {
    message_box(why);
    read_key();
  }
}
