// World-building statements: loading and placing figures and PLG objects,
// moving named objects, splitting planes, floors from points and
// single-polygon objects.
#include "shell/world_statements.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "builtin_palette.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "render/screen.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/scan_fields.h"
#include "shell/shell_state.h"
#include "shell/world_file_place.h"
#include "shell/world_sources.h"
#include "world_files/figure_file.h"
#include "world_files/object_file.h"
#include "world_files/split_tree.h"

// Room for one value text of a line, and for a file name with an extension
// appended.
constexpr int TOKEN_SIZE = WORLD_LINE_MAX + 1;
// The four extra characters are for ".fig" or ".plg", appended with strcat to a token of up to 255
// characters.
constexpr int FILE_TEXT_SIZE = TOKEN_SIZE + 4;

// Used with count 3 for split normals and count 4 for floor planes, where the constant term also
// enters the sum. For (0, 2, 0), s is 2 and the result is (0, 536870912, 0); for (1, 1, 0) it is
// (268435456, 268435456, 0).
int normalise_plane(const double* in, int count, int32_t* out) {
  double s = 0.0;
  for (int i = 0; i < count; i++) s += std::fabs(in[i]);
  // Written as a negated "greater than" so that a NaN sum is refused too; "s <= 0.0001" would let
  // it through.
  if (!(s > 0.0001)) return 0;
  double unit = s / 536870912.0;
  // No component exceeds s in size, so for finite input each result stays within 2^29 and fits an
  // int32_t.
  for (int i = 0; i < count; i++) out[i] = trunc_to_int32(in[i] / unit);
  return 1;
}

// The text after the first "=" of name, or name itself.
static const char* after_equals(const char* name) {
  const char* eq = std::strchr(name, '=');
  return eq != nullptr ? eq + 1 : name;
}

// Depth-first search that stops at the first Object found, the Segment itself being tested before
// its children.
int tree_has_object(Segment* s) {
  if (get_segment_object(s) != nullptr) return 1;
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) {
    if (tree_has_object(c)) return 1;
  }
  return 0;
}

void figure_world_statement(const char* line) {
  char file[FILE_TEXT_SIZE];
  char name[TOKEN_SIZE] = "";
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  long px = 0, py = 0, pz = 0;
  if (scan_fields(line, "%*s %255s %f,%f,%f %f,%f,%f %ld,%ld,%ld %255s ", file, &sx, &sy, &sz, &rx, &ry, &rz,
                  &px, &py, &pz, name) < 1) {
    return;
  }
  std::strcat(file, ".fig");
  const char* file_name = after_equals(file);

  set_figure_scale(sx, sy, sz);
  set_figure_objlist(shell_world.world_objlist);
  char opened[PATH_TEXT_SIZE];
  FILE* f = open_named_file(apply_load_path(file_name), file_name, "r", opened, sizeof opened);
  if (f == nullptr) return;
  set_figure_source(opened);
  Segment* s = read_figure(f, nullptr);
  set_figure_source(nullptr);
  if (figure_problem[0] != '\0') world_warning("%s: %s", file_name, figure_problem);
  if (s != nullptr) {
    set_joint_position(s, static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(pz));
    set_joint_angles(s, degrees_to_angle(rx), degrees_to_angle(ry), degrees_to_angle(rz), ORDER_YXZ);
    update_tree(s);
    // Nothing refers to a figure that carries no Object: free it rather
    // than lose it. The parts of one that stays are found by their names.
    if (!tree_has_object(s)) delete_segment(s, nullptr);
    else register_named_parts(s);
  }
  std::fclose(f);
}

// Gives each polygon of the Object's current Rep the surface definition
// that the map names for its colour word; others keep their colour.
static void apply_surface_map(Object* object, const SurfaceMapEntry* map) {
  int16_t nverts = 0, npolys = 0;
  get_rep_counts(object, &nverts, &npolys);
  for (int i = 0; i < npolys; i++) {
    uint16_t colour = 0;
    int16_t npoints = 0;
    // Only the colour is wanted here, hence the null point buffer of size 0.
    if (get_polygon(object, i, &colour, &npoints, nullptr, 0) != 0) continue;
    const SurfaceMapEntry* e = map;
    while (e != nullptr && e->key != colour) e = e->next;
    if (e == nullptr) continue;
    // A matching key whose surface name has no definition also leaves the polygon as it is.
    NameEntry* def = find_name_entry(surface_defs, e->surface_name);
    if (def != nullptr) set_polygon_colour(object, i, static_cast<uint16_t>(name_value_number(def->value)));
  }
}

