// The undo history: steps of changes to the world's Objects, undone and
// redone, and the Objects they keep alive.
#include "shell/undo_history.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "render/screen.h"
#include "shell/body.h"
#include "shell/display.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/world.h"
#include "shell/world_statements.h"

namespace {

// What a step changes of one Object: the colour words of every polygon of
// every Rep (without the highlight bit, which is the selection's), and the
// parent and joint of its Segment.
struct Place {
  std::vector<uint16_t> colours;
  bool has_segment = false;
  Segment* parent = nullptr;
  Matrix joint{};
};

struct Touched {
  Object* object;
  Place before, after;
};

// An Object a step brought into the world (a load) or took out of it (a
// delete); while it is out, `list` is the list it goes back onto when it
// has no Segment.
struct Presence {
  Object* object;
  bool loaded;     // in the world after the step
  ObjList* list;
};

// The order of one object list before and after a step. Drawing takes a
// list in order, and polygons of equal depth cover each other by it, so
// undoing puts the Objects back in their order too.
struct ListOrder {
  ObjList* list;
  std::vector<Object*> before, after;
};

struct Step {
  std::string what;
  bool holding = false;  // a grab or turn, open until the Object is let go
  std::vector<ListOrder> orders;  // the lists whose order the step changed
  std::vector<Touched> touched;
  std::vector<Presence> presence;
  std::vector<Segment*> trees;  // roots of loaded trees, freed with their Objects
  // Roots of trees the step left without any Object (a figure's bare
  // joints after its parts were hacked off or joined elsewhere): nothing
  // else reaches them, and undoing needs them.
  std::vector<Segment*> orphans;
};

// Steps that can be undone, the newest at the back, and steps undone that
// can be redone, the next at the back.
std::deque<Step>* done = nullptr;
std::vector<Step>* undone = nullptr;
std::unique_ptr<Step> open_step;

void make_lists() {
  if (done == nullptr) {
    // Never destroyed: the exit handler clears the history after static
    // objects are gone.
    done = new std::deque<Step>;
    undone = new std::vector<Step>;
  }
}

bool owns_segment(const Object* o) {
  Segment* s = get_object_owner(o);
  return s != nullptr && get_segment_object(s) == o;
}

Place place_of(const Object* o) {
  Place p;
  size_t n = 0;
  for (const Rep* r = o->reps; r != nullptr; r = r->next) n += static_cast<size_t>(r->npolys);
  p.colours.reserve(n);
  for (const Rep* r = o->reps; r != nullptr; r = r->next)
    for (int i = 0; i < r->npolys; i++) p.colours.push_back(r->polys[i].colour & static_cast<uint16_t>(~HIGHLIGHT));
  if (owns_segment(o)) {
    Segment* s = get_object_owner(o);
    p.has_segment = true;
    p.parent = parent_segment(s);
    copy_matrix(joint_matrix(s), &p.joint);
  }
  return p;
}

bool same_place(const Place& a, const Place& b) {
  if (a.colours != b.colours || a.has_segment != b.has_segment || a.parent != b.parent) return false;
  if (!a.has_segment) return true;
  for (int i = 0; i < 3; i++) {
    if (a.joint.t[i] != b.joint.t[i]) return false;
    for (int j = 0; j < 3; j++)
      if (a.joint.r[i][j] != b.joint.r[i][j]) return false;
  }
  return true;
}

std::vector<Object*> order_of(const ObjList* list) {
  std::vector<Object*> order;
  for (Object* o = first_object(list); o != nullptr; o = next_object(o)) order.push_back(o);
  return order;
}

// Every list's order at the start of the open step.
std::vector<std::pair<ObjList*, std::vector<Object*>>> orders_at_begin;

// Puts the Objects that are in the list back into the order, in front of
// any others (which a task or script filed there since).
void restore_order(ObjList* list, const std::vector<Object*>& order) {
  std::unordered_set<const Object*> members;
  for (Object* o = first_object(list); o != nullptr; o = next_object(o)) members.insert(o);
  std::vector<Object*> present;
  for (Object* o : order)
    if (members.count(o) != 0) present.push_back(o);
  for (auto o = present.rbegin(); o != present.rend(); ++o) {
    remove_from_objlist(*o);
    add_to_objlist(list, *o);
  }
}

// Gives the Object the colours and its Segment the parent and joint of the
// place; the highlight bits stay as they are.
void restore_place(Object* o, const Place& p) {
  size_t k = 0;
  for (Rep* r = o->reps; r != nullptr; r = r->next) {
    for (int i = 0; i < r->npolys && k < p.colours.size(); i++, k++) {
      r->polys[i].colour = static_cast<uint16_t>(p.colours[k] | (r->polys[i].colour & HIGHLIGHT));
    }
  }
  if (!p.has_segment || !owns_segment(o)) return;
  Segment* s = get_object_owner(o);
  if (same_place(Place{{}, true, parent_segment(s), *joint_matrix(s)}, Place{{}, true, p.parent, p.joint})) return;
  if (parent_segment(s) != p.parent) {
    detach_segment(s);
    if (p.parent != nullptr) attach_segment(s, p.parent);
  }
  set_joint_matrix(s, &p.joint);
  update_tree(s);
}

void take_out(Presence* p) { take_out_object(p->object, &p->list); }
void bring_back(Presence* p) {
  bring_back_object(p->object, p->list);
  p->list = nullptr;
}

// Undoes the step: Objects it deleted come back and those it loaded go,
// then every touched Object gets its place before the step.
void apply_undo(Step* s) {
  for (auto p = s->presence.rbegin(); p != s->presence.rend(); ++p) {
    if (p->loaded) {
      take_out(&*p);
    } else {
      bring_back(&*p);
    }
  }
  for (auto t = s->touched.rbegin(); t != s->touched.rend(); ++t) restore_place(t->object, t->before);
  for (const ListOrder& l : s->orders) restore_order(l.list, l.before);
}

void apply_redo(Step* s) {
  for (Touched& t : s->touched) restore_place(t.object, t.after);
  for (Presence& p : s->presence) {
    if (p.loaded) {
      bring_back(&p);
    } else {
      take_out(&p);
    }
  }
  for (const ListOrder& l : s->orders) restore_order(l.list, l.after);
}

// Frees an Object that only the history held: the world's references to
// it go; a root Segment left with nothing to carry goes too.
void free_held_object(Object* o) {
  Segment* s = get_object_owner(o);
  free_world_object(o);
  if (s != nullptr && get_segment_object(s) == nullptr && parent_segment(s) == nullptr && first_child(s) == nullptr) {
    forget_segment(s);
    delete_segment(s, nullptr);
  }
}

// A step leaves the history. One that is in effect (undo side) holds the
// Objects it deleted; one that was undone holds the Objects it loaded.
void drop_step(Step* s, bool in_effect) {
  for (Presence& p : s->presence) {
    if (p.loaded != in_effect) {
      if (p.loaded) {
        free_world_object(p.object);
      } else {
        free_held_object(p.object);
      }
    }
  }
  if (in_effect) {
    for (Segment* root : s->orphans) {
      if (parent_segment(root) == nullptr && !tree_has_object(root)) {
        forget_segment_tree(root);
        delete_segment(root, nullptr);
      }
    }
  } else {
    for (Segment* root : s->trees) {
      forget_segment_tree(root);
      delete_segment(root, nullptr);
    }
  }
}

void drop_redo_steps() {
  while (!undone->empty()) {
    drop_step(&undone->back(), false);
    undone->pop_back();
  }
}

// Shows what was undone over the picture drawn after it: the box stays up
// until the next frame, and the program does not wait for it, so that
// many steps undo at the speed of the keys.
void show_for_a_moment(const char* text) {
  redraw_screen();
  message_box(text);
  screen_settings.screen_overwritten = 1;
  main_loop.redraw_requested = 0;
}

}  // namespace

