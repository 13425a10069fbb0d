#include "kite/platform/Image.h"

#include <cstdlib>
#include <cstring>

namespace kite {

namespace {

struct PixelFormatRow {
  Image::PixelFormat format;
  int bitsPerPixel;
  bool compressed;
  bool alpha;
};

constexpr PixelFormatRow kPixelFormatTable[] = {
    {Image::PixelFormat::BGRA8888, 32, false, true},
    {Image::PixelFormat::RGBA8888, 32, false, true},
    {Image::PixelFormat::RGBA4444, 16, false, true},
    {Image::PixelFormat::RGB5A1, 16, false, true},
    {Image::PixelFormat::RGB565, 16, false, false},
    {Image::PixelFormat::RGB888, 24, false, false},
    {Image::PixelFormat::A8, 8, false, false},
    {Image::PixelFormat::I8, 8, false, false},
    {Image::PixelFormat::AI88, 16, false, true},
    {Image::PixelFormat::PVRTC2, 2, true, false},
    {Image::PixelFormat::PVRTC2A, 2, true, true},
    {Image::PixelFormat::PVRTC4, 4, true, false},
    {Image::PixelFormat::PVRTC4A, 4, true, true},
};

const PixelFormatRow* rowFor(Image::PixelFormat format) {
  for (const PixelFormatRow& row : kPixelFormatTable) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

}  // namespace

Image::Image() = default;

Image::~Image() { std::free(_data); }

bool Image::initWithRawData(const unsigned char* data, ssize_t /*dataLen*/, int width, int height,
                            int /*bitsPerComponent*/, bool preMulti) {
  if (width <= 0 || height <= 0 || !data) return false;
  const size_t length = size_t(width) * size_t(height) * 4;
  auto* pixels = static_cast<unsigned char*>(std::malloc(length));
  if (!pixels) return false;
  std::memcpy(pixels, data, length);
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
  const PixelFormatRow* row = rowFor(format);
  return row ? row->bitsPerPixel : 0;
}

bool Image::hasAlpha() const {
  const PixelFormatRow* row = rowFor(_renderFormat);
  return row && row->alpha;
}

int Image::getBitPerPixel() const { return getBitsPerPixelForFormat(_renderFormat); }

bool Image::isCompressed() const {
  const PixelFormatRow* row = rowFor(_renderFormat);
  return row && row->compressed;
}

}  // namespace kite