// Puts an Object without a Segment into the world: on the current split's
// own list, or filed into the area holding it.
static void place_fixed(Object* object, Split* current_split) {
  if (current_split != nullptr) {
    add_to_split(current_split, object);
  } else {
    file_object(world_split_root, object);
  }
}

void object_world_statement(const char* line, Split* current_split) {
  char file[FILE_TEXT_SIZE];
  char map_name[TOKEN_SIZE] = "";
  char last[TOKEN_SIZE] = "";
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  long px = 0, py = 0, pz = 0;
  int sort = 0;
  if (scan_fields(line, "%*s %255s %f,%f,%f %f,%f,%f %ld,%ld,%ld %d %255s %255s", file, &sx, &sy, &sz, &rx, &ry,
                  &rz, &px, &py, &pz, &sort, map_name, last) < 1) {
    return;
  }
  // A name whose extension the mesh library reads is a mesh file; any other
  // is a PLG file's name without its extension.
  if (!is_mesh_object_name(file)) std::strcat(file, PLG_FILE_EXTENSION);
  const char* file_name = file;
  const char* object_name = nullptr;
  char* eq = std::strchr(file, '=');
  if (eq != nullptr) {
    *eq = '\0';
    object_name = file;
    file_name = eq + 1;
  }
  const int32_t ax = degrees_to_angle(rx), ay = degrees_to_angle(ry), az = degrees_to_angle(rz);
  const int32_t tx = static_cast<int32_t>(px), ty = static_cast<int32_t>(py), tz = static_cast<int32_t>(pz);

  ObjectLoadOptions options;
  options.scale_x = sx;
  options.scale_y = sy;
  options.scale_z = sz;
  options.sort = static_cast<uint16_t>(sort);
  const SurfaceMapEntry* map =
      map_name[0] != '\0' ? static_cast<const SurfaceMapEntry*>(find_by_name(surface_maps, map_name)) : nullptr;

  const int fixed = strcasecmp(last, "fixed") == 0;
  Segment* parent = nullptr;
  if (!fixed && last[0] != '\0') {
    if (!find_named_segment(last, &parent)) {
      world_warning("object: no parent object named \"%s\"", last);
    } else if (parent == nullptr) {
      world_warning("object: the parent \"%s\" is fixed in place and cannot carry objects", last);
    }
  }
  // A mesh file that is not fixed keeps its node hierarchy under one
  // Segment, placed as a PLG object's Segment is.
  options.hierarchy = !fixed;
  options.parent = parent;
  // Only a mesh file's colours are matched against the palette.
  options.palette = is_mesh_object_name(file_name) ? mesh_palette() : nullptr;

  char opened[PATH_TEXT_SIZE];
  FILE* f = open_named_file(apply_load_path(file_name), file_name, "r", opened, sizeof opened);
  if (f == nullptr) return;
  ObjectFileResult loaded = read_and_close_object_file(f, file_name, options);
  name_loaded_objects(loaded);
  int first = 1;
  for (Object* object : loaded.objects) {
    if (map != nullptr) apply_surface_map(object, map);
    if (first && object_name != nullptr) add_name(&object_names, object_name, object);
    first = 0;
    if (loaded.root != nullptr) continue;
    if (fixed) {
      Matrix m;
      standard_matrix(&m, ax, ay, az, tx, ty, tz);
      transform_object(object, &m);
      place_fixed(object, current_split);
      continue;
    }
    Segment* s = give_object_segment(object, parent);
    if (s == nullptr) {
      // Without memory for a Segment the Object still joins the world,
      // where it was loaded.
      place_fixed(object, current_split);
      continue;
    }
    set_joint_angles(s, ax, ay, az, ORDER_YXZ);
    set_joint_position(s, tx, ty, tz);
    update_tree(s);
  }
  if (loaded.root != nullptr) {
    set_joint_angles(loaded.root, ax, ay, az, ORDER_YXZ);
    set_joint_position(loaded.root, tx, ty, tz);
    update_tree(loaded.root);
    register_named_joints(loaded.root);
  } else {
    // A saved world writes a mesh file's parts as the Objects they are now.
    note_objects_read(opened, loaded.objects,
                      {"", 1, 0, 0, {sx, sy, sz}, static_cast<uint16_t>(sort), map != nullptr ? map_name : "",
                       fixed != 0, {rx, ry, rz}, {tx, ty, tz}, 0, 0});
  }
  if (loaded.error.code != 0) {
    char report[PATH_TEXT_SIZE + 160];
    format_object_error(report, sizeof report, file_name, loaded.error);
    world_warning("%s", report);
  }
}

