// Segments: the nodes of articulated figures, their joint and world
// matrices, the attached Objects they carry, and the tree update.
#pragma once

#include <cstdint>

#include "geometry/matrix.h"

struct Object;

// Bit of seg_flags: the world matrix of this segment and its subtree must be
// recomputed.
constexpr uint16_t SEG_DIRTY = 0x0001;
// Bit of seg_flags: the segment is part of the viewer (the body, the hand
// cursor, the pointer's cursor), not of the world that selection, the menus,
// saving and scripts act on.
constexpr uint16_t SEG_VIEWER = 0x0002;

// Value the renormalisation seed starts from.
constexpr uint16_t RENORM_SEED_START = 100;

struct Segment {
  Segment* parent;        // null for a root
  Segment* child;         // first child; new children go to the front
  Segment* sibling;       // next child of the same parent
  Matrix joint;           // pose relative to the parent (to the world for a root)
  Matrix world;           // pose in the world; valid below a clean path from the root
  Object* object;         // attached Object, not owned; or null
  char* name;             // owned copy of the name, or null
  char* plg_source;       // owned text of the plgfile statement that loaded the
                          // attached Object (file, scale, shift, sort, map), or
                          // null; kept so a saved figure names its PLG files
  uint16_t seg_flags;     // SEG_DIRTY, SEG_VIEWER
  uint16_t renorm_count;  // rotations left before the joint is renormalised
};

// Called with an Object whenever its Segment's update moves it.
typedef void (*MoveHook)(Object* object);

// The seed each new segment's countdown is taken from; it advances by 7
// modulo 128 every time it is taken.
extern uint16_t renorm_seed;
// The global move hook (null: none).
extern MoveHook move_hook;

// A new segment under parent (or a root), at the head of the parent's
// children: identity joint, world copied from the parent (identity for a
// root), no Object, no name, dirty. Null without memory.
Segment* new_segment(Segment* parent);
// Attaches the Object (not owned); the segment is dirty and the Object's
// owner is set by the next update. Clears plg_source.
void attach_object(Segment* s, Object* object);
Object* get_segment_object(const Segment* s);
// Stores a private copy of the name (null clears it). Returns 0, or -1
// without memory (the old name is kept).
int set_segment_name(Segment* s, const char* name);
const char* get_segment_name(const Segment* s);
// Stores a private copy of the plgfile text (null clears it); 0 or -1.
int set_segment_plg_source(Segment* s, const char* text);
// Depth-first search of the subtree (the segment, then each child's subtree
// in list order) for a name equal ignoring ASCII letter case.
Segment* find_segment(Segment* s, const char* name);

Segment* parent_segment(const Segment* s);
Segment* first_child(const Segment* s);
Segment* next_sibling(const Segment* s);
// Follows parent links to the top.
Segment* root_segment(Segment* s);

Matrix* joint_matrix(Segment* s);
Matrix* world_matrix(Segment* s);
// 1 when the segment itself is marked dirty.
int segment_dirty(const Segment* s);

// Translation of the world matrix (outputs given as null are skipped).
void get_world_position(const Segment* s, int32_t* x, int32_t* y, int32_t* z);
// matrix_to_angles of the world matrix.
void get_world_angles(const Segment* s, int32_t* a, int32_t* b, int32_t* c);

// Joint changes; each marks the segment dirty.
void set_joint_position(Segment* s, int32_t x, int32_t y, int32_t z);
void move_joint(Segment* s, int32_t dx, int32_t dy, int32_t dz);
void set_joint_matrix(Segment* s, const Matrix* m);
// The rotation of the joint <- m's rotation; the translation is kept.
void set_joint_rotation(Segment* s, const Matrix* m);
// Joint rotation <- joint rotation * m's rotation (m acts first, in the
// segment's own frame), with the renormalisation countdown.
void rotate_joint(Segment* s, const Matrix* m);
void set_joint_angles(Segment* s, int32_t a, int32_t b, int32_t c, ROTATION_ORDER order);
void rotate_joint_angles(Segment* s, int32_t a, int32_t b, int32_t c, ROTATION_ORDER order);

// Recomputes the segment and its whole subtree unconditionally.
void update_segment(Segment* s);
// Recomputes every dirty part of the subtree.
void update_tree(Segment* s);

// Makes the segment a root while keeping its world pose.
void detach_segment(Segment* s);
// Re-parents the segment under p keeping its world pose, then updates the
// parent's subtree. Attaching a segment under itself or one of its own
// descendants is refused (nothing changes).
void attach_segment(Segment* s, Segment* p);
// Deletes the subtree, children first; fn (if given) is called with every
// attached Object. Names are freed with their segments.
void delete_segment(Segment* s, void (*fn)(Object* object));
void set_move_hook(MoveHook hook);

// transform_rep of the Object's current Rep with its owner Segment's world
// matrix (the renderer calls it for stale Reps); the Rep's update count then
// equals the Object's. Objects without an owner are left alone.
void refresh_object_rep(Object* object);
