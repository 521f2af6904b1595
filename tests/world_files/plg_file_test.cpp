// Tests of the PLG reader and writer: syntax, loader settings, multi-resolution
// files, damaged files, line ends and the round trip through save_plg.
#include "world_files/plg_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "platform/log.h"

namespace {

// A temporary file holding the text, positioned at its start.
FILE* file_with(const std::string& text) {
  // std::tmpfile opens in binary update mode, so "\r\n" in the text reaches the reader unchanged
  // on every platform, and the file vanishes when it is closed.
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // A stream open for update needs a reposition between writing and reading; this one also puts
  // the first read at the start of the text.
  std::rewind(f);
  return f;
}

// The whole file from its start, wherever the stream stood before; the stream is left at its end.
std::string read_all(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Loads every object of the text with load_plg; the final plg_error is
// returned through err.
std::vector<Object*> load_all(const std::string& text, int16_t* err) {
  // load_plg returns null both at the end of the file and on an error, so the loop ends at either,
  // and plg_error tells which it was. Objects read before an error are kept, and nothing after it
  // is tried.
  FILE* f = file_with(text);
  std::vector<Object*> objects;
  while (Object* o = load_plg(f)) objects.push_back(o);
  *err = plg_error;
  std::fclose(f);
  return objects;
}

// The size thresholds of the Object's Reps, in list order.
std::vector<int32_t> rep_sizes(const Object* o) {
  std::vector<int32_t> sizes;
  for (const Rep* r = o->reps; r; r = r->next) sizes.push_back(r->size);
  return sizes;
}

// Clearing the vector after freeing leaves no dangling pointers in the caller's hands.
void free_all(std::vector<Object*>& objects) {
  for (Object* o : objects) free_object(o);
  objects.clear();
}

// Restores the default loader settings around every test.
class Plg : public ::testing::Test {
 protected:
  // The loader settings are global to the PLG module, so a map, scale or sort set by one test
  // would reach the next without this reset.
  void SetUp() override {
    build_math_tables();
    reset_plg_load();
  }
  void TearDown() override { SetUp(); }
};

// The smallest whole object: a header with name, vertex count and polygon count, then one line for
// each vertex, then one for each polygon with its colour, point count and vertex indices. Here
// colour 0x11 has 3 points, at vertices 0, 1 and 2.
const char* const TRIANGLE = "tri 3 1\n0 0 0\n10 0 0\n0 10 0\n0x11 3 0 1 2\n";

// Each case gives a text, how many objects load from it and the error that stands when loading
// stops.
TEST_F(Plg, FilesAndTheirCodes) {
  struct Case {
    const char* what;
    std::string text;
    size_t objects;
    int16_t error;
  };
  const std::string tri = TRIANGLE;
  // Some cases settle which rule wins. "0 0 0 *x" still has three numbers before the star, while
  // "0 1*0" is left with two and fails. With "40000 -1" the negative count is reported, not the
  // large one. The index 4294967298 is 2^32 + 2, which would pass as the valid index 2 if it were
  // cut to 32 bits before the range check.
  const std::vector<Case> cases = {
      {"empty file", "", 0, PLG_OK},
      {"only comments and blank lines", "# a comment\n\n* star comment\n#MULTI\n", 0, PLG_OK},
      {"one triangle", tri, 1, PLG_OK},
      {"header comment", "tri 3 1 # three vertices\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n", 1, PLG_OK},
      {"blank lines anywhere", "\n\ntri 3 1\n\n0 0 0\n#c\n1 0 0\n0 1 0\n\n1 3 0 1 2\n\n", 1, PLG_OK},
      {"star ends a vertex line", "tri 3 1\n0 0 0 *x\n1 0 0\n0 1*0\n1 3 0 1 2\n", 0, PLG_BAD_VERTEX},
      {"two objects", tri + tri, 2, PLG_OK},
      {"text after the numbers", "tri 3 1 extra\n0 0 0 junk\n1 0 0\n0 1 0\n1 3 0 1 2 junk\n", 1, PLG_OK},
      {"tabs between indices", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1\t3\t0\t1\t2\n", 1, PLG_OK},
      {"no polygons", "pts 2 0\n1 2 3\n4 5 6\n", 1, PLG_OK},
      {"zero-point polygon", "z 1 1\n0 0 0\n7 0\n", 1, PLG_OK},
      {"blanks where a header belongs", "   \n" + tri, 0, PLG_BAD_HEADER},
      {"header without counts", "tri\n", 0, PLG_BAD_HEADER},
      {"header with one count", "tri 3\n", 0, PLG_BAD_HEADER},
      {"negative vertex count", "tri -3 1\n", 0, PLG_BAD_HEADER},
      {"negative polygon count", "tri 3 -1\n", 0, PLG_BAD_HEADER},
      {"count beyond 16 bits", "tri 40000 1\n", 0, PLG_TOO_MANY},
      {"count beyond 64 bits", "tri 3 99999999999999999999999\n", 0, PLG_TOO_MANY},
      {"count beyond 16 bits and a negative one", "tri 40000 -1\n", 0, PLG_BAD_HEADER},
      {"count beyond 16 bits without a second", "tri 40000\n", 0, PLG_BAD_HEADER},
      {"end inside the vertices", "tri 3 1\n0 0 0\n1 0 0\n", 0, PLG_EOF_IN_VERTICES},
      {"vertex with two numbers", "tri 3 1\n0 0 0\n1 0\n0 1 0\n1 3 0 1 2\n", 0, PLG_BAD_VERTEX},
      {"end inside the polygons", "sq 4 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n1 3 0 1 2\n", 0, PLG_EOF_IN_POLYGONS},
      {"polygon without a count", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n0x11\n", 0, PLG_NO_POINT_COUNT},
      {"negative point count", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 -3 0 1 2\n", 0, PLG_NO_POINT_COUNT},
      {"absurd point count", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 99999 0 1 2\n", 0, PLG_NO_POINT_COUNT},
      {"count above the indices given", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 4 0 1 2\n", 0, PLG_BAD_POLYGON},
      {"index past the vertices", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 3\n", 0, PLG_BAD_POLYGON},
      {"negative index", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 -1 2\n", 0, PLG_BAD_POLYGON},
      {"huge index", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 4294967298\n", 0, PLG_BAD_POLYGON},
      {"index that is no number", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 x 2\n", 0, PLG_BAD_POLYGON},
      {"objects before an error stay", tri + tri + "bad 3 1\n0 0 0\n", 2, PLG_EOF_IN_VERTICES},
      {"name of 150 characters", std::string(150, 'n') + " 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n", 1, PLG_OK},
      {"comment line longer than the buffer", "#" + std::string(1500, 'c') + "\n", 0, PLG_BAD_HEADER},
      {"vertex line longer than the buffer",
       "tri 3 1\n" + std::string(1200, ' ') + "0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n", 0, PLG_BAD_VERTEX},
      {"non-finite coordinates", "tri 3 1\nnan inf -inf\n1e30 -1e30 0\n0 1 0\n1 3 0 1 2\n", 1, PLG_OK},
  };
  for (const Case& c : cases) {
    // A value no case expects, so a result of PLG_OK shows that the loader set it and did not
    // merely leave it alone.
    plg_error = 123;
    int16_t err;
    std::vector<Object*> objects = load_all(c.text, &err);
    EXPECT_EQ(objects.size(), c.objects) << c.what;
    EXPECT_EQ(err, c.error) << c.what;
    free_all(objects);
  }
}

TEST_F(Plg, GeometryOfATriangle) {
  int16_t err;
  std::vector<Object*> objects = load_all(TRIANGLE, &err);
  ASSERT_EQ(objects.size(), 1u);
  Object* o = objects[0];
  Rep* rep = o->current;
  ASSERT_EQ(rep->nverts, 3);
  ASSERT_EQ(rep->npolys, 1);
  EXPECT_EQ(rep->size, 0);
  EXPECT_EQ(rep->verts[1].x, 10);
  // A freshly loaded vertex has world coordinates equal to its model coordinates.
  EXPECT_EQ(rep->verts[1].wx, 10);
  EXPECT_EQ(rep->polys[0].colour, 0x11);
  // Corners are pointers into the Rep's own vertex array, not indices or copies.
  EXPECT_EQ(rep->polys[0].points[2], &rep->verts[2]);
  // The sides from vertex 0 run along +x and +y, whose right-handed cross product is +z; the
  // normal expected here is -z, so corner order follows the opposite convention. One percent of
  // tolerance covers fixed-point rounding.
  EXPECT_EQ(rep->normals[0][0], 0);
  EXPECT_NEAR(rep->normals[0][2], -FRACT_ONE, FRACT_ONE / 100) << "normals are computed";
  // From the midpoint (5, 5, 0) of the longest side, each corner is about 7.07 away, which is 7 as
  // a whole number.
  EXPECT_EQ(o->radius, 7);
  free_all(objects);
}

// A colour with its top bit set is an index into the load map, held in the low 15 bits. Without
// that bit the word is the colour itself.
TEST_F(Plg, ColourWords) {
  struct Case {
    const char* colour;
    const uint16_t* map;
    int count;
    uint16_t want;
  };
  static const uint16_t map4[] = {0x100, 0x200, 0x300, 0x1234};
  // 0x8003 picks entry 3, so a map of 4 gives 0x1234, but a map of 3 or none has no such entry and
  // leaves 3, the index without its top bit. Decimal 32771 is the same word as 0x8003, "010" is
  // octal 8, and 0x12345 keeps its low 16 bits, 0x2345.
  const std::vector<Case> cases = {
      {"0x8003", map4, 4, 0x1234}, {"0x8003", map4, 3, 3},  {"0x8003", nullptr, 0, 3},
      {"0x1003", map4, 4, 0x1003}, {"32771", map4, 4, 0x1234}, {"010", nullptr, 0, 8},
      {"0x12345", nullptr, 0, 0x2345},
  };
  for (const Case& c : cases) {
    // Set for each case, since the map of the case before would otherwise stay in force, also for
    // the cases that want none.
    set_load_map(c.map, c.count);
    int16_t err;
    std::vector<Object*> objects =
        load_all(std::string("p 1 1\n0 0 0\n") + c.colour + " 1 0\n", &err);
    ASSERT_EQ(objects.size(), 1u) << c.colour;
    EXPECT_EQ(objects[0]->current->polys[0].colour, c.want) << c.colour << " map of " << c.count;
    free_all(objects);
  }
  // The ends of the index range, asked of map_colour directly: 0x8000 is entry 0, and 0xFFFF is
  // index 32767, far past the four entries, so it comes back as 0x7FFF.
  set_load_map(map4, 4);
  EXPECT_EQ(map_colour(0x8000), 0x100);
  EXPECT_EQ(map_colour(0xFFFF), 0x7FFF);
  EXPECT_EQ(map_colour(0x7FFF), 0x7FFF);
}

TEST_F(Plg, ScaleShiftAndSort) {
  // The shift is added after scaling and is not scaled itself: 1.5 * 2 + 100 is 103, where
  // shifting first would give 203. The product is cut toward zero, so -5.4 becomes -5 and not -6.
  set_load_scale(2, 2, 2);
  set_load_shift(100, -100, 7);
  set_load_sort(SORT_AS_UNIT | SORT_AVERAGE);
  int16_t err;
  std::vector<Object*> objects = load_all("v 1 0\n1.5 -2.7 0\n", &err);
  ASSERT_EQ(objects.size(), 1u);
  const Vertex& v = objects[0]->current->verts[0];
  EXPECT_EQ(v.x, 103) << "trunc(3.0) + 100";
  EXPECT_EQ(v.y, -105) << "trunc(-5.4) - 100";
  EXPECT_EQ(v.z, 7);
  EXPECT_EQ(get_sort_type(objects[0]), SORT_AS_UNIT | SORT_AVERAGE);
  free_all(objects);
}

// Coordinates in every form a number takes load as strtof reads them:
// whole numbers short and long, signs, zeros, fractions, exponents,
// hexadecimal, infinities and numbers with letters after them. The
// expected vertex, or the error, comes from strtof run over the same line.
TEST_F(Plg, CoordinatesReadAsStrtofReadsThem) {
  const char* const numbers[] = {"0",          "-0",          "+0",         "7",          "-7",
                                 "+7",         "007",         "123456789",  "-123456789", "1234567890",
                                 "99999999999", "16777217",   "-2147483520", "12.5",      "-0.75",
                                 "1e3",        "2E-1",        "5e",         "0x1A",       "0X10",
                                 "-0x8",       "00x5",        "0.5e1",      "12abc",      "9x",
                                 "3,5",        "\t\v 42",     "inf",        "-nan",       ".5",
                                 "5.",         "-",           "+x"};
  // A different scale on each axis shows that each coordinate takes its own, and makes fractions
  // to cut: 12.5 gives 37.5, 12.5 and 6.25, stored as 37, 12 and 6.
  const float scales[3] = {3.0f, 1.0f, 0.5f};
  set_load_scale(scales[0], scales[1], scales[2]);
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    // The number stands three times because strtof goes on where it last stopped. "12abc" reads as
    // 12 for the first coordinate, but the second then starts at "abc" and fails, so the whole
    // line is unreadable; "3,5" and "5e" fail in the same way.
    const std::string line = std::string(number) + " " + number + " " + number;
    float expected[3];
    bool readable = true;
    const char* p = line.c_str();
    for (float& c : expected) {
      char* end;
      c = std::strtof(p, &end);
      // strtof leaves end at p when it converts nothing; one such failure makes the line
      // unreadable for good.
      readable = readable && end != p;
      p = end;
    }
    int16_t err;
    std::vector<Object*> objects = load_all("v 1 0\n" + line + "\n", &err);
    if (!readable) {
      EXPECT_TRUE(objects.empty());
      EXPECT_EQ(err, PLG_BAD_VERTEX);
      continue;
    }
    ASSERT_EQ(objects.size(), 1u);
    const Vertex& v = objects[0]->current->verts[0];
    const int32_t got[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; i++) {
      // The product is kept in float, as a wider type could round differently just before the cut
      // to a whole number.
      const float product = expected[i] * scales[i];
      // Converting a NaN, an infinity or a value outside the int32 range is undefined in C++, so
      // those need only load without error. 2147483520 is the largest float below 2^31.
      if (std::isfinite(product) && std::fabs(product) < 2147483520.0f) {
        EXPECT_EQ(got[i], static_cast<int32_t>(product)) << "coordinate " << i;
      }
    }
    free_all(objects);
  }
}

TEST_F(Plg, StripComment) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The line is cut at whichever of newline, '#' or '*' comes first, and blanks before the cut
  // stay.
  for (const Case& c : std::vector<Case>{{"abc\n", "abc"}, {"a#b*c", "a"}, {"a*b#c", "a"},
                                         {"x\n#y", "x"}, {"   ", "   "}, {"", ""}}) {
    // strip_comment shortens the text in place, so it needs a writable copy and not the literal.
    char line[32];
    std::snprintf(line, sizeof line, "%s", c.in);
    strip_comment(line);
    EXPECT_STREQ(line, c.out) << c.in;
  }
}

TEST_F(Plg, MultiResolutionFiles) {
  const std::string text =
      "#MULTI\n"
      "far_0 3 1\n0 0 0\n10 0 0\n0 10 0\n1 3 0 1 2\n"
      "mid_300 3 1\n0 0 0\n20 0 0\n0 20 0\n2 3 0 1 2\n"
      "near_1000 4 1\n0 0 0\n30 0 0\n30 30 0\n0 30 0\n3 4 0 1 2 3\n";
  // The number after "_" in a header's name is the size threshold of that Rep. The file gives them
  // rising, 0, 300, 1000, and the Object lists them falling.
  FILE* f = file_with(text);
  set_load_sort(SORT_BACKGROUND);
  Object* o = load_multi_plg(f);
  std::fclose(f);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(plg_error, PLG_OK);
  std::vector<int32_t> sizes = rep_sizes(o);
  EXPECT_EQ(sizes, (std::vector<int32_t>{1000, 300, 0}));
  EXPECT_EQ(o->reps->nverts, 4);
  EXPECT_EQ(get_sort_type(o), SORT_BACKGROUND);
  free_object(o);

  // With load_plg, the "#MULTI" line gives the first header its threshold;
  // the next header has none of its own and no "_" anyway.
  f = file_with("#MULTI\nobj_250 1 0\n0 0 0\nplain 1 0\n0 0 0\nsecond_40 1 0\n0 0 0\n");
  // "second_40" does carry a "_", yet its threshold is 0 too: a "#MULTI" line serves the one
  // header after it.
  std::vector<int32_t> got;
  while (Object* one = load_plg(f)) {
    got.push_back(one->current->size);
    free_object(one);
  }
  std::fclose(f);
  EXPECT_EQ(got, (std::vector<int32_t>{250, 0, 0}));

  // A multi load's names without "_" give 0.
  f = file_with("a 1 0\n0 0 0\nb 1 0\n1 1 1\n");
  // Two Reps with the same threshold are both kept; neither replaces the other.
  o = load_multi_plg(f);
  std::fclose(f);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->reps->size, 0);
  EXPECT_EQ(o->reps->next->size, 0);
  free_object(o);
}

TEST_F(Plg, MultiLoadKeepsRepsBeforeAnError) {
  // Within a multi load, headers after the first give their threshold without a "#MULTI" line, so
  // b_100 gets 100. The third Rep fails at its polygon, which names vertex 9 of 3.
  FILE* f = file_with("a_500 1 0\n0 0 0\nb_100 2 0\n1 1 1\n2 2 2\nc_50 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 9\n");
  Object* o = load_multi_plg(f);
  std::fclose(f);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(plg_error, PLG_BAD_POLYGON);
  std::vector<int32_t> sizes = rep_sizes(o);
  // The first header is not a multi header (no "#MULTI" line), so its
  // threshold is 0; the damaged third Rep is removed again.
  EXPECT_EQ(sizes, (std::vector<int32_t>{100, 0}));
  // The damaged Rep had already been added when it failed, so its removal must not leave current
  // pointing at freed memory.
  ASSERT_NE(o->current, nullptr);
  EXPECT_EQ(o->current->size, 100) << "current stays on the last complete Rep";
  free_object(o);

  // A stale error is planted to show that a file with nothing in it clears it. Null with PLG_OK
  // means there was nothing to load; null with another code means the load failed.
  plg_error = -5;
  f = file_with("# nothing\n");
  EXPECT_EQ(load_multi_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_OK);
  std::fclose(f);
  f = file_with("broken\n");
  EXPECT_EQ(load_multi_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_BAD_HEADER);
  std::fclose(f);
}

// A failed load leaves the file after the line at fault, so a caller may go on calling and get the
// objects that follow. The last null then reports PLG_OK, not the earlier error.
TEST_F(Plg, ReadingResumesAfterAnError) {
  FILE* f = file_with(std::string("broken header\n") + TRIANGLE);
  EXPECT_EQ(load_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_BAD_HEADER);
  Object* o = load_plg(f);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->current->nverts, 3);
  free_object(o);
  EXPECT_EQ(load_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_OK);
  std::fclose(f);
}

// Geometry equal vertex for vertex (model coordinates) and polygon for
// polygon (colour, corners).
void expect_same_geometry(const Object* a, const Object* b, uint16_t colour_mask) {
  // The current Reps alone are compared. The counts must match before the loops, which index both
  // arrays by the count of the first; a failed ASSERT leaves this helper but not the test that
  // called it.
  const Rep* ra = a->current;
  const Rep* rb = b->current;
  ASSERT_EQ(ra->nverts, rb->nverts);
  ASSERT_EQ(ra->npolys, rb->npolys);
  for (int i = 0; i < ra->nverts; i++) {
    EXPECT_EQ(ra->verts[i].x, rb->verts[i].x) << "vertex " << i;
    EXPECT_EQ(ra->verts[i].y, rb->verts[i].y) << "vertex " << i;
    EXPECT_EQ(ra->verts[i].z, rb->verts[i].z) << "vertex " << i;
  }
  for (int i = 0; i < ra->npolys; i++) {
    const Polygon& pa = ra->polys[i];
    const Polygon& pb = rb->polys[i];
    // The mask is applied to the first Object alone, so the second must already lack the masked
    // bits.
    EXPECT_EQ(pa.colour & colour_mask, pb.colour) << "polygon " << i;
    ASSERT_EQ(pa.npoints, pb.npoints) << "polygon " << i;
    for (int k = 0; k < pa.npoints; k++)
      EXPECT_EQ(pa.points[k] - ra->verts, pb.points[k] - rb->verts) << "polygon " << i << " corner " << k;
    for (int k = 0; k < 3; k++) EXPECT_EQ(ra->normals[i][k], rb->normals[i][k]) << "polygon " << i;
  }
}

TEST_F(Plg, SavedFileReadsBackIntoTheSameGeometry) {
  // Corners of every count, negative and large coordinates, and colours with
  // the highlight bit.
  Object* o = new_object(8, 5);
  // 2000000000 is 1024 * 1953125, which a float holds exactly, so it survives being read back as a
  // float; 2000000001 would not.
  const int32_t v[8][3] = {{-100, -100, -100}, {100, -100, -100}, {100, 100, -100}, {-100, 100, -100},
                           {-100, -100, 100},  {100, -100, 100},  {2000000000, 5, -2000000000},
                           {0, 0, 0}};
  for (const auto& p : v) add_vertex(o, p[0], p[1], p[2]);
  const std::vector<std::vector<int>> polys = {{0, 1, 2, 3}, {4, 5}, {7}, {3, 2, 1}, {6, 0, 4, 5, 1}};
  // Each next colour is 3 times the last plus 0x0111, cut to 16 bits: 0x8001, 0x8114, 0x844D,
  // 0x8DF8, 0xAAF9. All have the top bit set, which the saved file drops, so the first is written
  // as 0x0001 and the comparison below masks with 0x7FFF.
  uint16_t colour = 0x8001;
  for (const auto& p : polys) {
    Polygon* poly = add_polygon(o, colour, static_cast<int>(p.size()));
    for (int i : p) add_point(o, poly, i);
    colour = static_cast<uint16_t>(colour * 3 + 0x0111);
  }
  // The normals must be computed here, since the comparison sets them against those load_plg
  // computes for the Object read back.
  compute_object_geometry(o);
  highlight_object(o);

  FILE* f = std::tmpfile();
  EXPECT_EQ(save_plg(o, f), 0);
  std::rewind(f);
  Object* back = load_plg(f);
  ASSERT_NE(back, nullptr) << plg_error;
  expect_same_geometry(o, back, 0x7FFF);
  EXPECT_EQ(load_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_OK);
  std::string text = read_all(f);
  EXPECT_EQ(text.substr(0, 12), "SAVED 8 5\n-1");
  EXPECT_NE(text.find("\n0x0001 4 0 1 2 3\n"), std::string::npos) << text;
  std::fclose(f);
  free_object(back);

  // The diagnostic log gets the same text.
  FILE* log = std::tmpfile();
  log_open();  // settles the log first, so that it does not replace ours
  // The checks up to the restore are EXPECTs, which do not return on failure, so log_stream does
  // not stay on a file that is closed below.
  FILE* saved_log = log_stream;
  log_stream = log;
  EXPECT_EQ(dump_plg(o), 0);
  log_stream = saved_log;
  EXPECT_EQ(read_all(log), text);
  std::fclose(log);
  free_object(o);
}

TEST_F(Plg, DosLineEndsReadLikeUnixLineEnds) {
  std::string unix_text =
      "# a cube side\n\nside 4 1 # named\n-1 -1 -1\n1 -1 -1\n* star\n1 1 -1\n-1 1 -1\n0x8002 4 0 1 2 3\n"
      "#MULTI\nnext_20 3 1\n0 0 0\n5 0 0\n0 5 0\n3 3 0 1 2\n";
  // A vertex line that ends exactly where the buffer does, splitting "\r\n".
  std::string filler(PLG_LINE_MAX - 2 - 6, ' ');
  unix_text += "long 3 1\n0 0 0" + filler + "\n7 0 0\n0 7 0\n1 3 0 1 2\n";
  // Made from the same text with a '\r' before each '\n', so any difference in the result comes
  // from the line ends.
  std::string dos_text;
  for (char c : unix_text) {
    if (c == '\n') dos_text += '\r';
    dos_text += c;
  }
  int16_t err_unix, err_dos;
  std::vector<Object*> a = load_all(unix_text, &err_unix);
  std::vector<Object*> b = load_all(dos_text, &err_dos);
  EXPECT_EQ(err_unix, PLG_OK);
  EXPECT_EQ(err_dos, PLG_OK);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (size_t i = 0; i < a.size(); i++) {
    // Both sides went through the loader, so no colour bit is masked out.
    expect_same_geometry(a[i], b[i], 0xFFFF);
    EXPECT_EQ(a[i]->current->size, b[i]->current->size);
  }
  // Shows that "#MULTI" is still recognised with a '\r' after it: otherwise next_20 would get 0.
  EXPECT_EQ(b[1]->current->size, 20);
  free_all(a);
  free_all(b);
}

TEST_F(Plg, ShippedCubeLoadsWithOutwardFaces) {
  FILE* f = std::fopen(TALUMEN_SOURCE_DIR "/worlds/cube.plg", "r");
  ASSERT_NE(f, nullptr);
  Object* cube = load_plg(f);
  ASSERT_NE(cube, nullptr) << plg_error;
  EXPECT_EQ(load_plg(f), nullptr);
  EXPECT_EQ(plg_error, PLG_OK);
  std::fclose(f);
  const Rep* rep = cube->current;
  ASSERT_EQ(rep->nverts, 8);
  ASSERT_EQ(rep->npolys, 6);
  int colours = 0;
  for (int i = 0; i < rep->npolys; i++) {
    const Polygon& p = rep->polys[i];
    ASSERT_EQ(p.npoints, 4);
    // The sum of the four corners, taken from the centre, is four times the way to the middle of
    // the face. Only its direction matters, so it is not divided, and doubles keep the products
    // with the fixed-point normal from overflowing.
    double cx = 0, cy = 0, cz = 0;
    for (int k = 0; k < 4; k++) {
      cx += p.points[k]->x - cube->centre[0];
      cy += p.points[k]->y - cube->centre[1];
      cz += p.points[k]->z - cube->centre[2];
    }
    // The normal points out of the cube, so the face is seen from outside.
    const int32_t* n = rep->normals[i];
    EXPECT_GT(cx * n[0] + cy * n[1] + cz * n[2], 0) << "face " << i;
    // Counts the faces whose colour differs from that of the face before, starting at the second.
    if (i > 0 && p.colour != rep->polys[i - 1].colour) colours++;
  }
  EXPECT_GE(colours, 2) << "a few colours";
  free_object(cube);
}

}  // namespace