// The Segment of the object or figure part a position or rotate statement
// names; a name that matches nothing, or an object fixed in place, gives a
// warning and null.
static Segment* moved_segment(const char* keyword, const char* name, Object** object) {
  Segment* s = nullptr;
  if (!find_named_segment(name, &s, object)) {
    world_warning("%s: no object named \"%s\"", keyword, name);
    return nullptr;
  }
  if (s == nullptr) world_warning("%s: \"%s\" is fixed in place and cannot move", keyword, name);
  return s;
}

void position_world_statement(const char* line) {
  char name[TOKEN_SIZE];
  long x = 0, y = 0, z = 0;
  if (scan_fields(line, "%*s %255s %ld,%ld,%ld", name, &x, &y, &z) < 1) return;
  Object* object = nullptr;
  Segment* s = moved_segment("position", name, &object);
  if (s == nullptr) return;
  set_joint_position(s, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z));
  update_tree(s);
  // A figure's bare joint carries no Object of its own; its update files
  // the Objects below it.
  if (object == nullptr) return;
  remove_from_objlist(object);
  file_object(world_split_root, object);
}

void rotate_world_statement(const char* line) {
  char name[TOKEN_SIZE];
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (scan_fields(line, "%*s %255s %f,%f,%f", name, &a, &b, &c) < 1) return;
  Object* object = nullptr;
  Segment* s = moved_segment("rotate", name, &object);
  if (s == nullptr) return;
  set_joint_angles(s, degrees_to_angle(a), degrees_to_angle(b), degrees_to_angle(c), ORDER_YXZ);
  update_tree(s);
}

void matrix_world_statement(const char* line) {
  char name[TOKEN_SIZE];
  long r[9];
  if (scan_fields(line, "%*s %255s %ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", name, &r[0], &r[1], &r[2], &r[3], &r[4],
                  &r[5], &r[6], &r[7], &r[8]) != 10) {
    return;
  }
  Object* object = nullptr;
  Segment* s = moved_segment("matrix", name, &object);
  if (s == nullptr) return;
  Matrix m;
  identity_matrix(&m);
  for (int i = 0; i < 9; i++) m.r[i / 3][i % 3] = static_cast<int32_t>(r[i]);
  set_joint_rotation(s, &m);
  update_tree(s);
}

// Inserts a plane through point p with normal n (not yet normalised); a
// normal that cannot be normalised leaves the tree and the current split as
// they were.
static void insert_split(const float* p, const double* n, unsigned id, Split** current_split) {
  int32_t normal[3];
  if (!normalise_plane(n, 3, normal)) return;
  Split* s = add_split(&world_split_root, trunc_to_int32(p[0]), trunc_to_int32(p[1]),
                       trunc_to_int32(p[2]), normal[0], normal[1], normal[2], static_cast<uint16_t>(id));
  if (s != nullptr) *current_split = s;
}

// Both split statements first make sure that moved Objects are filed again
// and that the world's root is the registered one.
static void prepare_split_tree() {
  set_move_hook(refile_object);
  split_root = &world_split_root;
}

void split_world_statement(const char* line, Split** current_split) {
  prepare_split_tree();
  float p[3], n[3];
  unsigned id = 0;
  if (scan_fields(line, "%*s %f,%f,%f %f,%f,%f %u", &p[0], &p[1], &p[2], &n[0], &n[1], &n[2], &id) < 6) return;
  const double normal[3] = {n[0], n[1], n[2]};
  insert_split(p, normal, id, current_split);
}

