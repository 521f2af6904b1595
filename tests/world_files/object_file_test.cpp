// Tests of the object-file seam: the choice of reader by name, the settings
// of one read holding for that read alone, the read modes, the error record
// and its one wording, and the Segment a loaded Object is given.
#include "world_files/object_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../scratch_dir.h"
#include "geometry/fixed_point.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "world_files/plg_file.h"

namespace {

const char* const TRIANGLE = "tri 3 1\n1 2 3\n10 0 0\n0 10 0\n0x8001 3 0 1 2\n";
// Two objects, the second with a vertex line that cannot be read on line 7.
const char* const SECOND_DAMAGED = "tri 3 1\n0 0 0\n10 0 0\n0 10 0\n0x11 3 0 1 2\nbad 3 1\n0 0 zero\n";

FILE* file_with(const std::string& text) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

ObjectFileResult read_text(const std::string& text, const ObjectLoadOptions& options, const char* name = "t.plg") {
  FILE* f = file_with(text);
  ObjectFileResult result = read_object_file(f, name, options);
  std::fclose(f);
  return result;
}

void free_all(ObjectFileResult& result) {
  for (Object* o : result.objects) free_object(o);
  result.objects.clear();
}

class ObjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    build_math_tables();
    reset_plg_load();
  }
};

