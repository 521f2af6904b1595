// The object manipulation menu. Each operation walks the split tree and
// acts on the Objects whose selected flag is set; Segment operations act
// on each such Object's owner Segment and skip Objects without one.
#include "shell/object_menu.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "devices/mouse.h"
#include "devices/pointer.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/log.h"
#include "render/cursor.h"
#include "render/screen.h"
#include "render/view.h"
#include "shell/body.h"
#include "shell/display.h"
#include "shell/hand_cursor.h"
#include "shell/manipulation.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/options_menu.h"
#include "shell/popups.h"
#include "shell/script_bindings.h"
#include "shell/screen_commands.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/tasks.h"
#include "shell/undo_history.h"
#include "shell/world.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"


namespace {

// The menu's mouse reading.
PointerReading reading;
// Totals of the information commands.
ObjectCounts counts = {0, 0, 0};
// The argument of the walk in progress.
int32_t delta[3] = {0, 0, 0};
uint16_t colour_word = 0;
Segment* new_parent = nullptr;
FILE* save_stream = nullptr;
int save_count = 0;

const char* plural(int n) { return n == 1 ? "" : "s"; }

Segment* owner_of(Object* o) { return o ? get_object_owner(o) : nullptr; }

// -- Walk bodies -------------------------------------------------------------

void move_by_delta(Object* o) {
  Segment* s = owner_of(o);
  if (s == nullptr) return;
  move_joint(s, delta[0], delta[1], delta[2]);
  update_tree(s);
}

void rotate_by_delta(Object* o) {
  Segment* s = owner_of(o);
  if (s == nullptr) return;
  rotate_joint_angles(s, delta[0], delta[1], delta[2], 0);
  update_tree(s);
}

void paint_object(Object* o) {
  const Rep* rep = o->current;
  if (rep == nullptr) return;
  for (int i = 0; i < rep->npolys; ++i) set_polygon_colour(o, i, static_cast<uint16_t>(paint_colour | 0x8000));
}

void alter_surface(Object* o) {
  const Rep* rep = o->current;
  if (rep == nullptr) return;
  for (int i = 0; i < rep->npolys; ++i) {
    uint16_t c = rep->polys[i].colour;
    set_polygon_colour(o, i, static_cast<uint16_t>((c & 0xCFFF) | colour_word));
  }
}

void count_object(Object* o) { add_object_counts(&counts, o); }

void unselect_object(Object* o) {
  set_object_flags(o, static_cast<uint16_t>(get_object_flags(o) & ~OBJ_SELECTED));
  unhighlight_object(o);
}

void hack_off(Object* o) {
  Segment* s = owner_of(o);
  if (s == nullptr) return;
  detach_segment(s);
  update_tree(s);
}

// True when a is s or lies below it.
bool is_within(const Segment* a, const Segment* s) {
  for (const Segment* p = a; p != nullptr; p = parent_segment(p)) {
    if (p == s) return true;
  }
  return false;
}

void join_to_parent(Object* o) {
  Segment* s = owner_of(o);
  // A segment cannot become the child of itself or of one of its own
  // children: that would make the figure a loop.
  if (s == nullptr || is_within(new_parent, s)) return;
  attach_segment(s, new_parent);
  update_tree(s);
}

void save_one(Object* o) {
  if ((o->flags & OBJ_SELECTED) == 0) return;
  save_plg(o, save_stream);
  save_count++;
  redraw_screen();
  char text[40];
  std::snprintf(text, sizeof text, "%d object%s saved", save_count, plural(save_count));
  message_box(text);
}

void next_rep_of(Object* o) {
  if (!is_viewer_object(o)) next_rep(o);
}

// -- Mouse commands ----------------------------------------------------------

// Keeps the screen cursor on the mouse while a command holds the mouse,
// from the position the mouse keeps (a screen read would take motion
// from the full readings the command moves by).
void follow_with_cursor() {
  int16_t x, y;
  if (builtin_mouse_screen_position(mouse_pointer, &x, &y)) cursor_move(x, y);
}

// The mouse read and turned into a world point.
void world_point(int32_t* p) {
  pointer_read(mouse_pointer, &reading);
  follow_with_cursor();
  pointer_world_position(&reading, shell_world.current_view, &p[0], &p[1], &p[2]);
}

// Moves the selected Objects' Segments with the mouse until a click.
void move_with_mouse() {
  int32_t current[3], previous[3];
  world_point(current);
  for (;;) {
    redraw_screen();
    std::memcpy(previous, current, sizeof current);
    world_point(current);
    for (int i = 0; i < 3; ++i) delta[i] = current[i] - previous[i];
    for_each_selected(move_by_delta);
    if ((reading.changed & PTR_BUTTONS) && (reading.buttons & 1)) break;
    if (reading.changed == 0) pointer_wait_idle(0);
  }
  redraw_screen();
}

// Turns the selected Objects' Segments with the mouse until the first
// button goes down: by the change since the last reading (twirl: false)
// or, twirling, by the distance from where the mouse started.
void rotate_with_mouse(bool twirl) {
  pointer_read(mouse_pointer, &reading);
  const int32_t start[3] = {reading.x, reading.y, reading.z};
  int32_t previous[3] = {reading.x, reading.y, reading.z};
  while ((reading.buttons & 1) == 0) {
    const int32_t* from = twirl ? start : previous;
    const int64_t k = twirl ? 3270 : 32768;
    // Formed in 64 bits and held to the 32-bit range: a large move of the
    // mouse turns as far as an angle goes, never the wrong way.
    int32_t a = saturate_int32((static_cast<int64_t>(reading.y) - from[1]) * k);
    int32_t b = saturate_int32((static_cast<int64_t>(reading.x) - from[0]) * -k);
    int32_t c = saturate_int32((static_cast<int64_t>(reading.z) - from[2]) * -k);
    view_rotate(shell_world.current_view, &a, &b, &c);
    delta[0] = a;
    delta[1] = b;
    delta[2] = c;
    for_each_selected(rotate_by_delta);
    previous[0] = reading.x;
    previous[1] = reading.y;
    previous[2] = reading.z;
    redraw_screen();
    const uint16_t changed = pointer_read(mouse_pointer, &reading);
    follow_with_cursor();
    if (changed == 0 && !twirl) pointer_wait_idle(0);
    if (twirl && reading.changed == 0) pointer_wait_idle(0);
  }
  while (reading.buttons & 1) {
    if (pointer_read(mouse_pointer, &reading) == 0) pointer_wait_idle(0);
  }
  redraw_screen();
}

void join_to() {
  if (!mouse_available()) return;
  redraw_screen();
  message_box("Click on new parent");
  screen_settings.screen_overwritten = 1;
  redraw_screen();
  for (;;) {
    int16_t x = 0, y = 0;
    mouse_wait_button(mouse_pointer, 1, &x, &y);
    int polygon = 0, vertex = 0;
    Object* o = pick_polygon(&polygon, &vertex, x, y);
    if (o != nullptr && (o->flags & OBJ_SELECTED) == 0 && get_object_owner(o) != nullptr && !is_viewer_object(o)) {
      new_parent = get_object_owner(o);
      break;
    }
  }
  for_each_selected(join_to_parent);
  new_parent = nullptr;
}

// -- Files ---------------------------------------------------------------------

void save_selected() {
  char name[PATH_TEXT_SIZE];
  if (prompt_answer("Enter filename: ", name, PATH_TEXT_MAX) == KEY_ESC) return;
  if (name[0] == 0) {
    main_loop.redraw_requested = 1;
    screen_settings.screen_overwritten = 1;
    return;
  }
  SafeFile out;
  if (safe_create(name, "w", &out) == nullptr) {
    message_box("Could not create file");
    screen_settings.screen_overwritten = 1;
    read_key();
    return;
  }
  int n = save_selected_to(out.file);
  if (!safe_commit(&out)) {
    message_box("Could not write file");
    screen_settings.screen_overwritten = 1;
    read_key();
    return;
  }
  redraw_screen();
  char text[40];
  std::snprintf(text, sizeof text, "Saved %d object%s", n, n > 1 ? "s" : "");
  message_box(text);
  read_key();
}

// -- Figures -------------------------------------------------------------------

Object* figure_object = nullptr;
void first_selected_with_owner(Object* o) {
  if (figure_object == nullptr && get_object_owner(o) != nullptr) figure_object = o;
}

bool figure_member(const Object* o) {
  return (o->flags & OBJ_SELECTED) && get_object_owner(o) != nullptr && !is_viewer_object(o);
}

// The root of the figure of the first selected Object with a Segment:
// looked for in world_objlist, then in the split tree (where objects
// are filed once their Segments place them). The figure ends below the
// viewer's body, which carries the cursors and what the hand holds.
Segment* selected_figure() {
  figure_object = nullptr;
  for (Object* o = first_object(shell_world.world_objlist); o != nullptr; o = next_object(o)) {
    if (figure_member(o)) {
      figure_object = o;
      break;
    }
  }
  if (figure_object == nullptr) for_each_selected(first_selected_with_owner);
  Object* o = figure_object;
  figure_object = nullptr;
  return o ? world_figure_root(get_object_owner(o)) : nullptr;
}

void select_figure(Segment* s) {
  if (Object* o = get_segment_object(s)) highlight_object(o);
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) select_figure(c);
}