bool undo_begin(const char* what) {
  make_lists();
  if (open_step && open_step->holding) return false;
  if (open_step) undo_end();
  open_step = std::make_unique<Step>();
  open_step->what = what;
  orders_at_begin.clear();
  for (ObjList* l : world_lists()) orders_at_begin.emplace_back(l, order_of(l));
  return true;
}

// The Objects of the cursors hang on the viewer's body and are not part
// of the world.
bool is_cursor_object(const Object* o) {
  Segment* s = get_object_owner(o);
  if (s == nullptr || (o->flags & OBJ_NOT_PICKABLE) == 0) return false;
  Segment* root = root_segment(s);
  return root == body_segment || root == grab_pivot;
}

void undo_touch(Object* o) {
  if (!open_step || o == nullptr || is_cursor_object(o)) return;
  for (const Touched& t : open_step->touched)
    if (t.object == o) return;
  open_step->touched.push_back({o, place_of(o), Place{}});
}

void undo_loaded_tree(Segment* root) {
  if (!open_step || root == nullptr) return;
  // Every Object of the tree, parents first.
  std::vector<Segment*> todo = {root};
  while (!todo.empty()) {
    Segment* s = todo.back();
    todo.pop_back();
    if (Object* o = get_segment_object(s)) open_step->presence.push_back({o, true, nullptr});
    for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) todo.push_back(c);
  }
  open_step->trees.push_back(root);
}

