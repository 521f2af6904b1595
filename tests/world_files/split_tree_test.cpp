// Splits and areas: building the tree, filing and refiling Objects, Areas
// cut by later splits, walks, area data and the dump.
#include "world_files/split_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "../written_text.h"

namespace {

// Exercises the split tree through its public calls: points are looked up, Objects filed and
// moved, Areas cut, and the results read back from lists, walks and the text dump. Each test
// starts from a fresh tree in root, whose location is registered through the global split_root for
// refiling. SetUp saves that global and the move hook, and TearDown puts both back, so a test may
// change either one. Objects made with object_at belong to the fixture; Areas and lists that a
// test makes outside the tree are freed by the test itself.
class SplitTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_math_tables();
    // Saved before init_split_tree, which registers this fixture's root in split_root.
    saved_root = split_root;
    saved_hook = move_hook;
    init_split_tree(&root);
  }
  void TearDown() override {
    split_root = saved_root;
    set_move_hook(saved_hook);
    for (Segment* s : segments) delete_segment(s, nullptr);
    // Objects leave their lists before they are freed, and the tree that owns the Areas' lists
    // goes last. Some objects are in no list by now, so the removal has to accept that too.
    for (Object* o : objects) {
      remove_from_objlist(o);
      free_object(o);
    }
    free_split_tree(&root);
  }
  // A one-vertex Object whose centre is (x, y, z).
  Object* object_at(int32_t x, int32_t y, int32_t z) {
    Object* o = new_object(1, 0);
    add_vertex(o, x, y, z);
    compute_object_geometry(o);
    objects.push_back(o);
    return o;
  }
  std::string dump() {
    return written_text([this](FILE* out) { dump_split_tree_to(out, root, 0); });
  }

  Split* root = nullptr;
  Split** saved_root = nullptr;
  MoveHook saved_hook = nullptr;
  std::vector<Object*> objects;
  std::vector<Segment*> segments;
};

TEST_F(SplitTreeTest, InitialTreeHoldsTheWholeWorldInOneArea) {
  Area* world = find_area(root, 0, 0, 0);
  ASSERT_NE(nullptr, world);
  // The world ends at the plane x = 0x3FFFFFFF, so 0x3FFFFFFE is the last x inside it. For
  // INT32_MIN the distance to the plane is -3221225471, which wraps to a positive number in 32
  // bits and would put the point on the wrong side.
  const int32_t inside[][3] = {{0, 0, 0}, {-2000000000, 5, -5}, {0x3FFFFFFE, INT32_MAX, INT32_MIN},
                               {INT32_MIN, 0, 0}};
  for (const auto& p : inside) EXPECT_EQ(world, find_area(root, p[0], p[1], p[2]));
  Area* beyond = find_area(root, 0x3FFFFFFF, 0, 0);
  EXPECT_NE(nullptr, beyond);
  EXPECT_NE(world, beyond);
  EXPECT_EQ(beyond, find_area(root, INT32_MAX, 0, 0));
  EXPECT_EQ(world->objects, area_objlist_at(root, 1, 2, 3));
  EXPECT_EQ(nullptr, area_objlist_at(nullptr, 1, 2, 3));
  EXPECT_EQ(nullptr, find_area(nullptr, 1, 2, 3));
  EXPECT_EQ("Split 0: 1073741823,0,0 1,0,0\n  Area A (0 objects)\n  Area B (0 objects)\n", dump());

  // Registering the same location again keeps the tree.
  init_split_tree(&root);
  EXPECT_EQ(world, find_area(root, 0, 0, 0));
}

TEST_F(SplitTreeTest, SplitsOnOppositeSidesSubdivideOnlyTheirHalf) {
  // Each later split goes to the leaf that holds its point: x = -100 lies in the negative half of
  // split 1 and x = 100 in the positive half, so splits 2 and 3 become its two children.
  ASSERT_NE(nullptr, add_split(&root, 0, 0, 0, 1, 0, 0, 1));
  ASSERT_NE(nullptr, add_split(&root, -100, 0, 0, 0, 0, 1, 2));
  ASSERT_NE(nullptr, add_split(&root, 100, 0, 0, 0, 1, 0, 3));
  file_object(root, object_at(-5, 0, -5));
  file_object(root, object_at(-5, 0, 5));
  file_object(root, object_at(-5, 0, 6));
  file_object(root, object_at(5, -1, 0));
  file_object(root, object_at(5, 0, 0));  // on the plane: non-negative side
  EXPECT_EQ(
      "Split 0: 1073741823,0,0 1,0,0\n"
      "  Split 1: 0,0,0 1,0,0\n"
      "    Split 2: -100,0,0 0,0,1\n"
      "      Area A (1 objects)\n"
      "      Area B (2 objects)\n"
      "    Split 3: 100,0,0 0,1,0\n"
      "      Area C (1 objects)\n"
      "      Area D (1 objects)\n"
      "  Area E (0 objects)\n",
      dump());
  // The z = 0 plane of split 2 does not reach into the positive half.
  EXPECT_EQ(find_area(root, 50, 10, -50), find_area(root, 50, 10, 50));
  EXPECT_NE(find_area(root, -50, 10, -50), find_area(root, -50, 10, 50));
}