TEST(ObjectFileNames, KindTestOfTheCommandLine) {
  struct Case {
    const char* name;
    bool object_file;
  } cases[] = {
      {"cube.plg", true},
      {"dir/cube.plg", true},
      {"a.plg.wld", true},  // the text anywhere in the name
      {"box.PLG", false},   // letter case significant
      {"room.wld", false},
      {"arm.fig", false},
      {"cube", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_object_file_name(c.name), c.object_file) << c.name;
}

TEST_F(ObjectFile, NamesWithoutAKnownExtensionAreReadAsPlg) {
  // A dot in a folder's name is no extension, and no extension is PLG.
  for (const char* name : {"t.plg", "t", "dir.v2/t", "t.unknown"}) {
    ObjectFileResult r = read_text(TRIANGLE, ObjectLoadOptions{}, name);
    ASSERT_EQ(r.objects.size(), 1u) << name;
    EXPECT_EQ(r.error.code, 0) << name;
    free_all(r);
  }
}

TEST_F(ObjectFile, SettingsHoldForOneReadAlone) {
  static const uint16_t map[] = {0x10, 0x2222};
  ObjectLoadOptions scaled;
  scaled.scale_x = 2.0f;
  scaled.shift_y = 100;
  scaled.sort = 3;
  scaled.map = map;
  scaled.map_count = 2;
  ObjectFileResult first = read_text(TRIANGLE, scaled);
  ASSERT_EQ(first.objects.size(), 1u);
  const Rep* rep = first.objects[0]->current;
  EXPECT_EQ(rep->verts[0].x, 2);
  EXPECT_EQ(rep->verts[0].y, 102);
  EXPECT_EQ(rep->polys[0].colour, 0x2222);
  EXPECT_EQ(get_sort_type(first.objects[0]), 3);

  // The next read with the defaults sees nothing of the one before, and
  // the PLG module is left at its defaults too.
  ObjectFileResult second = read_text(TRIANGLE, ObjectLoadOptions{});
  ASSERT_EQ(second.objects.size(), 1u);
  rep = second.objects[0]->current;
  EXPECT_EQ(rep->verts[0].x, 1);
  EXPECT_EQ(rep->verts[0].y, 2);
  EXPECT_EQ(rep->polys[0].colour, 1);
  EXPECT_EQ(get_sort_type(second.objects[0]), 0);
  EXPECT_EQ(plg_load.scale_x, 1.0f);
  EXPECT_EQ(plg_load.map, nullptr);
  free_all(first);
  free_all(second);
}

TEST_F(ObjectFile, ModesAndTheErrorThatEndedTheRead) {
  struct Case {
    ObjectReadMode mode;
    size_t objects;
    int reps_of_first;
    int code;
    int32_t line;
  } cases[] = {
      {READ_ALL_OBJECTS, 1, 1, PLG_BAD_VERTEX, 7},
      {READ_FIRST_OBJECT, 1, 1, PLG_OK, 0},  // the damaged second object is not read
      {READ_AS_REPS, 1, 1, PLG_BAD_VERTEX, 7},
  };
  for (const Case& c : cases) {
    ObjectLoadOptions options;
    options.mode = c.mode;
    ObjectFileResult r = read_text(SECOND_DAMAGED, options);
    ASSERT_EQ(r.objects.size(), c.objects) << c.mode;
    int reps = 0;
    for (const Rep* rep = r.objects[0]->reps; rep != nullptr; rep = rep->next) reps++;
    EXPECT_EQ(reps, c.reps_of_first) << c.mode;
    EXPECT_EQ(r.error.code, c.code) << c.mode;
    EXPECT_EQ(r.error.line, c.line) << c.mode;
    EXPECT_STREQ(r.error.text, plg_error_text(static_cast<int16_t>(c.code))) << c.mode;
    free_all(r);
  }

  // Every object of a whole file, as Objects or as the Reps of one.
  const std::string two = std::string("#MULTI\n") + "a_0 3 1\n0 0 0\n1 0 0\n0 1 0\n0x11 3 0 1 2\n" +
                          "a_300 3 1\n0 0 0\n1 0 0\n0 1 0\n0x11 3 0 1 2\n";
  ObjectFileResult all = read_text(two, ObjectLoadOptions{});
  EXPECT_EQ(all.objects.size(), 2u);
  free_all(all);
  ObjectLoadOptions as_reps;
  as_reps.mode = READ_AS_REPS;
  ObjectFileResult one = read_text(two, as_reps);
  ASSERT_EQ(one.objects.size(), 1u);
  EXPECT_EQ(one.objects[0]->reps->next != nullptr, true);
  free_all(one);
}

TEST_F(ObjectFile, OpensByNameThroughTheOpenerItIsGiven) {
  ScratchDir dir;
  std::string path = dir.write("cube.plg", TRIANGLE);
  ObjectFileResult r = load_object_file(path.c_str(), ObjectLoadOptions{});
  EXPECT_EQ(r.objects.size(), 1u);
  EXPECT_EQ(r.error.code, 0);
  free_all(r);

  ObjectFileResult missing = load_object_file(dir.file("none.plg").c_str(), ObjectLoadOptions{});
  EXPECT_TRUE(missing.objects.empty());
  EXPECT_EQ(missing.error.code, OBJECT_FILE_NOT_OPENED);

  // The opener of the options is the one used.
  static std::string asked;
  ObjectLoadOptions options;
  options.open = [](const char* name, const char*) -> FILE* {
    asked = name;
    return file_with(SECOND_DAMAGED);
  };
  ObjectFileResult served = load_object_file("served.plg", options);
  EXPECT_EQ(asked, "served.plg");
  EXPECT_EQ(served.objects.size(), 1u);
  EXPECT_EQ(served.error.code, PLG_BAD_VERTEX);
  free_all(served);
}

TEST(ObjectFileReport, OneWording) {
  struct Case {
    ObjectFileError error;
    const char* expected;
  } cases[] = {
      {{PLG_BAD_VERTEX, 7, "a vertex line needs three numbers"},
       "Load error: -5\nobjects.plg:7: a vertex line needs three numbers"},
      {{PLG_NO_MEMORY, 0, "out of memory"}, "Load error: -2\nobjects.plg: out of memory"},
  };
  for (const Case& c : cases) {
    char out[200];
    format_object_error(out, sizeof out, "objects.plg", c.error);
    EXPECT_STREQ(out, c.expected);
  }
  // A report longer than the room is cut, not written past it.
  char small[12];
  format_object_error(small, sizeof small, "objects.plg", cases[0].error);
  EXPECT_STREQ(small, "Load error:");
}

TEST_F(ObjectFile, GivesALoadedObjectItsSegment) {
  ObjectFileResult r = read_text(std::string(TRIANGLE) + TRIANGLE, ObjectLoadOptions{});
  ASSERT_EQ(r.objects.size(), 2u);
  Segment* parent = new_segment(nullptr);
  Segment* child = give_object_segment(r.objects[0], parent);
  Segment* root = give_object_segment(r.objects[1], nullptr);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(root, nullptr);
  for (int i = 0; i < 2; i++) {
    Segment* s = i == 0 ? child : root;
    EXPECT_EQ(get_segment_object(s), r.objects[i]);
    EXPECT_EQ(get_object_owner(r.objects[i]), s);
  }
  EXPECT_EQ(parent_segment(child), parent);
  EXPECT_EQ(parent_segment(root), nullptr);
  delete_segment(parent, nullptr);
  delete_segment(root, nullptr);
  free_all(r);
}

}  // namespace

