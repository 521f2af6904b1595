// The undo history: each change made to the world by the object menu, by
// painting, by a glove or pointer grab or turn, and by loading is a step
// that Ctrl+Z undoes and Ctrl+Y redoes. A step keeps, for every Object it
// touched, the colours and the Segment's place (parent and joint) before
// and after it, and the Objects it brought into the world or took out of
// it. Selection and the view are not part of it.
#pragma once

#include <cstddef>

struct Object;
struct Segment;

// Steps kept; the oldest goes when a new one would make more.
constexpr int UNDO_STEPS_MAX = 200;

// Opens a step named `what` ("Move", "Paint", ...) for the changes that
// follow, closing one still open first; returns true. While the glove or
// pointer holds an Object its step stays open, and the changes made
// meanwhile (a load, say) join it: false, and no step is opened.
bool undo_begin(const char* what);
// The Object is about to change in the open step: its colours and the
// place of its Segment are taken now, once per step. Nothing without an
// open step.
void undo_touch(Object* o);
// The Objects of the Segment tree were just loaded into the world: the
// step takes them out again, and frees them with the tree once it can no
// longer be redone.
void undo_loaded_tree(Segment* root);
// The Object is being deleted: with a step open it leaves the world (out
// of its Segment and its list) but lives on in the step, and true is
// returned; without one, false, and the caller frees it.
bool undo_withdraw(Object* o);
// Opens a step for a grab or turn of the Object by the glove or pointer
// and touches the Object; undo_end closes it when the Object is let go.
void undo_grab_begin(Object* o, const char* what);
// Closes the open step: the state after it of every Object it touched is
// taken. A step that changed nothing is dropped; a step that did clears
// the steps that could be redone.
void undo_end();

// Opens a step for its lifetime: `UndoStep step("Move");`. A null name
// opens none.
struct UndoStep {
  explicit UndoStep(const char* what);
  ~UndoStep();
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;
  bool open;
};

// Undoes the last step, or redoes the last step undone: false when there
// is none, or while the glove or pointer holds an Object. `what` gets the
// step's name.
bool undo_last(char* what, size_t capacity);
bool redo_last(char* what, size_t capacity);
// Ctrl+Z and Ctrl+Y: undo or redo, with a short message saying what
// ("Undone: Move", "Nothing to undo").
void undo_command();
void redo_command();

// Steps that can be undone, and that can be redone.
int undo_steps();
int redo_steps();
// The memory the history keeps, in bytes (its records, without the Objects
// it keeps alive).
size_t undo_memory();

// Forgets every step, freeing the Objects that only the history kept:
// before the world is freed, and when Objects or Segments are freed that
// a step could reach.
void clear_undo_history();