TEST_F(SplitTreeTest, CutAreaKeepsItsRecordDataAndObjects) {
  // Looked up at x = -10, the side that stays negative after the cut, because that side keeps the
  // existing record.
  Area* hall = find_area(root, -10, 0, 0);
  Area* other = new_area();
  set_area_floor(hall, 0, 1, 0, -100);
  set_area_ceiling(hall, 0, 1, 0, 300);
  ASSERT_EQ(0, add_visible_area(hall, other));
  ASSERT_EQ(0, add_visible_area(other, hall));
  Object* west = object_at(-50, 0, 0);
  Object* east = object_at(50, 0, 0);
  Object* on_plane = object_at(0, 7, 0);
  file_object(root, west);
  file_object(root, east);
  file_object(root, on_plane);

  // The cut hands the positive side a new Area with copies of the floor, ceiling and visibility
  // list, and shares out the objects by their centres: x = -50 stays, while 50 and 0 move, which
  // gives the counts 1 and 2.
  ASSERT_NE(nullptr, add_split(&root, 0, 0, 0, 1, 0, 0, 1));
  EXPECT_EQ(hall, find_area(root, -50, 0, 0));
  Area* cut = find_area(root, 50, 0, 0);
  ASSERT_NE(nullptr, cut);
  ASSERT_NE(hall, cut);
  EXPECT_EQ(west, first_object(hall->objects));
  EXPECT_EQ(1, count_objlist(hall->objects));
  EXPECT_EQ(2, count_objlist(cut->objects));
  EXPECT_EQ(-100, floor_height(cut, 1000, 1000));
  EXPECT_EQ(300, ceiling_height(cut, 1000, 1000));
  ASSERT_NE(nullptr, cut->visible_from);
  EXPECT_EQ(other, cut->visible_from->area);
  // New entries go to the front of a visibility list, so finding hall first shows that the new
  // Area was not put ahead of it here.
  EXPECT_EQ(hall, other->visible_from->area);

  // Nothing filed is lost.
  static int seen;
  // Static because a lambda without captures cannot reach a local variable; it is reset since its
  // value outlives one run of the test.
  seen = 0;
  walk_split_tree(root, [](Object*) { seen++; });
  EXPECT_EQ(3, seen);
  free_area(other);
}

TEST_F(SplitTreeTest, RefileMovesObjectsWithTheirSegments) {
  ASSERT_NE(nullptr, add_split(&root, 0, 0, 0, 1, 0, 0, 1));
  set_move_hook(refile_object);
  // Not filed anywhere yet, so the first step below also shows that refiling places an object that
  // had no leaf.
  Object* o = object_at(0, 0, 0);
  Segment* s = new_segment(nullptr);
  segments.push_back(s);
  attach_object(s, o);
  Area* west = find_area(root, -1, 0, 0);
  Area* east = find_area(root, 1, 0, 0);

  struct Step {
    int32_t x;
    Area* expected;
  };
  // The steps cross the plane both ways, and 100 to 0 stays on one side, since a point on the
  // plane counts as positive. Checking both lists catches an object left behind in its old Area.
  const Step steps[] = {{-100, west}, {100, east}, {0, east}, {-1, west}};
  for (const Step& st : steps) {
    set_joint_position(s, st.x, 0, 0);
    update_tree(s);
    EXPECT_EQ(1, count_objlist(st.expected->objects)) << st.x;
    EXPECT_EQ(0, count_objlist((st.expected == west ? east : west)->objects)) << st.x;
  }

  // Without a registered root nothing moves.
  split_root = nullptr;
  // The object was last filed at x = -1, so it must stay in the west list although its position is
  // now east.
  set_joint_position(s, 100, 0, 0);
  update_tree(s);
  EXPECT_EQ(1, count_objlist(west->objects));
}

TEST_F(SplitTreeTest, RefileIntoAnEmptyTreeKeepsTheObjectWhereItIs) {
  // Here a location is registered but holds no tree, so the descent finds no leaf. The object must
  // not be unlinked before a new list is known, or it would be lost.
  Split* empty = nullptr;
  split_root = &empty;
  ObjList* list = new_objlist();
  Object* o = object_at(1, 2, 3);
  add_to_objlist(list, o);
  refile_object(o);
  EXPECT_EQ(o, first_object(list));
  // Unlinked before the list is freed, because TearDown removes the object again and must not find
  // a freed list.
  remove_from_objlist(o);
  free_objlist(list);
}

