// Helpers shared by the world file tests: running world text, a scratch
// directory of files, and a fresh world split tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/fixed_point.h"
#include "shell/world.h"
#include "shell/world_reader.h"
#include "world_files/split_tree.h"
#include "../scratch_dir.h"
#include "../written_text.h"

// Reads the text as a world file.
inline void run_world_text(const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(f, nullptr);
  read_world_file(f);
  std::fclose(f);
}

// Builds the math tables once, releases the world the last test built and
// gives the world a new split tree with only the initial split.
inline void fresh_split_tree() {
  static bool tables = false;
  if (!tables) build_math_tables();
  tables = true;
  free_world();
  init_split_tree(&world_split_root);
}

// The split tree dump as text.
inline std::string split_tree_text() {
  return written_text([](FILE* f) { dump_split_tree_to(f, world_split_root, 0); });
}