// Every Segment counts once (in objects); those with an Object add its
// vertices and polygons.
void count_figure(Segment* s) {
  if (Object* o = get_segment_object(s)) {
    add_object_counts(&counts, o);
  } else {
    counts.objects += 1;
  }
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) count_figure(c);
}

void save_figure_file(Segment* root) {
  redraw_screen();
  char name[PATH_TEXT_SIZE];
  prompt_answer("Filename: ", name, PATH_TEXT_MAX);
  if (name[0] == 0) return;
  redraw_screen();
  SafeFile out;
  if (safe_create(name, "w", &out) == nullptr) {
    message_box("Could not create file");
    read_key();
    return;
  }
  char comment[PATH_TEXT_SIZE];
  prompt_answer("Comment: ", comment, PATH_TEXT_MAX);
  if (char* semicolon = std::strchr(comment, ';')) *semicolon = 0;
  std::fprintf(out.file, "Comment = %s;\n", comment);
  std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
  std::fprintf(out.file, "Comment = Saved from %s %s;\n", program_state.program_name, date);
  // The part files are named from where the figure is saved.
  set_figure_destination(name);
  save_figure(out.file, root, 0);
  set_figure_destination(nullptr);
  if (!safe_commit(&out)) {
    message_box("Could not write file");
    read_key();
  } else {
    confirm_saved(name);
  }
}