TEST_F(SplitTreeTest, WalkVisitsNegativeThenPositiveThenTheSplitsOwnList) {
  Split* s = add_split(&root, 0, 0, 0, 1, 0, 0, 1);
  ASSERT_NE(nullptr, s);
  Object* own = object_at(0, 0, 0);
  Object* west = object_at(-5, 0, 0);
  Object* east = object_at(5, 0, 0);
  Object* beyond = object_at(0x3FFFFFFF, 0, 0);
  add_to_split(s, own);
  // Filed east before west, so the expected order can only come from the walk and not from the
  // order of filing.
  file_object(root, east);
  file_object(root, west);
  file_object(root, beyond);
  add_to_split(nullptr, own);  // a null node does nothing
  add_to_area(nullptr, own);
  static std::vector<Object*> order;
  order.clear();
  walk_split_tree(root, [](Object* o) { order.push_back(o); });
  // Split 0 has the new split as its negative child, so that whole subtree comes first: west,
  // east, then its own list. The object at 0x3FFFFFFF lies on the plane of split 0 and so comes
  // from its positive side.
  const std::vector<Object*> expected = {west, east, own, beyond};
  EXPECT_EQ(expected, order);
  walk_split_tree(nullptr, [](Object* o) { order.push_back(o); });
  EXPECT_EQ(4u, order.size());
}

TEST_F(SplitTreeTest, BareListLeavesAreWalkedAndDumped) {
  Split* s = add_split(&root, 0, 0, 0, 1, 0, 0, 4);
  ASSERT_NE(nullptr, s);
  // Kept so that the leaf can be restored at the end; the tree then frees its own Area and does
  // not reach the bare list, which the test frees.
  Area* east = static_cast<Area*>(s->pos_child);
  ObjList* bare = new_objlist();
  // Kind and child must change together, as the kind alone tells what the untyped child pointer
  // refers to.
  s->pos_kind = NODE_OBJLIST;
  s->pos_child = bare;
  Object* o = object_at(10, 0, 0);
  file_object(root, o);
  EXPECT_EQ(o, first_object(bare));
  EXPECT_EQ(nullptr, find_area(root, 10, 0, 0));
  EXPECT_EQ(
      "Split 0: 1073741823,0,0 1,0,0\n"
      "  Split 4: 0,0,0 1,0,0\n"
      "    Area A (0 objects)\n"
      "    Objlist with 1 objects in it\n"
      "  Area B (0 objects)\n",
      dump());
  s->pos_kind = NODE_AREA;
  s->pos_child = east;
  remove_from_objlist(o);
  free_objlist(bare);
}

TEST_F(SplitTreeTest, FloorAndCeilingHeights) {
  struct Case {
    int32_t a, b, c, d;
    int32_t x, z;
    int32_t expected;
  };
  // The height comes from (a * x + c * z) / b with d added. For a = 1, b = 2, x = -11 that is -11
  // / 2 = -5. In the last case the numerator is 4 * INT32_MAX, which needs 64 bits although the
  // result fits in 32.
  const Case cases[] = {
      {0, 1, 0, -100, 0, 0, -100},
      {0, 1, 0, -100, 123456, -98765, -100},
      {1, 2, 0, 0, 10, 0, 5},
      {1, 2, 0, 0, -11, 0, -5},  // truncated toward zero
      {0, 0, 1, 7, 0, 3, 10},    // b = 0 is stored as 1
      {INT32_MAX, 4, INT32_MAX, 0, 2, 2, INT32_MAX},  // 64-bit numerator
  };
  Area* area = find_area(root, 0, 0, 0);
  for (const Case& c : cases) {
    set_area_floor(area, c.a, c.b, c.c, c.d);
    set_area_ceiling(area, c.a, c.b, c.c, c.d);
    EXPECT_EQ(c.expected, floor_height(area, c.x, c.z)) << c.a << " " << c.b << " " << c.d;
    EXPECT_EQ(c.expected, ceiling_height(area, c.x, c.z));
  }
  set_area_floor(area, 0, 0, 1, 7);
  EXPECT_EQ(1, area->floor_b);
  EXPECT_EQ(0, floor_height(nullptr, 5, 5));
  EXPECT_EQ(0, ceiling_height(nullptr, 5, 5));
  set_area_floor(nullptr, 1, 1, 1, 1);
  Area* fresh = new_area();
  EXPECT_EQ(0, floor_height(fresh, 100, 100));
  free_area(fresh);
}

TEST_F(SplitTreeTest, VisibleFromListsGrowAtTheFront) {
  Area* a = find_area(root, 0, 0, 0);
  Area* b = find_area(root, INT32_MAX, 0, 0);
  EXPECT_EQ(-2, add_visible_area(nullptr, b));
  EXPECT_EQ(-2, add_visible_area(a, nullptr));
  EXPECT_EQ(nullptr, a->visible_from);
  EXPECT_EQ(0, add_visible_area(a, b));
  // An Area may list itself, and as the later entry it comes before b.
  EXPECT_EQ(0, add_visible_area(a, a));
  ASSERT_NE(nullptr, a->visible_from);
  EXPECT_EQ(a, a->visible_from->area);
  EXPECT_EQ(b, a->visible_from->next->area);
  EXPECT_EQ(nullptr, a->visible_from->next->next);
}

TEST_F(SplitTreeTest, AreaCallbacks) {
  Area* a = find_area(root, 0, 0, 0);
  static Area* called;
  called = nullptr;
  call_area_callback(a);  // none stored: nothing
  call_area_callback(nullptr);
  set_area_callback(a, [](Area* x) { called = x; });
  call_area_callback(a);
  EXPECT_EQ(a, called);
}

}  // namespace
