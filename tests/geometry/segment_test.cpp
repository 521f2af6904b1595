// Segments: world matrices from joints, re-parenting that keeps world poses,
// the dirty-part update, the renormalisation countdown and deletion.
#include "geometry/segment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"

namespace {

// Exercises segment trees through a fixture that owns whatever a test leaves alive. A test builds
// a small tree, changes joints, runs update_tree and then reads world matrices, because joint
// changes reach the world matrices in that call. Angles are degrees scaled by 65536, so 90 * DEG
// is 5898240, while distances are plain integers. The move hook and the renormalisation seed are
// shared by the whole process, so tests that depend on them set them first.
constexpr int32_t DEG = 65536;

// Owns what the tests create. A segment that becomes a root by being detached must be pushed onto
// roots, since no parent's deletion reaches it any more; a segment still in a tree must not be, or
// it would be deleted twice.
class SegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_math_tables();
    set_move_hook(nullptr);
  }
  void TearDown() override {
    set_move_hook(nullptr);
    // Segments go before objects: delete_segment hands attached objects to its callback, so they
    // must still exist then. The callback does nothing here, which leaves the loop below as the
    // one place that frees them.
    for (Segment* s : roots) delete_segment(s, free_attached);
    for (Object* o : objects) free_object(o);
  }
  static void free_attached(Object*) {}

  // A root segment kept for deletion at the end of the test.
  Segment* root() {
    Segment* s = new_segment(nullptr);
    roots.push_back(s);
    return s;
  }
  // A one-vertex Object centred at the origin of its model space.
  Object* object() {
    Object* o = new_object(1, 0);
    add_vertex(o, 0, 0, 0);
    compute_object_geometry(o);
    objects.push_back(o);
    return o;
  }

  std::vector<Segment*> roots;
  std::vector<Object*> objects;
};

// Largest difference between the entries of two matrices' rotations, and
// between their translations.
int32_t rotation_difference(const Matrix& a, const Matrix& b) {
  int32_t d = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) d = std::max(d, std::abs(a.r[i][j] - b.r[i][j]));
  return d;
}
int32_t translation_difference(const Matrix& a, const Matrix& b) {
  int32_t d = 0;
  for (int i = 0; i < 3; i++) d = std::max(d, std::abs(a.t[i] - b.t[i]));
  return d;
}

TEST_F(SegmentTest, RootWorldIsItsJointAfterUpdate) {
  Segment* s = root();
  EXPECT_TRUE(segment_dirty(s));
  Matrix j;
  standard_matrix(&j, 10 * DEG, 20 * DEG, 30 * DEG, 5, -6, 7);
  set_joint_matrix(s, &j);
  update_tree(s);
  EXPECT_FALSE(segment_dirty(s));
  // Zero tolerance: a root has no parent to multiply with, so its world matrix must equal the
  // joint to the last bit.
  EXPECT_EQ(0, rotation_difference(*world_matrix(s), j));
  EXPECT_EQ(0, translation_difference(*world_matrix(s), j));
}

TEST_F(SegmentTest, ChildFollowsParentTranslationAndRotation) {
  Segment* parent = root();
  Segment* child = new_segment(parent);
  set_joint_position(parent, 100, 0, 0);
  set_joint_position(child, 0, 10, 0);
  update_tree(parent);
  int32_t x, y, z;
  get_world_position(child, &x, &y, &z);
  EXPECT_EQ(100, x);
  EXPECT_EQ(10, y);
  EXPECT_EQ(0, z);

  // A quarter turn about Y keeps the child at (100, 10, 0): its offset lies
  // on the axis of rotation. Its X axis turns to -Z.
  set_joint_angles(parent, 0, 90 * DEG, 0, ORDER_YXZ);
  update_tree(parent);
  get_world_position(child, &x, &y, &z);
  EXPECT_EQ(100, x);
  EXPECT_EQ(10, y);
  EXPECT_EQ(0, z);
  const Matrix* w = world_matrix(child);
  // Column 0 holds the image of the X axis: (cos 90, 0, -sin 90) = (0, 0, -1). The margin of 4
  // units absorbs fixed-point rounding.
  EXPECT_NEAR(0, w->r[0][0], 4);
  EXPECT_NEAR(-FRACT_ONE, w->r[2][0], 4);
}

