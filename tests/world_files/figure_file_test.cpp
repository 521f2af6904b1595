// Figure files: the block reader in both start modes, the statements, map
// files, the segment table, refused nesting and saving and reading back.
#include "world_files/figure_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "world_files/plg_file.h"
#include "../written_text.h"

namespace {

constexpr int32_t DEG = 65536;

// The figure reader keeps its state in globals (load path, scale, segment table, Object list,
// error), so each test starts and ends by resetting it. Trees read or made without a parent go
// into roots, which TearDown deletes; a Segment made by hand has to be pushed there by the test
// itself.
class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_math_tables();
    set_move_hook(nullptr);
    load_path[0] = '\0';
    reset_figure_loading();
    reset_plg_load();
    list = new_objlist();
    set_figure_objlist(list);
    // mkdtemp writes the unique name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/g2figXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    // One triangle. Its vertex 1 lies at 10,0,0, and the tests of scale and shift measure that
    // vertex's x.
    write_file("tri.plg", "tri 3 1\n0 0 0\n10 0 0\n0 10 0\n0x11 3 0 1 2\n");
  }
  void TearDown() override {
    // The Segments go before the Objects they carry, and the list is freed only once it is empty.
    for (Segment* s : roots) delete_segment(s, nullptr);
    while (Object* o = first_object(list)) {
      // Without the removal first_object would return the same, already freed Object on the next
      // turn.
      remove_from_objlist(o);
      free_object(o);
    }
    free_objlist(list);
    reset_figure_loading();
    reset_plg_load();
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string path(const char* name) { return dir + "/" + name; }
  // A failed ASSERT here leaves only this helper; the calling test runs on.
  void write_file(const char* name, const std::string& text) {
    FILE* f = std::fopen(path(name).c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // Reads the text as a figure file, from its start or after its first "{".
  Segment* read_text(const std::string& text, bool skip_first_brace, Segment* parent = nullptr) {
    // The stream reads the string's own bytes, without a terminator, so end of file comes right
    // after the last character. Mode "r" never writes, which is what makes the const_cast
    // acceptable, and the stream is closed before the text can go away.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    // Skipping puts the stream just behind the first "{", so the created Segment takes that
    // block's statements itself. Without skipping, the block becomes a child of the created
    // Segment.
    if (skip_first_brace && skip_figure_start(f) != 0) {
      std::fclose(f);
      return nullptr;
    }
    Segment* s = read_figure(f, parent);
    std::fclose(f);
    // A Segment read under a parent is left out, since it hangs in a tree whose root is listed
    // already and would otherwise be deleted twice.
    if (s != nullptr && parent == nullptr) roots.push_back(s);
    return s;
  }
  std::string save(Segment* s) {
    return written_text([s](FILE* out) { save_figure(out, s, 0); });
  }

  ObjList* list = nullptr;
  std::string dir;
  std::vector<Segment*> roots;
};

// Gives a printable text for a missing Segment, so a failed lookup shows as a mismatch. A Segment
// that exists without a name still gives null.
const char* name_of(const Segment* s) { return s != nullptr ? get_segment_name(s) : "(none)"; }

TEST_F(FigureTest, StartModesGiveTheDescribedTrees) {
  const std::string text = "{ name = arm; pos = 0,100,0; { name = hand; } }";
  Segment* outer = read_text(text, false);
  ASSERT_NE(nullptr, outer);
  // Nothing stands before the first brace, so no statement reaches the created Segment and it
  // stays unnamed.
  EXPECT_EQ(nullptr, get_segment_name(outer));
  Segment* arm = first_child(outer);
  ASSERT_NE(nullptr, arm);
  EXPECT_STREQ("arm", name_of(arm));
  EXPECT_EQ(nullptr, next_sibling(arm));
  EXPECT_EQ(100, joint_matrix(arm)->t[1]);
  ASSERT_NE(nullptr, first_child(arm));
  EXPECT_STREQ("hand", name_of(first_child(arm)));
  EXPECT_EQ(nullptr, first_child(first_child(arm)));

  // The same text with its first brace skipped gives a tree one level shallower: arm is now the
  // root.
  Segment* direct = read_text(text, true);
  ASSERT_NE(nullptr, direct);
  EXPECT_STREQ("arm", name_of(direct));
  EXPECT_EQ(100, joint_matrix(direct)->t[1]);
  ASSERT_NE(nullptr, first_child(direct));
  EXPECT_STREQ("hand", name_of(first_child(direct)));

  // Text before the first block belongs to the created segment.
  Segment* body = read_text("name = body; pos = 1,2,3; { name = arm; }", false);
  EXPECT_STREQ("body", name_of(body));
  EXPECT_EQ(3, joint_matrix(body)->t[2]);
  EXPECT_STREQ("arm", name_of(first_child(body)));

  // With a parent, the created segment is its newest child.
  Segment* parent = new_segment(nullptr);
  roots.push_back(parent);
  Segment* under = read_text(text, true, parent);
  EXPECT_EQ(under, first_child(parent));
  EXPECT_EQ(parent, parent_segment(under));
}

TEST_F(FigureTest, BlockReaderCollectsStatementsAcrossBlocksAndLines) {
  struct Case {
    const char* text;
    const char* outer_name;
    const char* child_name;
  };
  // The first brace is skipped, so outer_name belongs to the block that opens the text. In the
  // second case "na" waits while the nested block names itself c, then "me = d" completes it to
  // "name = d". Line ends and tabs do not get into the names, but a space before the semicolon
  // does.
  const Case cases[] = {
      // Unended text is dropped when its block closes.
      {"{ name = a; name = b }", "a", nullptr},
      // Collecting goes on in the outer buffer after a nested block.
      {"{ na{ name = c; }me = d; }", "d", "c"},
      {"{\r\n\tname = crlf;\r\n\t{\r\n\t\tname = inner;\r\n\t}\r\n}\r\n", "crlf", "inner"},
      {"{\n\tname =\n\t\tsplit over lines;\n}", "split over lines", nullptr},
      // End of file closes every open block.
      {"{ name = open; { name = deeper;", "open", "deeper"},
      {"{ name = left arm ;}", "left arm ", nullptr},
  };
  for (const Case& c : cases) {
    Segment* s = read_text(c.text, true);
    ASSERT_NE(nullptr, s) << c.text;
    EXPECT_STREQ(c.outer_name, name_of(s)) << c.text;
    if (c.child_name == nullptr) {
      EXPECT_EQ(nullptr, first_child(s)) << c.text;
    } else {
      EXPECT_STREQ(c.child_name, name_of(first_child(s))) << c.text;
    }
  }
}

TEST_F(FigureTest, StatementsSetTheSegment) {
  struct Case {
    const char* text;
    float scale;
    int result;
    int32_t x, y, z;  // joint translation afterwards
  };
  // The scale multiplies each number before it is cut to an integer: 7 at 0.5 is 3.5 and gives 3,
  // -7 gives -3. A number too large for 32 bits stops at INT32_MAX, and numbers that are not read
  // count as 0.
  const Case cases[] = {
      {"pos = 10,0,-3", 1.0f, FIG_OK, 10, 0, -3},
      {"pos = 10,0,-3", 2.0f, FIG_OK, 20, 0, -6},
      {"pos = 7,7,7", 0.5f, FIG_OK, 3, 3, 3},  // truncated toward zero
      {"pos = -7,-7,-7", 0.5f, FIG_OK, -3, -3, -3},
      {"   pos=1,2,3", 1.0f, FIG_OK, 1, 2, 3},
      {"POS = 1,2,3", 1.0f, FIG_OK, 0, 0, 0},      // keyword found, numbers not read
      {"position = 5,6,7", 1.0f, FIG_OK, 0, 0, 0},  // a pos statement that reads nothing
      {"pos = 4", 1.0f, FIG_OK, 4, 0, 0},
      {"pos = 99999999999,0,0", 1.0f, FIG_OK, INT32_MAX, 0, 0},
      {"Comment = Saved from demo;", 1.0f, FIG_OK, 9, 9, 9},  // ignored
      {"name", 1.0f, FIG_NO_EQUALS, 9, 9, 9},
      {"plgfile = nowhere.plg", 1.0f, FIG_NO_FILE, 9, 9, 9},
  };
  for (const Case& c : cases) {
    Segment* s = new_segment(nullptr);
    roots.push_back(s);
    // The start value 9,9,9 tells a statement that leaves the joint alone from one that writes
    // zeros, as "POS = 1,2,3" does.
    set_joint_position(s, 9, 9, 9);
    // The scale is global to the reader and would carry over from the case before, so it is set
    // even where it is 1.
    set_figure_scale(c.scale, c.scale, c.scale);
    EXPECT_EQ(c.result, figure_statement(c.text, s)) << c.text;
    EXPECT_EQ(c.x, joint_matrix(s)->t[0]) << c.text;
    EXPECT_EQ(c.y, joint_matrix(s)->t[1]) << c.text;
    EXPECT_EQ(c.z, joint_matrix(s)->t[2]) << c.text;
  }
}

TEST_F(FigureTest, RotStatementSetsJointAnglesKeepingPosition) {
  Segment* s = new_segment(nullptr);
  roots.push_back(s);
  // The position comes first so that the rotation has something to keep.
  figure_statement("pos = 5,6,7", s);
  figure_statement("rot = 10.5,90,-30", s);
  Matrix expected;
  rotation_matrix(&expected, static_cast<int32_t>(10.5 * DEG), 90 * DEG, -30 * DEG, 0, 0, 0, ORDER_YXZ);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(expected.r[i][j], joint_matrix(s)->r[i][j]);
  EXPECT_EQ(5, joint_matrix(s)->t[0]);
  EXPECT_EQ(7, joint_matrix(s)->t[2]);
}

// A matrix statement gives the joint's rotation entry for entry (a pose no
// angles make, as saved worlds write it); one with fewer than nine numbers
// changes nothing.
TEST_F(FigureTest, MatrixStatementSetsTheRotationEntriesKeepingPosition) {
  Segment* s = new_segment(nullptr);
  roots.push_back(s);
  figure_statement("pos = 5,6,7", s);
  // All nine entries differ, so a swapped row and column, a changed sign or a rounded value would
  // show.
  figure_statement("matrix = 536870911,3,-2,-3,536870910,1,2,-1,536870909", s);
  const int32_t want[9] = {536870911, 3, -2, -3, 536870910, 1, 2, -1, 536870909};
  // Entries run row by row: number 5, the value 1, belongs at r[1][2].
  for (int i = 0; i < 9; i++) EXPECT_EQ(want[i], joint_matrix(s)->r[i / 3][i % 3]) << i;
  EXPECT_EQ(6, joint_matrix(s)->t[1]);
  figure_statement("matrix = 1,2,3", s);
  EXPECT_EQ(536870911, joint_matrix(s)->r[0][0]);
}

TEST_F(FigureTest, LongStatementKeepsItsFirst255Characters) {
  // The value is 293 characters long, which with the 8 of " name = " makes a statement of 301,
  // past the 255 that are kept.
  std::string value(300 - 7, 'x');
  std::string text = "{ name = " + value + "; pos = 1,2,3; }";
  Segment* s = read_text(text, true);
  ASSERT_NE(nullptr, s);
  // The statement " name = xxx..." keeps 255 characters: 8 of them before
  // the value.
  EXPECT_EQ(std::string(255 - 8, 'x'), name_of(s));
  // Only the rest of the long statement is lost; collecting starts afresh after its semicolon.
  EXPECT_EQ(3, joint_matrix(s)->t[2]);
}

TEST_F(FigureTest, SegnumFillsOnlyEntriesInsideTheTable) {
  Segment* table[20] = {};
  Segment* marker = new_segment(nullptr);
  roots.push_back(marker);
  // Every entry starts as the marker and not as null, so a stray write shows even if it only
  // clears an entry.
  for (Segment*& e : table) e = marker;
  set_figure_segtable(table, 20);
  // The table's valid numbers are 0 to 19: 25 and -1 fall outside on either side, and 19 is the
  // last one inside.
  Segment* s = read_text("{ segnum = 3; { segnum = 25; } { segnum = -1; } { segnum = 19; } }", true);
  ASSERT_NE(nullptr, s);
  for (int i = 0; i < 20; i++) {
    if (i == 3) {
      EXPECT_EQ(s, table[i]);
    } else if (i == 19) {
      ASSERT_NE(nullptr, first_child(s));
      // The newest child comes first, so first_child is the block read last, the one numbered 19.
      EXPECT_EQ(first_child(s), table[i]);
    } else {
      EXPECT_EQ(marker, table[i]) << i;
    }
  }
  // The table is a local array, so the reader must let go of it before the test returns. With no
  // table a segnum statement is still accepted.
  set_figure_segtable(nullptr, 0);
  EXPECT_EQ(FIG_OK, figure_statement("segnum = 0", s));
}

TEST_F(FigureTest, MapFileGivesOneEntryPerLine) {
  // The numbers follow C's prefixes: 0x1F is 31 and 017 is octal, 15.
  write_file("three.map", "10\n0x1F # a comment\n017\n");
  // A line without a number still takes an entry, 0, so an entry's index stays its line's
  // position. The last line counts without a line end.
  write_file("gaps.map", "5\n\n* nothing\n7");
  struct Case {
    const char* map;
    std::vector<uint16_t> entries;
  };
  const Case cases[] = {
      {"three.map", {10, 31, 15}},
      {"gaps.map", {5, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    Segment* s = new_segment(nullptr);
    roots.push_back(s);
    std::string text = "plgfile = " + path("missing.plg") + " scale 1,1,1 shift 0,0,0 sort 0 map " + path(c.map);
    // The map is read before the PLG file is opened.
    EXPECT_EQ(FIG_NO_FILE, figure_statement(text.c_str(), s));
    // An ASSERT, because the loop below indexes the table by the expected count.
    ASSERT_EQ(static_cast<int>(c.entries.size()), figure_loading.map_count) << c.map;
    for (size_t i = 0; i < c.entries.size(); i++) EXPECT_EQ(c.entries[i], figure_loading.map[i]);
  }
  Segment* s = new_segment(nullptr);
  roots.push_back(s);
  // Here the PLG file exists and only the map is absent: the statement fails and attaches no
  // Object.
  std::string text = "plgfile = " + path("tri.plg") + " scale 1,1,1 shift 0,0,0 sort 0 map " + path("absent.map");
  EXPECT_EQ(FIG_NO_FILE, figure_statement(text.c_str(), s));
  EXPECT_EQ(nullptr, get_segment_object(s));
  // Every statement starts with an empty map table.
  figure_statement("pos = 0,0,0", s);
  EXPECT_EQ(0, figure_loading.map_count);
}

TEST_F(FigureTest, PlgfileLoadsAndAttachesWithScaleShiftAndSort) {
  struct Case {
    std::string text;
    float figure_scale;
    int32_t x1;  // model x of the vertex at 10, 0, 0
    uint16_t sort;
  };
  // The statement's own scale and shift come first, then the figure scale multiplies the result,
  // shift included: 10 * 2 + 1 = 21, and at figure scale 3 it is 63.
  const Case cases[] = {
      {"plgfile = " + path("tri.plg"), 1.0f, 10, 0},
      {"plgfile = " + path("tri.plg") + " scale 2,1,1 shift 1,0,0 sort 2", 1.0f, 21, 2},
      {"plgfile = " + path("tri.plg") + " scale 2,1,1 shift 1,0,0 sort 2", 3.0f, 63, 2},
      // Reading stops at the first mismatch: the shift keeps its default.
      {"plgfile = " + path("tri.plg") + " scale 2,1,1 SHIFT 5,5,5 sort 2", 1.0f, 20, 0},
  };
  for (const Case& c : cases) {
    Segment* s = new_segment(nullptr);
    roots.push_back(s);
    set_figure_scale(c.figure_scale, c.figure_scale, c.figure_scale);
    ASSERT_EQ(FIG_OK, figure_statement(c.text.c_str(), s)) << c.text;
    Object* o = get_segment_object(s);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(s, get_object_owner(o));
    // Each new Object goes to the front of the list, ahead of those from earlier cases.
    EXPECT_EQ(o, first_object(list));
    EXPECT_EQ(c.x1, o->current->verts[1].x) << c.text;
    EXPECT_EQ(c.sort, get_sort_type(o)) << c.text;
  }
  Segment* s = new_segment(nullptr);
  roots.push_back(s);
  // The header announces three vertices but one follows. The file opens, so the result is
  // FIG_NO_OBJECT and not FIG_NO_FILE.
  write_file("bad.plg", "bad 3 1\n0 0 0\n");
  std::string text = "plgfile = " + path("bad.plg");
  EXPECT_EQ(FIG_NO_OBJECT, figure_statement(text.c_str(), s));
  EXPECT_EQ(nullptr, get_segment_object(s));
}

TEST_F(FigureTest, PlgfileNamesGoThroughTheLoadPath) {
  // The directory has no slash at its end; the loader has to put one between it and the file name.
  copy_field(load_path, PATH_FIELD_SIZE, dir.c_str());
  Segment* s = new_segment(nullptr);
  roots.push_back(s);
  EXPECT_EQ(FIG_OK, figure_statement("plgfile = tri.plg", s));
  EXPECT_NE(nullptr, get_segment_object(s));
  load_path[0] = '\0';
}

TEST_F(FigureTest, NestingBeyondTheLimitIsRefusedAndUndone) {
  Segment* table[4] = {};
  set_figure_segtable(table, 4);
  std::string plg = " plgfile = " + path("tri.plg") + "; segnum = 1;";
  std::string deep;
  // The three outermost blocks each load an Object and write table entry 1 before the depth limit
  // is reached, so there is something to undo.
  for (int i = 0; i < 100000; i++) deep += i < 3 ? "{" + plg : "{";
  Segment* parent = new_segment(nullptr);
  roots.push_back(parent);
  EXPECT_EQ(nullptr, read_text(deep, false, parent));
  EXPECT_EQ(FIGURE_TOO_DEEP, figure_loading.error);
  EXPECT_NE(nullptr, figure_error_text(figure_loading.error));
  // The refused tree leaves no trace: no child on the parent, no Object in the list, and entry 1
  // null again.
  EXPECT_EQ(nullptr, first_child(parent));
  EXPECT_EQ(nullptr, first_object(list));  // the loaded Objects are gone
  EXPECT_EQ(nullptr, table[1]);

  // As deep as allowed still reads: the created segment and
  // FIGURE_DEPTH_MAX blocks inside it.
  std::string ok = "{ name = top;";
  // The text already opens one block, so the loop adds FIGURE_DEPTH_MAX - 1 to reach the limit
  // exactly. The blocks are never closed; the end of the text does that.
  for (int i = 1; i < FIGURE_DEPTH_MAX; i++) ok += "{";
  ok += " name = bottom;";
  Segment* s = read_text(ok, false);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(FIGURE_READ_OK, figure_loading.error);
  EXPECT_NE(nullptr, find_segment(s, "bottom"));
  EXPECT_EQ(nullptr, figure_error_text(FIGURE_READ_OK));
}

TEST_F(FigureTest, SkipFigureStartReportsEarlyEnd) {
  // 13 is the length of the text without its terminator.
  FILE* f = fmemopen(const_cast<char*>("no block here"), 13, "r");
  EXPECT_EQ(-1, skip_figure_start(f));
  std::fclose(f);
}

// Every named segment of the tree with its world matrix.
struct Pose {
  std::string name;
  // A copy, so the pose stays comparable whatever happens to the tree it came from.
  Matrix world;
};
// Lists a parent before its children. An unnamed Segment is passed over, but its children are
// still visited.
void collect(Segment* s, std::vector<Pose>& out) {
  if (get_segment_name(s) != nullptr) out.push_back({get_segment_name(s), *world_matrix(s)});
  for (Segment* c = first_child(s); c != nullptr; c = next_sibling(c)) collect(c, out);
}
// Segments are matched by name, so names must be unique within the tree. The tolerances, 2 units
// and a ten-thousandth of FRACT_ONE, leave room for rounding on the way through text and back.
void expect_same_poses(const std::vector<Pose>& before, Segment* root) {
  for (const Pose& p : before) {
    Segment* s = find_segment(root, p.name.c_str());
    ASSERT_NE(nullptr, s) << p.name;
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(p.world.t[i], world_matrix(s)->t[i], 2) << p.name;
      for (int j = 0; j < 3; j++) EXPECT_NEAR(p.world.r[i][j], world_matrix(s)->r[i][j], FRACT_ONE / 10000) << p.name;
    }
  }
}

TEST_F(FigureTest, SavedFigureReadsBackToTheSameWorldPoses) {
  const std::string text =
      "{ name = body; pos = 100,200,-300; rot = 10,20,30; plgfile = " + path("tri.plg") +
      " scale 2,2,2 shift 5,0,0 sort 2;"
      "  { name = left arm; pos = -50,0,0; rot = 0,0,45;"
      "    { name = left hand; pos = 0,-40,0; rot = 12.5,-33.25,170; } }"
      "  { name = right arm; pos = 50,0,0; rot = -80,5,0; plgfile = " + path("tri.plg") + "; } }";
  Segment* original = read_text(text, true);
  ASSERT_NE(nullptr, original);
  // World matrices are worked out from the joints by update_tree, so it has to run before collect
  // reads them, and again on each tree read back.
  update_tree(original);
  std::vector<Pose> before;
  collect(original, before);
  ASSERT_EQ(4u, before.size());
  const std::string saved = save(original);

  // Read from its start, the saved text gains an unnamed Segment on top. That one has no pose of
  // its own, so the world poses below must not change.
  Segment* from_start = read_text(saved, false);
  ASSERT_NE(nullptr, from_start);
  update_tree(from_start);
  EXPECT_EQ(nullptr, get_segment_name(from_start));
  expect_same_poses(before, from_start);

  Segment* direct = read_text(saved, true);
  ASSERT_NE(nullptr, direct);
  update_tree(direct);
  EXPECT_STREQ("body", name_of(direct));
  expect_same_poses(before, direct);

  // The Objects come back from their files with scale, shift and sort.
  Object* o = get_segment_object(direct);
  ASSERT_NE(nullptr, o);
  // The vertex at 10 with scale 2 and shift 5: 10 * 2 + 5 = 25.
  EXPECT_EQ(25, o->current->verts[1].x);
  EXPECT_EQ(2, get_sort_type(o));
  EXPECT_NE(nullptr, get_segment_object(find_segment(direct, "right arm")));
  EXPECT_EQ(nullptr, get_segment_object(find_segment(direct, "left arm")));
}

TEST_F(FigureTest, SavedSubtreeKeepsWorldPosesAndItsNamesReadBack) {
  // The base is moved and turned so that the part's world pose differs from its joint's. The part
  // is read back without the base, so its saved pose must be the world one.
  Segment* base = read_text("{ name = base; pos = 1000,0,0; rot = 0,90,0; }", true);
  ASSERT_NE(nullptr, base);
  Segment* part = read_text("{ name = part; pos = 0,0,100; rot = 30,0,0; { name = tip; pos = 0,10,0; } }", true, base);
  ASSERT_NE(nullptr, part);
  // A semicolon would end the name statement early when read back, so saving writes "_" in its
  // place.
  set_segment_name(first_child(part), "tip;odd");
  update_tree(base);
  std::vector<Pose> before;
  collect(part, before);
  const std::string saved = save(part);
  Segment* back = read_text(saved, true);
  ASSERT_NE(nullptr, back);
  update_tree(back);
  EXPECT_STREQ("part", name_of(back));
  ASSERT_NE(nullptr, first_child(back));
  EXPECT_STREQ("tip_odd", name_of(first_child(back)));
  // collect lists the part first and its tip second; the entry takes the saved name so that the
  // lookup by name finds it.
  before[1].name = "tip_odd";
  expect_same_poses(before, back);
}

}  // namespace