void undo_grab_begin(Object* o, const char* what) {
  if (undo_begin(what)) open_step->holding = true;
  undo_touch(o);
}

bool undo_withdraw(Object* o) {
  if (!open_step || o == nullptr) return false;
  Presence p{o, false, nullptr};
  take_out(&p);
  open_step->presence.push_back(p);
  return true;
}

void undo_end() {
  if (!open_step) return;
  std::unique_ptr<Step> s = std::move(open_step);
  std::vector<Touched> changed;
  for (Touched& t : s->touched) {
    bool withdrawn = false;
    for (const Presence& p : s->presence) withdrawn = withdrawn || (p.object == t.object && !p.loaded);
    if (withdrawn) continue;
    t.after = place_of(t.object);
    if (!same_place(t.before, t.after)) changed.push_back(std::move(t));
  }
  s->touched = std::move(changed);
  for (const Touched& t : s->touched) {
    if (t.before.parent == nullptr || t.before.parent == t.after.parent) continue;
    Segment* root = root_segment(t.before.parent);
    if (tree_has_object(root) || root == body_segment || root == grab_pivot) continue;
    if (std::find(s->orphans.begin(), s->orphans.end(), root) == s->orphans.end()) s->orphans.push_back(root);
  }
  for (auto& [list, before] : orders_at_begin) {
    std::vector<Object*> after = order_of(list);
    if (after != before) s->orders.push_back({list, std::move(before), std::move(after)});
  }
  orders_at_begin.clear();
  if (s->touched.empty() && s->presence.empty()) return;
  drop_redo_steps();
  done->push_back(std::move(*s));
  if (static_cast<int>(done->size()) > UNDO_STEPS_MAX) {
    drop_step(&done->front(), true);
    done->pop_front();
  }
}

UndoStep::UndoStep(const char* what) : open(what != nullptr && undo_begin(what)) {}

UndoStep::~UndoStep() {
  if (open) undo_end();
}

bool undo_last(char* what, size_t capacity) {
  make_lists();
  // An Object held by the glove or pointer is let go first.
  if (open_step && open_step->holding) return false;
  if (open_step) undo_end();
  if (done->empty()) return false;
  Step s = std::move(done->back());
  done->pop_back();
  apply_undo(&s);
  if (capacity > 0) copy_field(what, static_cast<int>(capacity), s.what.c_str());
  undone->push_back(std::move(s));
  return true;
}

bool redo_last(char* what, size_t capacity) {
  make_lists();
  // An Object held by the glove or pointer is let go first.
  if (open_step && open_step->holding) return false;
  if (open_step) undo_end();
  if (undone->empty()) return false;
  Step s = std::move(undone->back());
  undone->pop_back();
  apply_redo(&s);
  if (capacity > 0) copy_field(what, static_cast<int>(capacity), s.what.c_str());
  done->push_back(std::move(s));
  return true;
}

void undo_command() {
  char what[64];
  char text[80];
  if (undo_last(what, sizeof what)) {
    std::snprintf(text, sizeof text, "Undone: %s", what);
    show_for_a_moment(text);
  } else {
    show_for_a_moment("Nothing to undo");
  }
}

void redo_command() {
  char what[64];
  char text[80];
  if (redo_last(what, sizeof what)) {
    std::snprintf(text, sizeof text, "Redone: %s", what);
    show_for_a_moment(text);
  } else {
    show_for_a_moment("Nothing to redo");
  }
}

int undo_steps() { return done != nullptr ? static_cast<int>(done->size()) : 0; }
int redo_steps() { return undone != nullptr ? static_cast<int>(undone->size()) : 0; }

size_t undo_memory() {
  make_lists();
  auto step_bytes = [](const Step& s) {
    size_t n = sizeof(Step) + s.what.capacity() + s.orders.capacity() * sizeof(ListOrder) +
               s.orphans.capacity() * sizeof(Segment*) +
               s.touched.capacity() * sizeof(Touched) +
               s.presence.capacity() * sizeof(Presence) + s.trees.capacity() * sizeof(Segment*);
    for (const Touched& t : s.touched)
      n += (t.before.colours.capacity() + t.after.colours.capacity()) * sizeof(uint16_t);
    for (const ListOrder& l : s.orders) n += (l.before.capacity() + l.after.capacity()) * sizeof(Object*);
    return n;
  };
  size_t total = 0;
  for (const Step& s : *done) total += step_bytes(s);
  for (const Step& s : *undone) total += step_bytes(s);
  return total;
}

void clear_undo_history() {
  make_lists();
  undo_end();
  drop_redo_steps();
  while (!done->empty()) {
    drop_step(&done->front(), true);
    done->pop_front();
  }
}