TEST_F(SegmentTest, ChildrenAreVisitedInReverseOrderOfCreation) {
  Segment* p = root();
  Segment* a = new_segment(p);
  Segment* b = new_segment(p);
  Segment* c = new_segment(p);
  EXPECT_EQ(c, first_child(p));
  EXPECT_EQ(b, next_sibling(c));
  EXPECT_EQ(a, next_sibling(b));
  EXPECT_EQ(nullptr, next_sibling(a));
  EXPECT_EQ(p, parent_segment(a));
  Segment* g = new_segment(a);
  EXPECT_EQ(p, root_segment(g));
}

TEST_F(SegmentTest, FindSegmentIgnoresCaseAndSearchesDepthFirst) {
  Segment* body = root();
  Segment* arm = new_segment(body);
  Segment* hand = new_segment(arm);
  Segment* leg = new_segment(body);  // first child: searched before arm
  Segment* foot = new_segment(leg);
  set_segment_name(body, "body");
  set_segment_name(arm, "arm");
  set_segment_name(hand, "head");
  set_segment_name(leg, "leg");
  set_segment_name(foot, "Head");
  // The walk is body, leg, foot, arm, hand, so foot's "Head" is met before hand's "head".
  EXPECT_EQ(foot, find_segment(body, "HEAD"));
  EXPECT_EQ(hand, find_segment(arm, "head"));
  EXPECT_EQ(body, find_segment(body, "BODY"));
  EXPECT_EQ(nullptr, find_segment(leg, "arm"));
  EXPECT_STREQ("arm", get_segment_name(arm));
}

// Poses a segment can have before it is moved to another parent.
struct PoseCase {
  int32_t pan, tilt, roll;
  int32_t x, y, z;
};

TEST_F(SegmentTest, AttachAndDetachKeepWorldPoses) {
  const PoseCase parents[] = {
      {0, 0, 0, 0, 0, 0},
      {0, 90 * DEG, 0, 100, 0, 0},
      {30 * DEG, -45 * DEG, 10 * DEG, -500, 250, 1000},
      {170 * DEG, 80 * DEG, -120 * DEG, 123456, -65432, 777},
  };
  const PoseCase moved = {15 * DEG, 200 * DEG, 5 * DEG, 40, -30, 2000};
  for (const PoseCase& pc : parents) {
    Segment* old_parent = root();
    Segment* s = new_segment(old_parent);
    Segment* grandchild = new_segment(s);
    set_joint_position(old_parent, 7, 8, 9);
    set_joint_angles(s, moved.pan, moved.tilt, moved.roll, ORDER_YXZ);
    set_joint_position(s, moved.x, moved.y, moved.z);
    set_joint_position(grandchild, 0, 50, 0);
    update_tree(old_parent);
    // Copied by value, because world_matrix returns a pointer and later updates change what it
    // points to.
    Matrix before = *world_matrix(s);
    Matrix before_child = *world_matrix(grandchild);

    Segment* new_parent = root();
    set_joint_angles(new_parent, pc.pan, pc.tilt, pc.roll, ORDER_YXZ);
    set_joint_position(new_parent, pc.x, pc.y, pc.z);
    update_tree(new_parent);

    // s is still a child of old_parent here, so the attach must unlink it there as well as find a
    // new joint. That joint is the inverse of the new parent's world matrix times the old world
    // matrix of s, which keeps the product the same.
    attach_segment(s, new_parent);
    EXPECT_EQ(new_parent, parent_segment(s));
    EXPECT_EQ(s, first_child(new_parent));
    EXPECT_EQ(nullptr, first_child(old_parent));
    update_tree(new_parent);
    // The inverse of the parent is its transpose, exact only for a perfectly
    // orthonormal rotation: a few parts in 10^5 remain.
    EXPECT_LE(rotation_difference(before, *world_matrix(s)), FRACT_ONE / 10000) << pc.x;
    EXPECT_LE(translation_difference(before, *world_matrix(s)), 2) << pc.x;
    EXPECT_LE(translation_difference(before_child, *world_matrix(grandchild)), 2) << pc.x;

    Matrix attached = *world_matrix(s);
    detach_segment(s);
    EXPECT_EQ(nullptr, parent_segment(s));
    EXPECT_EQ(nullptr, first_child(new_parent));
    update_tree(s);
    // Detaching needs no inverse: the world matrix becomes the joint, so nothing may be rounded
    // and the tolerance drops to 0.
    EXPECT_EQ(0, rotation_difference(attached, *world_matrix(s)));
    EXPECT_EQ(0, translation_difference(attached, *world_matrix(s)));
    roots.push_back(s);
  }
}