namespace {

// Every field of two Objects agrees, corners linking the same places of
// their own Reps; the two share no memory.
void expect_same_object(const Object* a, const Object* b) {
  ASSERT_NE(a, b);
  EXPECT_EQ(a->flags, b->flags);
  EXPECT_EQ(a->radius, b->radius);
  EXPECT_EQ(a->update_count, b->update_count);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(a->centre[i], b->centre[i]);
    EXPECT_EQ(a->world_centre[i], b->world_centre[i]);
  }
  EXPECT_EQ(b->owner, nullptr);
  const Rep* ra = a->reps;
  const Rep* rb = b->reps;
  for (; ra != nullptr && rb != nullptr; ra = ra->next, rb = rb->next) {
    ASSERT_NE(ra, rb);
    EXPECT_EQ(ra == a->current, rb == b->current);
    EXPECT_EQ(ra->size, rb->size);
    ASSERT_EQ(ra->nverts, rb->nverts);
    ASSERT_EQ(ra->npolys, rb->npolys);
    EXPECT_EQ(ra->maxverts, rb->maxverts);
    EXPECT_EQ(ra->maxpolys, rb->maxpolys);
    for (int i = 0; i < ra->nverts; i++) {
      const Vertex& u = ra->verts[i];
      const Vertex& v = rb->verts[i];
      EXPECT_TRUE(u.x == v.x && u.y == v.y && u.z == v.z && u.wx == v.wx && u.wy == v.wy && u.wz == v.wz) << i;
    }
    for (int i = 0; i < ra->npolys; i++) {
      const Polygon& p = ra->polys[i];
      const Polygon& q = rb->polys[i];
      EXPECT_EQ(p.colour, q.colour);
      ASSERT_EQ(p.npoints, q.npoints);
      EXPECT_EQ(p.maxpoints, q.maxpoints);
      EXPECT_EQ(p.plane, q.plane);
      EXPECT_EQ(q.owner, b);
      for (int k = 0; k < 3; k++) {
        EXPECT_EQ(polygon_normal(ra, &p)[k], polygon_normal(rb, &q)[k]);
        EXPECT_EQ(p.world_normal[k], q.world_normal[k]);
      }
      for (int k = 0; k < p.npoints; k++) EXPECT_EQ(p.points[k] - ra->verts, q.points[k] - rb->verts);
      if (p.npoints > 0) {
        EXPECT_NE(p.points, q.points);
      }
    }
  }
  EXPECT_EQ(ra, nullptr);
  EXPECT_EQ(rb, nullptr);
}

std::string write_file(const ScratchDir& dir, const char* name, const std::string& text) {
  std::string path = dir.file(name);
  FILE* f = std::fopen(path.c_str(), "w");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

ObjectFileResult read_path(const std::string& path, const ObjectLoadOptions& options, long* end = nullptr) {
  FILE* f = std::fopen(path.c_str(), "r");
  ObjectFileResult result = read_object_file(f, path.c_str(), options);
  if (end != nullptr) *end = std::ftell(f);
  std::fclose(f);
  return result;
}

// A PLG file of two objects, the second with levels of detail.
const char* const TWO_OBJECTS =
    "tri 3 1\n1 2 3\n10 0 0\n0 10 0\n0x8001 3 0 1 2\n"
    "quad_200 4 2\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0x11 4 0 1 2 3\n0x12 3 2 1 0\n"
    "quad_50 3 1\n0 0 0\n5 0 0\n0 5 0\n0x13 3 0 1 2\n";

// Runs the check on a file of two objects and on one whose second object
// is damaged, in every read mode.
template <class Check>
void for_each_file_and_mode(const ScratchDir& dir, Check check) {
  const std::string two = write_file(dir, "two.plg", TWO_OBJECTS);
  const std::string damaged = write_file(dir, "damaged.plg", SECOND_DAMAGED);
  for (const std::string& path : {two, damaged}) {
    for (ObjectReadMode mode : {READ_ALL_OBJECTS, READ_FIRST_OBJECT, READ_AS_REPS}) {
      SCOPED_TRACE(path + " mode " + std::to_string(mode));
      ObjectLoadOptions options;
      options.mode = mode;
      check(path, options);
    }
  }
}

}  // namespace

// The same file read again and again with the same settings gives Objects
// equal in every field to those of the first read, each its own, in every
// read mode; the file is left where the first read left it, and the error
// that ended a read is given again.
TEST_F(ObjectFile, FilesReadAgainGiveTheSameObjects) {
  ScratchDir dir;
  forget_object_file_reads();
  for_each_file_and_mode(dir, [](const std::string& path, const ObjectLoadOptions& options) {
    long first_end = 0;
    ObjectFileResult first = read_path(path, options, &first_end);
    for (int again = 0; again < 4; again++) {
      long end = 0;
      ObjectFileResult later = read_path(path, options, &end);
      ASSERT_EQ(later.objects.size(), first.objects.size());
      for (size_t i = 0; i < first.objects.size(); i++) expect_same_object(first.objects[i], later.objects[i]);
      EXPECT_EQ(later.error.code, first.error.code);
      EXPECT_EQ(later.error.line, first.error.line);
      EXPECT_STREQ(later.error.text, first.error.text);
      EXPECT_EQ(end, first_end);
      // A caller's changes to its Objects reach no later read.
      for (Object* o : later.objects) o->current->verts[0].x += 1000;
      free_all(later);
    }
    free_all(first);
  });
  forget_object_file_reads();
}

