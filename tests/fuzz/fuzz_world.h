// What the world fuzz targets share: the files a world file may name,
// served from memory only, the disarming of script statements, and a fresh
// world for every input.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "geometry/object.h"
#include "geometry/segment.h"
#include "geometry/fixed_point.h"
#include "shell/shell_state.h"
#include "shell/world.h"
#include "shell/world_file_place.h"
#include "world_files/split_tree.h"

namespace fuzz_world {

const char* const CUBE_PLG =
    "cube 8 6\n"
    "-10 -10 -10\n10 -10 -10\n10 10 -10\n-10 10 -10\n"
    "-10 -10 10\n10 -10 10\n10 10 10\n-10 10 10\n"
    "1 4 0 3 2 1\n0x8002 4 4 5 6 7\n1 4 0 1 5 4\n2 4 3 7 6 2\n1 4 0 4 7 3\n2 4 1 2 6 5\n";
const char* const ARM_FIG = "{ name = arm; pos = 0,10,0; rot = 0,90,0; { name = hand; segnum = 3; } }\n";
const char* const OTHER_WLD = "surfacemap m\nsurface 1 red\nsurfacedef red 0x1f05\nhither 5\ninclude loop.wld\n";
// Two small files that include each other, so that include chains coming
// back to their own file are exercised without the input's own statements
// being run once per level.
const char* const SELF_WLD = "ambient 3\ninclude self.wld\nambient 4\n";
const char* const LOOP_WLD = "include other.wld\n";
const char* const PALETTE = "\x3f\x00\x00\x00\x3f\x00\x00\x00\x3f\x3f\x3f";

// Files by the last component of their name; every other name fails to
// open, so no file outside the process is ever read.
inline FILE* serve_file(const char* name, const char* mode) {
  const char* base = name;
  for (const char* p = name; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  const char* text = nullptr;
  size_t size = 0;
  if (std::strcmp(base, "self.wld") == 0) {
    text = SELF_WLD;
  } else if (std::strcmp(base, "loop.wld") == 0) {
    text = LOOP_WLD;
  } else if (std::strcmp(base, "cube.plg") == 0 || std::strcmp(base, "cube.plg.plg") == 0) {
    text = CUBE_PLG;
  } else if (std::strcmp(base, "arm.fig") == 0) {
    text = ARM_FIG;
  } else if (std::strcmp(base, "other.wld") == 0) {
    text = OTHER_WLD;
  } else if (std::strcmp(base, "colours.pal") == 0) {
    text = PALETTE;
    size = 12;
  } else {
    return nullptr;
  }
  if (size == 0) size = std::strlen(text);
  if (size == 0) return nullptr;
  return fmemopen(const_cast<char*>(text), size, mode);
}

// Script lines would compile and run a script file from the disk and wait
// for a key when it fails; the word is changed so that no line can start
// with it (a continuation chunk included).
inline void disarm_scripts(std::string& text) {
  static const char WORD[] = "kexscript";
  const size_t n = sizeof WORD - 1;
  for (size_t i = 0; i + n <= text.size(); i++) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) == WORD[k]) k++;
    if (k == n) text[i] = 'x';
  }
}

// Frees everything the last input built and starts an empty world, so that
// neither time nor memory per input grows over the run.
inline void fresh_world() {
  free_world();
  init_split_tree(&world_split_root);
  shell_world.world_objlist = new_objlist();
}

// Sets up what reading world files needs, once per fuzzing process: the
// math tables, the split tree with its move hook, the world's object list
// and the file opener that serves the input's files.
inline void start_world() {
  build_math_tables();
  init_split_tree(&world_split_root);
  set_move_hook(refile_object);
  shell_world.world_objlist = new_objlist();
  world_file_opener = serve_file;
}

}  // namespace fuzz_world
