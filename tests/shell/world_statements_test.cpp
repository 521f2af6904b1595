// Tests of the world-building statements: objects and figures with their
// placement, names, parents and surface maps; position and rotate; splits,
// areas, floors, ceilings and visibility; single-polygon objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "shell/named_parts.h"
#include "shell/names.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world_reader.h"
#include "shell/world_statements.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"
#include "world_test_support.h"

namespace {

// A cube of half-size h around its origin: polygons of colour 1 and 2.
std::string cube_plg(int h) {
  // Vertices 0 to 3 go round the face at z = -h, starting at (-h, -h, -h), and 4 to 7 repeat them
  // at z = h. Tests read vertex 0, so with h = 10 an unmoved cube gives (-10, -10, -10).
  std::string n = std::to_string(h), m = std::to_string(-h);
  // The header gives 8 vertices and 6 polygons. Each polygon line holds colour, point count and
  // vertex indices; the colours alternate, so polygons with an even index have colour 1 and those
  // with an odd index colour 2.
  return "cube 8 6\n" + m + " " + m + " " + m + "\n" + n + " " + m + " " + m + "\n" + n + " " + n + " " + m +
         "\n" + m + " " + n + " " + m + "\n" + m + " " + m + " " + n + "\n" + n + " " + m + " " + n + "\n" + n +
         " " + n + " " + n + "\n" + m + " " + n + " " + n +
         "\n"
         "1 4 0 3 2 1\n2 4 4 5 6 7\n1 4 0 1 5 4\n2 4 3 7 6 2\n1 4 0 4 7 3\n2 4 1 2 6 5\n";
}

// Each test gets a fresh split tree, the move hook, a figure object list and
// a scratch directory as the load path.
class WorldStatements : public testing::Test {
 protected:
  void SetUp() override {
    // Releases the world of the previous test before anything new is built, so Object and Area
    // pointers must not be kept from one test to the next.
    fresh_split_tree();
    set_move_hook(refile_object);
    if (shell_world.world_objlist == nullptr) shell_world.world_objlist = new_objlist();
    // load_path is shared by the whole test program, so the full field is saved here, before the
    // scratch directory replaces it, and TearDown copies it back.
    std::memcpy(saved_path_, load_path, sizeof saved_path_);
    copy_field(load_path, PATH_FIELD_SIZE, dir_.path.c_str());
    dir_.write("cube.plg", cube_plg(10));
    // The loaders are reset once the load path has changed, here and again in TearDown, because
    // tests reuse file names such as cube.plg in different directories.
    reset_plg_load();
    reset_figure_loading();
  }
  void TearDown() override {
    std::memcpy(load_path, saved_path_, sizeof saved_path_);
    reset_plg_load();
    reset_figure_loading();
  }
  // The Area holding the point.
  Area* area_at(int32_t x, int32_t y, int32_t z) {
    // The search starts at world_split_root as it stands at the call, so the answer depends on the
    // splits made so far.
    return static_cast<Area*>(find_area(world_split_root, x, y, z));
  }
  // Gives null for an unknown name, which some tests expect; the others must check the result
  // before using it.
  Object* named(const char* name) { return static_cast<Object*>(find_by_name(object_names, name)); }