TEST_F(SegmentTest, DetachUnlinksFromTheMiddleOfTheChildren) {
  Segment* p = root();
  Segment* a = new_segment(p);
  Segment* b = new_segment(p);
  Segment* c = new_segment(p);
  detach_segment(b);
  roots.push_back(b);
  EXPECT_EQ(c, first_child(p));
  EXPECT_EQ(a, next_sibling(c));
  EXPECT_EQ(nullptr, next_sibling(b));
  detach_segment(b);  // a root already: nothing happens
  EXPECT_EQ(nullptr, parent_segment(b));
}

TEST_F(SegmentTest, AttachingUnderOwnDescendantIsRefused) {
  Segment* a = root();
  Segment* b = new_segment(a);
  Segment* c = new_segment(b);
  // The link would close a loop a, b, c, a: a climb to the root or a walk over the tree would then
  // never end. The call must leave the existing links as they were.
  attach_segment(a, c);
  EXPECT_EQ(nullptr, parent_segment(a));
  EXPECT_EQ(b, parent_segment(c));
  attach_segment(b, b);
  EXPECT_EQ(a, parent_segment(b));
}

// Objects the move hook was called with.
std::vector<Object*> hooked;
// The hook gets nothing but the object, so calls are collected in a namespace-level vector that
// has to be cleared before each update under test.
void record_move(Object* o) { hooked.push_back(o); }

TEST_F(SegmentTest, UpdateTreeRecomputesOnlyDirtySubtrees) {
  // root -> {left -> left_hand, right -> right_hand}
  Segment* top = root();
  Segment* left = new_segment(top);
  Segment* left_hand = new_segment(left);
  Segment* right = new_segment(top);
  Segment* right_hand = new_segment(right);
  Segment* all[] = {top, left, left_hand, right, right_hand};
  Object* obj[5];
  for (int i = 0; i < 5; i++) {
    obj[i] = object();
    attach_object(all[i], obj[i]);
  }
  set_move_hook(record_move);
  hooked.clear();
  update_tree(top);
  EXPECT_EQ(5u, hooked.size());
  for (int i = 0; i < 5; i++) EXPECT_EQ(all[i], get_object_owner(obj[i]));

  struct Case {
    Segment* moved;
    std::set<Object*> expected;
  };
  const Case cases[] = {
      {left_hand, {obj[2]}},
      {right, {obj[3], obj[4]}},
      {top, {obj[0], obj[1], obj[2], obj[3], obj[4]}},
  };
  for (const Case& c : cases) {
    hooked.clear();
    // The joint of a deep segment may change while the update starts at top, so a dirty segment
    // must be found beneath clean ancestors without these being recomputed.
    move_joint(c.moved, 1, 2, 3);
    update_tree(top);
    EXPECT_EQ(c.expected, std::set<Object*>(hooked.begin(), hooked.end()));
    // A set hides repeats; comparing the sizes also shows that no object was reported twice.
    EXPECT_EQ(c.expected.size(), hooked.size());
  }
  hooked.clear();
  update_tree(top);
  EXPECT_TRUE(hooked.empty());
}

TEST_F(SegmentTest, ObjectMovesAtUpdateButVerticesOnlyWhenRefreshed) {
  Segment* s = root();
  Object* o = new_object(1, 0);
  objects.push_back(o);
  add_vertex(o, 10, 0, 0);
  compute_object_geometry(o);
  attach_object(s, o);
  EXPECT_EQ(nullptr, get_object_owner(o));
  set_joint_position(s, 1000, 0, 0);
  int32_t count = o->update_count;
  update_tree(s);
  EXPECT_EQ(s, get_object_owner(o));
  EXPECT_EQ(1010, o->world_centre[0]);
  EXPECT_GT(o->update_count, count);
  EXPECT_EQ(10, o->current->verts[0].wx);  // not yet re-transformed
  refresh_object_rep(o);
  EXPECT_EQ(1010, o->current->verts[0].wx);
  EXPECT_EQ(o->update_count, o->current->update_count);
  // A Rep that missed several moves is brought in line in one refresh.
  for (int i = 0; i < 3; i++) {
    move_joint(s, 1, 0, 0);
    update_tree(s);
  }
  refresh_object_rep(o);
  EXPECT_EQ(1013, o->current->verts[0].wx);
  EXPECT_EQ(o->update_count, o->current->update_count);
}

