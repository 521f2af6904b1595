// Releasing the world: everything world files, PLG files and figure files
// built is freed (the sanitizer run's leak check at exit sees any block that
// was only dropped), tasks of other subsystems stay, and a new world can be
// built in the same place afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "shell/bindings.h"
#include "shell/names.h"
#include "shell/shell_state.h"
#include "shell/tasks.h"
#include "shell/world.h"
#include "world_files/figure_file.h"
#include "world_files/plg_file.h"
#include "world_files/split_tree.h"
#include "world_test_support.h"

namespace {

const char* const BOX_PLG = "box 4 1\n-5 0 -5\n5 0 -5\n5 0 5\n-5 0 5\n0x11 4 0 1 2 3\n";

// Every statement kind that allocates: named objects in two areas of a
// split, a figure, area names with visible-from links, a surface map and
// its definition, key and control bindings, and the built-in tasks with
// their state.
const char* const WORLD =
    "split 0,0,0 1,0,0 1\n"
    "area -100,0,0 west\n"
    "area 100,0,0 east\n"
    "visfrom west east\n"
    "surfacedef red 0x1F\n"
    "surfacemap walls\n"
    "surface 1 red\n"
    "object one=box 1,1,1 0,0,0 -50,0,0 0 walls\n"
    "object two=box 1,1,1 0,0,0 50,0,0\n"
    "figure arm 1,1,1 0,0,0 0,0,100\n"
    "key 1b ticker 7\n"
    "control 0,0,10,10 1 clickfn 3\n"
    "task spinner 10 one;1,2,3\n"
    "task sculspin 10 two;0,5,0\n"
    "task ticker 1000 x\n";

int foreign_task(int, void*, int32_t, int32_t) { return 0; }

int count_tree_objects() {
  static int n;
  n = 0;
  walk_split_tree(world_split_root, [](Object*) { n++; });
  return n;
}

class FreeWorld : public testing::Test {
 protected:
  void SetUp() override {
    fresh_split_tree();
    set_move_hook(refile_object);
    shell_world.world_objlist = new_objlist();
    reset_plg_load();
    reset_figure_loading();
    std::memcpy(saved_path_, load_path, sizeof saved_path_);
    copy_field(load_path, PATH_FIELD_SIZE, dir_.path.c_str());
    dir_.write("box.plg", BOX_PLG);
    dir_.write("arm.fig", "{ name = arm; plgfile = box.plg; { name = hand; pos = 0,10,0; plgfile = box.plg; } }\n");
  }
  void TearDown() override {
    std::memcpy(load_path, saved_path_, sizeof saved_path_);
    free_world();
  }
  // A PLG object on world_objlist with a root Segment, as the command line
  // loads one.
  void load_command_line_object() {
    FILE* f = std::fopen(dir_.file("box.plg").c_str(), "r");
    ASSERT_NE(f, nullptr);
    Object* o = load_plg(f);
    std::fclose(f);
    ASSERT_NE(o, nullptr);
    add_to_objlist(shell_world.world_objlist, o);
    Segment* s = new_segment(nullptr);
    ASSERT_NE(s, nullptr);
    attach_object(s, o);
    set_object_owner(o, s);
  }

  ScratchDir dir_;
  char saved_path_[PATH_FIELD_SIZE];
};

TEST_F(FreeWorld, ReleasesEverythingTheWorldBuilt) {
  run_world_text(WORLD);
  load_command_line_object();
  ASSERT_EQ(count_tree_objects(), 4) << "two objects and the figure's two";
  ASSERT_NE(first_object(shell_world.world_objlist), nullptr);
  ASSERT_NE(object_names, nullptr);
  ASSERT_NE(area_names, nullptr);
  ASSERT_NE(surface_maps, nullptr);
  ASSERT_NE(surface_defs, nullptr);
  ASSERT_NE(key_bindings, nullptr);
  ASSERT_NE(control_bindings, nullptr);
  ASSERT_NE(task_list, nullptr);

  free_world();
  EXPECT_EQ(world_split_root, nullptr);
  EXPECT_EQ(shell_world.world_objlist, nullptr);
  EXPECT_EQ(object_names, nullptr);
  EXPECT_EQ(area_names, nullptr);
  EXPECT_EQ(surface_maps, nullptr);
  EXPECT_EQ(surface_defs, nullptr);
  EXPECT_EQ(key_bindings, nullptr);
  EXPECT_EQ(control_bindings, nullptr);
  EXPECT_EQ(task_list, nullptr);
}

TEST_F(FreeWorld, TasksOfOtherSubsystemsStay) {
  run_world_text("task ticker 1000 x\n");
  Task* foreign = create_task(&task_list, foreign_task, 5, nullptr);
  run_world_text("task ticker 1000 y\n");
  free_world();
  ASSERT_EQ(task_list, foreign);
  EXPECT_EQ(foreign->next, nullptr);
  delete_task(&task_list, foreign);
}

TEST_F(FreeWorld, TheSameWorldBuildsAgainAfterwards) {
  run_world_text(WORLD);
  free_world();
  init_split_tree(&world_split_root);
  shell_world.world_objlist = new_objlist();
  run_world_text(WORLD);
  EXPECT_EQ(count_tree_objects(), 4);
  Object* one = static_cast<Object*>(find_by_name(object_names, "one"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(find_area(world_split_root, -50, 0, 0), find_by_name(area_names, "west"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(dispatch_key_binding(0x1B), 1) << "the binding of the new world";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
}

}  // namespace