// Reads that close the file give the same Objects, and what they keep
// puts a later caller's file where the read ends, as a first read does.
TEST_F(ObjectFile, ReadsThatCloseTheFileKeepWhereTheReadEnds) {
  ScratchDir dir;
  for_each_file_and_mode(dir, [](const std::string& path, const ObjectLoadOptions& options) {
    forget_object_file_reads();
    long first_end = 0;
    ObjectFileResult first = read_path(path, options, &first_end);
    EXPECT_GT(first_end, 0);
    forget_object_file_reads();
    for (int read = 0; read < 3; read++) {
      ObjectFileResult closed = read_and_close_object_file(std::fopen(path.c_str(), "r"), path.c_str(), options);
      ASSERT_EQ(closed.objects.size(), first.objects.size());
      for (size_t i = 0; i < first.objects.size(); i++) expect_same_object(first.objects[i], closed.objects[i]);
      EXPECT_EQ(closed.error.line, first.error.line);
      free_all(closed);
    }
    long end = 0;
    ObjectFileResult later = read_path(path, options, &end);
    EXPECT_EQ(end, first_end);
    free_all(later);
    free_all(first);
  });
  forget_object_file_reads();
}

// A file rewritten between reads, even at once and to the same length, is
// read anew; other settings or another surface map make reads of their
// own.
TEST_F(ObjectFile, FilesReadAgainFollowTheirTextAndSettings) {
  ScratchDir dir;
  forget_object_file_reads();
  const std::string path = write_file(dir, "tri.plg", TRIANGLE);
  for (int i = 0; i < 3; i++) {
    ObjectFileResult r = read_path(path, ObjectLoadOptions{});
    free_all(r);
  }
  // The first corner's x of the one object the file reads as now.
  auto first_x = [&path] {
    ObjectFileResult r = read_path(path, ObjectLoadOptions{});
    int x = r.objects.size() == 1 ? r.objects[0]->current->verts[0].x : -1;
    free_all(r);
    return x;
  };
  write_file(dir, "tri.plg", "tri 3 1\n7 2 3\n10 0 0\n0 10 0\n0x8001 3 0 1 2\n");
  EXPECT_EQ(first_x(), 7);
  // Once the file has stood unchanged a while it is known by its identity
  // and not read; rewriting it, to the same length, is still seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  for (int i = 0; i < 4; i++) EXPECT_EQ(first_x(), 7);
  write_file(dir, "tri.plg", "tri 3 1\n8 2 3\n10 0 0\n0 10 0\n0x8001 3 0 1 2\n");
  EXPECT_EQ(first_x(), 8);
  write_file(dir, "tri.plg", "tri 3 1\n7 2 3\n10 0 0\n0 10 0\n0x8001 3 0 1 2\n");

  static const uint16_t map_a[] = {0x10, 0x2222};
  static uint16_t map_b[] = {0x10, 0x3333};
  struct Case {
    const char* what;
    ObjectLoadOptions options;
    int32_t x;
    uint16_t colour;
  };
  ObjectLoadOptions scaled, mapped_a, mapped_b, plain;
  scaled.scale_x = 3.0f;
  mapped_a.map = map_a;
  mapped_a.map_count = 2;
  mapped_b.map = map_b;
  mapped_b.map_count = 2;
  const Case cases[] = {
      {"plain", plain, 7, 1},
      {"scaled", scaled, 21, 1},
      {"map a", mapped_a, 7, 0x2222},
      {"map b", mapped_b, 7, 0x3333},
  };
  for (int round = 0; round < 3; round++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ObjectFileResult r = read_path(path, c.options);
      ASSERT_EQ(r.objects.size(), 1u);
      EXPECT_EQ(r.objects[0]->current->verts[0].x, c.x);
      EXPECT_EQ(r.objects[0]->current->polys[0].colour, c.colour);
      free_all(r);
    }
  }
  // The same map array with other contents is another map.
  map_b[1] = 0x4444;
  ObjectFileResult remapped = read_path(path, mapped_b);
  ASSERT_EQ(remapped.objects.size(), 1u);
  EXPECT_EQ(remapped.objects[0]->current->polys[0].colour, 0x4444);
  free_all(remapped);
  forget_object_file_reads();
}