  ScratchDir dir_;
  char saved_path_[PATH_FIELD_SIZE];
};

// The sum is taken over absolute values: 1, -1, 0 adds up to 2, so each unit becomes 2^29 / 2 =
// 268435456. For 1, 1, 1 the share is 178956970.67, truncated to 178956970. Input that is zero or
// too small returns 0.
TEST(NormalisePlane, ComponentsAddUpToTwoToThe29) {
  struct Case {
    double in[4];
    int count;
    int ok;
    int32_t out[4];
  };
  const Case cases[] = {
      // Three components leave the fourth output alone.
      {{1, 0, 0, 0}, 3, 1, {536870912, 0, 0, 7}},
      {{0, -3, 0, 0}, 3, 1, {0, -536870912, 0, 7}},
      {{1, -1, 0, 0}, 3, 1, {268435456, -268435456, 0, 7}},
      {{1, 1, 1, 0}, 3, 1, {178956970, 178956970, 178956970, 7}},
      {{0, 1, 0, -100}, 4, 1, {5315553, 0, 0, 0}},  // checked apart below
      {{0.00005, 0.00005, 0, 0}, 3, 0, {7, 7, 7, 7}},
      {{0, 0, 0, 0}, 4, 0, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    // The 7s are markers: they show that a refused plane writes no output and that a count of 3
    // leaves the fourth value as it was.
    int32_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(normalise_plane(c.in, c.count, out), c.ok);
    if (c.count == 4 && c.ok) {
      // 0, 1, 0, -100: b = 2^29 / 101 and d = -100 b, both truncated.
      EXPECT_EQ(out[0], 0);
      EXPECT_EQ(out[1], 5315553);
      EXPECT_EQ(out[2], 0);
      // This is not -100 times the truncated b, which would be -531555300. The factor 5315553.58
      // keeps its fraction until the product is formed, and only then is d truncated.
      EXPECT_EQ(out[3], -531555358);
      // The generic loop must be skipped, since this row's out column does not hold the four
      // expected values. The refused four-component row still goes through the loop.
      continue;
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], c.out[i]) << i;
  }
}

TEST_F(WorldStatements, FixedObjectIsNamedAndPlacedInItsVertices) {
  Area* area = area_at(100, 0, 0);
  const int before = count_objlist(area->objects);
  run_world_text("object box=cube 1,1,1 0,0,0 100,0,0 0 nomap fixed\n");
  Object* box = named("box");
  ASSERT_NE(box, nullptr);
  // A fixed object has no Segment, so its place has to be in the vertices themselves: vertex 0
  // ends at (100 - 10, -10, -10).
  EXPECT_EQ(get_object_owner(box), nullptr);
  int32_t x, y, z;
  ASSERT_EQ(get_vertex_world(box, 0, &x, &y, &z), 0);
  EXPECT_EQ(x, 90);
  EXPECT_EQ(y, -10);
  EXPECT_EQ(z, -10);
  EXPECT_EQ(count_objlist(area->objects), before + 1);

  // Scale, then rotation about Y by 90 degrees: (x, y, z) -> (z, y, -x).
  run_world_text("object box2=cube 2,3,2 0,90,0 0,0,0 0 nomap FIXED\n");
  Object* box2 = named("box2");
  ASSERT_NE(box2, nullptr);
  ASSERT_EQ(get_vertex_world(box2, 0, &x, &y, &z), 0);
  // Vertex 0 starts at (-10, -10, -10), scales by 2, 3, 2 to (-20, -30, -20) and turns to (-20,
  // -30, 20). Scaling after the turn would give the same here only because the x and z factors are
  // equal. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(x, -20, 1);
  EXPECT_NEAR(y, -30, 1);
  EXPECT_NEAR(z, 20, 1);
}

TEST_F(WorldStatements, PlgIsAlwaysAppendedAndOnlyTheFirstObjectIsNamed) {
  dir_.write("arm.plg", cube_plg(5));
  run_world_text("object army=arm.plg 1,1,1 0,0,0 0,0,0 0 nomap fixed\n");
  EXPECT_EQ(named("army"), nullptr);  // arm.plg.plg does not exist
  dir_.write("arm.plg.plg", cube_plg(5));
  run_world_text("object army=arm.plg 1,1,1 0,0,0 0,0,0 0 nomap fixed\n");
  EXPECT_NE(named("army"), nullptr);

  // The two cubes differ in half-size, 3 and 4, so the x of vertex 0 tells which of them received
  // the name.
  dir_.write("two.plg", cube_plg(3) + cube_plg(4));
  Area* area = area_at(0, 0, 0);
  const int before = count_objlist(area->objects);
  run_world_text("object pair=two 1,1,1 0,0,0 0,0,0 7 nomap fixed\n");
  EXPECT_EQ(count_objlist(area->objects), before + 2);
  Object* pair = named("pair");
  ASSERT_NE(pair, nullptr);
  int32_t x, y, z;
  get_vertex_world(pair, 0, &x, &y, &z);
  EXPECT_EQ(x, -3);  // the first cube of the file
  // The number after the position in the statement, 7 here, becomes the sort type of the object.
  EXPECT_EQ(get_sort_type(pair), 7);
  int named_count = 0;
  for (Object* o = first_object(area->objects); o != nullptr; o = next_object(o)) {
    // The null check must come first: the second cube of the file is in the same list without a
    // name, and strcmp needs two strings.
    if (find_by_value(object_names, o) != nullptr && std::strcmp(find_by_value(object_names, o), "pair") == 0) {
      named_count++;
    }
  }
  EXPECT_EQ(named_count, 1);
}

TEST_F(WorldStatements, ObjectsOnSegmentsFollowTheirParents) {
  run_world_text(
      "object base=cube 1,1,1 0,90,0 1000,0,0 0 nomap\n"
      "object tip=cube 1,1,1 0,0,0 0,100,50 0 nomap base\n"
      "object loose=cube 1,1,1 0,0,0 5,6,7 0 nomap nobody\n");
  Object* base = named("base");
  Object* tip = named("tip");
  Object* loose = named("loose");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(tip, nullptr);
  ASSERT_NE(loose, nullptr);
  Segment* base_seg = get_object_owner(base);
  Segment* tip_seg = get_object_owner(tip);
  ASSERT_NE(base_seg, nullptr);
  ASSERT_NE(tip_seg, nullptr);
  EXPECT_EQ(parent_segment(tip_seg), base_seg);
  EXPECT_EQ(parent_segment(get_object_owner(loose)), nullptr);  // unknown parent: a root
  // The child's offset turns with its parent: (0, 100, 50) -> (50, 100, 0).
  EXPECT_NEAR(tip->world_centre[0], 1050, 1);
  EXPECT_NEAR(tip->world_centre[1], 100, 1);
  EXPECT_NEAR(tip->world_centre[2], 0, 1);
  // No rotation is involved, so the values are compared exactly. An unknown parent does not
  // discard the object; its position is then taken in world coordinates.
  EXPECT_EQ(loose->world_centre[0], 5);
  EXPECT_EQ(loose->world_centre[2], 7);

  // Moving the base keeps its turn of 90 degrees, so the child's offset is still (50, 100, 0) and
  // is now added to (0, 0, 500).
  run_world_text("position base 0,0,500\n");
  EXPECT_NEAR(tip->world_centre[0], 50, 1);
  EXPECT_NEAR(tip->world_centre[2], 500, 1);
  // rotate sets the angles rather than adding to them: 0,0,0 undoes the 90 degrees and the offset
  // is (0, 100, 50) again, so z becomes 500 + 50. The two statements for an unknown name change
  // nothing.
  run_world_text("rotate base 0,0,0\nrotate nobody 0,45,0\nposition nobody 1,2,3\n");
  EXPECT_NEAR(tip->world_centre[0], 0, 1);
  EXPECT_NEAR(tip->world_centre[1], 100, 1);
  EXPECT_NEAR(tip->world_centre[2], 550, 1);
  int32_t x, y, z;
  // Rotating leaves the position alone: the base is still where the last position statement put
  // it.
  get_world_position(base_seg, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 500);
}

TEST_F(WorldStatements, PositionRefilesIntoTheAreaOfTheNewPlace) {
  run_world_text(
      "split 0,0,0 1,0,0 1\n"
      "endsplits\n"
      "area -100,0,0 pr_west\n"
      "area 100,0,0 pr_east\n"
      "object mover=cube 1,1,1 0,0,0 -100,0,0 0 nomap\n");
  Area* west = static_cast<Area*>(find_by_name(area_names, "pr_west"));
  Area* east = static_cast<Area*>(find_by_name(area_names, "pr_east"));
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  // Without the split at x = 0 both names could stand for one and the same area, and the counts
  // below would prove nothing.
  ASSERT_NE(west, east);
  EXPECT_EQ(count_objlist(west->objects), 1);
  EXPECT_EQ(count_objlist(east->objects), 0);
  run_world_text("position mover 100,0,0\n");
  // Both lists are checked, because the object has to leave its old area as well as enter the new
  // one. The move hook installed in SetUp is there for this.
  EXPECT_EQ(count_objlist(west->objects), 0);
  EXPECT_EQ(count_objlist(east->objects), 1);
}

TEST_F(WorldStatements, SurfaceMapRecoloursMatchingPolygons) {
  run_world_text(
      "surfacedef sm_red 0x1f05\n"
      "surfacemap sm_map\n"
      "surface 1 sm_red\n"
      "surface 2 sm_undefined\n"
      "object painted=cube 1,1,1 0,0,0 0,0,0 0 sm_map fixed\n"
      "object plain=cube 1,1,1 0,0,0 0,0,0 0 sm_nomap fixed\n");
  Object* painted = named("painted");
  Object* plain = named("plain");
  ASSERT_NE(painted, nullptr);
  ASSERT_NE(plain, nullptr);
  for (int i = 0; i < 6; i++) {
    uint16_t colour = 0;
    int16_t npoints = 0;
    // A null index array with room for 0 entries asks for the colour and point count only.
    ASSERT_EQ(get_polygon(painted, i, &colour, &npoints, nullptr, 0), 0);
    // Colour 1 is mapped; colour 2's definition is unknown, so it stays.
    EXPECT_EQ(colour, i % 2 == 0 ? 0x1F05 : 2) << i;
    ASSERT_EQ(get_polygon(plain, i, &colour, &npoints, nullptr, 0), 0);
    // The map name sm_nomap was never defined, so this cube keeps the colours of its file.
    EXPECT_EQ(colour, i % 2 == 0 ? 1 : 2) << i;
  }
}

TEST_F(WorldStatements, SplitsBuildTheTree) {
  // The dump taken beforehand is the reference: comparing whole texts shows that a refused split
  // leaves no trace anywhere in the tree.
  const std::string empty = split_tree_text();
  run_world_text(
      "split 0,0,0 0,0,0 9\n"        // no normal: ignored
      "split 0,0,0 1,0\n"            // too few values: ignored
      "splitpt 0,0,0 0,1,0 0,1\n");  // too few values: ignored
  EXPECT_EQ(split_tree_text(), empty);

  run_world_text(
      "split 0,0,0 2,0,0 5\n"
      "splitpt -50,0,0 -50,1,0 -50,0,1 6\n"
      "split 50.7,0,0 0,0,-4\n");
  const std::string text = split_tree_text();
  // The length of the normal does not matter: 2,0,0 is stored as 536870912,0,0, just as 1,0,0
  // would be.
  EXPECT_NE(text.find("Split 5: 0,0,0 536870912,0,0"), std::string::npos) << text;
  // (p2 - p1) x (p3 - p1) = (1, 0, 0).
  EXPECT_NE(text.find("Split 6: -50,0,0 536870912,0,0"), std::string::npos) << text;
  // Point truncated, id 0 by default.
  EXPECT_NE(text.find("Split 0: 50,0,0 0,0,-536870912"), std::string::npos) << text;
}

TEST_F(WorldStatements, ObjectsBetweenSplitAndEndsplitsBelongToTheSplit) {
  run_world_text(
      "split 0,0,0 0,0,1 3\n"
      "polyobj 3 none 0,0,0 10,0,0 0,10,0\n"
      "object cube 1,1,1 0,0,0 0,0,100 0 x fixed\n"
      "split 0,0,0 0,0,0 4\n"  // ignored: the current split stays
      "polyobj 3 none 0,0,0 10,0,0 0,10,0\n"
      "endsplits\n"
      "polyobj 3 none 0,0,-5 10,0,-5 0,10,-5\n");
  // The child pointer carries no type of its own, so its kind must be checked before the cast to
  // Split below.
  ASSERT_EQ(world_split_root->neg_kind, NODE_SPLIT);
  Split* s = static_cast<Split*>(world_split_root->neg_child);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->id, 3);
  // Both triangles and the cube are counted. The cube stands at z = 100, off the plane z = 0, so
  // while a split is current objects are filed by that split and not by their place.
  EXPECT_EQ(count_objlist(s->objects), 3);
  // After endsplits filing goes by place again: the triangle at z = -5 is in the area on that
  // side, and the area at z = 5 stays empty.
  EXPECT_EQ(count_objlist(area_at(0, 0, -5)->objects), 1);
  EXPECT_EQ(count_objlist(area_at(0, 0, 5)->objects), 0);
}

