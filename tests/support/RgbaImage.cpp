/*
 * Reads and writes PNG files through libpng's simplified image API, always as tightly packed 8-bit
 * RGBA, top row first.
 */
#include "support/RgbaImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace test {

namespace {
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool readPng(const std::string& path, RgbaImage& image, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    if (error) *error = path + ": " + png.message;
    return false;
  }
  // Set after the header is read, so libpng converts whatever the file holds to RGBA;
  // PNG_IMAGE_SIZE then gives width × height × 4 bytes.
  png.format = PNG_FORMAT_RGBA;
  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    if (error) *error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool writePng(const std::string& path, const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means packed rows, so `pixels` must hold width × height × 4 bytes.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

}  // namespace test
