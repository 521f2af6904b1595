// What a function writes to a stream, caught as text, for the tests of the
// functions that save files and dump structures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs write(stream) on a stream held in memory and returns all it wrote.
template <typename Write>
inline std::string written_text(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  write(stream);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}
