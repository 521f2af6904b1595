// talumen-png: converts a binary PPM picture (a screen dump of
// TALUMEN_SCREEN_DUMP) into a PNG file through libpng. The same picture
// always gives the same bytes.
//
//   talumen-png IN.ppm OUT.png
#include <cstdio>

#include "png_write.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: talumen-png IN.ppm OUT.png\n");
    return 2;
  }
  if (same_file(argv[1], argv[2])) {
    std::fprintf(stderr, "%s: the picture would be written over itself\n", argv[2]);
    return 1;
  }
  png_write::Picture p = png_write::read_ppm(argv[1]);
  if (p.width == 0) {
    std::fprintf(stderr, "%s: not a binary PPM picture\n", argv[1]);
    return 1;
  }
  if (!png_write::save(p, argv[2])) {
    std::fprintf(stderr, "%s: could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}