TEST_F(WorldStatements, AreasFloorsCeilingsAndVisibility) {
  run_world_text(
      "split 0,0,0 1,0,0 1\n"
      "endsplits\n"
      "area -10,0,0 fl_west\n"
      "area 10,0,0 fl_east\n"
      "area 10,0,0 FL_WEST\n"  // a later definition of a name is found first
      "area -10,0,0 fl_west\n"
      "floor fl_west 0,1,0,-100\n"
      "floorpts fl_east 0,50,0 100,150,0 0,50,100\n"
      "ceilingpts fl_east 0,500,0 0,500,100 100,500,0\n"
      "ceiling fl_west 0,0,0,0\n"  // cannot be normalised: unchanged
      "ceiling nowhere 0,1,0,5\n"
      "visfrom fl_west fl_east,nowhere,fl_west\n"
      "visfrom nowhere fl_west\n");
  // Names are matched without regard to case. FL_WEST stood for the eastern area until the fourth
  // area statement defined the name again at -10, so the lookup gives the western one.
  Area* west = static_cast<Area*>(find_by_name(area_names, "FL_West"));
  Area* east = static_cast<Area*>(find_by_name(area_names, "fl_east"));
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(west, area_at(-10, 0, 0));
  EXPECT_EQ(east, area_at(10, 0, 0));
  // The height has the sign of the fourth number: 0,1,0,-100 gives -100, not 100. The first and
  // third are 0, so x and z have no influence.
  for (int32_t x : {-1000, -5, 0, 300}) EXPECT_EQ(floor_height(west, x, 17), -100) << x;
  // The values 0, 1, 0 are those the area had before. A normalised plane would have a far larger
  // b, so the 1 shows that the refused statement wrote nothing.
  EXPECT_EQ(west->ceiling_a, 0);
  EXPECT_EQ(west->ceiling_b, 1);
  EXPECT_EQ(west->ceiling_d, 0);
  // Floor through the three points: height 50 + x, whatever z.
  struct Point {
    int32_t x, z;
  };
  // The last two points lie outside the triangle that defines the floor, so they check that the
  // plane extends beyond it: at x = 1000 the height is 1050.
  for (Point p : {Point{0, 0}, Point{100, 0}, Point{0, 100}, Point{40, -70}, Point{1000, 3}}) {
    EXPECT_NEAR(floor_height(east, p.x, p.z), 50 + p.x, 1) << p.x << "," << p.z;
    EXPECT_NEAR(ceiling_height(east, p.x, p.z), 500, 1) << p.x << "," << p.z;
  }
  // Each value is widened to 64 bits before abs and the addition, since wrong coefficients could
  // take the sum past the range of int32_t.
  const int64_t sum = std::abs(int64_t{east->floor_a}) + std::abs(int64_t{east->floor_b}) +
                      std::abs(int64_t{east->floor_c}) + std::abs(int64_t{east->floor_d});
  // Each of the four components can lose up to one unit by truncation, hence the tolerance of 4.
  EXPECT_NEAR(static_cast<double>(sum), 536870912.0, 4.0);
  // visfrom lists the known areas, newest first.
  ASSERT_NE(west->visible_from, nullptr);
  EXPECT_EQ(west->visible_from->area, west);
  ASSERT_NE(west->visible_from->next, nullptr);
  EXPECT_EQ(west->visible_from->next->area, east);
  EXPECT_EQ(west->visible_from->next->next, nullptr);
  // Visibility is recorded in one direction only: naming fl_east in the list of fl_west adds
  // nothing to fl_east itself.
  EXPECT_EQ(east->visible_from, nullptr);
}

