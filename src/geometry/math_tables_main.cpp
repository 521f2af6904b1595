// Writes the fixed-point tables as build_math_tables computes them, as C++
// definitions that the geometry library is compiled with: the tables are
// then made when the program is built, by the same formulas and the same
// mathematical library, and not at every start.
#include <cinttypes>
#include <cstdio>

#include "geometry/fixed_point.h"

namespace {

template <class T>
void write_table(const char* type, const char* name, const char* size, const T* table, int count) {
  std::printf("%s %s[%s] = {", type, name, size);
  for (int i = 0; i < count; i++)
    std::printf("%s%" PRId64 ",", i % 8 == 0 ? "\n    " : " ", static_cast<int64_t>(table[i]));
  std::printf("\n};\n");
}

}  // namespace

int main() {
  build_math_tables();
  std::printf("// Made by math_tables_main.cpp when the program was built.\n");
  write_table("int32_t", "sine_table", "SINE_TABLE_SIZE", sine_table, SINE_TABLE_SIZE);
  write_table("int32_t", "atan_table", "ATAN_TABLE_SIZE", atan_table, ATAN_TABLE_SIZE);
  write_table("int32_t", "slope_cos_table", "SLOPE_TABLE_SIZE", slope_cos_table, SLOPE_TABLE_SIZE);
  write_table("int32_t", "slope_sin_table", "SLOPE_TABLE_SIZE", slope_sin_table, SLOPE_TABLE_SIZE);
  write_table("uint16_t", "sqrt_table", "SQRT_TABLE_SIZE", sqrt_table, SQRT_TABLE_SIZE);
  return std::ferror(stdout) || std::fflush(stdout) != 0 ? 1 : 0;
}
