// PNG pictures through libpng's simplified interface, written to memory
// and then to the file.
#include "render/png_picture.h"

#include <png.h>

#include <cstring>

#include "render/pcx.h"
#include "render/video_driver.h"

// Runs the simplified writer on a prepared image into out.
static bool write_image(png_image* image, const void* pixels, const void* colormap, std::vector<uint8_t>* out) {
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(image, nullptr, &size, 0, pixels, 0, colormap) || size == 0) {
    png_image_free(image);
    return false;
  }
  out->resize(size);
  bool ok = png_image_write_to_memory(image, out->data(), &size, 0, pixels, 0, colormap) != 0;
  out->resize(ok ? size : 0);
  png_image_free(image);
  return ok;
}

// The description of a picture for the simplified writer.
static png_image image_of(int width, int height, png_uint_32 format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  return image;
}

bool encode_palette_png(int width, int height, const uint8_t* pixels, const uint8_t* palette, int colours,
                        std::vector<uint8_t>* out) {
  if (width <= 0 || height <= 0 || colours < 1 || colours > 256) return false;
  png_image image = image_of(width, height, PNG_FORMAT_RGB_COLORMAP);
  image.colormap_entries = static_cast<png_uint_32>(colours);
  return write_image(&image, pixels, palette, out);
}

bool encode_rgb_png(int width, int height, const uint8_t* rgb, std::vector<uint8_t>* out) {
  if (width <= 0 || height <= 0) return false;
  png_image image = image_of(width, height, PNG_FORMAT_RGB);
  return write_image(&image, rgb, nullptr, out);
}

int png_save(FILE* f, int page) {
  end_drawing();
  // The whole page: 320 x 200, or the larger page of a sharp mode.
  const int width = page_width(), height = page_height();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  read_whole_page(static_cast<int16_t>(page), pixels.data());
  uint8_t dac[PALETTE_BYTES];
  read_palette(dac);
  uint8_t palette[PALETTE_BYTES];
  for (int i = 0; i < PALETTE_BYTES; i++) palette[i] = dac_to_8bit(dac[i]);
  std::vector<uint8_t> bytes;
  if (!encode_palette_png(width, height, pixels.data(), palette, 256, &bytes)) return -1;
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : -1;
}