TEST_F(WorldStatements, PolyobjListsItsPointsReversed) {
  run_world_text(
      "surfacedef po_red 0x10ff\n"
      "polyobj 4 po_red 0,0,0 100,0,0 100,100,0 0,100,0\n");
  Area* area = area_at(50, 50, 0);
  Object* quad = first_object(area->objects);
  ASSERT_NE(quad, nullptr);
  int16_t nverts = 0, npolys = 0;
  get_rep_counts(quad, &nverts, &npolys);
  EXPECT_EQ(nverts, 4);
  EXPECT_EQ(npolys, 1);
  uint16_t colour = 0;
  int16_t npoints = 0;
  int16_t idx[8] = {};
  ASSERT_EQ(get_polygon(quad, 0, &colour, &npoints, idx, 8), 0);
  EXPECT_EQ(colour, 0x10FF);
  ASSERT_EQ(npoints, 4);
  EXPECT_EQ(idx[0], 3);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 1);
  EXPECT_EQ(idx[3], 0);
  int32_t x, y, z;
  // The vertices keep the order of the statement, so vertex 1 is still the second point, (100, 0,
  // 0). Only the index list of the polygon runs backwards.
  get_vertex_world(quad, 1, &x, &y, &z);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 0);

  // A count above 8 counts as 8; an unknown surface gives colour 0; missing
  // vertices are at the origin.
  run_world_text("polyobj 12 po_unknown 1,1,1 2,2,2 3,3,3 4,4,4 5,5,5 6,6,6 7,7,7 8,8,8 9,9,9\n");
  Object* big = first_object(area_at(1, 1, 1)->objects);
  ASSERT_NE(big, nullptr);
  get_rep_counts(big, &nverts, &npolys);
  EXPECT_EQ(nverts, 8);
  ASSERT_EQ(get_polygon(big, 0, &colour, &npoints, idx, 8), 0);
  EXPECT_EQ(colour, 0);
  EXPECT_EQ(npoints, 8);
  EXPECT_EQ(idx[0], 7);
  run_world_text("polyobj 3 po_red 9,9,9\n");
  Object* partial = first_object(area_at(1, 1, 1)->objects);
  // A new object comes first in its area's list, so first_object gives the polygon just made. Were
  // it still big, the vertex check below would look at the wrong object.
  ASSERT_NE(partial, big);
  get_vertex_world(partial, 2, &x, &y, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);
}