void figure_menu() {
  static const char* const lines[] = {"Figure select", "Delete", "Save", "Copy", "Info", nullptr};
  show_lines(lines);
  Segment* root = selected_figure();
  if (root == nullptr) {
    message_box("No objects selected!");
    read_key();
    return;
  }
  switch (read_upper_key()) {
    case 'F':
      select_figure(root);
      break;
    case 'D':
      redraw_screen();
      message_box("Delete entire figure! Are you sure?");
      if (uint16_t k = read_key(); k == 'Y' || k == 'y') {
        redraw_screen();
        // Steps of the history may reach the figure's Objects: a figure
        // deleted for good ends the history.
        clear_undo_history();
        forget_segment_tree(root);
        delete_segment(root, free_world_object);
      }
      break;
    case 'I': {
      counts = ObjectCounts{0, 0, 0};
      count_figure(root);
      char text[80];
      std::snprintf(text, sizeof text, "%d segs, %d verts, %d polys", counts.objects, counts.vertices, counts.polygons);
      message_box(text);
      read_key();
      break;
    }
    case 'S':
      save_figure_file(root);
      break;
    default:
      break;
  }
}

}  // namespace

int save_selected_to(FILE* file) {
  save_stream = file;
  save_count = 0;
  walk_split_tree(world_split_root, save_one);
  save_stream = nullptr;
  return save_count;
}

