// Tests of the object-file seam: the choice of reader by name, the settings
// of one read holding for that read alone, the read modes, the error record
// and its one wording, and the Segment a loaded Object is given.
#include "world_files/object_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