TEST_F(SegmentTest, RenormalisationCountdown) {
  renorm_seed = 100;
  Segment* a = root();
  Segment* b = root();
  // A new segment takes the seed as its countdown and the seed then grows by 7, so neighbours fall
  // due on different rotations.
  EXPECT_EQ(100, a->renorm_count);
  EXPECT_EQ(107, b->renorm_count);
  renorm_seed = 121;
  Segment* c = root();
  EXPECT_EQ(121, c->renorm_count);
  EXPECT_EQ(0, renorm_seed);  // 128 wraps to 0

  // A joint whose rotation has drifted to 0.9 is repaired on the rotation
  // that takes the value 1, and only then.
  Matrix drifted;
  identity_matrix(&drifted);
  for (int i = 0; i < 3; i++) drifted.r[i][i] = FRACT_ONE / 10 * 9;
  Matrix unit;
  identity_matrix(&unit);
  set_joint_matrix(a, &drifted);
  // At 2 the first rotation only lowers the count to 1. The second finds 1, renormalises, reloads
  // the count from the seed (40) and moves the seed on to 47.
  a->renorm_count = 2;
  renorm_seed = 40;
  // Rotating by the identity leaves the entries alone, so a change in r[0][0] can come only from
  // the renormalisation.
  rotate_joint(a, &unit);
  EXPECT_EQ(1, a->renorm_count);
  EXPECT_EQ(FRACT_ONE / 10 * 9, a->joint.r[0][0]);
  rotate_joint(a, &unit);
  EXPECT_EQ(40, a->renorm_count);
  EXPECT_EQ(47, renorm_seed);
  EXPECT_NEAR(FRACT_ONE, a->joint.r[0][0], 8);
  EXPECT_TRUE(segment_dirty(a));

  // A countdown of 0 first runs through 65535 values.
  c->renorm_count = 0;
  set_joint_matrix(c, &drifted);
  rotate_joint(c, &unit);
  // 0 - 1 wraps to 65535 in an unsigned 16-bit count, which is not the repair case, so 0.9 stays.
  EXPECT_EQ(65535, c->renorm_count);
  EXPECT_EQ(FRACT_ONE / 10 * 9, c->joint.r[0][0]);
}

TEST_F(SegmentTest, RotateJointActsInTheSegmentsOwnFrame) {
  Segment* s = root();
  set_joint_angles(s, 0, 90 * DEG, 0, ORDER_YXZ);
  set_joint_position(s, 1, 2, 3);
  rotate_joint_angles(s, 90 * DEG, 0, 0, ORDER_YXZ);
  Matrix expected;
  Matrix ry, rx;
  rotation_matrix(&ry, 0, 90 * DEG, 0, 0, 0, 0, ORDER_YXZ);
  rotation_matrix(&rx, 90 * DEG, 0, 0, 0, 0, 0, ORDER_YXZ);
  // Joint on the left, new rotation on the right: the turn is about the segment's own X axis,
  // which the first turn has carried to -Z. The opposite order would turn about the parent's X
  // axis.
  rotation_product(&ry, &rx, &expected);
  EXPECT_EQ(0, rotation_difference(expected, *joint_matrix(s)));
  EXPECT_EQ(1, joint_matrix(s)->t[0]);
  EXPECT_EQ(3, joint_matrix(s)->t[2]);
}

// Objects the delete function was called with.
std::vector<Object*> deleted;
void record_delete(Object* o) { deleted.push_back(o); }

TEST_F(SegmentTest, DeleteSegmentVisitsEveryObjectOnceChildrenFirst) {
  Segment* parent = root();
  Segment* s = new_segment(parent);
  Segment* a = new_segment(s);
  Segment* b = new_segment(s);
  Segment* a1 = new_segment(a);
  Segment* a2 = new_segment(a);
  Segment* b1 = new_segment(b);
  Segment* b1x = new_segment(b1);
  Segment* with_object[] = {s, a, a1, a2, b1x};
  Object* obj[5];
  for (int i = 0; i < 5; i++) {
    obj[i] = object();
    attach_object(with_object[i], obj[i]);
  }
  set_segment_name(a1, "finger");
  deleted.clear();
  // b and b1 carry no object and add no entry. The walk is b1x, b1, b, a2, a1, a, s, which gives
  // obj[4], obj[3], obj[2], obj[1], obj[0].
  delete_segment(s, record_delete);
  // The parent must forget s, because TearDown walks the parent's tree after s is gone.
  EXPECT_EQ(nullptr, first_child(parent));
  // b's subtree comes first (b is the first child), each child before its
  // parent, s last.
  const std::vector<Object*> order = {obj[4], obj[3], obj[2], obj[1], obj[0]};
  EXPECT_EQ(order, deleted);
  delete_segment(nullptr, record_delete);
}

}  // namespace