void delete_object(Object* o) {
  if (!undo_withdraw(o)) delete_world_object(o);
}

// The commands whose changes to the world can be undone, by their keys.
static const char* undo_name_of(int k) {
  switch (k) {
    case 'M': return "Move";
    case 'R': return "Rotate";
    case 'T': return "Twirl";
    case 'A': return "Alter";
    case 'P': return "Paint";
    case 'D': return "Delete";
    case 'H': return "Hack off";
    case 'J': return "Join to";
    default: return nullptr;
  }
}

// Objects without a Segment (filed as fixed) are skipped by the moving
// commands; when every selected one is such, the user is told.
static int movable_count = 0;
static void count_movable(Object* o) {
  if (get_object_owner(o) != nullptr) movable_count++;
}
static bool some_selected_can_move() {
  movable_count = 0;
  for_each_selected(count_movable);
  if (movable_count > 0) return true;
  message_box("Fixed objects cannot be moved");
  log_printf("Fixed objects cannot be moved\n");
  pause_ms(600);
  return false;
}

void object_menu() {
  end_manipulation();
  reset_reading(&reading);
  int selected = for_each_selected(nullptr);
  if (selected == 0) {
    message_box("No objects selected!");
    pause_ms(600);
    return;
  }
  static const char* const lines[] = {"Move",   "Rotate",   "Twirl",   "Alter",     "Paint",    "Info",     "Save",
                                      "Delete", "Unselect", "Hack off", "Join to", "Figure...", "Next rep", nullptr};
  show_lines(lines);
  int k = read_upper_key();
  // The menu goes away before every command that shows something else.
  if (std::strchr("MRTAISDHJF", k) != nullptr && k != 0) redraw_screen();
  UndoStep step(undo_name_of(k));
  if (step.open) for_each_selected(undo_touch);
  switch (k) {
    case 'M':
      if (mouse_available() && some_selected_can_move()) move_with_mouse();
      break;
    case 'R':
    case 'T':
      if (mouse_available() && some_selected_can_move()) rotate_with_mouse(k == 'T');
      break;
    case 'A': {
      static const char* const types[] = {"Normal", "Cosine-lit", "Metal", "Glass", nullptr};
      show_lines(types);
      int type = surface_type_of_key(read_upper_key());
      if (type < 0) return;
      colour_word = static_cast<uint16_t>(type);
      for_each_selected(alter_surface);
      redraw_screen();
      break;
    }
    case 'P':
      for_each_selected(paint_object);
      redraw_screen();
      break;
    case 'I': {
      counts = ObjectCounts{0, 0, 0};
      for_each_selected(count_object);
      char text[80];
      std::snprintf(text, sizeof text, "%d obj%s, %d vertice%s, %d polygon%s", counts.objects, plural(counts.objects),
                    counts.vertices, plural(counts.vertices), counts.polygons, plural(counts.polygons));
      message_box(text);
      read_key();
      break;
    }
    case 'S':
      save_selected();
      break;
    case 'D': {
      char text[60];
      std::snprintf(text, sizeof text, "Delete %d object%s!  Are you sure?", selected, selected > 1 ? "s" : "");
      message_box(text);
      screen_settings.screen_overwritten = 1;
      uint16_t answer = read_key();
      if (answer == 'Y' || answer == 'y') {
        for_each_selected(delete_object);
        redraw_screen();
      }
      break;
    }
    case 'U':
      walk_split_tree(world_split_root, unselect_object);
      redraw_screen();
      break;
    case 'H':
      for_each_selected(hack_off);
      break;
    case 'J':
      join_to();
      break;
    case 'F':
      figure_menu();
      break;
    case 'N':
      walk_split_tree(world_split_root, next_rep_of);
      break;
    default:
      break;
  }
}