// (p2 - p1) x (p3 - p1) for points given as three floats each.
static void cross_of_points(const float* p1, const float* p2, const float* p3, double* n) {
  // Widened to double before subtracting, to keep precision. Points (0,0,0), (1,0,0), (0,1,0) give
  // (0,0,1); swapping the last two gives (0,0,-1), so the order of the points decides which way
  // the plane faces.
  const double u[3] = {double(p2[0]) - p1[0], double(p2[1]) - p1[1], double(p2[2]) - p1[2]};
  const double v[3] = {double(p3[0]) - p1[0], double(p3[1]) - p1[1], double(p3[2]) - p1[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

void splitpt_world_statement(const char* line, Split** current_split) {
  prepare_split_tree();
  float p[9];
  unsigned id = 0;
  if (scan_fields(line, "%*s %f,%f,%f %f,%f,%f %f,%f,%f %u", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                  &p[7], &p[8], &id) < 9) {
    return;
  }
  double n[3];
  cross_of_points(&p[0], &p[3], &p[6], n);
  insert_split(&p[0], n, id, current_split);
}

void floorpts_world_statement(const char* line, int ceiling) {
  char name[TOKEN_SIZE];
  float p[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (scan_fields(line, "%*s %255s %f,%f,%f %f,%f,%f %f,%f,%f", name, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                  &p[6], &p[7], &p[8]) < 1) {
    return;
  }
  double n[3];
  cross_of_points(&p[0], &p[3], &p[6], n);
  double plane[4];
  plane[0] = n[0];
  plane[1] = -n[1];
  plane[2] = n[2];
  plane[3] = plane[1] * p[1] - plane[0] * p[0] - plane[2] * p[2];
  int32_t coefficients[4];
  if (!normalise_plane(plane, 4, coefficients)) return;
  Area* area = static_cast<Area*>(find_by_name(area_names, name));
  if (ceiling) {
    set_area_ceiling(area, coefficients[0], coefficients[1], coefficients[2], coefficients[3]);
  } else {
    set_area_floor(area, coefficients[0], coefficients[1], coefficients[2], coefficients[3]);
  }
}

// Most vertices a polyobj statement takes.
constexpr int POLYOBJ_MAX_VERTICES = 8;

void polyobj_world_statement(const char* line, Split* current_split) {
  int n = 0;
  char surface[TOKEN_SIZE] = "";
  long v[POLYOBJ_MAX_VERTICES][3] = {};
  if (scan_fields(line,
                  "%*s %d %255s %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld %ld,%ld,%ld "
                  "%ld,%ld,%ld %ld,%ld,%ld",
                  &n, surface, &v[0][0], &v[0][1], &v[0][2], &v[1][0], &v[1][1], &v[1][2], &v[2][0], &v[2][1],
                  &v[2][2], &v[3][0], &v[3][1], &v[3][2], &v[4][0], &v[4][1], &v[4][2], &v[5][0], &v[5][1],
                  &v[5][2], &v[6][0], &v[6][1], &v[6][2], &v[7][0], &v[7][1], &v[7][2]) < 1) {
    return;
  }
  if (n > POLYOBJ_MAX_VERTICES) n = POLYOBJ_MAX_VERTICES;
  if (n < 1) return;
  Object* object = new_object(n, 1);
  if (object == nullptr) return;
  uint16_t colour = 0;
  if (surface[0] != '\0') {
    NameEntry* def = find_name_entry(surface_defs, surface);
    if (def != nullptr) colour = static_cast<uint16_t>(name_value_number(def->value));
  }
  Polygon* polygon = add_polygon(object, colour, n);
  if (polygon == nullptr) {
    free_object(object);
    return;
  }
  for (int i = 0; i < n; i++) {
    add_vertex(object, static_cast<int32_t>(v[i][0]), static_cast<int32_t>(v[i][1]), static_cast<int32_t>(v[i][2]));
  }
  // The polygon lists the vertices in the reverse of the file's order.
  for (int i = 0; i < n; i++) add_point(object, polygon, n - 1 - i);
  compute_object_geometry(object);
  place_fixed(object, current_split);
}

const uint8_t* mesh_palette() {
  static uint8_t palette[768];
  builtin_palette_256(palette);
  const uint8_t* loaded = world_settings.palette_table;
  for (int i = 0; i < 3 * world_settings.palette_count && i < 768; i++)
    palette[i] = screen_settings.palette_option ? static_cast<uint8_t>(loaded[i] >> 2) : static_cast<uint8_t>(loaded[i] & 0x3F);
  return palette;
}

void name_loaded_objects(const ObjectFileResult& loaded) {
  for (size_t i = 0; i < loaded.objects.size() && i < loaded.names.size(); i++) {
    if (!loaded.names[i].empty()) add_name(&object_names, loaded.names[i].c_str(), loaded.objects[i]);
  }
}
