// Small scenes and screen dumps for end-to-end tests: the PLG text of a
// cube, and the binary PPM pictures the display writes at every key read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

// The PLG text of a cube of side 60 centred on (x, y, z), every face in the
// colour given as text ("0x14FF"), faces counter-clockwise seen from
// outside; name is the header name.
inline std::string cube_plg(const std::string& name, int x, int y, int z, const char* colour) {
  std::string s = name + " 8 6\n";
  for (int k = 0; k < 8; k++) {
    s += std::to_string(x + (k & 1 ? 30 : -30)) + " " + std::to_string(y + (k & 2 ? 30 : -30)) + " " +
         std::to_string(z + (k & 4 ? 30 : -30)) + "\n";
  }
  for (const char* f : {"4 0 2 3 1", "4 4 5 7 6", "4 0 4 6 2", "4 1 3 7 5", "4 0 1 5 4", "4 2 6 7 3"}) {
    s += std::string(colour) + " " + f + "\n";
  }
  return s;
}

// Copies the shipped hand cursor (handsm.fig and its parts) into dir.
inline void copy_hand_cursor(const ScratchDir& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.file("hand"));
  fs::copy_file(source_dir() + "/worlds/handsm.fig", dir.file("handsm.fig"));
  for (const char* f : {"palm.plg", "finger.plg", "thumb.plg"})
    fs::copy_file(source_dir() + "/worlds/hand/" + f, dir.file(std::string("hand/") + f));
}

// One screen dump: 320 x 200 RGB.
using Dump = std::vector<uint8_t>;

// Reads the binary PPM at path (empty when missing or not 320 x 200).
inline Dump read_dump(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  int w = 0, h = 0, maxval = 0;
  Dump rgb;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && w == 320 && h == 200 && maxval == 255) {
    std::fgetc(f);
    rgb.resize(320 * 200 * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) rgb.clear();
  }
  std::fclose(f);
  return rgb;
}

// Every dump written under the path prefix (prefix0001.ppm, prefix0002.ppm,
// ...) in order, up to the first one missing.
inline std::vector<Dump> read_dumps(const std::string& prefix) {
  std::vector<Dump> dumps;
  for (int i = 1;; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d.ppm", i);
    Dump d = read_dump(prefix + number);
    if (d.empty()) break;
    dumps.push_back(d);
  }
  return dumps;
}