// Objects of the world whose Segment has the given name.
std::vector<Object*> objects_on_segments_named(const char* name) {
  std::vector<Object*> found;
  // A lambda without captures cannot use the locals of this function but can use statics. Both are
  // set again before each walk, because after the return sink no longer points to a usable vector.
  static std::vector<Object*>* sink;
  static const char* wanted;
  sink = &found;
  wanted = name;
  walk_split_tree(world_split_root, [](Object* o) {
    Segment* s = get_object_owner(o);
    // Fixed objects have no Segment and a Segment may have no name, so both are checked before
    // strcmp. This comparison, unlike the name lookups, depends on case.
    if (s != nullptr && get_segment_name(s) != nullptr && std::strcmp(get_segment_name(s), wanted) == 0) {
      sink->push_back(o);
    }
  });
  return found;
}

TEST_F(WorldStatements, FigureIsPlacedAtItsPosition) {
  dir_.write("arm.fig",
             "{ name = arm; plgfile = cube.plg;\n"
             "  { name = hand; pos = 0,100,0; plgfile = cube.plg; } }\n");
  run_world_text("figure arm 1,1,1 0,0,0 10,20,30\n");
  std::vector<Object*> hands = objects_on_segments_named("hand");
  ASSERT_EQ(hands.size(), 1u);
  Object* hand = hands[0];
  int32_t x, y, z;
  // The hand's joint offset (0, 100, 0) is added to the figure's position (10, 20, 30), giving
  // (10, 120, 30).
  get_world_position(get_object_owner(hand), &x, &y, &z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(z, 30);
  EXPECT_EQ(hand->world_centre[1], 120);

  // The text before "=" is dropped; the figure scale scales the joints; the
  // rotation turns the whole figure.
  run_world_text("figure big=arm 2,2,2 90,0,0 0,0,0 somename\n");
  hands = objects_on_segments_named("hand");
  ASSERT_EQ(hands.size(), 2u);
  // The first figure is still in the world, so its hand is found too. The new one is picked by
  // comparing pointers, without relying on the order of the walk.
  Object* hand2 = hands[0] == hand ? hands[1] : hands[0];
  get_world_position(get_object_owner(hand2), &x, &y, &z);
  EXPECT_NEAR(x, 0, 1);
  EXPECT_NEAR(y, 0, 1);
  EXPECT_NEAR(std::abs(z), 200, 1);  // (0, 200, 0) turned 90 degrees about X

  run_world_text("figure nosuchfigure 1,1,1 0,0,0 0,0,0\n");
  EXPECT_EQ(objects_on_segments_named("hand").size(), 2u);
  // The Segment name comes from the figure file: both figures count as arm, although the second
  // statement said big.
  EXPECT_EQ(objects_on_segments_named("arm").size(), 2u);
}

// The parts of a figure are found by their names: a part that carries an
// Object as that object, a bare joint as a part of its own; position,
// rotate and the sculspin task move them.
TEST_F(WorldStatements, FigurePartsAreFoundByTheirNames) {
  dir_.write("waver.fig",
             "{ name = body; plgfile = cube.plg;\n"
             "  { name = shoulder ; pos = 0,100,0;\n"
             "    { name = arm; pos = 50,0,0; plgfile = cube.plg; } } }\n");
  run_world_text("figure waver 1,1,1 0,0,0 0,0,0\n");
  Segment* shoulder = nullptr;
  Segment* arm = nullptr;
  Object* shoulder_object = nullptr;
  Object* arm_object = nullptr;
  // The lookup ignores case, and the blank before the semicolon in the file is no part of the
  // name.
  ASSERT_TRUE(find_named_segment("SHOULDER", &shoulder, &shoulder_object));
  ASSERT_TRUE(find_named_segment("arm", &arm, &arm_object));
  ASSERT_NE(shoulder, nullptr);
  EXPECT_EQ(shoulder_object, nullptr);  // a bare joint
  ASSERT_NE(arm_object, nullptr);
  EXPECT_EQ(named("arm"), arm_object);
  EXPECT_EQ(get_object_owner(arm_object), arm);
  EXPECT_EQ(parent_segment(arm), shoulder);

  // The position is relative to the parent joint: 80,0,0 with the shoulder at (0, 100, 0) gives
  // (80, 100, 0) in the world.
  run_world_text("position arm 80,0,0\n");
  EXPECT_EQ(arm_object->world_centre[0], 80);
  EXPECT_EQ(arm_object->world_centre[1], 100);
  run_world_text("rotate shoulder 0,90,0\n");
  // The turn of the shoulder swings the arm's offset of 80 from the x axis onto the z axis. The
  // test leaves the sign of z open.
  EXPECT_NEAR(arm_object->world_centre[0], 0, 1);
  EXPECT_NEAR(std::abs(arm_object->world_centre[2]), 80, 1);
  run_world_text("position shoulder 0,300,0\n");
  EXPECT_EQ(arm_object->world_centre[1], 300);

  // A sculspin task turns the bare joint, and the arm with it.
  run_world_text("task sculspin 0 shoulder;0,90,0\n");
  // One run adds 90 degrees to the 90 already set by rotate. At 180 degrees the offset (80, 0, 0)
  // has become (-80, 0, 0).
  run_tasks(&task_list);
  EXPECT_NEAR(arm_object->world_centre[0], -80, 1);
  EXPECT_NEAR(arm_object->world_centre[2], 0, 1);
}

// Every name that matches nothing gives one warning with the file and line
// of its statement; names that match give none.
TEST_F(WorldStatements, UnknownNamesAreWarnedAboutWithFileAndLine) {
  // The order of the rows matters: each becomes one line of a single file, and later rows use the
  // objects box and still made by the first two.
  struct Row {
    const char* statement;
    const char* warning;  // after "FILE:LINE: warning: ", or "" for none
  };
  const Row rows[] = {
      {"object box=cube 1,1,1 0,0,0 0,0,0 0 nomap", ""},
      {"object still=cube 1,1,1 0,0,0 0,0,0 0 nomap fixed", ""},
      {"position box 1,2,3", ""},
      {"rotate box 0,10,0", ""},
      {"object kid=cube 1,1,1 0,0,0 0,0,0 0 nomap box", ""},
      {"task sculspin 2 box;0,3,0", ""},
      {"task spinner 2 box;1,2", ""},
      {"position nothere 1,2,3", "position: no object named \"nothere\""},
      {"rotate nothere 1,2,3", "rotate: no object named \"nothere\""},
      {"position still 1,2,3", "position: \"still\" is fixed in place and cannot move"},
      {"object orphan=cube 1,1,1 0,0,0 0,0,0 0 nomap noparent", "object: no parent object named \"noparent\""},
      {"object heavy=cube 1,1,1 0,0,0 0,0,0 0 nomap still",
       "object: the parent \"still\" is fixed in place and cannot carry objects"},
      {"task nosuchtask 5 x", "task: no task function named \"nosuchtask\""},
      {"task sculspin 2 nothere;0,3,0", "sculspin: no object named \"nothere\""},
      {"task spinner 2 nothere;1,2", "spinner: no object named \"nothere\""},
  };
  std::string text, expected;
  const std::string path = dir_.file("names.wld");
  int line = 0;
  for (const Row& r : rows) {
    text += std::string(r.statement) + "\n";
    line++;
    if (r.warning[0] != '\0') expected += path + ":" + std::to_string(line) + ": warning: " + r.warning + "\n";
  }
  dir_.write("names.wld", text);
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStderr();
  // The path is passed along with the open file because the warnings quote it; the expected text
  // uses the same string.
  read_world_file(f, path.c_str());
  std::fclose(f);
  // Comparing the whole output also proves that the silent rows print nothing, that no warning
  // comes twice and that they appear in file order.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
