/*
 * Holds decoded pixels in a malloc'd buffer. Pixel-format questions are answered by looking up the
 * render format's row in the pixel-format table.
 */
#include "kite/platform/Image.h"

#include <cstdlib>
#include <cstring>

namespace kite {

Image::Image() = default;

Image::~Image() { std::free(_data); }

bool Image::initWithRawData(const unsigned char* data, ssize_t /*dataLen*/, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti) {
  if (width <= 0 || height <= 0 || !data) return false;
  // Four bytes per RGBA pixel, multiplied in size_t: 40000 × 40000 × 4 = 6.4e9 would overflow a
  // 32-bit int.
  const size_t length = size_t(width) * size_t(height) * 4;
  auto* pixels = static_cast<unsigned char*>(std::malloc(length));
  if (!pixels) return false;
  std::memcpy(pixels, data, length);
  // The old buffer is freed only once the copy has succeeded, so a failed allocation leaves the
  // image as it was.
  std::free(_data);
  _data = pixels;
  _dataLen = static_cast<ssize_t>(length);
  _width = width;
  _height = height;
  _preMulti = preMulti;
  _renderFormat = PixelFormat::RGBA8888;
  return true;
}

int Image::getBitsPerPixelForFormat(PixelFormat format) {
  const PixelFormatInfo* row = getPixelFormatInfo(format);
  return row ? row->bpp : 0;
}

bool Image::hasAlpha() const {
  const PixelFormatInfo* row = getPixelFormatInfo(_renderFormat);
  return row && row->alpha;
}

int Image::getBitPerPixel() const { return getBitsPerPixelForFormat(_renderFormat); }

bool Image::isCompressed() const {
  const PixelFormatInfo* row = getPixelFormatInfo(_renderFormat);
  return row && row->compressed;
}

}  // namespace kite
